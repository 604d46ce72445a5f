/*
 * Tests a sliding-window maximum search and the peak finder of the same header. findLocalMaxima is
 * checked on small arrays in both precisions, mainly for uneven windows, ties, NaN and array ends.
 * The finder then runs on sums of Gaussians and must return positions in x, or an absent result
 * when nothing is accepted.
 */
#include "Calcora/Peaks/LocalMaxima.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace calcora;

namespace {

using Indices = std::vector<std::int64_t>;

std::vector<double> gaussianPeaks(std::size_t n, const std::vector<double>& centres, double sigma) {
    std::vector<double> y(n, 0.0);
    // Adds unit-height Gaussians; centres and sigma count in samples, not in x.
    for (std::size_t i = 0; i < n; ++i)
        for (double c : centres)
            y[i] += std::exp(-0.5 * std::pow((static_cast<double>(i) - c) / sigma, 2));
    return y;
}

}  // namespace

TEST(FindLocalMaxima, WindowTest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> values;
        std::int64_t window;
        Indices expected;
    };
    // A window w needs w/2 neighbours on the left and (w − 1)/2 on the right, rounded down, and
    // ties pass. With window 4 on {0, 1, 5, 4, 6, 1}, index 2 beats 0, 1 and 4, index 4 beats 5, 4
    // and 1, and index 3 loses to the 5. A comparison with NaN is false, so neighbours of a NaN
    // fail.
    const Case cases[] = {
        {"window 3", {1, 3, 2, 5, 4}, 3, {1, 3}},
        {"window 5 needs indices outside", {1, 3, 2, 5, 4}, 5, {}},
        {"window 0 tests nothing", {1, 3, 2, 5, 4}, 0, {0, 1, 2, 3, 4}},
        {"window 1 tests nothing", {1, 3, 2}, 1, {0, 1, 2}},
        {"negative window tests nothing", {1, 3, 2}, -4, {0, 1, 2}},
        {"flat: the ends lack a neighbour", {2, 2, 2}, 3, {1}},
        {"window 2 looks left only", {1, 2, 3}, 2, {1, 2}},
        {"window 4 reaches two left, one right", {0, 1, 5, 4, 6, 1}, 4, {2, 4}},
        {"every sample of a flat top", {0, 1, 3, 3, 3, 1, 0}, 3, {2, 3, 4}},
        {"NaN neighbours drop", {0, 2, nan, 2, 1, 3, 0}, 3, {5}},
        {"empty", {}, 3, {}},
        {"window far beyond the array", {1, 2, 1}, 1001, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findLocalMaxima(c.values, c.window), c.expected) << c.name;
        const std::vector<float> single(c.values.begin(), c.values.end());
        EXPECT_EQ(findLocalMaxima(single, c.window), c.expected) << c.name << " (single precision)";
    }
}

class LocalMaximaPeaks : public ::testing::Test {
protected:
    static constexpr double dt = 0.5;
    LocalMaximaPeaksFinder finder{3.0, {2.0, 20.0}, 5.0};  // width 5 in x: 10 samples

    std::vector<double> x(std::size_t n) const {
        std::vector<double> out(n);
        // The offset of 100 keeps positions apart from indices: sample 60 lies at 100 + 0.5 · 60 =
        // 130, which is what the finder must report.
        for (std::size_t i = 0; i < n; ++i)
            out[i] = 100.0 + dt * static_cast<double>(i);
        return out;
    }
    static std::vector<float> single(const std::vector<double>& v) { return {v.begin(), v.end()}; }
};

TEST_F(LocalMaximaPeaks, FindsSeparatedPeaks) {
    // σ = 8 samples: a full width at half maximum of 19 samples (9.42 in x).
    const LocalMaximaPeaksFinder wide{3.0, {2.0, 40.0}, 9.42};
    const auto y = gaussianPeaks(300, {60, 150, 240}, 8);
    const auto peaks = wide.findPeaks(x(300), single(y), 0.01f, dt);
    ASSERT_TRUE(peaks);
    EXPECT_EQ(*peaks, (std::vector<double>{130, 175, 220}));
}

TEST_F(LocalMaximaPeaks, NeighboursInTheWindowTestAreCandidates) {
    // Width 10 samples: the window reaches five candidates to the left. The
    // first peak's candidates open the list with only four before its top, so
    // it cannot pass; the later ones have the previous peak's candidates there.
    const auto y = gaussianPeaks(300, {60, 150, 240}, 4.25);
    const auto peaks = finder.findPeaks(x(300), single(y), 0.01f, dt);
    ASSERT_TRUE(peaks);
    EXPECT_EQ(*peaks, (std::vector<double>{175, 220}));
}

TEST_F(LocalMaximaPeaks, PeaksNearTheEndsAreNeverReported) {
    // The half window is round(0.637 · 10) = 6 samples.
    const auto y = gaussianPeaks(300, {5, 150, 295}, 4.25);
    const auto peaks = finder.findPeaks(x(300), single(y), 0.01f, dt);
    ASSERT_TRUE(peaks);
    EXPECT_EQ(*peaks, (std::vector<double>{175}));
}

TEST_F(LocalMaximaPeaks, NothingAcceptedIsAnAbsentResult) {
    const auto y = gaussianPeaks(300, {150}, 4.25);
    struct Case {
        const char* name;
        LocalMaximaPeaksFinder finder;
        float noise;
        double dt;
        std::size_t xCount;
    };
    // The rows share one clean peak at sample 150 and vary the settings around it. A width of 0.2
    // is 0.4 samples. An x of 200 values still contains the peak, so the mismatch in length is
    // what rejects that row.
    const Case cases[] = {
        {"every filtered value below the threshold", finder, 1e3f, dt, 300},
        {"width estimate above the range", {3.0, {0.1, 0.5}, 5.0}, 0.01f, dt, 300},
        {"width estimate below the range", {3.0, {50, 60}, 5.0}, 0.01f, dt, 300},
        {"one width bound", {3.0, {2.0}, 5.0}, 0.01f, dt, 300},
        {"a width below one sample", {3.0, {2.0, 20.0}, 0.2}, 0.01f, dt, 300},
        {"no sample spacing", finder, 0.01f, 0.0, 300},
        {"x shorter than y", finder, 0.01f, dt, 200},
    };
    for (const Case& c : cases) {
        const auto peaks = c.finder.findPeaks(x(c.xCount), single(y), c.noise, c.dt);
        EXPECT_FALSE(peaks.has_value()) << c.name;
    }
}
