#pragma once

#include <optional>
#include <vector>

// Special functions of the numerical library. Failures print one line on
// standard output and give 0 (or no result); nothing here throws.
namespace calcora {

// ψ(x): reflection below 0 (its tangent's argument reduced exactly, so that the
// distance to a pole survives), recurrence below 1, stored values at 1, 2 and 3,
// duplication above 3 (the asymptotic series from 10⁴ on, where the duplication
// would take too long), and a Chebyshev series of ψ(t + 2) in between.
double digamma(double x);

// ln Γ(x) for x > 0 by the six-term Lanczos approximation, its terms taken apart
// where they would overflow (below about 6e−307 and near 2.6e305); +∞ at +∞.
// The single-precision form widens x, computes the same way and rounds the result.
double logGamma(double x);
float logGamma(float x);

// P(a, x) by its power series, in single precision; gln receives ln Γ(a)
// (formed in double precision, rounded). 0 for x = 0; 0 and a line for x < 0 or
// when 100 terms do not converge.
float gammaSeries(float a, float x, float& gln);
// Q(a, x) by its continued fraction (modified Lentz), in single precision; gln as above.
float gammaContinuedFraction(float a, float x, float& gln);
// Q(a, x) = 1 − P(a, x): the series below x = a + 1, the continued fraction from
// there on. 0 and "Invalid arguments in routine gammaQ" for a <= 0 or x < 0;
// 0 for x = +∞. Above a = 1000, or where the 100 single-precision steps do not
// settle, the same sums run on in double precision (a uniform asymptotic
// expansion from a = 1e5), so a large a needs no message and no fallback.
float gammaQ(float a, float x);

// A sampled unit-height Gaussian of the given full width at half maximum (in
// samples): 2h + 1 taps with h = ⌊0.637·fwhm⌋. Without wrap-around the peak is
// in the middle; with it the peak is at index 0 and the left half wraps to the
// end. With normalise on, every tap is divided by σ·√(2π). Empty for a width
// that is not positive and finite or whose half width is beyond the 64-bit range.
std::vector<float> gaussianKernel(float fwhm, bool normalise, bool wrapAround);

namespace ErrorFunctions {
// exp(x²)·erfc(x), from the error-function layer.
double erfcx(double x);
// The x with erfcx(x) = y, found by bracketing and Brent's method to the given
// absolute tolerance; for y < 1e-5 the asymptotic estimate. No result (and a
// line on standard output) when the bracketing or the root search fails.
std::optional<double> erfcxinv(double y, double tolerance);
}  // namespace ErrorFunctions

namespace SpecialFunctions {
inline float gammaQ(float a, float x) {
    return calcora::gammaQ(a, x);
}
inline std::vector<float> gaussianKernel(float fwhm, bool normalise, bool wrapAround) {
    return calcora::gaussianKernel(fwhm, normalise, wrapAround);
}
inline double logGamma(double x) {
    return calcora::logGamma(x);
}
}  // namespace SpecialFunctions

}  // namespace calcora
