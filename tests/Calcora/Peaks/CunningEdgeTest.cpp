/*
 * Tests a multi-scale edge detector for step-like signals, first through the free functions in
 * edges and then through CunningEdge, whose operations hand back futures. The stages follow the
 * detection path: derivative kernels, filter responses per scale, edge search in a response,
 * thinning of close edges, and mean and variance of the segments between edges. Progress objects
 * are checked along the way, since a run must report itself complete even when it is cancelled or
 * finds nothing.
 */
#include "Calcora/Peaks/CunningEdge.h"
#include "support/OutputCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace calcora;

namespace {

// Levels changing after the given indices (the last sample of each level), with optional noise.
std::vector<float> steps(std::size_t n, const std::vector<std::size_t>& lastOfLevel, const std::vector<float>& levels,
                         float noise = 0.0f, unsigned seed = 1) {
    // Expects levels to hold one entry more than lastOfLevel, whose indices must ascend. The level
    // moves on after its last sample is written: steps(40, {19}, {0, 1}) is 0 up to index 19 and 1
    // from index 20. The fixed seed makes the noise repeatable.
    std::vector<float> y(n);
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::size_t level = 0;
    for (std::size_t i = 0; i < n; ++i) {
        y[i] = levels[level] + noise * normal(rng);
        if (level < lastOfLevel.size() && i == lastOfLevel[level]) ++level;
    }
    return y;
}

}  // namespace

TEST(CunningEdgeKernel, FirstDerivativeCentreFirst) {
    // Order 1, scale 1, width 3: the kernel reaches 3 · 1 samples to each side of the centre,
    // which makes 7 taps.
    const auto k = edges::gaussianDerivativeKernel(1, 1.0f, 3.0f);
    ASSERT_EQ(k.size(), 7u);
    // Taps for d = 0, 1, 2, 3, -3, -2, -1.
    const int d[] = {0, 1, 2, 3, -3, -2, -1};
    for (std::size_t i = 0; i < 7; ++i) {
        // The first derivative of a unit-area Gaussian with σ = 1 is −d · g(d): zero at the
        // centre, negative for d > 0 and positive for d < 0. The loop further down checks these
        // signs in the rotated order.
        const double g = std::exp(-0.5 * d[i] * d[i]) / 2.5066283;
        EXPECT_NEAR(k[i], -d[i] * g, 1e-7) << i;
    }
    EXPECT_EQ(k[0], 0.0f);
    for (std::size_t i = 1; i <= 3; ++i) {
        EXPECT_LT(k[i], 0.0f);
        EXPECT_GT(k[i + 3], 0.0f);
    }
    // Order 5 (or any order beyond 4) gives the rotated Gaussian itself.
    const auto g = edges::gaussianDerivativeKernel(5, 1.0f, 3.0f);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_NEAR(g[i], std::exp(-0.5 * d[i] * d[i]) / 2.5066283, 1e-7);
    // Scale s with width 3: 6s + 1 taps.
    EXPECT_EQ(edges::gaussianDerivativeKernel(2, 4.0f, 3.0f).size(), 25u);
    // Higher orders are the derivatives of the sampled Gaussian: order 2 at d = 0 is −g(0)/σ².
    EXPECT_NEAR(edges::gaussianDerivativeKernel(2, 2.0f, 3.0f)[0], -1.0 / (2.0 * 2.5066283) / 4.0, 1e-7);
    // The fourth derivative at d = 0 is 3 · g(0)/σ⁴; with σ = 2 that is 3 · 0.1995/16 ≈ 0.0374.
    EXPECT_NEAR(edges::gaussianDerivativeKernel(4, 2.0f, 3.0f)[0], 3.0 / (2.0 * 2.5066283) / 16.0, 1e-7);
    // A negative or NaN scale gives an empty kernel instead of a tap count computed from it.
    EXPECT_TRUE(edges::gaussianDerivativeKernel(1, -3.0f, 3.0f).empty());
    EXPECT_TRUE(edges::gaussianDerivativeKernel(1, NAN, 3.0f).empty());
}

TEST(CunningEdgeResponses, ScaleOneSumsAroundTheSampleWithClampedEnds) {
    const std::vector<float> y = {0.5f, -1.0f, 2.0f, 3.5f, 0.0f, 1.25f, -2.0f, 4.0f, 0.75f};
    const auto responses = edges::filterResponses(y, 1, {1});
    ASSERT_TRUE(responses);
    ASSERT_EQ(responses->size(), 1u);
    const auto K = edges::gaussianDerivativeKernel(1, 1.0f, 3.0f);
    const auto n = static_cast<int>(y.size());
    for (int j = 0; j < n; ++j) {
        double expected = 0;
        // The taps are applied in their stored order, centre first. K[0] = 0 meets y[j − 3], the
        // negative taps meet y[j − 2 ... j] and the positive ones y[j + 1 ... j + 3]. Clamping
        // repeats the end samples: at j = 0, p = 0 to 3 all read y[0].
        for (int p = 0; p < 7; ++p)
            expected += K[static_cast<std::size_t>(p)] * y[static_cast<std::size_t>(std::clamp(j - 3 + p, 0, n - 1))];
        EXPECT_NEAR((*responses)[0][static_cast<std::size_t>(j)], expected, 1e-6) << j;
    }
    // A unit step up between y_j and y_j+1 gives the largest response at j.
    const auto step = edges::filterResponses(steps(40, {19}, {0, 1}), 1, {1, 3});
    ASSERT_TRUE(step);
    // At scale 1 and j = 19 the three positive taps fall on ones and the rest on zeros, the
    // largest sum possible. At j = 18 one positive tap is lost, and at j = 20 a negative tap meets
    // a one.
    for (const auto& r : *step) {
        const auto top = std::max_element(r.begin(), r.end()) - r.begin();
        EXPECT_EQ(top, 19);
    }
}

TEST(CunningEdgeResponses, ScaleListAndEmptyInput) {
    // An empty scale list selects a default set of 20 scales, not an empty result. Responses stay
    // as long as the data at each scale.
    const auto twenty = edges::filterResponses(std::vector<float>(30, 1.0f), 1, {});
    ASSERT_TRUE(twenty);
    EXPECT_EQ(twenty->size(), 20u);
    for (const auto& r : *twenty)
        EXPECT_EQ(r.size(), 30u);
    // Empty data gives no result, and a single scale of 0 rejects the whole list, even beside a
    // valid one.
    EXPECT_FALSE(edges::filterResponses({}, 1, {1, 2}));
    EXPECT_FALSE(edges::filterResponses({1, 2, 3}, 1, {1, 0}));
}

TEST(CunningEdgeScale, LastScaleThresholdAndReach) {
    // Steps after 2 (too close to the start for scale 2: edges lie beyond s), 20 and 40.
    const auto r = *edges::filterResponses(steps(60, {2, 20, 40}, {0, 1, 0, 1}), 1, {2});
    Progress progress;
    // Without previous edges the whole response is searched. The step down after 40 counts like
    // the step up after 20, so the threshold applies to the magnitude and not to the sign.
    const auto found = edges::scaleEdges(r[0], 2, std::nullopt, progress, 0.5f);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (std::vector<std::int64_t>{20, 40}));
    EXPECT_EQ(progress.totalUnitCount(), 3);
    EXPECT_EQ(progress.completedUnitCount(), 3);
    // Above every normalised extremum: nothing, yet the progress completes.
    Progress high;
    EXPECT_FALSE(edges::scaleEdges(r[0], 2, std::nullopt, high, 1.5f));
    EXPECT_EQ(high.completedUnitCount(), high.totalUnitCount());
    // An empty response leaves the progress alone.
    Progress untouched;
    EXPECT_FALSE(edges::scaleEdges({}, 2, std::nullopt, untouched, 0.5f));
    EXPECT_EQ(untouched.totalUnitCount(), -1);
}

TEST(CunningEdgeScale, EarlierScalesSearchAroundThePreviousEdges) {
    const auto r = *edges::filterResponses(steps(80, {20, 50}, {0, 2, 1}), 1, {1});
    Progress progress;
    // Previous edges near the steps, one at the very start and one beyond the
    // data. The window at the start is samples 0 ... 2, flat: its middle
    // sample ties with both neighbours and counts, with no threshold here.
    const auto found = edges::scaleEdges(r[0], 1, std::vector<std::int64_t>{21, 49, 0, 500}, progress, 0.0f);
    ASSERT_TRUE(found);
    // The previous edges come in unordered and the result is ascending: 21 moves to 20, 49 to 50,
    // 0 gives 1, and 500 contributes nothing.
    EXPECT_EQ(*found, (std::vector<std::int64_t>{1, 20, 50}));
    // Four previous edges make eight units, two for each, including the one beyond the data.
    EXPECT_EQ(progress.totalUnitCount(), 8);
    EXPECT_EQ(progress.completedUnitCount(), 8);
    Progress cancelled;
    // Cancelled before the call: there is no result, yet the two units of the single previous edge
    // are still reported as completed.
    cancelled.cancel();
    EXPECT_FALSE(edges::scaleEdges(r[0], 1, std::vector<std::int64_t>{21}, cancelled, 0.0f));
    EXPECT_EQ(cancelled.completedUnitCount(), 2);
}

TEST(CunningEdgeThinning, EdgesCloserThanFiveSamplesGo) {
    EXPECT_EQ(edges::thinned({10, 12, 20}), (std::vector<std::int64_t>{10, 20}));
    // Distance is measured from the last edge kept, not from the last one seen. 14 is 4 from 10
    // and goes; 15 is 5 from 10 and stays although 14 was next to it; 19 then goes and 20 stays.
    EXPECT_EQ(edges::thinned({10, 14, 15, 19, 20}), (std::vector<std::int64_t>{10, 15, 20}));
    EXPECT_TRUE(edges::thinned({}).empty());
}

TEST(CunningEdgeLevels, SegmentsBetweenEdges) {
    std::vector<float> data(30);
    for (std::size_t i = 0; i < 30; ++i)
        data[i] = static_cast<float>(i);
    // Margin 0: data[0 ... 10], data[10 ... 20], data[20 ... 29].
    const auto levels = edges::segmentLevels(data, {10, 20}, 0);
    ASSERT_EQ(levels.size(), 3u);
    // An entry is the mean and the variance with divisor n − 1. The values 0 to 10 have mean 5 and
    // squared deviations of 110, so 110/10 = 11. An edge sample belongs to both neighbouring
    // segments when the margin is 0.
    EXPECT_EQ(levels[0], (std::vector<float>{5.0f, 11.0f}));
    EXPECT_EQ(levels[1], (std::vector<float>{15.0f, 11.0f}));
    EXPECT_EQ(levels[2], (std::vector<float>{24.5f, 9.166667f}));

    struct Case {
        const char* name;
        std::vector<std::int64_t> edges;
        std::int64_t margin;
        std::vector<bool> filled;
    };
    // The margin is cut from both sides of an edge: with edges 10 and 20 and margin 4 the middle
    // segment is 14 ... 16, three values and too short. An edge outside the data empties the
    // segments on both sides of it, while the remaining one keeps its level.
    const Case cases[] = {
        {"a segment of three values is too short", {10, 12}, 0, {true, false, true}},
        {"four values are enough", {10, 13}, 0, {true, true, true}},
        {"margins shrink the segments", {10, 20}, 4, {true, false, true}},
        {"a margin beyond the first edge", {3, 20}, 5, {false, true, true}},
        {"an edge beyond the data", {10, 40}, 0, {true, false, false}},
        {"a negative edge", {-5, 10}, 0, {false, false, true}},
    };
    for (const Case& c : cases) {
        const auto l = edges::segmentLevels(data, c.edges, c.margin);
        ASSERT_EQ(l.size(), c.filled.size()) << c.name;
        for (std::size_t i = 0; i < l.size(); ++i)
            EXPECT_EQ(!l[i].empty(), c.filled[i]) << c.name << ", segment " << i;
    }
    // Without edges there are no levels at all, not one level spanning the data.
    EXPECT_TRUE(edges::segmentLevels(data, {}, 0).empty());

    // A one-value first segment: moment's line on standard output, an empty entry.
    testsupport::captureOutput();
    const auto single = edges::segmentLevels(data, {0, 20}, 0);
    EXPECT_EQ(testsupport::capturedOutput(), "moment: number of data points must be at least 2\n");
    EXPECT_TRUE(single[0].empty());
}

TEST(CunningEdgeWindow, TimeRangeChoosesTheAnalysedSamples) {
    using Range = std::optional<std::pair<std::int64_t, std::int64_t>>;
    // Times are divided by the sample step: 1/0.5 = 2 and 2/0.5 = 4, both ends included. If the
    // step or the range is missing, or the range has one bound, all ten samples are used.
    EXPECT_EQ(edges::analysedRange(10, 0.5f, std::vector<float>{1, 2}), Range({2, 4}));
    EXPECT_EQ(edges::analysedRange(10, std::nullopt, std::vector<float>{1, 2}), Range({0, 9}));
    EXPECT_EQ(edges::analysedRange(10, 0.5f, std::nullopt), Range({0, 9}));
    EXPECT_EQ(edges::analysedRange(10, 0.5f, std::vector<float>{1}), Range({0, 9}));
    EXPECT_EQ(edges::analysedRange(10, 1.0f, std::vector<float>{-3, 40}), Range({0, 9})) << "clamped to the data";
    EXPECT_EQ(edges::analysedRange(10, 1.0f, std::vector<float>{1.5f, 2.49f}), Range({2, 2})) << "half away from zero";
    // A window wholly past the end is returned as a range whose first index exceeds its last,
    // which is different from no range. Code that uses the pair must treat it as empty.
    const auto beyond = edges::analysedRange(10, 1.0f, std::vector<float>{20, 30});
    ASSERT_TRUE(beyond);
    EXPECT_GT(beyond->first, beyond->second);
    // A step of zero gives no range, unlike an absent step, which selects all the data.
    EXPECT_FALSE(edges::analysedRange(10, 0.0f, std::vector<float>{1, 2}));
}

TEST(CunningEdge, DetectsNoisyStepsWithLevelsAndProgress) {
    const auto data = steps(300, {60, 130, 210}, {0.0f, 1.0f, 2.5f, 1.2f}, 0.05f);
    CunningEdge detector;
    // Fetched before the run: detectEdges reports into this same object, so a caller can watch it
    // from the start. The total stays at −1 until a detection sets it.
    const auto progress = detector.progress();
    EXPECT_EQ(progress->totalUnitCount(), -1);
    const auto result = detector.detectEdges(data, {1, 2, 4}, {0.3f, 0.3f, 0.3f}, std::nullopt, std::nullopt, 3).get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->edges, (std::vector<std::int64_t>{60, 130, 210}));
    ASSERT_EQ(result->responses.size(), 3u);
    EXPECT_EQ(result->responses[0].size(), 300u);
    ASSERT_EQ(result->levels.size(), 4u);
    const float expected[] = {0.0f, 1.0f, 2.5f, 1.2f};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(result->levels[i].size(), 2u);
        EXPECT_NEAR(result->levels[i][0], expected[i], 0.03f) << i;
        // The variance of the noise is 0.05² = 0.0025. The margin of 3 keeps samples next to a
        // step out of the segments, where a misplaced edge would inflate it.
        EXPECT_NEAR(result->levels[i][1], 0.0025f, 0.0015f) << i;
    }
    EXPECT_EQ(progress->totalUnitCount(), 37);
    EXPECT_EQ(progress->completedUnitCount(), 37);
    const auto children = progress->children();
    // One child for each of the three scales.
    ASSERT_EQ(children.size(), 3u);
    for (const auto& child : children)
        EXPECT_EQ(child->completedUnitCount(), child->totalUnitCount());
}

TEST(CunningEdge, TimeWindowEdgesIndexTheData) {
    // Steps after 60 and 130; the window starts at sample 40 (time 20 at step 0.5).
    const auto data = steps(200, {60, 130}, {0.0f, 1.0f, 0.2f}, 0.02f, 9);
    CunningEdge detector;
    const auto result =
        detector.detectEdges(data, {1, 2}, {0.3f, 0.3f}, 0.5f, std::vector<float>{20.0f, 90.0f}, 0).get();
    ASSERT_TRUE(result);
    // In the window the steps sit at 20 and 90; the start of 40 has to be added back so that edges
    // index the full data. Responses are not mapped back and cover just the window: 20/0.5 = 40 to
    // 90/0.5 = 180, which is 141 samples.
    EXPECT_EQ(result->edges, (std::vector<std::int64_t>{60, 130}));
    EXPECT_EQ(result->responses[0].size(), 141u) << "samples 40 ... 180";
    ASSERT_EQ(result->levels.size(), 3u);
    EXPECT_NEAR(result->levels[0][0], 0.0f, 0.02f);
    EXPECT_NEAR(result->levels[1][0], 1.0f, 0.02f);
    EXPECT_NEAR(result->levels[2][0], 0.2f, 0.02f);
}

TEST(CunningEdge, AbsentResults) {
    const auto data = steps(100, {50}, {0.0f, 1.0f});
    struct Case {
        const char* name;
        std::vector<float> data;
        std::vector<std::int64_t> scales;
        std::vector<float> thresholds;
        std::optional<std::vector<float>> timeRange;
    };
    const Case cases[] = {
        {"empty data", {}, {1}, {0.3f}, std::nullopt},
        {"no scales", data, {}, {}, std::nullopt},
        {"fewer thresholds than scales", data, {1, 2}, {0.3f}, std::nullopt},
        {"a scale below 1", data, {0, 2}, {0.3f, 0.3f}, std::nullopt},
        {"no edge above the threshold", std::vector<float>(100, 1.0f), {1, 2}, {0.3f, 0.3f}, std::nullopt},
        {"a window outside the data", data, {1}, {0.3f}, std::vector<float>{500, 600}},
    };
    for (const Case& c : cases) {
        // A new detector per case, so the progress seen belongs to this run alone. An absent
        // result must still end with completed equal to total, or an observer would wait for an
        // end that does not come.
        CunningEdge detector;
        const auto result = detector.detectEdges(c.data, c.scales, c.thresholds, 1.0f, c.timeRange, 0).get();
        EXPECT_FALSE(result) << c.name;
        const auto progress = detector.progress();
        EXPECT_EQ(progress->completedUnitCount(), progress->totalUnitCount()) << c.name;
    }
}

TEST(CunningEdge, CancelledDetectionIsAbsentAndComplete) {
    const auto data = steps(300, {60, 130, 210}, {0.0f, 1.0f, 2.5f, 1.2f}, 0.05f);
    CunningEdge detector;
    auto progress = std::make_shared<Progress>();
    detector.setProgress(progress);
    EXPECT_EQ(detector.progress(), progress);
    // Cancelled before the detection begins. The total must still be the 37 of the uncancelled run
    // with the same data and scales, and all of it must be completed.
    progress->cancel();
    const auto result = detector.detectEdges(data, {1, 2, 4}, {0.3f, 0.3f, 0.3f}, std::nullopt, std::nullopt, 3).get();
    EXPECT_FALSE(result);
    EXPECT_EQ(progress->totalUnitCount(), 37);
    EXPECT_EQ(progress->completedUnitCount(), 37);
}

TEST(CunningEdge, OperationsRunOnTheDetector) {
    CunningEdge detector;
    // The detector's operations have to return what the free functions compute; the comparison is
    // exact because the same inputs go through both.
    EXPECT_EQ(detector.gaussianDerivativeKernel(1, 1.0f, 3.0f).get(), edges::gaussianDerivativeKernel(1, 1.0f, 3.0f));
    const std::vector<float> y = {0, 0, 0, 1, 1, 1, 1, 0, 0, 0};
    EXPECT_EQ(detector.filterResponses(y, 1, {1}).get(), edges::filterResponses(y, 1, {1}));
    EXPECT_EQ(detector.segmentLevels(y, {2, 6}, 0).get(), edges::segmentLevels(y, {2, 6}, 0));
    // The comparison call below gets a Progress of its own, so the three completed units counted
    // here come from the detector's call alone.
    auto progress = std::make_shared<Progress>();
    const auto r = (*edges::filterResponses(steps(40, {19}, {0, 1}), 1, {1}))[0];
    EXPECT_EQ(detector.scaleEdges(r, 1, std::nullopt, progress, 0.3f).get(),
              edges::scaleEdges(r, 1, std::nullopt, *std::make_shared<Progress>(), 0.3f));
    EXPECT_EQ(progress->completedUnitCount(), 3);
}
