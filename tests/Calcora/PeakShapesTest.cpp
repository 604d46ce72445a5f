/*
 * Checks the Gaussian, Fraser-Suzuki and Poisson peak shapes: point values, half-maximum
 * positions, and areas with propagated uncertainty. Half-maximum points are fed back into
 * evaluate, so the two functions verify each other, while areas are compared with closed forms or
 * with integrals computed by scipy. Area functions take each parameter as a pair of value and
 * uncertainty and return such a pair; the last test covers arguments that break this rule.
 */
#include "Calcora/PeakShapes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Calcora/NumericsError.h"
#include "support/OutputCapture.h"

namespace calcora {
namespace {

// √(2π), the area of a Gaussian of height 1 and σ 1; height and σ scale it linearly.
constexpr double kSqrt2Pi = 2.5066282746310002;

TEST(PeakShapes, GaussianValuesHalfMaximumAndArea) {
    EXPECT_EQ(Gaussian::evaluate(3.0, 3.0, 2.0), 1.0);
    const auto hm = Gaussian::halfMaximumPoints(3.0, 2.0);
    ASSERT_EQ(hm.size(), 2u);
    for (double x : hm)
        EXPECT_NEAR(Gaussian::evaluate(x, 3.0, 2.0), 0.5, 1e-15);
    EXPECT_LT(hm[0], hm[1]);

    const std::vector<double> xs{-1, 0.5, 3, 4.2, 9};
    const auto values = Gaussian::evaluate(xs, 3.0, 2.0);
    ASSERT_EQ(values.size(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(values[i], Gaussian::evaluate(xs[i], 3.0, 2.0), 1e-15);
    EXPECT_TRUE(Gaussian::evaluate(std::vector<double>{}, 0, 1).empty());

    // Height 2 ± 0.2 and σ 3 ± 0.3 give 2 · 3 = 6 times √(2π). Both relative errors are 0.1 and
    // add in quadrature: √(0.01 + 0.01) = √0.02.
    const auto a = Gaussian::area({2, 0.2}, {3, 0.3});
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(a[0], kSqrt2Pi * 6, 1e-14);
    EXPECT_NEAR(a[1], kSqrt2Pi * 6 * std::sqrt(0.02), 1e-14);
}

TEST(PeakShapes, FraserSuzukiHeightCutOffAndHalfMaximum) {
    struct Case {
        double mu, w, a, amplitude;
    };
    // Mild, strong, negative and zero asymmetry. The zero case skips both cut-off branches below,
    // because the cut-off divides by a.
    for (const Case c : {Case{1, 2, 0.3, 1.5}, Case{-2, 0.5, 1.2, 1}, Case{0, 1, -0.4, 3}, Case{5, 2, 0, 2}}) {
        EXPECT_EQ(FraserSuzuki::evaluate(c.mu, c.mu, c.w, c.a, c.amplitude), c.amplitude);
        const auto hm = FraserSuzuki::halfMaximumPoints(c.mu, c.w, c.a);
        ASSERT_EQ(hm.size(), 2u);
        EXPECT_LT(hm[0], c.mu);
        EXPECT_GT(hm[1], c.mu);
        for (double x : hm)
            EXPECT_NEAR(FraserSuzuki::evaluate(x, c.mu, c.w, c.a, c.amplitude), c.amplitude / 2, 1e-14);
        if (c.a > 0) {
            EXPECT_GT(hm[1] - c.mu, c.mu - hm[0]);  // the upper side is the longer one
            // For μ = 1, w = 2, a = 0.3 the cut-off is 1 − 2/0.6 ≈ −2.33. There the logarithm's
            // argument reaches zero, so the shape must be exactly 0 from this point outwards. A
            // negative a moves the cut-off above μ.
            const double cutoff = c.mu - c.w / (2 * c.a);
            EXPECT_EQ(FraserSuzuki::evaluate(cutoff, c.mu, c.w, c.a, c.amplitude), 0.0);
            EXPECT_EQ(FraserSuzuki::evaluate(cutoff - 1, c.mu, c.w, c.a, c.amplitude), 0.0);
        } else if (c.a < 0) {
            const double cutoff = c.mu - c.w / (2 * c.a);
            EXPECT_EQ(FraserSuzuki::evaluate(cutoff + 1, c.mu, c.w, c.a, c.amplitude), 0.0);
            EXPECT_GT(c.mu - hm[0], hm[1] - c.mu);
        }
        // The samples 100 away from μ lie past the cut-off on one side when a is not 0, where a
        // logarithm taken without a check would give NaN.
        const std::vector<double> xs{hm[0], c.mu, hm[1], c.mu - 100, c.mu + 100};
        const auto values = FraserSuzuki::evaluate(xs, c.mu, c.w, c.a, c.amplitude);
        for (std::size_t i = 0; i < xs.size(); ++i) {
            EXPECT_EQ(values[i], FraserSuzuki::evaluate(xs[i], c.mu, c.w, c.a, c.amplitude));
            EXPECT_FALSE(std::isnan(values[i]));
        }
    }
}

// /usr/bin/python3: scipy.integrate.quad of the shape (μ = 1, w = 2, a = 0.3, A = 1.5)
// from the cut-off 1 − 2/0.6 to 60 = 3.2987616805919395
TEST(PeakShapes, FraserSuzukiAreaMatchesTheIntegral) {
    const auto a = FraserSuzuki::area({1, 0.1}, {2, 0.2}, {0.3, 0.03}, {1.5, 0.15});
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(a[0], 3.2987616805919395, 1e-12);
    // Relative contribution of the asymmetry: the area holds a factor exp(a²/(4 ln 2)), whose
    // exponent has twice the relative error of a. Width and amplitude add 0.1² each; the
    // uncertainty of μ is absent because shifting a peak leaves its area alone.
    const double middle = (0.09 / (4 * std::log(2.0))) * 2 * 0.03 / 0.3;
    EXPECT_NEAR(a[1], a[0] * std::sqrt(0.01 + middle * middle + 0.01), 1e-14);
    // The Gaussian limit: the area of a unit Gaussian of FWHM w, no NaN from a = 0.
    const auto limit = FraserSuzuki::area({0, 0}, {2, 0.2}, {0, 0.1}, {1, 0});
    EXPECT_NEAR(limit[0], kSqrt2Pi * 2 / (2 * std::sqrt(2 * std::log(2.0))), 1e-14);
    // At a = 0 the asymmetry term vanishes although its uncertainty is 0.1, so just the width's
    // 0.2/2 = 0.1 remains.
    EXPECT_NEAR(limit[1], limit[0] * 0.1, 1e-14);
}

TEST(PeakShapes, PoissonValues) {
    EXPECT_EQ(Poisson::evaluate(3.0, 3.0, 2.5, 2.0), 2.0);
    EXPECT_EQ(Poisson::evaluate(0.0, 3.0, 2.5, 2.0), 0.0);
    EXPECT_EQ(Poisson::evaluate(-1.0, 3.0, 2.5, 2.0), 0.0);
    // With k at or below 1 the result is 0 even at the position where larger k reach the full
    // amplitude.
    for (double k : {1.0, 0.5})
        EXPECT_EQ(Poisson::evaluate(3.0, 3.0, k, 2.0), 0.0);
    // r^(k−1)·e^(−(k−1)(r−1)) at r = 2, k = 3.
    EXPECT_NEAR(Poisson::evaluate(2.0, 1.0, 3.0, 1.0), 4.0 * std::exp(-2.0), 1e-15);
    const auto values = Poisson::evaluate({-1, 0, 1, 2}, 1.0, 3.0, 2.0);
    EXPECT_EQ(values, (std::vector<double>{0, 0, 2, 2 * Poisson::evaluate(2.0, 1.0, 3.0, 1.0)}));
}

// /usr/bin/python3: scipy.integrate.quad(2*exp((x/3 - log(x/3) - 1)*(1 - 2.5)), 0, inf) = 12.971823335346802;
// scipy.optimize.brentq of exp((x - log x - 1)·(−1)) − 0.5 on (0, 1) and (1, 20):
// 0.23196095298653435, 2.678346990016661
TEST(PeakShapes, PoissonAreaAndHalfMaximumMatchScipy) {
    const auto a = Poisson::area({3, 0.3}, {2.5, 0.25}, {2, 0.2});
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(a[0], 12.971823335346802, 1e-8);  // log-gamma carries about 1e-10
    // √0.02 covers two of the three relative errors of 0.1. The strict comparison therefore
    // demands that the uncertainty of k contributes as well.
    EXPECT_GT(a[1], a[0] * std::sqrt(0.02));

    const auto hm = Poisson::halfMaximumPoints(1.0, 2.0, 1e-12);
    ASSERT_TRUE(hm.has_value());
    EXPECT_NEAR((*hm)[0], 0.23196095298653435, 1e-11);
    EXPECT_NEAR((*hm)[1], 2.678346990016661, 1e-11);
}

TEST(PeakShapes, PoissonHalfMaximumOutsideTheSearchIntervalFails) {
    testsupport::captureOutput();
    // With k − 1 = 0.01 the curve falls so slowly that the upper half-maximum lies near x = 75,
    // since x − ln x − 1 must reach ln 2/0.01 ≈ 69.3.
    const auto hm = Poisson::halfMaximumPoints(1.0, 1.01, 1e-10);
    EXPECT_EQ(testsupport::capturedOutput(), "Root must be bracketed in zbrent\n");
    EXPECT_FALSE(hm.has_value());
}

TEST(PeakShapes, AreasRejectParametersThatAreNotPairs) {
    const std::vector<double> pair{1, 0.1}, single{1};
    // A body that returns without throwing records a failure and lets the remaining calls run; an
    // exception of another type escapes and fails the test.
    const auto expectInvalid = [](auto&& body) {
        try {
            body();
            ADD_FAILURE();
        } catch (const NumericsError& e) {
            EXPECT_EQ(e.code(), NumericsError::Code::invalidArgument);
        }
    };
    expectInvalid([&] { Gaussian::area(single, pair); });
    expectInvalid([&] { FraserSuzuki::area(pair, pair, {}, pair); });
    expectInvalid([&] { Poisson::area(pair, pair, single); });
}

}  // namespace
}  // namespace calcora
