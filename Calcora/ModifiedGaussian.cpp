/*
 * Computes a Gaussian convolved with an exponential decay (tail to the right, or mirrored to the
 * left), a time-of-flight peak shape, and weighted sums of such tailed Gaussians. Each evaluation
 * picks one of two equivalent formulas by the distance from μ, so that no factor overflows while
 * another underflows. The array versions sort the points by formula, run each group through
 * in-place passes and put the results back in input order. Modes come from the inverse of erfcx;
 * crossing points start from a peak position and search on either side of it for the level. The
 * functions share no mutable state.
 */
#include "Calcora/ModifiedGaussian.h"

#include <cmath>

#include "Calcora/NumericsError.h"
#include "Calcora/PeakShapes.h"
#include "Calcora/Quadrature.h"
#include "Calcora/RootFinding.h"
#include "Calcora/SpecialFunctions.h"
#include "Tessel/NumberText.h"

namespace calcora {
namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrtPi = 1.7724538509055159;
// √(2/π), the reciprocal of kSqrtPiOver2 = √(π/2); the two names are easy to confuse.
constexpr double kSqrt2OverPi = 0.7978845608028654;
constexpr double kSqrtPiOver2 = 1.2533141373155001;

// Checks just the lower limit: further entries are ignored, so a longer parameter vector may be
// passed on unchanged.
void requireLength(const std::vector<double>& p, std::size_t count, const char* what) {
    if (p.size() < count)
        throw NumericsError::invalidArgument(std::string(what) + " needs at least " + std::to_string(count) +
                                             " parameters");
}

// The last passes of either branch: the product with the exponential, √π·g,
// and the amplitude unless it is 1.
void finishBranch(std::vector<double>& d, const std::vector<double>& e, double g, double amplitude) {
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] *= e[i];
    const double factor = kSqrtPi * g;
    for (double& v : d)
        v *= factor;
    if (amplitude != 1.0) {
        for (double& v : d)
            v *= amplitude;
    }
}

// exp of the erfc branch's exponent g² + d/τ, which never exceeds −g² there
// (d ≤ −σ²/τ): when τ is so small against σ that g² overflows, d/τ is −∞ and
// the sum ∞ − ∞; the exponential is then 0, not NaN. A NaN d stays NaN.
double tailExponential(double exponent, double d) {
    if (std::isnan(exponent) && !std::isnan(d)) return 0.0;
    return std::exp(exponent);
}

// u²·exp(exponent) of the time-of-flight shape: toward x = 0, u² overflows
// while the exponential has long fallen to 0, and the shape is 0 there.
double timeOfFlightProduct(double u, double exponential) {
    return exponential == 0.0 ? 0.0 : (u * u) * exponential;
}

// The erfcx branch on d = μ − x (d > −σ²/τ), amplitude applied unless 1.
void erfcxBranch(std::vector<double>& d, double sigma, double g, double amplitude) {
    const double scale = 1.0 / (sigma * kSqrt2);
    std::vector<double> e(d.size());
    for (double& v : d)
        v *= scale;  // f
    // The exponentials must be taken while d still holds f; the next pass overwrites it with z = f
    // + g.
    for (std::size_t i = 0; i < d.size(); ++i)
        e[i] = std::exp(-(d[i] * d[i]));
    // In this branch f > −g, so z is positive and erfcx(z) stays between 0 and 1; for strongly
    // negative z it would overflow.
    for (double& v : d)
        v += g;  // z
    for (double& v : d)
        v = ErrorFunctions::erfcx(v);
    finishBranch(d, e, g, amplitude);
}

// The erfc branch on d = μ − x.
void erfcBranch(std::vector<double>& d, double sigma, double tau, double g, double amplitude) {
    const double scale = 1.0 / (sigma * kSqrt2);
    // This is g² written in σ and τ. With exp(−f²)·erfcx(f + g) = exp(g² + 2fg)·erfc(f + g) and
    // 2fg = d/τ, it gives the exponent used below.
    const double shift = sigma * sigma / (2.0 * tau * tau);
    std::vector<double> e(d.size());
    for (std::size_t i = 0; i < d.size(); ++i)
        e[i] = tailExponential(d[i] / tau + shift, d[i]);
    // The exponentials above needed d itself, so it is overwritten only now. The argument is at
    // most 0 here, which keeps erfc between 1 and 2 and leaves the decay of the tail to the
    // exponential.
    for (double& v : d)
        v = std::erfc(v * scale + g);
    finishBranch(d, e, g, amplitude);
}

// The unit-amplitude half-height (or level) crossings of `shape` around the peak position p.
template <typename Shape>
std::optional<std::vector<double>> crossings(double p, double level, double tolerance, Shape shape) {
    // The search ranges are multiples of p, so p must be positive: p = 100 starts with 20 … 99.999
    // below the peak and 100.001 … 150 above it. The small gap around p keeps the two searches on
    // their own sides of the peak. A missing bracket or root on either side gives no result at
    // all, not a single point.
    const auto h = [&](double x) { return shape(x) - level; };
    const auto lowerBracket = bracketRoot(h, {0.2 * p, 0.99999 * p}, 50, true, false);
    if (!lowerBracket) return std::nullopt;
    const auto low = zbrent(h, (*lowerBracket)[0], (*lowerBracket)[1], tolerance);
    const auto upperBracket = bracketRoot(h, {1.00001 * p, 1.5 * p}, 50, false, true);
    if (!upperBracket) return std::nullopt;
    const auto high = zbrent(h, (*upperBracket)[0], (*upperBracket)[1], tolerance);
    if (!low || !high) return std::nullopt;
    return std::vector<double>{*low, *high};
}

// erfcxinv(c) at the tolerance, refused when it misses c by more.
std::optional<double> modeOffset(double sigma, double tau, double tolerance) {
    // Setting the derivative of the shape to zero gives erfcx(z) = (τ/σ)·√(2/π) with z = f + g at
    // the mode. For σ = τ = 1, c is 0.798 and z about 0.214.
    const double c = (tau / sigma) * kSqrt2OverPi;
    const auto z = ErrorFunctions::erfcxinv(c, tolerance);
    if (!z) return std::nullopt;
    const double miss = std::abs(ErrorFunctions::erfcx(*z) - c);
    // Failure has two forms: no value when the inverse finds none, and an exception when it
    // returns a z that misses c by more than the tolerance.
    if (miss > tolerance)
        throw NumericsError::didNotConverge("erfcxinv(" + tessel::shortestText(c) +
                                            ") did not converge: " + tessel::shortestText(miss) + " > " +
                                            tessel::shortestText(tolerance));
    // Solves z = (μ − x)/(σ√2) + σ/(τ√2) for x − μ. With σ = τ = 1 and z = 0.214 the mode lies
    // about 0.70 above μ.
    return (sigma / tau - kSqrt2 * *z) * sigma;
}

// A given position is taken as it is. Otherwise the mode is computed with its own fixed tolerance,
// and μ stands in when there is no value; the exception of modeOffset still passes through to the
// caller.
double resolvedPosition(std::optional<double> position, double mu, double sigma, double tau) {
    if (position) return *position;
    return ModifiedGaussian::mode(mu, sigma, tau, 1e-7).value_or(mu);
}

// The positive root of e(e − 1) = 2/c², the condition that puts the maximum of the time-of-flight
// shape exactly at x = x0. For c = 1 the root is (√9 + 1)/2 = 2, and 2·1 = 2. c must not be 0.
double timeOfFlightRatio(double c) {
    return (std::sqrt(8.0 / (c * c) + 1.0) + 1.0) / 2.0;
}

}  // namespace

namespace ModifiedGaussian {

double evaluate(double x, double mu, double sigma, double tau, double amplitude) {
    const double d = mu - x;
    const double f = d / (sigma * kSqrt2);
    const double g = sigma / (tau * kSqrt2);
    // The condition is the same as f + g > 0. With σ = 1 and τ = 2 the limit is d = −0.5, so
    // points up to 0.5 above μ use erfcx. The limit itself, and a NaN d, go to the erfc formula.
    if (d > -(sigma * sigma) / tau) return amplitude * kSqrtPi * g * std::exp(-(f * f)) * ErrorFunctions::erfcx(f + g);
    return amplitude * kSqrtPi * g * tailExponential(g * g + d / tau, d) * std::erfc(f + g);
}

double evaluate(double x, const std::vector<double>& p) {
    requireLength(p, 4, "the modified Gaussian");
    return evaluate(x, p[0], p[1], p[2], p[3]);
}

// Multiplies its factors in a different order from the scalar version, so the two may differ in
// the last digits.
std::vector<double> evaluate(const std::vector<double>& x, double mu, double sigma, double tau, double amplitude) {
    const double g = sigma / (tau * kSqrt2);
    const double boundary = -(sigma * sigma) / tau;
    std::vector<double> d(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        d[i] = mu - x[i];
    std::vector<std::size_t> erfcxIndices, erfcIndices;
    for (std::size_t i = 0; i < d.size(); ++i)
        (d[i] > boundary ? erfcxIndices : erfcIndices).push_back(i);

    // When one formula serves the whole input, the branch works directly on d and applies the
    // amplitude itself. An empty x also ends here and gives an empty result.
    if (erfcIndices.empty()) {
        erfcxBranch(d, sigma, g, amplitude);
        return d;
    }
    if (erfcxIndices.empty()) {
        erfcBranch(d, sigma, tau, g, amplitude);
        return d;
    }
    const auto gather = [&](const std::vector<std::size_t>& indices) {
        std::vector<double> part(indices.size());
        for (std::size_t k = 0; k < indices.size(); ++k)
            part[k] = d[indices[k]];
        return part;
    };
    std::vector<double> near = gather(erfcxIndices);
    std::vector<double> far = gather(erfcIndices);
    // Both groups run with amplitude 1, because the amplitude is applied once to the merged array
    // below; passing it here as well would square it.
    erfcxBranch(near, sigma, g, 1.0);
    erfcBranch(far, sigma, tau, g, 1.0);
    std::vector<double> out(x.size());
    for (std::size_t k = 0; k < erfcxIndices.size(); ++k)
        out[erfcxIndices[k]] = near[k];
    for (std::size_t k = 0; k < erfcIndices.size(); ++k)
        out[erfcIndices[k]] = far[k];
    if (amplitude != 1.0) {
        for (double& v : out)
            v *= amplitude;
    }
    return out;
}

std::vector<double> evaluate(const std::vector<double>& x, const std::vector<double>& p) {
    requireLength(p, 4, "the modified Gaussian");
    return evaluate(x, p[0], p[1], p[2], p[3]);
}

// Mirrors x about μ and evaluates the right-tailed shape there: the value at μ + 2 is that of the
// right tail at μ − 2.
double evaluateLeftTail(double x, double mu, double sigma, double tau, double amplitude) {
    return evaluate(2.0 * mu - x, mu, sigma, tau, amplitude);
}

std::vector<double> evaluateLeftTail(const std::vector<double>& x, double mu, double sigma, double tau,
                                     double amplitude) {
    std::vector<double> mirrored(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        mirrored[i] = x[i] * -1.0 + 2.0 * mu;
    return evaluate(mirrored, mu, sigma, tau, amplitude);
}

std::vector<double> evaluateLeftTail(const std::vector<double>& x, const std::vector<double>& p) {
    requireLength(p, 4, "the modified Gaussian");
    return evaluateLeftTail(x, p[0], p[1], p[2], p[3]);
}

std::optional<double> mode(double mu, double sigma, double tau, double tolerance) {
    const auto offset = modeOffset(sigma, tau, tolerance);
    if (!offset) return std::nullopt;
    return mu + *offset;
}

// Three parameters suffice, since the amplitude does not move the mode.
std::optional<double> mode(const std::vector<double>& p, double tolerance) {
    requireLength(p, 3, "the modified Gaussian's mode");
    return mode(p[0], p[1], p[2], tolerance);
}

std::optional<double> modeLeftTail(double mu, double sigma, double tau, double tolerance) {
    const auto offset = modeOffset(sigma, tau, tolerance);
    if (!offset) return std::nullopt;
    // The left-tailed shape is the mirror image about μ, so the same offset is subtracted.
    return mu - *offset;
}

// The level refers to the shape with amplitude 1. For a peak of amplitude 200, the crossings at a
// height of 50 need level 0.25.
std::optional<std::vector<double>> crossingPoints(std::optional<double> position, double level, double mu,
                                                  double sigma, double tau, double tolerance) {
    const double p = resolvedPosition(position, mu, sigma, tau);
    return crossings(p, level, tolerance, [&](double x) { return evaluate(x, mu, sigma, tau, 1.0); });
}

std::optional<std::vector<double>> crossingPoints(std::optional<double> position, double level,
                                                  const std::vector<double>& p, double tolerance) {
    requireLength(p, 3, "the modified Gaussian's crossing points");
    return crossingPoints(position, level, p[0], p[1], p[2], tolerance);
}

std::optional<std::vector<double>> halfMaximumPoints(std::optional<double> position, double mu, double sigma,
                                                     double tau, double tolerance) {
    const double p = resolvedPosition(position, mu, sigma, tau);
    // Half of the value at p, which is half the maximum only if p is the mode. The resolved p is
    // handed on so that the mode is not searched for a second time.
    const double level = 0.5 * evaluate(p, mu, sigma, tau, 1.0);
    return crossingPoints(p, level, mu, sigma, tau, tolerance);
}

std::optional<std::vector<double>> halfMaximumPoints(std::optional<double> position, const std::vector<double>& p,
                                                     double tolerance) {
    requireLength(p, 3, "the modified Gaussian's half-maximum points");
    return halfMaximumPoints(position, p[0], p[1], p[2], tolerance);
}

// The position is required here, with no fallback to a computed mode; modeLeftTail gives a
// suitable one.
std::optional<std::vector<double>> halfMaximumPointsLeftTail(double position, double mu, double sigma, double tau,
                                                             double tolerance) {
    const double level = 0.5 * evaluateLeftTail(position, mu, sigma, tau, 1.0);
    return crossings(position, level, tolerance,
                     [&](double x) { return evaluateLeftTail(x, mu, sigma, tau, 1.0); });
}

// The decay length is not needed: convolution with an exponential of unit area spreads the
// Gaussian without changing its area.
std::vector<double> area(const std::vector<double>& amplitude, const std::vector<double>& sigma) {
    return Gaussian::area(amplitude, sigma);
}

double integratedArea(double mu, double sigma, double tau) {
    const BlockIntegrand integrand = [mu, sigma, tau](const double* x, double* y, std::size_t count) {
        const std::vector<double> values = evaluate(std::vector<double>(x, x + count), mu, sigma, tau, 1.0);
        std::copy(values.begin(), values.end(), y);
    };
    // Covers μ ± 10σ, so whatever part of the tail lies beyond is not counted. For τ = σ that is
    // about exp(−9.5), or 7.5e-5 of the area; the share grows with τ/σ.
    return integrateGaussKronrod21(integrand, mu - 10.0 * sigma, mu + 10.0 * sigma, 1e-8, 1e-8, 12).value;
}

// At x = x0, u is 1 and v equals w, so the exponent vanishes and the value is the amplitude. For c
// = 1 (e = 2) and x = 2·x0, u = 0.5 and v = 0 give 0.25·exp(0.5) = 0.41 of it.
double timeOfFlight(double x, double x0, double c, double amplitude) {
    const double e = timeOfFlightRatio(c);
    const double u = x0 / x;
    const double v = u * e - 1.0;
    const double w = e - 1.0;
    return amplitude * timeOfFlightProduct(u, std::exp(-0.5 * (c * c) * (v * v - w * w)));
}

std::vector<double> timeOfFlight(const std::vector<double>& x, double x0, double c, double amplitude) {
    const double e = timeOfFlightRatio(c);
    const double halfC2 = 0.5 * (c * c);
    const double offset = halfC2 * ((e - 1.0) * (e - 1.0));
    // u is kept to the end because the final product needs u². Meanwhile out carries v, then v²,
    // then the exponent and its exponential; offset is the constant (c²/2)·w² part of that
    // exponent.
    std::vector<double> u(x.size()), out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        u[i] = x0 / x[i];
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = u[i] * e - 1.0;
    for (double& v : out)
        v = v * v;
    for (double& v : out)
        v = v * -halfC2 + offset;
    for (double& v : out)
        v = std::exp(v);
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = timeOfFlightProduct(u[i], out[i]);
    for (double& v : out)
        v *= amplitude;
    return out;
}

std::optional<std::vector<double>> timeOfFlightHalfMaximumPoints(double x0, double c, double tolerance) {
    const double e = timeOfFlightRatio(c);
    // Works on ρ = x/x0, where the shape has height 1 at ρ = 1, so neither x0 nor the amplitude
    // enters and half height is 0.5. The tolerance therefore applies to ρ, before the scaling by
    // x0.
    const auto k = [e, c](double rho) {
        const double inverse = 1.0 / rho;
        const double v = e / rho - 1.0;
        const double w = e - 1.0;
        return inverse * inverse * std::exp(-0.5 * (c * c) * (v * v - w * w)) - 0.5;
    };
    // These intervals are fixed, unlike the bracketed ones in crossings, so the half-height points
    // must lie within 0.2 … 1.5 times x0. For c = 1 the curve is still at 0.69 at 1.5·x0, and the
    // upper point lies outside.
    const auto lower = zbrent(k, 0.2, 0.99999, tolerance);
    const auto upper = zbrent(k, 1.00001, 1.5, tolerance);
    if (!lower || !upper) return std::nullopt;
    return std::vector<double>{x0 * *lower, x0 * *upper};
}

double timeOfFlightArea(double x0, double c, double amplitude) {
    const double e = timeOfFlightRatio(c);
    // Substituting u = x0/x cancels the u² factor and leaves a Gaussian integral over u from 0 to
    // infinity. Its lower limit gives the erf term, and the constant w² part of the exponent gives
    // the leading exponential. For c = 1 the area is about 1.74·x0·amplitude.
    const double spread = (e - 1.0) * c;
    return std::exp(0.5 * (spread * spread)) * (x0 * amplitude * kSqrtPiOver2 / (e * c)) *
           (1.0 + std::erf(c / kSqrt2));
}

}  // namespace ModifiedGaussian

namespace HyperModifiedGaussians {
namespace {

// Surplus weights are ignored; a missing one would be read past the end of the vector.
void requireWeights(const std::vector<double>& taus, const std::vector<double>& weights) {
    if (weights.size() < taus.size())
        throw NumericsError::invalidArgument("every decay length needs a weight");
}

}  // namespace

// f is the share of the left tails and 1 − f that of the right ones. With f = 0.25, right weights
// 0.6 and 0.4 count as 0.45 and 0.30, and a left weight of 1 as 0.25. The weights are not
// normalised here.
double evaluate(double x, const std::vector<double>& rightTaus, const std::vector<double>& rightWeights,
                const std::vector<double>& leftTaus, const std::vector<double>& leftWeights, double mu, double sigma,
                double f, double amplitude) {
    requireWeights(rightTaus, rightWeights);
    requireWeights(leftTaus, leftWeights);
    double right = 0.0;
    // A side with share 0 is skipped, not multiplied by 0, so a NaN from one of its decay lengths
    // cannot reach the sum.
    if (f != 1.0) {
        for (std::size_t i = 0; i < rightTaus.size(); ++i)
            right += rightWeights[i] * (1.0 - f) * ModifiedGaussian::evaluate(x, mu, sigma, rightTaus[i], 1.0);
    }
    double left = 0.0;
    if (f != 0.0) {
        const double mirrored = 2.0 * mu - x;
        for (std::size_t j = 0; j < leftTaus.size(); ++j)
            left += leftWeights[j] * f * ModifiedGaussian::evaluate(mirrored, mu, sigma, leftTaus[j], 1.0);
    }
    return amplitude * (right + left);
}

std::vector<double> evaluate(const std::vector<double>& x, const std::vector<double>& rightTaus,
                             const std::vector<double>& rightWeights, const std::vector<double>& leftTaus,
                             const std::vector<double>& leftWeights, double mu, double sigma, double f,
                             double amplitude) {
    requireWeights(rightTaus, rightWeights);
    requireWeights(leftTaus, leftWeights);
    // Starting from zeros makes the result 0 at each point when there are no decay lengths.
    std::vector<double> sum(x.size(), 0.0);
    const auto add = [&sum](const std::vector<double>& term, double factor) {
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += term[i] * factor;
    };
    if (f != 1.0) {
        for (std::size_t i = 0; i < rightTaus.size(); ++i)
            add(ModifiedGaussian::evaluate(x, mu, sigma, rightTaus[i], 1.0), rightWeights[i] * (1.0 - f));
    }
    if (f != 0.0) {
        // The mirrored positions depend on μ alone, so one array serves every left decay length.
        std::vector<double> mirrored(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            mirrored[i] = x[i] * -1.0 + 2.0 * mu;
        for (std::size_t j = 0; j < leftTaus.size(); ++j)
            add(ModifiedGaussian::evaluate(mirrored, mu, sigma, leftTaus[j], 1.0), leftWeights[j] * f);
    }
    if (amplitude != 1.0) {
        for (double& v : sum)
            v *= amplitude;
    }
    return sum;
}

}  // namespace HyperModifiedGaussians

}  // namespace calcora
