#include "Calcora/SpecialFunctions.h"

#include <cmath>
#include <cstdint>

#include "Calcora/RootFinding.h"
#include "Calcora/StandardOutput.h"
#include "Zelkova/Zelkova.h"

namespace calcora {
namespace {

constexpr double kPi = 3.141592653589793;

// Chebyshev coefficients of ψ(t + 2) on −1 ≤ t ≤ 1.
constexpr double kDigammaSeries[29] = {
    0.30459198558715156,     0.7203797743918283,     -0.12454959243861367,    0.027769457331927826,
    -0.0067762371439822455,  0.0017238755142247706,  -0.0004481769906425293,  0.00011793660000155573,
    -3.1253894280980133e-05, 8.317399701217328e-06,  -2.2191427643780047e-06, 5.930226672932935e-07,
    -1.5863051191470655e-07, 4.2459203983193604e-08, -1.1369129616951114e-08, 3.045022172959317e-09,
    -8.156845508075315e-10,  2.1852324749975456e-10, -5.854649144168952e-11,  1.5686348450871205e-11,
    -4.2029496273143235e-12, 1.1261435719264908e-12, -3.017435363686028e-13,  8.085095525638953e-14,
    -2.1663779809421234e-14, 5.804763427133939e-15,  -1.5553767189204733e-15, 4.1676108598040806e-16,
    -1.1167065064221317e-16,
};

double chebyshevDigamma(double t) {
    double previous = 1.0;  // T_0
    double current = t;     // T_1
    double result = kDigammaSeries[0] * previous + kDigammaSeries[1] * current;
    for (int k = 2; k < 29; ++k) {
        const double next = 2.0 * t * current - previous;
        previous = current;
        current = next;
        result += kDigammaSeries[k] * current;
    }
    return result;
}

// ψ(x) for large x by its asymptotic series ln x − 1/(2x) − Σ B₂ₖ/(2k·x²ᵏ),
// exact to the last bit from x = 10⁴ on; ∞ at ∞.
double asymptoticDigamma(double x) {
    const double r = 1.0 / (x * x);
    return std::log(x) - 0.5 / x -
           r * (1.0 / 12.0 - r * (1.0 / 120.0 - r * (1.0 / 252.0 - r * (1.0 / 240.0 - r / 132.0))));
}

// The duplication step calls ψ twice at half the argument, about x/3 calls in
// all: beyond this it would take too long (and never end at ∞).
constexpr double kDigammaAsymptotic = 1e4;

// The log-gamma term of the incomplete gamma functions: double precision, then rounded.
float lnGammaTerm(float a) {
    return static_cast<float>(logGamma(static_cast<double>(a)));
}

}  // namespace

double digamma(double x) {
    if (x < 0.0) {
        // The reflection ψ(1 − x) + π/tan(π·(1 − x)), with the tangent's argument
        // first reduced by its period: tan(π·(1 − x)) = −tan(π·r), r = x − the
        // nearest integer, which is exact. π·(1 − x) taken whole would round
        // away the distance to the nearest pole (within 1e−16 of 0, or one step
        // below −1, the result came out of the wrong sign). At the integers
        // themselves r is 0, and the whole product is kept: its tangent is tiny
        // but not 0, so a pole gives a huge finite value.
        const double r = x - std::nearbyint(x);
        if (r == 0.0) return digamma(1.0 - x) + kPi / std::tan(kPi * (1.0 - x));
        return digamma(1.0 - x) - kPi / std::tan(kPi * r);
    }
    if (x < 1.0) return digamma(x + 1.0) - 1.0 / x;
    if (x == 1.0) return -0.5772156649015329;
    if (x == 2.0) return 0.42278433509846713;
    if (x == 3.0) return 0.9227843350984671;
    if (x >= kDigammaAsymptotic) return asymptoticDigamma(x);
    if (x > 3.0) return 0.5 * (digamma(x / 2.0) + digamma((x + 1.0) / 2.0)) + 0.6931471805599453;
    return chebyshevDigamma(x - 2.0);
}

double logGamma(double x) {
    const double ser = 1.000000000190015 + 76.18009172947146 / (x + 1.0) - 86.50532032941678 / (x + 2.0) +
                       24.01409824083091 / (x + 3.0) - 1.231739572450155 / (x + 4.0) +
                       0.001208650973866179 / (x + 5.0) - 5.395239384953e-6 / (x + 6.0);
    const double value = std::log(2.5066282746310005 * ser / x) - (x + 5.5 - (x + 0.5) * std::log(x + 5.5));
    if (std::isfinite(value) || !(x > 0.0)) return value;
    // ln Γ is finite for every finite x > 0 and +∞ at +∞, but ser/x overflows
    // below about 6e−307 and (x + 0.5)·ln(x + 5.5) just before the result does;
    // taken apart, the same terms stay in range.
    if (std::isinf(x)) return x;
    return std::log(2.5066282746310005 * ser) - std::log(x) + (x + 0.5) * (std::log(x + 5.5) - 1.0) - 5.0;
}

float logGamma(float x) {
    return static_cast<float>(logGamma(static_cast<double>(x)));
}

float gammaSeries(float a, float x, float& gln) {
    gln = lnGammaTerm(a);
    if (x == 0.0f) return 0.0f;
    if (x < 0.0f) {
        printLine("gammaSeries: x < 0");
        return 0.0f;
    }
    float ap = a;
    float del = 1.0f / a;
    float sum = del;
    for (int n = 0; n < 100; ++n) {
        ap += 1.0f;
        del = (x / ap) * del;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * 3e-7f) return sum * std::exp(std::log(x) * a - x - gln);
    }
    printLine("gammaSeries: a too large, maxIterations too small");
    return 0.0f;
}

float gammaContinuedFraction(float a, float x, float& gln) {
    constexpr float kTiny = 1e-30f;
    gln = lnGammaTerm(a);
    float b = x + 1.0f - a;
    float c = 1e30f;
    float d = 1.0f / b;
    float h = d;
    for (int i = 1; i <= 100; ++i) {
        const float fi = static_cast<float>(i);
        const float an = -fi * (fi - a);
        b += 2.0f;
        d = an * d + b;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = b + an / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0f / d;
        const float del = d * c;
        h *= del;
        if (std::fabs(del - 1.0f) < 3e-7f) return std::exp(std::log(x) * a - x - gln) * h;
    }
    printLine("gammaContinuedFraction: a too large, maxIterations too small");
    return 0.0f;
}

float gammaQ(float a, float x) {
    if (a <= 0.0f || x < 0.0f) {
        printLine("Invalid arguments in routine gammaQ");
        return 0.0f;
    }
    float gln = 0.0f;
    if (x < a + 1.0f) return 1.0f - gammaSeries(a, x, gln);
    return gammaContinuedFraction(a, x, gln);
}

std::vector<float> gaussianKernel(float fwhm, bool normalise, bool wrapAround) {
    const float reach = 0.637f * fwhm;
    // A zero, negative or not-a-number width has no Gaussian; a half width beyond
    // the index range has no array.
    if (!(fwhm > 0.0f) || !(reach < 4.6e18f)) return {};
    const auto h = static_cast<std::int64_t>(reach);
    const auto n = static_cast<std::size_t>(2 * h + 1);
    std::vector<float> kernel(n, 0.0f);
    const float sigma = fwhm / 2.35482f;
    if (!wrapAround) {
        for (std::int64_t i = 0; i <= 2 * h; ++i) {
            const float t = static_cast<float>(i - h) / sigma;
            kernel[static_cast<std::size_t>(i)] = std::exp(-0.5f * (t * t));
        }
    } else {
        kernel[0] = 1.0f;
        for (std::int64_t j = 1; j <= h; ++j) {
            const float t = static_cast<float>(j) / sigma;
            const float value = std::exp(-0.5f * (t * t));
            kernel[static_cast<std::size_t>(j)] = value;
            kernel[n - static_cast<std::size_t>(j)] = value;
        }
    }
    if (normalise) {
        const float area = fwhm * 2.5066283f / 2.35482f;
        for (float& k : kernel)
            k /= area;
    }
    return kernel;
}

namespace ErrorFunctions {

double erfcx(double x) {
    return zelkova::erfcx(x);
}

std::optional<double> erfcxinv(double y, double tolerance) {
    constexpr double kSqrtPi = 1.7724538509055159;
    const double x0 = (kSqrtPi * y) * 0.5 + (1.0 / y) / kSqrtPi;
    if (y < 1e-5) return x0;
    const auto f = [y](double x) { return zelkova::erfcx(x) - y; };
    const auto bracket = bracketRoot(f, {0.5 * x0, 1.5 * x0}, 50, false, false);
    if (!bracket) {
        printLine("bracketRoot has failed");
        return std::nullopt;
    }
    return zbrent(f, (*bracket)[0], (*bracket)[1], tolerance);
}

}  // namespace ErrorFunctions

}  // namespace calcora
