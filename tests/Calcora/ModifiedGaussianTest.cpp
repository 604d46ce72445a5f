/*
 * Checks the modified Gaussian, its weighted sums over several tails, the time-of-flight peak and
 * the Gauss-Kronrod integrator against reference numbers and against each other. The peak tests
 * loop over one shared table of three shapes that carry their expected values, mode and area.
 * Scalar, array and parameter-list forms have to agree, and a left-tail result has to be the
 * right-tail result reflected about μ. Later tests go to the limits where the plain formula would
 * give ∞·0 or ∞ − ∞, to empty and short parameter lists, and to an interval limit too small for
 * convergence.
 */
#include "Calcora/ModifiedGaussian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Calcora/NumericsError.h"
#include "Calcora/Quadrature.h"
#include "support/OutputCapture.h"

namespace calcora {
namespace {

// One peak with a tail of decay length τ to the right, and its reference results. The listed
// values include the amplitude while the area is for amplitude 1, so the two need scaling before
// they can be compared. In the second entry the branch boundary μ + σ²/τ is 0 + 1/0.2 = 5, and its
// points 4.999999999 and 5.000000001 sit just to either side of it.
struct Shape {
    double mu, sigma, tau, amplitude;
    // (x, value): A·σ·√(2π)·scipy.stats.exponnorm.pdf(x, τ/σ, loc = μ, scale = σ),
    // confirmed by a 50-digit evaluation of the closed form (mpmath). The points
    // run from far below μ through both sides of μ + σ²/τ, where the
    // evaluation changes branch, into the far tail.
    std::vector<std::pair<double, double>> values;
    double mode;  // the maximiser (scipy, refined at 50 digits)
    double area;  // scipy.integrate.quad over [μ − 10σ, μ + 10σ], unit amplitude
};

// The table is built on the first call and shared by the later ones. The array check takes the
// first four and the last three points of an entry by position, so reordering a row changes what
// is tested, and a row needs at least four points.
const std::vector<Shape>& shapes() {
    static const std::vector<Shape> s{
        {5.0, 0.5, 1.5, 2.0,
         {{-1.0, 2.8894549756292606e-33},
          {3.5, 0.00206034047347816},
          {4.5, 0.22487399583151835},
          {5.0, 0.652636918427669},
          {5.166666665666667, 0.7903895830711882},
          {5.166666667666667, 0.7903895845398942},
          {6.0, 0.8636326827766752},
          {20.0, 8.020128511455446e-05},
          {80.0, 3.407234708962714e-22},
          {455.0, 9.094557547215905e-131}},
         5.60769192088831, 1.2060491945074516},
        {0.0, 1.0, 0.2, 1.0,
         {{-12.0, 1.5769881133867082e-32},
          {-3.0, 0.0068393627678967435},
          {-1.0, 0.4924351489318565},
          {0.0, 0.9640405235765788},
          {4.999999999, 2.3353335625322684e-05},
          {5.000000001, 2.3353335429055843e-05},
          {2.0, 0.20610907173528148},
          {10.0, 6.486594397832483e-16},
          {60.0, 1.73139592619532e-124}},
         0.19302308407892013, 2.5066282746309954},
        {100.0, 2.0, 30.0, 0.5,
         {{76.0, 1.4762353106452063e-34},
          {94.0, 0.00011069819163488648},
          {98.0, 0.012805855107528031},
          {100.0, 0.039644561893107326},
          {100.13333333233334, 0.04168440288809036},
          {100.13333333433334, 0.041684402918570854},
          {104.0, 0.07133789194630091},
          {400.0, 3.8017973118968116e-06},
          {1600.0, 1.6151381787752943e-23},
          {9100.0, 4.311111023534173e-132}},
         103.94678048108258, 2.4336386953601745},
    };
    return s;
}

TEST(ModifiedGaussian, ValuesAgainstTheExponentiallyModifiedNormal) {
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.tau);
        // Collects the points of this shape so that the array form can be given all of them in one
        // call.
        std::vector<double> xs;
        for (const auto& [x, expected] : s.values) {
            SCOPED_TRACE(x);
            const double got = ModifiedGaussian::evaluate(x, s.mu, s.sigma, s.tau, s.amplitude);
            // The ratio is compared, not the difference, because the values fall to about 1e-131.
            // An absolute tolerance of 1e-12 would accept 0 for such a point.
            EXPECT_NEAR(got / expected, 1.0, 1e-12);
            EXPECT_EQ(ModifiedGaussian::evaluate(x, {s.mu, s.sigma, s.tau, s.amplitude}), got);
            // The mirror image: the left tail at μ + δ is the right tail at μ − δ.
            EXPECT_EQ(ModifiedGaussian::evaluateLeftTail(2.0 * s.mu - x, s.mu, s.sigma, s.tau, s.amplitude), got);
            xs.push_back(x);
        }
        // The array form, whose points straddle the branch boundary, and its mirror.
        const auto values = ModifiedGaussian::evaluate(xs, s.mu, s.sigma, s.tau, s.amplitude);
        // Reflecting each point about μ makes the left tail at mirrored[i] equal the right tail at
        // xs[i], so both arrays can be held against the same scalar value below.
        std::vector<double> mirrored;
        for (const double x : xs)
            mirrored.push_back(2.0 * s.mu - x);
        const auto left = ModifiedGaussian::evaluateLeftTail(mirrored, {s.mu, s.sigma, s.tau, s.amplitude});
        ASSERT_EQ(values.size(), xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const double one = ModifiedGaussian::evaluate(xs[i], s.mu, s.sigma, s.tau, s.amplitude);
            // The array form may differ from the scalar one in the last digits, so this asks for
            // agreement to 1e-13, where the scalar overloads above had to match exactly.
            EXPECT_NEAR(values[i] / one, 1.0, 1e-13) << xs[i];
            EXPECT_NEAR(left[i] / one, 1.0, 1e-13) << xs[i];
        }
        // Each branch alone (all points on one side) gives the same values too.
        const std::vector<double> below(xs.begin(), xs.begin() + 4), above(xs.end() - 3, xs.end());
        for (const auto& part : {below, above}) {
            const auto v = ModifiedGaussian::evaluate(part, {s.mu, s.sigma, s.tau, s.amplitude});
            for (std::size_t i = 0; i < part.size(); ++i)
                EXPECT_NEAR(v[i] / ModifiedGaussian::evaluate(part[i], s.mu, s.sigma, s.tau, s.amplitude), 1.0,
                            1e-13);
        }
    }
}

TEST(ModifiedGaussian, ModesAndTheirMirror) {
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.tau);
        // The tolerance the crossing points use when they find the mode.
        const auto mode = ModifiedGaussian::mode(s.mu, s.sigma, s.tau, 1e-7);
        // Stops here if there is no mode, since the lines below dereference it.
        ASSERT_TRUE(mode);
        EXPECT_NEAR(*mode, s.mode, 1e-6 * s.sigma);
        // The tail on the right pulls the maximum to the right of μ; on the left-tailed peak it
        // moves the same distance the other way.
        EXPECT_GT(*mode, s.mu);
        const auto left = ModifiedGaussian::modeLeftTail(s.mu, s.sigma, s.tau, 1e-7);
        ASSERT_TRUE(left);
        // The tolerance grows with μ, because the subtractions lose digits when μ is large. The
        // added 1 keeps it above zero for the shape with μ = 0; for μ = 100 it is about 1e-10.
        EXPECT_NEAR(s.mu - *left, *mode - s.mu, 1e-12 * std::abs(s.mu + 1.0));
        EXPECT_EQ(ModifiedGaussian::mode({s.mu, s.sigma, s.tau}, 1e-7), mode);
    }
    // A tolerance of 1e-300 is far below the spacing of doubles near the solution, so the inverse
    // has to give up with an error. The captured output is fetched both after a normal return and
    // in the handler, which pairs it with captureOutput either way.
    try {
        testsupport::captureOutput();
        ModifiedGaussian::mode(5.0, 0.5, 1.5, 1e-300);
        testsupport::capturedOutput();
        ADD_FAILURE() << "no error for a tolerance the inverse cannot meet";
    } catch (const NumericsError& e) {
        testsupport::capturedOutput();
        EXPECT_EQ(e.code(), NumericsError::Code::didNotConverge);
        // The number in the message is (τ/σ)·√(2/π) = 3 · 0.7978846 ≈ 2.3936537 for these
        // parameters. Calling rfind from position 0 tests for a prefix, so the error actually
        // reached, which follows it, is left open.
        EXPECT_EQ(e.message().rfind("erfcxinv(2.3936536824085963) did not converge: ", 0), 0u) << e.message();
        EXPECT_NE(e.message().find(" > 1e-300"), std::string::npos) << e.message();
    }
}

TEST(ModifiedGaussian, HalfMaximumPointsBracketThePeak) {
    for (const Shape& s : shapes()) {
        // Leaves out the shape with μ = 0. What positions at or below zero give is checked after
        // the loop.
        if (s.mu <= 0) continue;
        SCOPED_TRACE(s.tau);
        const auto points = ModifiedGaussian::halfMaximumPoints(std::nullopt, s.mu, s.sigma, s.tau, 1e-12);
        ASSERT_TRUE(points);
        const double mode = *ModifiedGaussian::mode(s.mu, s.sigma, s.tau, 1e-7);
        // Half the height at the mode, with amplitude 1. The search takes no amplitude, as scaling
        // the peak does not move its half-maximum points.
        const double half = 0.5 * ModifiedGaussian::evaluate(mode, s.mu, s.sigma, s.tau, 1.0);
        EXPECT_LT((*points)[0], mode);
        EXPECT_GT((*points)[1], mode);
        for (const double x : *points)
            EXPECT_NEAR(ModifiedGaussian::evaluate(x, s.mu, s.sigma, s.tau, 1.0), half, 1e-9);
        // The left tail's points mirror the right tail's about μ.
        const auto left = ModifiedGaussian::halfMaximumPointsLeftTail(2.0 * s.mu - mode, s.mu, s.sigma, s.tau, 1e-12);
        ASSERT_TRUE(left);
        // Reflection swaps the order: the upper point of the right-tailed peak becomes the lower
        // point of the left-tailed one, so index 0 is compared with index 1.
        EXPECT_NEAR((*left)[0], 2.0 * s.mu - (*points)[1], 1e-8);
        EXPECT_NEAR((*left)[1], 2.0 * s.mu - (*points)[0], 1e-8);
    }
    // The first argument is the mode when it is already known. A mode of zero or below gives no
    // points, and neither does a negative μ when the mode is left to be found.
    EXPECT_FALSE(ModifiedGaussian::halfMaximumPoints(0.0, 5.0, 0.5, 1.5, 1e-9));
    EXPECT_FALSE(ModifiedGaussian::halfMaximumPoints(-2.0, {5.0, 0.5, 1.5}, 1e-9));
    EXPECT_FALSE(ModifiedGaussian::crossingPoints(std::nullopt, 0.5, -5.0, 0.5, 1.5, 1e-9));
    // A level the peak never reaches: no sign change within the widened brackets.
    EXPECT_FALSE(ModifiedGaussian::crossingPoints(5.6, 2.0, 5.0, 0.5, 1.5, 1e-9));
}

TEST(ModifiedGaussian, IntegratedAreaAgainstQuadrature) {
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.tau);
        // The reference stops at μ ± 10σ, so agreement here also fixes the range that
        // integratedArea covers. For the third shape that range ends at 120, well inside a tail
        // with τ = 30.
        EXPECT_NEAR(ModifiedGaussian::integratedArea(s.mu, s.sigma, s.tau), s.area, 1e-8 * s.area);
    }
    // τ ≪ σ: nearly the whole area σ·√(2π); τ ≫ σ: the cut-off tail is missing.
    EXPECT_NEAR(ModifiedGaussian::integratedArea(0.0, 1.0, 1e-3), 2.5066282746310002, 1e-6);
    // With σ = 1 and τ = 100, only about 1 − e^(−0.1) ≈ 0.095 of the full area lies below the cut
    // at 10σ, hence the bound of 0.2.
    EXPECT_LT(ModifiedGaussian::integratedArea(0.0, 1.0, 100.0), 0.2 * 2.5066282746310002);
    // Each argument is a value with its uncertainty. The area is 2 · 0.5 · √(2π), and the
    // uncertainties combine as √((0.2 · 0.5)² + (2 · 0.05)²) = √0.02, times √(2π).
    const auto area = ModifiedGaussian::area({2.0, 0.2}, {0.5, 0.05});
    ASSERT_EQ(area.size(), 2u);
    EXPECT_DOUBLE_EQ(area[0], 2.5066282746310002);
    EXPECT_DOUBLE_EQ(area[1], 2.5066282746310002 * std::sqrt(0.02));
}

TEST(ModifiedGaussian, TimeOfFlightPeak) {
    // At x = x0 the result is the amplitude itself, both for a large and for a small third
    // parameter.
    EXPECT_DOUBLE_EQ(ModifiedGaussian::timeOfFlight(2.0, 2.0, 20.0, 1.5), 1.5);
    EXPECT_DOUBLE_EQ(ModifiedGaussian::timeOfFlight(3.0, 3.0, 1.0, 0.25), 0.25);
    const std::vector<double> xs{0.5, 1.9, 2.0, 2.1, 7.0};
    const auto values = ModifiedGaussian::timeOfFlight(xs, 2.0, 5.0, 1.5);
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(values[i], ModifiedGaussian::timeOfFlight(xs[i], 2.0, 5.0, 1.5), 1e-15) << xs[i];

    const auto sharp = ModifiedGaussian::timeOfFlightHalfMaximumPoints(2.0, 20.0, 1e-12);
    ASSERT_TRUE(sharp);
    // The half-maximum points scale with x0 = 2, giving about 1.889574 and 2.124108. The factors
    // are written to six decimals, which is why the tolerance is no tighter than 2e-6.
    EXPECT_NEAR((*sharp)[0], 0.944787 * 2.0, 2e-6);
    EXPECT_NEAR((*sharp)[1], 1.062054 * 2.0, 2e-6);
    // A broad peak yields no pair of points. The whole output is compared, so the root finder's
    // message has to appear exactly once.
    testsupport::captureOutput();
    EXPECT_FALSE(ModifiedGaussian::timeOfFlightHalfMaximumPoints(2.0, 1.0, 1e-12));
    EXPECT_EQ(testsupport::capturedOutput(), "Root must be bracketed in zbrent\n");

    // scipy.integrate.quad of the shape (x0 = 2, A = 1.5) over (0, ∞).
    for (const auto& [c, area] : {std::pair{1.0, 5.215577717555542}, std::pair{5.0, 1.5001942223864058},
                                  std::pair{20.0, 0.3759896184128776}}) {
        EXPECT_NEAR(ModifiedGaussian::timeOfFlightArea(2.0, c, 1.5) / area, 1.0, 1e-12) << c;
    }
}

// Toward x = 0 the time-of-flight shape falls to 0: u = x0/x grows until u²
// overflows, long after the exponential has reached 0. Both forms give 0 there,
// not ∞·0.
TEST(ModifiedGaussian, TimeOfFlightFallsToZeroTowardZeroTime) {
    // These reach zero by different routes: 1/0 and 1/5e-324 are already infinite, 1e300 and 1e155
    // overflow only when squared, and 1e3 squares to a finite 1e6. For −0.0 the ratio is −∞, whose
    // square is +∞.
    const std::vector<double> xs{0.0, -0.0, 5e-324, 1e-300, 1e-155, 1e-3};
    const auto values = ModifiedGaussian::timeOfFlight(xs, 1.0, 20.0, 1.0);
    ASSERT_EQ(values.size(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        EXPECT_EQ(ModifiedGaussian::timeOfFlight(xs[i], 1.0, 20.0, 1.0), 0.0) << xs[i];
        EXPECT_EQ(values[i], 0.0) << xs[i];
    }
    // NaN has to come through, so a guard for small x must not turn it into 0.
    EXPECT_TRUE(std::isnan(ModifiedGaussian::timeOfFlight(std::nan(""), 1.0, 20.0, 1.0)));
}

// With τ so small against σ that (σ/τ)² overflows, the modified Gaussian is the
// Gaussian itself; beyond μ + σ²/τ (and at +∞) its value is 0, not ∞ − ∞.
TEST(ModifiedGaussian, VanishingDecayLengthKeepsTheFarTailAtZero) {
    // Here σ/τ is 1e300, whose square overflows, and the branch boundary σ²/τ lies at about 1e300.
    // The first point below is at that boundary and the other two are beyond it.
    const double tau = 1e-300;
    for (const double x : {1e300, 1e301, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(ModifiedGaussian::evaluate(x, 0.0, 1.0, tau, 1.0), 0.0) << x;
        EXPECT_EQ(ModifiedGaussian::evaluateLeftTail(-x, 0.0, 1.0, tau, 1.0), 0.0) << x;
    }
    // Ordinary points and points at or past the boundary go through one array call. The first
    // three must give exp(−x²/2), for example exp(−0.125) at ±0.5.
    const std::vector<double> xs{-0.5, 0.0, 0.5, 1e300, std::numeric_limits<double>::infinity()};
    const auto values = ModifiedGaussian::evaluate(xs, 0.0, 1.0, tau, 1.0);
    EXPECT_NEAR(values[0], std::exp(-0.125), 1e-15);
    EXPECT_NEAR(values[1], 1.0, 1e-15);
    EXPECT_NEAR(values[2], std::exp(-0.125), 1e-15);
    EXPECT_EQ(values[3], 0.0);
    EXPECT_EQ(values[4], 0.0);
    EXPECT_TRUE(std::isnan(ModifiedGaussian::evaluate(std::nan(""), 0.0, 1.0, tau, 1.0)));
}

TEST(HyperModifiedGaussians, WeightedSumsOfBothTails) {
    // The third weight has no matching τ and must be ignored: the expected sum uses only 0.7 and
    // 0.3, and a stray 99 would be obvious.
    const std::vector<double> rightTaus{0.5, 2.0}, rightWeights{0.7, 0.3, 99.0};
    const std::vector<double> leftTaus{1.0}, leftWeights{1.0};
    const std::vector<double> xs{2.0, 4.5, 5.0, 5.3, 9.0};
    const auto right = [&](double x) {
        return 0.7 * ModifiedGaussian::evaluate(x, 5.0, 0.4, 0.5, 1.0) +
               0.3 * ModifiedGaussian::evaluate(x, 5.0, 0.4, 2.0, 1.0);
    };
    const auto left = [&](double x) { return ModifiedGaussian::evaluateLeftTail(x, 5.0, 0.4, 1.0, 1.0); };
    for (const double f : {0.0, 1.0, 0.25}) {
        SCOPED_TRACE(f);
        const auto array = HyperModifiedGaussians::evaluate(xs, rightTaus, rightWeights, leftTaus, leftWeights, 5.0,
                                                            0.4, f, 2.0);
        for (std::size_t i = 0; i < xs.size(); ++i) {
            // The fraction f belongs to the left tails and 1 − f to the right ones. With f = 0.25
            // and amplitude 2 this is 1.5 · right + 0.5 · left; f = 0 and f = 1 leave one side
            // alone.
            const double expected = 2.0 * ((1.0 - f) * right(xs[i]) + f * left(xs[i]));
            const double one = HyperModifiedGaussians::evaluate(xs[i], rightTaus, rightWeights, leftTaus,
                                                                leftWeights, 5.0, 0.4, f, 2.0);
            EXPECT_NEAR(one, expected, 1e-14) << xs[i];
            EXPECT_NEAR(array[i], expected, 1e-14) << xs[i];
        }
    }
    // No components at all is a valid sum of zero, not an error.
    EXPECT_EQ(HyperModifiedGaussians::evaluate(4.0, {}, {}, {}, {}, 5.0, 0.4, 0.3, 2.0), 0.0);
    EXPECT_EQ(HyperModifiedGaussians::evaluate(xs, {}, {}, {}, {}, 5.0, 0.4, 0.3, 2.0), std::vector<double>(5, 0.0));
}

TEST(ModifiedGaussian, ShortParameterListsAreRefused) {
    // True only for an invalidArgument error. A normal return or another error code gives false,
    // and an exception of another type leaves the lambda and fails the test.
    const auto refused = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const NumericsError& e) {
            return e.code() == NumericsError::Code::invalidArgument;
        }
        return false;
    };
    EXPECT_TRUE(refused([] { ModifiedGaussian::evaluate(1.0, {1.0, 2.0, 3.0}); }));
    EXPECT_TRUE(refused([] { ModifiedGaussian::evaluate(std::vector<double>{1.0}, {1.0, 2.0, 3.0}); }));
    EXPECT_TRUE(refused([] { ModifiedGaussian::evaluateLeftTail(std::vector<double>{1.0}, {1.0}); }));
    EXPECT_TRUE(refused([] { ModifiedGaussian::mode({1.0, 2.0}, 1e-7); }));
    EXPECT_TRUE(refused([] { ModifiedGaussian::crossingPoints(1.0, 0.5, {1.0, 2.0}, 1e-7); }));
    EXPECT_TRUE(refused([] { ModifiedGaussian::halfMaximumPoints(1.0, {}, 1e-7); }));
    EXPECT_TRUE(refused([] { ModifiedGaussian::area({1.0}, {1.0, 0.1}); }));
    // Weights may outnumber the decay lengths but not fall short of them, which is checked for the
    // right tails here and for the left tails next.
    EXPECT_TRUE(refused([] { HyperModifiedGaussians::evaluate(1.0, {1.0, 2.0}, {1.0}, {}, {}, 0, 1, 0.5, 1); }));
    EXPECT_TRUE(refused([] { HyperModifiedGaussians::evaluate({1.0}, {}, {}, {1.0}, {}, 0, 1, 0.5, 1); }));
}

TEST(Quadrature, GaussKronrodMeetsItsToleranceWithinTheIntervalLimit) {
    int calls = 0;
    // The integrand receives a whole block of abscissae per call. One interval takes 21 points, so
    // a single call means the full range was accepted without bisection.
    const BlockIntegrand sine = [&](const double* x, double* y, std::size_t count) {
        ++calls;
        EXPECT_EQ(count, 21u);
        for (std::size_t i = 0; i < count; ++i)
            y[i] = std::sin(x[i]);
    };
    const auto smooth = integrateGaussKronrod21(sine, 0.0, M_PI, 1e-10, 1e-10, 12);
    EXPECT_NEAR(smooth.value, 2.0, 1e-14);
    EXPECT_TRUE(smooth.converged);
    EXPECT_EQ(smooth.intervals, 1);
    EXPECT_EQ(calls, 1);

    // A kink needs bisection; the interval limit stops it unconverged.
    const BlockIntegrand kink = [](const double* x, double* y, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            y[i] = std::sqrt(std::abs(x[i] - 0.3));
    };
    // Splitting at 0.3 gives ∫√|x − 0.3| dx = (2/3)(0.3^1.5 + 0.7^1.5) ≈ 0.499986.
    const double exact = (2.0 / 3.0) * (std::pow(0.3, 1.5) + std::pow(0.7, 1.5));
    const auto limited = integrateGaussKronrod21(kink, 0.0, 1.0, 1e-14, 1e-14, 12);
    EXPECT_EQ(limited.intervals, 12);
    EXPECT_FALSE(limited.converged);
    // Reaching the interval limit is reported through the flag, not thrown, and the value gathered
    // so far is still returned.
    EXPECT_NEAR(limited.value, exact, 1e-6);
    const auto enough = integrateGaussKronrod21(kink, 0.0, 1.0, 1e-10, 1e-10, 200);
    EXPECT_TRUE(enough.converged);
    EXPECT_NEAR(enough.value, exact, 1e-10);
    // The estimate must not be smaller than the true error, or callers would trust too many
    // digits.
    EXPECT_GE(enough.errorEstimate, std::abs(enough.value - exact));
}

}  // namespace
}  // namespace calcora
