#include "Calcora/SpecialFunctions.h"
#include "Zelkova/Zelkova.h"
#include "support/OutputCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace calcora {
namespace {

std::string capturedStdout(const std::function<void()>& body) {
    testsupport::captureOutput();
    body();
    return testsupport::capturedOutput();
}

// /usr/bin/python3 -c "import scipy.special as sp; print(repr(float(sp.digamma(x))))"
TEST(SpecialFunctions, DigammaMatchesScipy) {
    struct Case {
        double x, expected;
    };
    const Case cases[] = {
        {1.5, 0.03648997397857652},  {2.5, 0.7031566406452432},  {3.5, 1.103156640645243},
        {0.25, -4.2274535333762655}, {10.0, 2.251752589066721},  {123.456, 4.811829323828985},
        {-0.5, 0.03648997397857651}, {-2.5, 1.1031566406452433}, {0.001, -1000.5755719318103},
        {7.0, 1.872784335098467},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(digamma(c.x), c.expected, 1e-13 * std::max(1.0, std::fabs(c.expected))) << c.x;
}

// Large arguments, where repeated duplication would need about x/3 calls (and
// never end at infinity), come back at once and to the last bit or two:
// /usr/bin/python3 -c "import mpmath as mp; mp.mp.dps=30; print(repr(float(mp.digamma(x))))"
TEST(SpecialFunctions, DigammaOfLargeArguments) {
    struct Case {
        double x, expected;
    };
    const Case cases[] = {
        {9999.5, 9.210240367392599},
        {10000.0, 9.210290371142849},
        {123456.789, 11.723642437180377},
        {1e6, 13.815510057964191},
        {1e8, 18.420680738952367},
        {1e15, 34.538776394910684},
        {1e300, 690.7755278982137},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(digamma(c.x), c.expected, 4e-16 * c.expected) << c.x;
    EXPECT_EQ(digamma(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(digamma(-std::numeric_limits<double>::infinity())));
}

TEST(SpecialFunctions, DigammaStoredValuesPolesAndDuplication) {
    EXPECT_EQ(digamma(1.0), -0.5772156649015329);
    EXPECT_EQ(digamma(2.0), 0.42278433509846713);
    EXPECT_EQ(digamma(3.0), 0.9227843350984671);
    EXPECT_EQ(digamma(0.0), -std::numeric_limits<double>::infinity());
    // tan(kπ) is not exactly 0: a negative integer gives a huge finite value.
    for (double k : {-1.0, -2.0, -7.0}) {
        EXPECT_TRUE(std::isfinite(digamma(k))) << k;
        EXPECT_GT(std::fabs(digamma(k)), 1e12) << k;
    }
    EXPECT_EQ(digamma(3.5), 0.5 * (digamma(1.75) + digamma(2.25)) + 0.6931471805599453);
}

// Beside the poles: π·(1 − x) would round away the distance to the nearest
// one (within 1e−16 of 0 entirely, leaving −2.6e16 whatever x is; one step
// below −1 it gave −1.3e16 for +4.5e15).
// /usr/bin/python3 -c "import mpmath as mp; mp.mp.dps=30; print(repr(float(mp.digamma(x))))"
TEST(SpecialFunctions, DigammaBesideThePoles) {
    struct Case {
        double x, expected;
    };
    const Case cases[] = {
        {-1e-20, 1e+20},
        {-1e-10, 9999999999.422785},
        {-0.999999999, -1000000027.8591479},
        {-1.0000000000000002, 4503599627370496.0},
        {-2.9999999999999996, -2251799813685246.8},
        {-7.000000001, 999999919.2752774},
        {-0.5, 0.03648997397857652},
        {-2.5, 1.103156640645243},
        {-100.25, 7.754238959208646},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(digamma(c.x), c.expected, 1e-14 * std::fabs(c.expected)) << c.x;
    EXPECT_EQ(digamma(-0.0), std::numeric_limits<double>::infinity());
}

// Below about 6e−307 ser/x overflows, and near 2.6e305 (x + ½)·ln(x + 5.5) does,
// while ln Γ(x) is still finite; at +∞ it is +∞.
// /usr/bin/python3 -c "import mpmath as mp; mp.mp.dps=30; print(repr(float(mp.loggamma(x))))"
TEST(SpecialFunctions, LogGammaStaysFiniteAtTheEndsOfTheRange) {
    struct Case {
        double x, expected;
    };
    const Case cases[] = {
        {5e-324, 744.4400719213812},
        {1e-310, 713.8013788281542},
        {2.557e305, 1.7955951755681237e+308},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(logGamma(c.x), c.expected, 1e-13 * c.expected) << c.x;
        EXPECT_TRUE(std::isfinite(logGamma(c.x))) << c.x;
    }
    EXPECT_EQ(logGamma(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

// /usr/bin/python3 -c "import scipy.special as sp; print(repr(float(sp.gammaln(x))))"
TEST(SpecialFunctions, LogGammaMatchesScipyToTheLanczosAccuracy) {
    struct Case {
        double x, expected;
    };
    const Case cases[] = {
        {0.5, 0.5723649429247},    {1.5, -0.12078223763524526}, {3.0, 0.6931471805599453},  {10.0, 12.801827480081469},
        {0.01, 4.599479878042022}, {100.0, 359.1342053695754},  {171.5, 709.1431630309283},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(logGamma(c.x), c.expected, 1e-9 * std::max(1.0, std::fabs(c.expected))) << c.x;
        EXPECT_EQ(logGamma(static_cast<float>(c.x)), static_cast<float>(logGamma(static_cast<double>(float(c.x)))));
    }
    EXPECT_NEAR(logGamma(1.0), 0.0, 1e-10);
    EXPECT_NEAR(logGamma(2.0), 0.0, 1e-10);
    EXPECT_EQ(SpecialFunctions::logGamma(2.5), logGamma(2.5));
}

// Single-precision arguments, reference in double:
// /usr/bin/python3 -c "import numpy as np, scipy.special as sp;
//   print(repr(float(sp.gammaincc(float(np.float32(a)), float(np.float32(x))))))"
TEST(SpecialFunctions, GammaQMatchesScipyInBothBranches) {
    struct Case {
        float a, x;
        double expected;
    };
    const Case cases[] = {
        {0.5f, 0.1f, 0.6547208436130195},   {0.5f, 2.0f, 0.04550026389635857},   {1.0f, 1.0f, 0.36787944117144245},
        {3.0f, 1.5f, 0.8088468305380582},   {3.0f, 4.0f, 0.23810330555354436},   {3.0f, 3.999f, 0.23824985667364354},
        {10.0f, 5.0f, 0.9681719426937951},  {10.0f, 15.0f, 0.06985366069940986}, {2.5f, 40.0f, 8.391825114831597e-16},
        {0.1f, 0.01f, 0.33737874564999004}, {30.0f, 25.0f, 0.8178960840225449},  {1.0f, 0.0f, 1.0},
    };
    for (const auto& c : cases) {
        const std::string out = capturedStdout([&] {
            EXPECT_NEAR(gammaQ(c.a, c.x), c.expected, 2e-6 * std::max(c.expected, 1e-3)) << c.a << ", " << c.x;
        });
        EXPECT_EQ(out, "");
        EXPECT_EQ(SpecialFunctions::gammaQ(c.a, c.x), gammaQ(c.a, c.x));
    }
    // x just below a + 1 is the series, x = a + 1 the continued fraction.
    float gln = 0.0f;
    EXPECT_EQ(gammaQ(3.0f, 3.999f), 1.0f - gammaSeries(3.0f, 3.999f, gln));
    EXPECT_EQ(gammaQ(3.0f, 4.0f), gammaContinuedFraction(3.0f, 4.0f, gln));
}

TEST(SpecialFunctions, IncompleteGammaFailuresPrintAndGiveZero) {
    struct Case {
        float a, x;
        std::string line;
    };
    const Case cases[] = {
        {0.0f, 1.0f, "Invalid arguments in routine gammaQ\n"},
        {1.0f, -1.0f, "Invalid arguments in routine gammaQ\n"},
        {-2.0f, 1.0f, "Invalid arguments in routine gammaQ\n"},
    };
    for (const auto& c : cases) {
        float q = -1.0f;
        EXPECT_EQ(capturedStdout([&] { q = gammaQ(c.a, c.x); }), c.line);
        EXPECT_EQ(q, 0.0f);
    }

    float gln = 0.0f;
    EXPECT_EQ(capturedStdout([&] { EXPECT_EQ(gammaSeries(2.5f, -1.0f, gln), 0.0f); }), "gammaSeries: x < 0\n");
    EXPECT_EQ(gln, static_cast<float>(logGamma(2.5)));  // set even on failure
    EXPECT_EQ(capturedStdout([&] { EXPECT_EQ(gammaSeries(2.5f, 0.0f, gln), 0.0f); }), "");
    EXPECT_EQ(capturedStdout([&] { EXPECT_EQ(gammaContinuedFraction(1e5f, 100002.0f, gln), 0.0f); }),
              "gammaContinuedFraction: a too large, maxIterations too small\n");
}

// Where 100 single-precision steps do not settle (a beyond about 424 with x
// near a) or settle on a spoilt exponent, Q still comes out right, quietly;
// the two branches on their own keep giving up. Reference as above.
TEST(SpecialFunctions, GammaQForLargeA) {
    struct Case {
        float a, x;
        double expected;
    };
    const Case cases[] = {
        {499.0f, 499.0f, 0.49404689761608617},        {5000.0f, 4990.0f, 0.5544059112103388},
        {1e5f, 100002.0f, 0.4970563895215401},         {2e5f, 200447.0f, 0.15877047673118255},
        {1e7f, 10003162.0f, 0.15867649231619577},
    };
    for (const auto& c : cases) {
        const std::string out = capturedStdout([&] {
            EXPECT_NEAR(gammaQ(c.a, c.x), c.expected, 2e-7 * c.expected) << c.a << ", " << c.x;
        });
        EXPECT_EQ(out, "") << c.a << ", " << c.x;
    }
    float gln = 0.0f;
    EXPECT_EQ(capturedStdout([&] { EXPECT_EQ(gammaSeries(5000.0f, 4990.0f, gln), 0.0f); }),
              "gammaSeries: a too large, maxIterations too small\n");
}

TEST(SpecialFunctions, GammaQAtInfinityIsQuietlyZero) {
    for (const float a : {0.5f, 2.5f, 1e6f}) {
        float q = -1.0f;
        EXPECT_EQ(capturedStdout([&] { q = gammaQ(a, std::numeric_limits<float>::infinity()); }), "") << a;
        EXPECT_EQ(q, 0.0f) << a;
    }
}

TEST(SpecialFunctions, GaussianKernelLayouts) {
    const auto centred = gaussianKernel(10.0f, false, false);
    ASSERT_EQ(centred.size(), 13u);
    EXPECT_EQ(centred[6], 1.0f);
    for (int j = 1; j <= 6; ++j)
        EXPECT_EQ(centred[6 - j], centred[6 + j]) << j;
    const float sigma = 10.0f / 2.35482f;
    EXPECT_EQ(centred[0], std::exp(-0.5f * ((-6.0f / sigma) * (-6.0f / sigma))));

    EXPECT_EQ(gaussianKernel(1.0f, false, false), std::vector<float>{1.0f});
    EXPECT_EQ(gaussianKernel(1.0f, false, true), std::vector<float>{1.0f});

    const auto wrapped = gaussianKernel(10.0f, false, true);
    ASSERT_EQ(wrapped.size(), 13u);
    EXPECT_EQ(wrapped[0], 1.0f);
    for (int j = 1; j <= 6; ++j) {
        EXPECT_EQ(wrapped[j], centred[6 + j]) << j;
        EXPECT_EQ(wrapped[13 - j], centred[6 + j]) << j;
    }
}

TEST(SpecialFunctions, NormalisedKernelsDivideByTheFullGaussianArea) {
    struct Case {
        float fwhm;
        double sum;
    };
    for (const Case c : {Case{10.0f, 0.87}, Case{3.0f, 0.77}}) {
        const auto raw = gaussianKernel(c.fwhm, false, false);
        const auto kernel = SpecialFunctions::gaussianKernel(c.fwhm, true, false);
        ASSERT_EQ(kernel.size(), raw.size());
        const float area = c.fwhm * 2.5066283f / 2.35482f;
        for (std::size_t i = 0; i < raw.size(); ++i)
            EXPECT_EQ(kernel[i], raw[i] / area);
        EXPECT_NEAR(std::accumulate(kernel.begin(), kernel.end(), 0.0), c.sum, 0.01) << c.fwhm;
    }
}

TEST(SpecialFunctions, GaussianKernelRejectsWidthsWithoutAGaussian) {
    for (float fwhm :
         {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f}) {
        EXPECT_TRUE(gaussianKernel(fwhm, true, false).empty()) << fwhm;
        EXPECT_TRUE(gaussianKernel(fwhm, false, true).empty()) << fwhm;
    }
}

// Roots of exp(x²)·erfc(x) = y from mpmath at 30 digits:
// /usr/bin/python3 -c "import mpmath as mp; mp.mp.dps=30;
//   print(mp.findroot(lambda t: mp.exp(t**2)*mp.erfc(t)-y, start))"
TEST(SpecialFunctions, ErfcxinvInvertsErfcx) {
    struct Case {
        double y, expected;
    };
    const Case cases[] = {
        {1.0, 0.0},
        {0.5, 0.76907977106131421},
        {0.1, 5.5545858925411286},
        {2.0, -0.51519807748248337},
        {100.0, -1.9785339942299513},
        {0.01, 56.410097476729354},
    };
    for (const auto& c : cases) {
        std::optional<double> x;
        EXPECT_EQ(capturedStdout([&] { x = ErrorFunctions::erfcxinv(c.y, 1e-10); }), "");
        ASSERT_TRUE(x.has_value()) << c.y;
        EXPECT_NEAR(*x, c.expected, 1e-10) << c.y;
    }
    EXPECT_NEAR(*ErrorFunctions::erfcxinv(1.0, 1e-7), 0.0, 1e-7);
    EXPECT_EQ(ErrorFunctions::erfcx(0.5), zelkova::erfcx(0.5));
}

TEST(SpecialFunctions, ErfcxinvBelowTheThresholdGivesTheEstimate) {
    const double sqrtPi = 1.7724538509055159;
    for (double y : {1e-6, 5e-6, -1.0}) {
        EXPECT_EQ(*ErrorFunctions::erfcxinv(y, 1e-10), (sqrtPi * y) * 0.5 + (1.0 / y) / sqrtPi) << y;
    }
    // mpmath's root for 1e-4 is 5641.8957468548714; the threshold is strict.
    EXPECT_NEAR(*ErrorFunctions::erfcxinv(1e-4, 1e-9), 5641.8957468548714, 1e-6);
    EXPECT_EQ(*ErrorFunctions::erfcxinv(0.0, 1e-9), std::numeric_limits<double>::infinity());
}

TEST(SpecialFunctions, ErfcxinvWithoutABracketPrintsAndGivesNothing) {
    std::optional<double> x = 1.0;
    EXPECT_EQ(capturedStdout([&] { x = ErrorFunctions::erfcxinv(std::numeric_limits<double>::quiet_NaN(), 1e-9); }),
              "bracketRoot has failed\n");
    EXPECT_FALSE(x.has_value());
}

}  // namespace
}  // namespace calcora
