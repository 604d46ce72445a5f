#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Calcora/Wavelets/WaveLab.h"

using namespace calcora;

namespace {

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
}

// n coefficients: the coarse part 100, 101, ... and the details given, repeated to fill the rest.
std::vector<float> coefficients(std::size_t n, std::size_t coarse, const std::vector<float>& details) {
    std::vector<float> c(n);
    for (std::size_t i = 0; i < coarse; ++i)
        c[i] = 100.0f + static_cast<float>(i);
    for (std::size_t i = coarse; i < n; ++i)
        c[i] = details[(i - coarse) % details.size()];
    return c;
}

}  // namespace

TEST(WaveletThresholds, HardSoftAndSure) {
    EXPECT_EQ(hardThreshold({0.5f, -2, 3}, 0.5f), (std::vector<float>{0, -2, 3}));
    EXPECT_EQ(softThreshold({3, -3, 0.5f}, 1), (std::vector<float>{2, -2, 0}));
    EXPECT_EQ(softThreshold({0, -1, 1}, 1), (std::vector<float>{0, 0, 0}));
    // Risks 1.75, 7.25 and 10.25: the first, at |0.5|, is smallest.
    EXPECT_FLOAT_EQ(sureThreshold({0.5f, -2, 3}), 0.5f);
    // Risks 2.04, 0.04, -1.9 and 21.06: the third, at |0.2|.
    EXPECT_FLOAT_EQ(sureThreshold({0.1f, 0.2f, -0.1f, 5}), 0.2f);
    EXPECT_FLOAT_EQ(sureThreshold({-4}), 4.0f);
    EXPECT_EQ(sureThreshold({}), 0.0f);
}

TEST(WaveletThresholds, RulesOnHandComputedLevels) {
    struct Case {
        WlThresholding rule;
        std::vector<float> level, expected;
    };
    const Case cases[] = {
        // SURE threshold 0.5, hard.
        {WlThresholding::sure, {0.5f, -2, 3, 0}, {0, -2, 3, 0}},
        // eta = (25.06 - 4)/4 = 5.265 exceeds J'^1.5/sqrt(4) = 1.4142: the smaller of the universal
        // threshold 1.6651 and the SURE threshold 0.2.
        {WlThresholding::hybrid, {0.1f, 0.2f, -0.1f, 5}, {0, 0, 0, 4.8f}},
        // eta = (3.67 - 4)/4 is below the criterion: the universal threshold, although SURE gives 0.2.
        {WlThresholding::hybrid, {0.1f, 0.2f, -0.1f, 1.9f}, {0, 0, 0, 0.2348908f}},
        // sigma = 1.5/0.6745 = 2.2238696; every |x|/sigma is below t = 1.6651093.
        {WlThresholding::levelVisu, {1, -1, 2, -2}, {0, 0, 0, 0}},
        // sigma = median(1, 1, 2, 8)/0.6745 = 2.2238696; (8/sigma - t) * sigma = 8 - 3.702985.
        {WlThresholding::levelVisu, {1, -1, 2, -8}, {0, 0, 0, -4.297015f}},
    };
    for (const Case& c : cases) {
        // 8 values, coarsest level 2: one level of 4 details.
        std::vector<float> input = coefficients(4, 4, {0});
        input.insert(input.end(), c.level.begin(), c.level.end());
        const std::vector<float> result = thresholdWaveletCoefficients(input, 2, c.rule);
        std::vector<float> expected(input.begin(), input.begin() + 4);
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expectNear(result, expected, 1e-5f);
    }
}

TEST(WaveletThresholds, UniversalThresholdOverAllDetails) {
    // 64 values, L = 5: t = sqrt(2 ln 32) = 2.6327689 on the upper 32 values.
    const std::vector<float> input = coefficients(64, 32, {3, -2, 2.7f, -5});
    const std::vector<float> result = thresholdWaveletCoefficients(input, 5, WlThresholding::visu);
    const std::vector<float> expected = coefficients(64, 32, {0.3672311f, 0, 0.0672311f, -2.3672311f});
    expectNear(result, expected, 1e-5f);
}

TEST(WaveletThresholds, MinimaxTable) {
    // 128 values, L = 5: 96 details, J' = 7, threshold 1.47.
    const std::vector<float> input = coefficients(128, 32, {1.46f, -1.48f, 1.47f, 3});
    expectNear(thresholdWaveletCoefficients(input, 5, WlThresholding::minimax),
               coefficients(128, 32, {0, -1.48f, 0, 3}), 0);
    // 64 values, L = 5: 32 details, threshold 0: nothing changes.
    const std::vector<float> small = coefficients(64, 32, {1e-3f, -0.5f});
    EXPECT_EQ(thresholdWaveletCoefficients(small, 5, WlThresholding::minimax), small);
    // Beyond the table (more than 65536 details) the last entry, 3.13, serves; one detail takes 0.
    const std::vector<float> large = coefficients(std::size_t{1} << 17, 1, {3.12f, 3.14f});
    EXPECT_EQ(thresholdWaveletCoefficients(large, 0, WlThresholding::minimax),
              coefficients(std::size_t{1} << 17, 1, {0, 3.14f}));
    EXPECT_EQ(thresholdWaveletCoefficients({5, 0.01f}, 0, WlThresholding::minimax), (std::vector<float>{5, 0.01f}));
}

TEST(WaveletThresholds, RulesLeaveCoarseCoefficientsAndAnArrayWithoutDetails) {
    const std::vector<float> input = coefficients(16, 16, {0});
    for (int raw = 0; raw <= 4; ++raw) {
        const WlThresholding rule = *thresholdingFromRawValue(raw);
        // L = J: no details.
        EXPECT_EQ(thresholdWaveletCoefficients(input, 4, rule), input) << raw;
        // A level beyond J is held at J.
        EXPECT_EQ(thresholdWaveletCoefficients(input, 9, rule), input) << raw;
        // The coarse part stays whatever the details.
        const std::vector<float> mixed = coefficients(32, 4, {0.3f, -7, 0.01f, 2, 40, -0.2f, 1, 0});
        const std::vector<float> result = thresholdWaveletCoefficients(mixed, 2, rule);
        EXPECT_TRUE(std::equal(mixed.begin(), mixed.begin() + 4, result.begin())) << raw;
        // Lengths that are not a power of two come back unchanged.
        EXPECT_EQ(thresholdWaveletCoefficients({1, 2, 3}, 0, rule), (std::vector<float>{1, 2, 3})) << raw;
    }
}

TEST(WaveletThresholds, LevelWithoutNoiseEstimateIsLeftAlone) {
    // 8 values, L = 1. Level 2 is mostly zero, so its median magnitude and noise scale are 0: shrinking
    // by sigma * t with sigma at 0 keeps it. Level 1 is treated as usual: sigma = 1/0.6745 and
    // 1/sigma = 0.6745 is below t = sqrt(2 ln 2) = 1.1774.
    const std::vector<float> result =
        thresholdWaveletCoefficients({9, 9, 1, -1, 0, 0, 0, 3}, 1, WlThresholding::levelVisu);
    EXPECT_EQ(result, (std::vector<float>{9, 9, 0, 0, 0, 0, 0, 3}));
}

TEST(WaveletThresholdingRule, RawValues) {
    const WlThresholding rules[] = {WlThresholding::visu, WlThresholding::sure, WlThresholding::hybrid,
                                    WlThresholding::minimax, WlThresholding::levelVisu};
    for (int raw = 0; raw <= 4; ++raw) {
        EXPECT_EQ(thresholdingFromRawValue(raw), rules[raw]);
        EXPECT_EQ(rawValue(rules[raw]), raw);
    }
    EXPECT_FALSE(thresholdingFromRawValue(5).has_value());
    EXPECT_FALSE(thresholdingFromRawValue(-1).has_value());
    EXPECT_EQ(lamlist.size(), 16u);
}
