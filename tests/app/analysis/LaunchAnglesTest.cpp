#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "app/analysis/LaunchAngles.h"

using namespace corvelian::analysis;

namespace {

// Both forms of the azimuth agree bit for bit for the in-plane parts (w1, w2).
void expectSameAzimuth(float w1, float w2) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(fastAzimuthOf(w1, w2)), std::bit_cast<std::uint32_t>(azimuthOf(w1, w2)))
        << w1 << " " << w2;
}

}  // namespace

TEST(LaunchAngles, TheFastAzimuthIsTheDefinedFloat) {
    std::mt19937 random(17);
    // Directions all around, of all sizes.
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_real_distribution<float> exponent(-70, 70);
    for (int i = 0; i < 2'000'000; ++i) {
        const float scale = std::exp2(exponent(random));
        expectSameAzimuth(unit(random) * scale, unit(random) * scale);
    }
    // Angles on and right beside the halves of tenths of a degree (the ties) and
    // on whole tenths, as a launch grid has them.
    std::uniform_int_distribution<int> tenths(-1800, 1800);
    std::uniform_real_distribution<double> nudge(-2e-6, 2e-6), length(0.01, 100);
    for (int i = 0; i < 2'000'000; ++i) {
        const double azimuth = ((tenths(random) + (i % 2 ? 0.5 : 0.0)) / 10 + nudge(random)) * std::numbers::pi / 180;
        const double r = length(random);
        expectSameAzimuth(float(r * std::sin(azimuth)), float(r * std::cos(azimuth)));
    }
    // Axes, signed zeros, tiny, huge and subnormal parts, NaN and infinity.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {0,     -0.0f,   1,   -1,   1e-30f, -1e-20f, 1e-19f,   1e19f,
                              1e30f, 3.4e38f, inf, -inf, nan,    1e-45f,  1.2e-38f, 0.5f};
    for (float a : specials)
        for (float b : specials)
            expectSameAzimuth(a, b);
}

TEST(LaunchAngles, TheEstimateOfAtan2) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> any(-10, 10);
    for (int i = 0; i < 100000; ++i) {
        const float y = float(any(random)), x = float(any(random));
        ASSERT_NEAR(detail::atan2Estimate(y, x), std::atan2(double(y), double(x)), 6e-7) << y << " " << x;
    }
    EXPECT_NEAR(detail::atan2Estimate(-0.0f, -1), -std::numbers::pi, 1e-7);
    EXPECT_NEAR(detail::atan2Estimate(0.0f, -1), std::numbers::pi, 1e-7);
    EXPECT_NEAR(detail::atan2Estimate(1, -0.0f), std::numbers::pi / 2, 1e-7);
}
