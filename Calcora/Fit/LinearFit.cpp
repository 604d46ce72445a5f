/*
 * Computes a straight line, its parameter errors and its chi2 in successive passes over the
 * points. The first pass finds the weighted mean of x, the second the slope around that mean, and
 * the last the residuals, so their order is fixed. Both overloads use one template and keep their
 * sums in their own precision.
 */
#include <algorithm>
#include <cmath>

#include "Calcora/Fit/FitHelpers.h"
#include "Calcora/SpecialFunctions.h"

namespace calcora {
namespace {

// The straight line of Numerical Recipes' fit, computed around the weighted
// mean of x; every sum runs over the points in index order.
template <class T>
LinearFitResult<T> straightLine(const std::vector<T>& x, const std::vector<T>& y, const std::vector<T>& sig) {
    const bool weighted = !sig.empty();
    std::size_t n = std::min(x.size(), y.size());
    if (weighted) n = std::min(n, sig.size());
    T s = 0, sx = 0, sy = 0, st2 = 0, b = 0, chi2 = 0;
    if (weighted) {
        for (std::size_t i = 0; i < n; ++i) {
            const T w = T(1) / (sig[i] * sig[i]);
            s += w;
            sx += x[i] * w;
            sy += y[i] * w;
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            sx += x[i];
            sy += y[i];
        }
        // Without errors every point has weight 1, so the sum of weights is the number of points.
        s = static_cast<T>(n);
    }
    const T sxoss = sx / s;
    if (weighted) {
        for (std::size_t i = 0; i < n; ++i) {
            const T t = (x[i] - sxoss) / sig[i];
            st2 += t * t;
            b += t * y[i] / sig[i];
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const T t = x[i] - sxoss;
            st2 += t * t;
            b += t * y[i];
        }
    }
    // Deviations from the mean sum to zero, so y needs no centring. For x = 0, 1, 2 and y = 1, 3,
    // 5, st2 is 2 and b is 4 / 2 = 2, then a is (9 - 3 * 2) / 3 = 1.
    b /= st2;
    const T a = (sy - sx * b) / s;
    T siga = std::sqrt((T(1) + sx * sx / (s * st2)) / s);
    T sigb = std::sqrt(T(1) / st2);
    T q = 1;
    if (weighted) {
        for (std::size_t i = 0; i < n; ++i) {
            const T r = (y[i] - a - b * x[i]) / sig[i];
            chi2 += r * r;
        }
        // Two parameters use up two points, so with fewer than three q stays 1. The guard also
        // keeps the unsigned n - 2 from wrapping.
        if (n >= 3) {
            q = static_cast<T>(
                gammaQ(static_cast<float>(T(0.5) * static_cast<T>(n - 2)), static_cast<float>(T(0.5) * chi2)));
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const T r = y[i] - a - b * x[i];
            chi2 += r * r;
        }
        // With no errors given, the scatter around the line supplies them: chi2 = 8 from 4 points
        // gives sqrt(8 / 2) = 2, which scales both parameter errors.
        const T sigdat = std::sqrt(chi2 / (static_cast<T>(n) - T(2)));
        siga *= sigdat;
        sigb *= sigdat;
    }
    return LinearFitResult<T>{{a, b}, {siga, sigb}, chi2, q};
}

}  // namespace

LinearFitResult<float> linearFit(const std::vector<float>& x, const std::vector<float>& y,
                                 const std::vector<float>& sig) {
    return straightLine(x, y, sig);
}

LinearFitResult<double> linearFit(const std::vector<double>& x, const std::vector<double>& y,
                                  const std::vector<double>& sig) {
    return straightLine(x, y, sig);
}

}  // namespace calcora
