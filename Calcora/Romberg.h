#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Calcora/Interpolate.h"
#include "Calcora/NumericsError.h"

namespace calcora {

// The change of variables of an open Romberg integration; stored by its integer
// code. Each descriptive case and the one after it are two names of one rule.
enum class ImproperIntegral : int {
    normal = 0,  // plain midpoint: finite interval, integrand finite at both ends
    midpnt = 1,
    infiniteRange = 2,  // x = 1/t: a range to infinity, both limits of one sign
    midinf = 3,
    lowerSingularity = 4,  // x = a + t²: an inverse-square-root singularity at a
    midsql = 5,
    upperSingularity = 6,  // x = b − t²: an inverse-square-root singularity at b
    midsqu = 7,
    upperInfinity = 8,  // x = −ln t: from a to infinity, integrand falling exponentially
    midexp = 9,
};

// The rule of an integer code; no value outside 0 ... 9.
std::optional<ImproperIntegral> improperIntegralFromCode(std::int64_t code);

namespace detail {
// The mapped integrand g and interval [α, β] of a rule, as a function of t.
double mappedLower(ImproperIntegral rule, double a, double b);
double mappedUpper(ImproperIntegral rule, double a, double b);
int ruleGroup(ImproperIntegral rule);
}  // namespace detail

// The integral of f(x, p) from a to b (from a to infinity for upperInfinity) to
// the relative accuracy eps, by the extended midpoint rule refined threefold per
// stage and extrapolated to zero step with polint over the five latest stages.
// The ends are never evaluated. Throws NumericsError::rombergQuadratureError
// when 20 stages do not converge.
template <typename P, typename F>
double rombergIntegrate(F&& f, const P& p, ImproperIntegral rule, double a, double b, double eps) {
    constexpr int kMaxStages = 20;
    constexpr int kPoints = 5;
    const int group = detail::ruleGroup(rule);
    const auto g = [&](double t) -> double {
        switch (group) {
            case 0:
                return f(t, p);
            case 1:
                return f(1.0 / t, p) / (t * t);
            case 2:
                return 2.0 * t * f(a + t * t, p);
            case 3:
                return 2.0 * t * f(b - t * t, p);
            default:
                return f(-std::log(t), p) / t;
        }
    };
    const double alpha = detail::mappedLower(rule, a, b);
    const double beta = detail::mappedUpper(rule, a, b);

    std::vector<double> h(kMaxStages + 1, 1.0);
    std::vector<double> s(kMaxStages, 0.0);
    double k = 1.0;  // 3^(stage − 2) from stage 2 on
    for (int j = 1; j <= kMaxStages; ++j) {
        if (j == 1) {
            s[0] = (beta - alpha) * g(0.5 * (alpha + beta));
        } else {
            const double delta = (beta - alpha) / (3.0 * k);
            const double twoDelta = delta + delta;
            double t = alpha + 0.5 * delta;
            double sum = 0.0;
            for (double i = 1.0; i <= k; i += 1.0) {
                sum += g(t);
                t += twoDelta;
                sum += g(t);
                t += delta;
            }
            s[j - 1] = (s[j - 2] + (beta - alpha) * sum / k) / 3.0;
            k *= 3.0;
        }
        if (j >= kPoints + 1) {
            const std::vector<double> hs(h.begin() + (j - kPoints), h.begin() + j);
            const std::vector<double> ss(s.begin() + (j - kPoints), s.begin() + j);
            const auto [ss0, dss] = polint(hs, ss, kPoints, 0.0);
            if (std::fabs(ss0) * eps >= std::fabs(dss)) return ss0;
        }
        h[j] = h[j - 1] / 9.0;
    }
    throw NumericsError::rombergQuadratureError();
}

}  // namespace calcora
