#include "Calcora/SpecialFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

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

namespace {

constexpr float kGammaTolerance = 3e-7f;
constexpr int kGammaSteps = 100;

// The power series of P(a, x) in single precision; none when 100 terms do not
// settle.
std::optional<float> floatSeriesP(float a, float x, float gln) {
    float ap = a;
    float del = 1.0f / a;
    float sum = del;
    for (int n = 0; n < kGammaSteps; ++n) {
        ap += 1.0f;
        del = (x / ap) * del;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * kGammaTolerance) return sum * std::exp(std::log(x) * a - x - gln);
    }
    return std::nullopt;
}

// The continued fraction of Q(a, x) (modified Lentz) in single precision; none
// when 100 steps do not settle.
std::optional<float> floatFractionQ(float a, float x, float gln) {
    constexpr float kTiny = 1e-30f;
    float b = x + 1.0f - a;
    float c = 1e30f;
    float d = 1.0f / b;
    float h = d;
    for (int i = 1; i <= kGammaSteps; ++i) {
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
        if (std::fabs(del - 1.0f) < kGammaTolerance) return std::exp(std::log(x) * a - x - gln) * h;
    }
    return std::nullopt;
}

// Up to this a the single-precision sums keep their rounding below about 1e-3
// of Q wherever they settle.
constexpr float kFloatRunUpToA = 1000.0f;

// Beyond this a the uniform asymptotic expansion below is closer than a float's
// spacing; up to it the long runs take at most a few thousand terms.
constexpr double kUniformFromA = 1e5;

// Q(a, x) by the series or the continued fraction in double precision, with as
// many terms as they need: near x = a both need of the order of √a of them.
double longRunQ(double a, double x) {
    const double exponent = std::log(x) * a - x - logGamma(a);
    const int steps = static_cast<int>(100.0 + 40.0 * std::sqrt(a));
    if (x < a + 1.0) {
        double ap = a;
        double del = 1.0 / a;
        double sum = del;
        for (int n = 0; n < steps; ++n) {
            ap += 1.0;
            del *= x / ap;
            sum += del;
            if (std::fabs(del) < std::fabs(sum) * 1e-15) break;
        }
        return 1.0 - sum * std::exp(exponent);
    }
    constexpr double kTiny = 1e-300;
    double b = x + 1.0 - a;
    double c = 1.0 / kTiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i <= steps; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = b + an / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < 1e-15) break;
    }
    return std::exp(exponent) * h;
}

// Q(a, x) for large a by Temme's uniform asymptotic expansion, to its first
// correction: ½·erfc(η·√(a/2)) + exp(−a·η²/2)/√(2πa)·(1/(λ − 1) − 1/η), with
// λ = x/a and η²/2 = λ − 1 − ln λ, η of the sign of λ − 1. The next term is
// of the order of 1/a smaller.
double uniformQ(double a, double x) {
    const double mu = (x - a) / a;
    // λ − 1 − ln λ, by its series where the two nearly cancel.
    double half;
    if (std::fabs(mu) < 1e-3) {
        half = mu * mu * (0.5 - mu * (1.0 / 3.0 - mu * (0.25 - mu * (0.2 - mu / 6.0))));
    } else {
        half = mu - std::log1p(mu);
    }
    const double eta = std::copysign(std::sqrt(2.0 * half), mu);
    double c0;
    if (std::fabs(eta) < 1e-3) {
        c0 = -1.0 / 3.0 + eta * (1.0 / 12.0 - eta * (2.0 / 135.0 - eta / 864.0));
    } else {
        c0 = 1.0 / mu - 1.0 / eta;
    }
    return 0.5 * std::erfc(eta * std::sqrt(0.5 * a)) + std::exp(-a * half) / std::sqrt(2.0 * kPi * a) * c0;
}

}  // namespace

float gammaSeries(float a, float x, float& gln) {
    gln = lnGammaTerm(a);
    if (x == 0.0f) return 0.0f;
    if (x < 0.0f) {
        printLine("gammaSeries: x < 0");
        return 0.0f;
    }
    if (const auto p = floatSeriesP(a, x, gln)) return *p;
    printLine("gammaSeries: a too large, maxIterations too small");
    return 0.0f;
}

float gammaContinuedFraction(float a, float x, float& gln) {
    gln = lnGammaTerm(a);
    if (const auto q = floatFractionQ(a, x, gln)) return *q;
    printLine("gammaContinuedFraction: a too large, maxIterations too small");
    return 0.0f;
}

float gammaQ(float a, float x) {
    if (a <= 0.0f || x < 0.0f) {
        printLine("Invalid arguments in routine gammaQ");
        return 0.0f;
    }
    // Nothing lies beyond an infinite x.
    if (x == std::numeric_limits<float>::infinity() && a < x) return 0.0f;
    const bool series = x < a + 1.0f;
    if (series && x == 0.0f) return 1.0f;
    const bool finite = std::isfinite(a) && std::isfinite(x);
    // For a large a the single-precision sums fail twice over: near x = a they
    // need far more than their 100 steps (a straight-line fit of 850 points or
    // more lands there), and where they do settle, the float rounding of the
    // exponent a·ln x − x − ln Γ(a) alone spoils the result (Q came out above
    // 1 at a = 1e7). There the same sums run on in double precision, and the
    // expansion in a takes over where they would grow long.
    if (finite && a > kFloatRunUpToA) {
        const double q = a < kUniformFromA ? longRunQ(a, x) : uniformQ(a, x);
        return static_cast<float>(std::clamp(q, 0.0, 1.0));
    }
    const float gln = lnGammaTerm(a);
    const auto settled = series ? floatSeriesP(a, x, gln) : floatFractionQ(a, x, gln);
    if (settled) return series ? 1.0f - *settled : *settled;
    if (finite) return static_cast<float>(std::clamp(longRunQ(a, x), 0.0, 1.0));
    printLine(series ? "gammaSeries: a too large, maxIterations too small"
                     : "gammaContinuedFraction: a too large, maxIterations too small");
    return series ? 1.0f : 0.0f;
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
