/*
 * Checks the ready-made models and fits: Gaussian with optional background, power law, log-normal
 * curve and straight line. The curve fits are given data built from known parameters and must find
 * them again, in double and in single precision. A wrong number of parameters makes a model return
 * an empty list, while the matching fit throws, so the two are tested separately. The straight
 * line is compared with closed formulas and numpy or scipy values, including inputs too short to
 * give errors. A log capture shows which layer reported a failure.
 */
#include "Calcora/Fit/FitHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "../LogCapture.h"
#include "FitTestSupport.h"
#include "platform/StandardOutput.h"

namespace calcora {
namespace {

using calcoratest::LogCapture;

// Three parameters give the bare curve, and a fourth, fifth and sixth add a constant, a linear and
// a quadratic term. With six values at x = 2 the background is 0.5 + 2 * 2 + 1 * 4 = 8.5. Fewer
// than three or more than six give an empty result.
TEST(GaussModel, ParameterCountsChooseTheBackground) {
    const std::vector<double> x{-1, 0, 2};
    struct Case {
        std::vector<double> p;
        std::vector<double> expected;
    };
    const double g = std::exp(-0.5 * 0.25);  // at x = 0 with centre 1, width 2
    const Case cases[] = {
        {{3, 1, 2}, {3 * std::exp(-0.5), 3 * g, 3 * g}},
        {{3, 1, 2, 0.5}, {3 * std::exp(-0.5) + 0.5, 3 * g + 0.5, 3 * g + 0.5}},
        {{3, 1, 2, 0.5, 2}, {-2 + (3 * std::exp(-0.5) + 0.5), 3 * g + 0.5, 4 + (3 * g + 0.5)}},
        {{3, 1, 2, 0.5, 2, 1}, {(1 + (-2 + 0.5)) + 3 * std::exp(-0.5), 0.5 + 3 * g, (4 + (4 + 0.5)) + 3 * g}},
        {{3, 1}, {}},
        {{3, 1, 2, 0, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        const auto values = gaussModel(x, c.p);
        ASSERT_EQ(values.size(), c.expected.size()) << c.p.size();
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_DOUBLE_EQ(values[i], c.expected[i]) << c.p.size();
    }
    EXPECT_TRUE(gaussModel(std::vector<double>{}, {1, 0, 1}).empty());
    const auto single = gaussModel(std::vector<float>{1.0f}, std::vector<float>{2.0f, 0.0f, 1.0f});
    ASSERT_EQ(single.size(), 1u);
    // Exact equality with a float expression: the single-precision form must calculate in float
    // and not round a double result at the end.
    EXPECT_EQ(single[0], 2.0f * std::exp(-0.5f));
}

TEST(GaussFit, RecoversASeededGaussianInSinglePrecision) {
    // What the velocity-distribution plots do: start values [amplitude, 0, 1].
    std::mt19937 engine(12);
    // The engine's sequence for a seed is fixed by the C++ standard, but the way a normal
    // distribution uses it is not. The noise can therefore differ between standard libraries, and
    // the tolerances below leave room for that.
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<float> x, y, dy;
    // 81 points from -4 to 4, with the noise's own spread given as the error of each.
    for (int i = -40; i <= 40; ++i) {
        const float xi = 0.1f * static_cast<float>(i);
        x.push_back(xi);
        const float z = (xi - 0.3f) / 0.8f;
        y.push_back(5.0f * std::exp(-0.5f * z * z) + noise(engine));
        dy.push_back(0.02f);
    }
    const auto result = gaussFit(x, y, dy, {4.0f, 0.0f, 1.0f}, false);
    ASSERT_EQ(result.parameters.size(), 3u);
    ASSERT_EQ(result.errors.size(), 3u);
    EXPECT_NEAR(result.parameters[0], 5.0f, 0.02f);
    EXPECT_NEAR(result.parameters[1], 0.3f, 0.005f);
    // The width enters the model only as a square, so a fit may end on either sign.
    EXPECT_NEAR(std::fabs(result.parameters[2]), 0.8f, 0.005f);
    for (float e : result.errors) {
        EXPECT_GT(e, 0.0f);
        EXPECT_LT(e, 0.02f);
    }
}

// The data carry no noise, so all six parameters can be asked for to 1e-6 even though the
// background terms start at 0.
TEST(GaussFit, FitsTheBackgroundTerms) {
    std::vector<double> x, y, dy;
    for (int i = 0; i <= 60; ++i) {
        const double xi = -3 + 0.1 * i;
        x.push_back(xi);
        y.push_back(gaussModel(std::vector<double>{xi}, std::vector<double>{2, 0.5, 0.7, 1, 0.2, -0.05})[0]);
        dy.push_back(1);
    }
    const auto result = gaussFit(x, y, dy, {1.5, 0.3, 1, 0, 0, 0}, false);
    const std::vector<double> truth{2, 0.5, 0.7, 1, 0.2, -0.05};
    ASSERT_EQ(result.parameters.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(result.parameters[k], truth[k], 1e-6) << k;
}

// Each fit checks the number of start values before fitting and throws the same error case with
// its own text. The log-normal fit is the exception in logging: it throws without writing a
// record.
TEST(FitHelpers, StartValueCountsAreChecked) {
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;
        bool logged;
    };
    const std::vector<double> x{1, 2, 3, 4, 5, 6, 7, 8}, y(8, 1.0), dy(8, 1.0);
    const std::vector<Case> cases = {
        {"gaussFit with 2",
         [&] {
             gaussFit(x, y, dy, {1, 2}, false);
         },
         "gaussFit(): a needs to have 3 or more elements!", true},
        {"gaussFit with 7",
         [&] {
             gaussFit(x, y, dy, {1, 2, 3, 4, 5, 6, 7}, false);
         },
         "gaussFit(): a must not have more than 6 elements!", true},
        {"logLogFit with 1", [&] { logLogFit(x, y, dy, {1}, false); }, "logLogFit(): a needs to 2 elements!", true},
        {"logLogFit with 3 (Float)",
         [&] {
             logLogFit(std::vector<float>{1, 2}, std::vector<float>{1, 2}, std::vector<float>{1, 1}, {1, 2, 3}, false);
         },
         "logLogFit(): a needs to 2 elements!", true},
        {"logNormalFit with 2",
         [&] {
             logNormalFit(x, y, dy, {1, 2}, false);
         },
         "logNormalFit: Need 3 input parameters", false},
    };
    for (const auto& c : cases) {
        // A new capture for each row, so the count below covers that row's call alone.
        LogCapture log;
        try {
            c.call();
            ADD_FAILURE() << c.what;
        } catch (const MPFitError& e) {
            EXPECT_EQ(e.errorCase(), MPFitErrorCase::failedImproperInputParameters) << c.what;
            EXPECT_EQ(e.message(), c.text) << c.what;
            // The complaint is about the number of values, so no single parameter is attached to
            // the error.
            EXPECT_EQ(e.parameter(), nullptr) << c.what;
        }
        const auto errors = log.withFlag(log::Error);
        ASSERT_EQ(errors.size(), c.logged ? 1u : 0u) << c.what;
        if (c.logged) {
            EXPECT_EQ(errors[0].message, c.text) << c.what;
        }
    }
}

// The length mismatch is found by the underlying fitter, and its error reaches the caller with the
// text unchanged. On the way gaussFit adds a second log record after the fitter's own;
// logNormalFit does not.
TEST(FitHelpers, FitFailuresPassThroughAndAreLoggedByGaussFit) {
    LogCapture log;
    try {
        gaussFit(std::vector<double>{1, 2, 3}, {1, 2}, {1, 1, 1}, {1, 0, 1}, false);
        FAIL();
    } catch (const MPFitError& e) {
        EXPECT_EQ(e.message(), "x and y differ in length (3 and 2)");
    }
    const auto errors = log.withFlag(log::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].message, "gaussFit(): MPFit failed");
    EXPECT_EQ(errors[1].file, "Calcora/Fit/GaussFit");
    EXPECT_EQ(errors[1].function, "gaussFit(_:y:dy:a:verbose:)");

    // Emptied so that the count after the next fit does not include the two records above.
    log.records.clear();
    EXPECT_THROW(logNormalFit(std::vector<double>{1, 2, 3}, {1, 2}, {1, 1, 1}, {1, 0, 1}, false), MPFitError);
    EXPECT_EQ(log.withFlag(log::Error).size(), 1u);  // the fitter's own record only
}

// The power law is p[0] * x^p[1]. The log-normal curve is p[0] / x times a Gaussian in ln x with
// centre p[1] and width p[2]. The points start at x = 0.2 because neither ln x nor a negative
// power of x is finite at 0.
TEST(FitHelpers, PowerLawAndLogNormalFits) {
    std::vector<double> x, powerLaw, logNormal;
    for (int i = 1; i <= 30; ++i) {
        const double xi = 0.2 * i;
        x.push_back(xi);
        powerLaw.push_back(3 * std::pow(xi, -1.5));
        const double z = (std::log(xi) - 0.4) / 0.6;
        logNormal.push_back(std::exp(-0.5 * z * z) * (2 / xi));
    }
    const std::vector<double> dy(x.size(), 1.0);
    const auto power = logLogFit(x, powerLaw, dy, {1, -1}, false);
    EXPECT_NEAR(power.parameters[0], 3, 1e-6);
    EXPECT_NEAR(power.parameters[1], -1.5, 1e-6);

    const std::vector<float> xf(x.begin(), x.end()), yf(powerLaw.begin(), powerLaw.end()), dyf(x.size(), 1.0f);
    const auto powerF = logLogFit(xf, yf, dyf, {1.0f, -1.0f}, false);
    ASSERT_EQ(powerF.parameters.size(), 2u);
    EXPECT_NEAR(powerF.parameters[1], -1.5f, 1e-4f);

    // Three start values are the minimum here, and a fourth is accepted. It has no effect on the
    // curve, so it has to come back unchanged with an error of 0.
    const auto curve = logNormalFit(x, logNormal, dy, {1, 0, 1, 7}, false);
    ASSERT_EQ(curve.parameters.size(), 4u);
    EXPECT_NEAR(curve.parameters[0], 2, 1e-6);
    EXPECT_NEAR(curve.parameters[1], 0.4, 1e-6);
    EXPECT_NEAR(std::fabs(curve.parameters[2]), 0.6, 1e-6);
    EXPECT_EQ(curve.parameters[3], 7);  // the model ignores it
    EXPECT_EQ(curve.errors[3], 0);
}

// With centre 0 and width 1 the mean is exp(0.5) = 1.6487 and the variance (e - 1) * e = 4.6708.
// The amplitude of 9 appears in neither. Fewer than three parameters or three errors give an empty
// result.
TEST(FitHelpers, LogNormalMoments) {
    const auto m = logNormalMoments(std::vector<double>{9, 0, 1}, std::vector<double>{0, 0, 0});
    ASSERT_EQ(m.size(), 2u);
    EXPECT_DOUBLE_EQ(m[0], std::exp(0.5));
    EXPECT_DOUBLE_EQ(m[1], (std::exp(1.0) - 1) * std::exp(1.0));
    EXPECT_NEAR(logNormalMoments(std::vector<float>{9, 0, 1}, std::vector<float>{0, 0, 0})[1], 4.6708f, 1e-4f);
    EXPECT_FLOAT_EQ(logNormalMomentsAsFloat({9, 0, 1}, {0, 0, 0})[0], 1.6487213f);
    EXPECT_TRUE(logNormalMoments(std::vector<double>{0, 1}, std::vector<double>{0, 0, 0}).empty());
    EXPECT_TRUE(logNormalMoments(std::vector<double>{0, 0, 1}, std::vector<double>{0, 0}).empty());
    EXPECT_TRUE(logLogModel(std::vector<double>{1}, std::vector<double>{1}).empty());
    EXPECT_TRUE(logNormalModel(std::vector<double>{1}, std::vector<double>{1, 2}).empty());
}

// The line is a + b x. With unit errors at x = 0, 1, 2 the sums are S = 3, Sx = 3 and Sxx = 5, and
// the determinant is 3 * 5 - 3 * 3 = 6. The errors are then sqrt(5/6) for a and sqrt(3/6) for b.
// Without given errors they are estimated from the scatter about the line, which is 0 for exact
// points.
TEST(LinearFit, TheCasesOfTheStraightLine) {
    struct Case {
        const char* what;
        std::vector<double> x, y, sig;
        double a, b, siga, sigb, chi2, q;
    };
    // Weighted noisy reference from numpy's normal equations and scipy.special.gammaincc(1.5, chi2 / 2):
    // x = 0..4, y = [1.1, 2.9, 5.2, 6.8, 9.1], sig = [0.1, 0.2, 0.1, 0.2, 0.1].
    const Case cases[] = {
        {"exact, unweighted", {0, 1, 2}, {1, 3, 5}, {}, 1, 2, 0, 0, 0, 1},
        {"exact, unit errors", {0, 1, 2}, {1, 3, 5}, {1, 1, 1}, 1, 2, std::sqrt(5.0 / 6), std::sqrt(0.5), 0, 1},
        {"noisy, weighted",
         {0, 1, 2, 3, 4},
         {1.1, 2.9, 5.2, 6.8, 9.1},
         {0.1, 0.2, 0.1, 0.2, 0.1},
         1.098739495798318,
         1.9970588235294127,
         0.08696565534786728,
         0.03429971702850177,
         4.224789915966393,
         0.2381916345548411},
        {"two points with errors", {0, 1}, {1, 2}, {1, 1}, 1, 1, 1, std::sqrt(2.0), 0, 1},
    };
    for (const auto& c : cases) {
        const auto r = linearFit(c.x, c.y, c.sig);
        EXPECT_NEAR(r.parameters[0], c.a, 1e-12) << c.what;
        EXPECT_NEAR(r.parameters[1], c.b, 1e-12) << c.what;
        EXPECT_NEAR(r.errors[0], c.siga, 1e-12) << c.what;
        EXPECT_NEAR(r.errors[1], c.sigb, 1e-12) << c.what;
        EXPECT_NEAR(r.chi2, c.chi2, 1e-10) << c.what;
        EXPECT_NEAR(r.q, c.q, 1e-6) << c.what;  // single precision
    }
    // Two points fix the line and leave no degree of freedom, so an error estimated from the
    // scatter is 0 / 0. With given errors, as in the table's last row, the same two points work.
    const auto two = linearFit(std::vector<double>{0, 1}, {1, 2}, {});
    EXPECT_FALSE(std::isfinite(two.errors[0]) || std::isfinite(two.errors[1]));
    // With no points the parameters and errors are not numbers, while chi2 stays at 0 and q at 1.
    // Callers have to test the parameters, since q alone looks like a perfect fit.
    const auto none = linearFit(std::vector<double>{}, {}, {});
    EXPECT_TRUE(std::isnan(none.parameters[0]) && std::isnan(none.parameters[1]));
    EXPECT_TRUE(std::isnan(none.errors[0]) && std::isnan(none.errors[1]));
    EXPECT_EQ(none.chi2, 0);
    EXPECT_EQ(none.q, 1);

    const auto single = linearFit(std::vector<float>{0, 1, 2}, {1, 3, 5}, {});
    EXPECT_FLOAT_EQ(single.parameters[1], 2.0f);
    // A shorter y pairs the points it has.
    const auto shorter = linearFit(std::vector<double>{0, 1, 2, 3}, {1, 3, 5}, {});
    EXPECT_NEAR(shorter.parameters[1], 2, 1e-12);
}

// A long line's goodness of fit: 1000 points scattered by ±1 about a line with
// errors of 1 have χ² just under 1000 and a probability near one half, not 1.
// /usr/bin/python3 -c "import numpy as np, scipy.special as sp; n = 1000;
//   x = np.arange(n, dtype=float); y = 2 + 0.5 * x + np.where(np.arange(n) % 2 == 0, 1.0, -1.0);
//   b, a = np.polyfit(x, y, 1); c = ((y - a - b * x) ** 2).sum();
//   print(c, sp.gammaincc(float(np.float32((n - 2) / 2)), float(np.float32(c / 2))))"
TEST(FitHelpers, LinearFitOfManyPointsHasItsGoodnessOfFit) {
    std::vector<double> x, y;
    for (int i = 0; i < 1000; ++i) {
        x.push_back(i);
        y.push_back(2 + 0.5 * i + (i % 2 == 0 ? 1.0 : -1.0));
    }
    const std::vector<double> sig(x.size(), 1.0);
    std::string printed;
    // The sink must be in place before the fit, because it collects whatever is printed from then
    // on. The last check needs it to stay empty.
    const platform::ScopedOutputSink sink([&printed](std::string_view lines) { printed.append(lines); });
    const auto r = linearFit(x, y, sig);
    EXPECT_NEAR(r.chi2, 999.9969999970001, 1e-9);
    // With 998 degrees of freedom the probability is taken at 998 / 2 = 499 and chi2 / 2, about
    // 500. The two lie close together, which puts the result near one half.
    EXPECT_NEAR(r.q, 0.47624120734594616, 1e-6);
    EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace calcora
