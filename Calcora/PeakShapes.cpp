/*
 * Computes three families of peak curves, their half-height positions and their areas with
 * propagated uncertainties. Single-point and array forms of the two asymmetric families share one
 * unit-height shape function each, and amplitude is applied afterwards. Area functions check their
 * pairs first because they then index elements 0 and 1 directly.
 */
#include "Calcora/PeakShapes.h"

#include <cmath>

#include "Calcora/NumericsError.h"
#include "Calcora/RootFinding.h"
#include "Calcora/SpecialFunctions.h"

namespace calcora {
namespace {

constexpr double kLn2 = 0.6931471805599453;

void requirePairs(std::initializer_list<const std::vector<double>*> pairs) {
    for (const auto* p : pairs) {
        if (p->size() < 2)
            throw NumericsError::invalidArgument("area: every parameter must be a pair [value, uncertainty]");
    }
}

double relative(const std::vector<double>& pair) {
    return pair[1] / pair[0];
}

template <typename Value>
std::vector<double> elementWise(const std::vector<double>& x, double amplitude, Value value) {
    std::vector<double> out;
    out.reserve(x.size());
    for (const double v : x)
        out.push_back(value(v));
    if (amplitude != 1.0) {
        for (double& v : out)
            v *= amplitude;
    }
    return out;
}

double fraserSuzukiShape(double x, double mu, double w, double a) {
    if (a == 0.0) {
        const double t = 2.0 * (x - mu) / w;
        return std::exp(-kLn2 * (t * t));
    }
    // The logarithm below needs a positive argument. For mu 0, w 2 and a 0.5 the cutoff is -2,
    // where 1 + 2 * 0.5 * (-2) / 2 reaches 0. A negative a puts the cutoff above mu, so the
    // comparison turns round.
    const double cutoff = mu - w / (2.0 * a);
    if (a > 0.0 ? x <= cutoff : x >= cutoff) return 0.0;
    const double l = std::log(1.0 + 2.0 * a * (x - mu) / w);
    const double t = l / a;
    return std::exp(-kLn2 * (t * t));
}

// Power and exponential are joined in one exponent. At x = 0 with positive mu, the logarithm makes
// that exponent minus infinity, so the result is 0 without a special case.
double poissonShape(double x, double mu, double k) {
    if (x < 0.0 || k <= 1.0) return 0.0;
    const double r = x / mu;
    return std::exp((r - std::log(r) - 1.0) * (1.0 - k));
}

}  // namespace

namespace Gaussian {

double evaluate(double x, double mu, double sigma) {
    const double t = (x - mu) / sigma;
    return std::exp(-0.5 * (t * t));
}

std::vector<double> evaluate(const std::vector<double>& x, double mu, double sigma) {
    // Scale and shift, square, negate, exponential: four passes over the array.
    const double scale = 1.0 / (sigma * 1.4142135623730951);
    const double shift = -mu * scale;
    std::vector<double> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = x[i] * scale + shift;
    for (double& v : out)
        v = v * v;
    for (double& v : out)
        v = -v;
    for (double& v : out)
        v = std::exp(v);
    return out;
}

std::vector<double> halfMaximumPoints(double mu, double sigma) {
    // At this many sigmas from mu the exponent is -0.5 * 1.1774², about -0.6931 or -ln 2, which
    // gives half the height.
    constexpr double kHalfWidth = 1.1774100225154747;
    return {mu - kHalfWidth * sigma, mu + kHalfWidth * sigma};
}

std::vector<double> area(const std::vector<double>& amplitude, const std::vector<double>& sigma) {
    requirePairs({&amplitude, &sigma});
    const double value = 2.5066282746310002 * amplitude[0] * sigma[0];
    const double da = relative(amplitude), ds = relative(sigma);
    return {value, value * std::sqrt(da * da + ds * ds)};
}

}  // namespace Gaussian

namespace FraserSuzuki {

double evaluate(double x, double mu, double w, double a, double amplitude) {
    const double v = fraserSuzukiShape(x, mu, w, a);
    return amplitude == 1.0 ? v : v * amplitude;
}

std::vector<double> evaluate(const std::vector<double>& x, double mu, double w, double a, double amplitude) {
    return elementWise(x, amplitude, [&](double v) { return fraserSuzukiShape(v, mu, w, a); });
}

std::vector<double> halfMaximumPoints(double mu, double w, double a) {
    if (a == 0.0) return {mu - 0.5 * w, mu + 0.5 * w};
    // Half height means that the logarithm in the shape equals -a or a, solved here for x. With mu
    // 0, w 2 and a = ln 2 the points are about -0.72 and 1.44. For negative a numerator and
    // divisor both change sign, so the lower point still comes first.
    return {mu + w * (std::exp(-a) - 1.0) / (2.0 * a), mu + w * (std::exp(a) - 1.0) / (2.0 * a)};
}

std::vector<double> area(const std::vector<double>& mu, const std::vector<double>& w, const std::vector<double>& a,
                         const std::vector<double>& amplitude) {
    requirePairs({&mu, &w, &a, &amplitude});
    const double asym = a[0];
    // 2.1289 is √(π/ln 2) and 2.7726 is 4·ln 2. At a = 0 the exponential is 1, leaving the area of
    // a Gaussian of half-maximum width w.
    const double value = 0.5 * 2.1289340388624525 * w[0] * amplitude[0] * std::exp(asym * asym / 2.772588722239781);
    const double dw = relative(w), dA = relative(amplitude);
    // (a²/(4·ln 2))·2·δa/a, which is 0 in the limit a → 0.
    const double da = asym == 0.0 ? 0.0 : (asym * asym / 2.772588722239781) * 2.0 * a[1] / asym;
    return {value, value * std::sqrt(dw * dw + da * da + dA * dA)};
}

}  // namespace FraserSuzuki

namespace Poisson {

double evaluate(double x, double mu, double k, double amplitude) {
    const double v = poissonShape(x, mu, k);
    return amplitude == 1.0 ? v : v * amplitude;
}

std::vector<double> evaluate(const std::vector<double>& x, double mu, double k, double amplitude) {
    return elementWise(x, amplitude, [&](double v) { return poissonShape(v, mu, k); });
}

std::optional<std::vector<double>> halfMaximumPoints(double mu, double k, double tolerance) {
    // For k > 1 and positive mu, g is -0.5 at 0 and 0.5 at mu, so the lower search brackets a sign
    // change. For k <= 1 it is -0.5 everywhere.
    const auto g = [mu, k](double x) { return poissonShape(x, mu, k) - 0.5; };
    const auto lower = zbrent(g, 0.0, mu, tolerance);
    if (!lower) return std::nullopt;
    const auto upper = zbrent(g, mu, 10.0 * mu * k, tolerance);
    if (!upper) return std::nullopt;
    return std::vector<double>{*lower, *upper};
}

std::vector<double> area(const std::vector<double>& mu, const std::vector<double>& k,
                         const std::vector<double>& amplitude) {
    requirePairs({&mu, &k, &amplitude});
    const double kk = k[0];
    // The integral of the shape, which needs k > 1. For k = 2 the first three factors are e, 1 and
    // 1, giving about 2.718 · A · μ.
    const double value = std::exp(kk - 1.0) * std::exp(logGamma(kk)) * std::pow(kk - 1.0, -kk) * amplitude[0] * mu[0];
    // The derivative of ln(area) by k, times the uncertainty of k: already a relative error, so it
    // is not divided by k.
    const double d = (1.0 - std::log(kk - 1.0) - kk / (kk - 1.0) + digamma(kk)) * k[1];
    const double dmu = relative(mu), dA = relative(amplitude);
    return {value, value * std::sqrt(d * d + dmu * dmu + dA * dA)};
}

}  // namespace Poisson

}  // namespace calcora
