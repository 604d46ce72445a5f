/*
 * Integrates functions with known integrals through rombergIntegrate and checks value, cost and
 * failure behaviour. The integrand receives the abscissa and a caller's value that is passed along
 * unchanged, while the tests gather their counts through lambda captures. A table runs ten rules,
 * including those for end singularities and infinite ranges. The other tests cover the evaluation
 * count, the error thrown without convergence and the mapping from integer codes to rules.
 */
#include "Calcora/Romberg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace calcora {
namespace {

struct Counter {
    int calls = 0;
    bool touchedEnd = false;
};

// For upperInfinity and midexp the upper limit given, 3 or -7, must have no influence: the
// expected 1 is the integral of exp(-x) from 0 to infinity, whereas stopping at 3 would give about
// 0.95.
TEST(Romberg, RulesAndTheirIntegrals) {
    struct Case {
        ImproperIntegral rule;
        double a, b;
        double (*f)(double);
        double expected;
        double forbidden;  // an end the integrand must never see
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {ImproperIntegral::normal, 0, 1, [](double x) { return x * x; }, 1.0 / 3.0, 0},
        {ImproperIntegral::midpnt, 0, 1, [](double x) { return x * x; }, 1.0 / 3.0, 1},
        {ImproperIntegral::lowerSingularity, 0, 1, [](double x) { return 1 / std::sqrt(x); }, 2.0, 0},
        {ImproperIntegral::midsql, 0, 1, [](double x) { return 1 / std::sqrt(x); }, 2.0, 0},
        {ImproperIntegral::upperSingularity, 0, 1, [](double x) { return 1 / std::sqrt(1 - x); }, 2.0, 1},
        {ImproperIntegral::midsqu, 0, 1, [](double x) { return 1 / std::sqrt(1 - x); }, 2.0, 1},
        {ImproperIntegral::upperInfinity, 0, 3, [](double x) { return std::exp(-x); }, 1.0, 0},
        {ImproperIntegral::midexp, 0, -7, [](double x) { return std::exp(-x); }, 1.0, 0},
        {ImproperIntegral::infiniteRange, 1, inf, [](double x) { return 1 / (x * x); }, 1.0, 1},
        {ImproperIntegral::midinf, 1, inf, [](double x) { return 1 / (x * x); }, 1.0, 1},
    };
    for (const auto& c : cases) {
        Counter counter;
        const auto f = [&](double x, const Counter*) {
            ++counter.calls;
            // Exact comparison is enough, since the forbidden ends are 0 or 1 and an evaluation at
            // an end would use that very number.
            if (x == c.forbidden) counter.touchedEnd = true;
            return c.f(x);
        };
        const double result = rombergIntegrate(f, static_cast<const Counter*>(nullptr), c.rule, c.a, c.b, 1e-10);
        EXPECT_NEAR(result, c.expected, 1e-9) << static_cast<int>(c.rule);
        EXPECT_FALSE(counter.touchedEnd) << static_cast<int>(c.rule);
    }
}

TEST(Romberg, APolynomialConvergesAtTheFirstExtrapolatedStage) {
    // Stages 1 ... 6 cost 1 + 2·(1 + 3 + 9 + 27 + 81) = 243 evaluations.
    int calls = 0;
    const double r = rombergIntegrate(
        [&](double x, int) {
            ++calls;
            return x * x;
        },
        0, ImproperIntegral::normal, 0.0, 1.0, 1e-10);
    EXPECT_NEAR(r, 1.0 / 3.0, 1e-14);
    // The exact count guards the stopping point: one more stage would triple the total to 729.
    EXPECT_EQ(calls, 243);
}

TEST(Romberg, TheCallersValueReachesEveryEvaluation) {
    struct Params {
        double k;
    };
    const double r = rombergIntegrate([](double x, const Params& p) { return p.k * x; }, Params{4.0},
                                      ImproperIntegral::normal, 0.0, 2.0, 1e-12);
    // The integral of 4x from 0 to 2 is 4 · 2² / 2 = 8, so a lost or altered k would show in the
    // result.
    EXPECT_NEAR(r, 8.0, 1e-12);
}

TEST(Romberg, NoConvergenceThrows) {
    // eps = 0 is met only by an exactly zero correction. All 20 stages run
    // (about 7.7e8 evaluations), so the integrand is kept cheap.
    try {
        rombergIntegrate([](double x, int) { return 1.0 / (3.0 + x); }, 0, ImproperIntegral::normal, 0.0, 1.0, 0.0);
        // Reached only if the call returns normally, which has to count as a failure.
        ADD_FAILURE();
    } catch (const NumericsError& e) {
        EXPECT_EQ(e.code(), NumericsError::Code::rombergQuadratureError);
    }
}

TEST(Romberg, CodesMakeRules) {
    // Codes just outside 0 to 9 give an empty optional, and each code inside gives the enumerator
    // with that same number.
    EXPECT_FALSE(improperIntegralFromCode(10).has_value());
    EXPECT_FALSE(improperIntegralFromCode(-1).has_value());
    for (std::int64_t code = 0; code <= 9; ++code)
        EXPECT_EQ(static_cast<int>(*improperIntegralFromCode(code)), code);
    // Codes 0 and 1 are one rule.
    const auto f = [](double x, int) { return std::cos(x); };
    EXPECT_EQ(rombergIntegrate(f, 0, *improperIntegralFromCode(0), 0.0, 1.0, 1e-10),
              rombergIntegrate(f, 0, *improperIntegralFromCode(1), 0.0, 1.0, 1e-10));
}

}  // namespace
}  // namespace calcora
