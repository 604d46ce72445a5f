/*
 * Finds a root of a function of one variable. bracketRoot widens a range until the function
 * changes sign across it, and the pair it returns can serve as the ends that zbrent then narrows.
 * Both report failure by an empty optional.
 */
#include "Calcora/RootFinding.h"

#include <algorithm>
#include <cmath>

#include "Calcora/StandardOutput.h"

namespace calcora {

std::optional<double> zbrent(const std::function<double(double)>& f, double x1, double x2, double tol) {
    constexpr int kMaxIterations = 101;
    constexpr double kTwiceEpsilon = 4.440892098500626e-16;
    double a = x1, b = x2, c = x2;
    double fa = f(a), fb = f(b);
    if ((fa > 0.0 && fb > 0.0) || (fa < 0.0 && fb < 0.0)) {
        printLine("Root must be bracketed in zbrent");
        return std::nullopt;
    }
    double fc = fb;
    double d = 0.0, e = 0.0;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        // c must hold the other sign from b, so when both agree the previous point a takes over as
        // c. This also sets c up on the first pass, where it starts equal to b.
        if ((fb > 0.0 && fc > 0.0) || (fb < 0.0 && fc < 0.0)) {
            c = a;
            fc = fa;
            e = d = b - a;
        }
        // Keeps the smaller |f| at b, the estimate that is returned.
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol1 = kTwiceEpsilon * std::fabs(b) + 0.5 * tol;
        const double xm = 0.5 * (c - b);
        if (std::fabs(xm) <= tol1 || fb == 0.0) return b;
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            const double s = fb / fa;
            double p, q;
            // Two distinct points allow only a secant step; three allow inverse quadratic
            // interpolation.
            if (a == c) {
                p = 2.0 * xm * s;
                q = 1.0 - s;
            } else {
                q = fa / fc;
                const double r = fb / fc;
                p = s * (2.0 * xm * q * (q - r) - (b - a) * (r - 1.0));
                q = (q - 1.0) * (r - 1.0) * (s - 1.0);
            }
            if (p > 0.0) q = -q;
            p = std::fabs(p);
            const double min1 = 3.0 * xm * q - std::fabs(tol1 * q);
            const double min2 = std::fabs(e * q);
            // Accepts the step p/q only within about three quarters of the way from b to c and
            // below half of e; otherwise bisects. With b = 0 and c = 4 the first limit is just
            // under 3.
            if (2.0 * p < std::min(min1, min2)) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        if (std::fabs(d) > tol1) {
            b += d;
        } else {
            // Moves by at least tol1, towards c.
            b += xm > 0.0 ? tol1 : -tol1;
        }
        fb = f(b);
    }
    printLine("Maximum number of iterations exceeded in zbrent");
    return std::nullopt;
}

std::optional<std::vector<double>> bracketRoot(const std::function<double(double)>& f, const std::vector<double>& range,
                                               long tries, bool lowerOnly, bool upperOnly) {
    if (range.size() != 2 || !(range[1] > range[0]) || (lowerOnly && upperOnly)) return std::nullopt;
    constexpr double kFactor = 1.6;
    double x1 = range[0], x2 = range[1];
    double f1 = f(x1), f2 = f(x2);
    for (long j = 0; j < tries; ++j) {
        if (f1 * f2 < 0.0) return std::vector<double>{x1, x2};
        if (lowerOnly || (!upperOnly && std::fabs(f1) < std::fabs(f2))) {
            // With [1, 2] the lower end moves to 1 + 1.6·(1 − 2) = −0.6.
            x1 += kFactor * (x1 - x2);
            f1 = f(x1);
        } else {
            x2 += kFactor * (x2 - x1);
            f2 = f(x2);
        }
    }
    return std::nullopt;
}

}  // namespace calcora
