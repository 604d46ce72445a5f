/*
 * Tests the wavelet peak finder, its quantile helper, and PeaksFinder, which holds a wavelet and a
 * local-maxima finder and runs the one chosen by its method. Signals are Gaussians on a small
 * ripple with x in seconds. The wavelet search links maxima across scales into ridges, filters
 * them and logs the steps, so its debug records are checked as well as its positions. The
 * remaining tests cover rejected arguments, settings passed on to the nested finders, and the
 * stored form of the method.
 */
#include "Calcora/Peaks/PeaksFinder.h"
#include "Calcora/Peaks/PeaksFinderCoding.h"
#include "Calcora/Peaks/WaveletPeaksFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <vector>

#include "Calcora/LogCapture.h"
#include "Calcora/Peaks/LocalMaxima.h"
#include "Calcora/Wavelets/ContinuousWavelet.h"
#include "Tessel/NumberText.h"
#include "platform/CocoaError.h"

using namespace calcora;

namespace {

constexpr double dt = 1e-8;  // x in seconds

struct Signal {
    std::vector<double> x;
    std::vector<double> y;
};

// Gaussian peaks (centres and σ in samples) on a small deterministic ripple.
Signal peaks(std::size_t n, const std::vector<double>& centres, const std::vector<double>& heights, double sigma) {
    Signal s;
    for (std::size_t i = 0; i < n; ++i) {
        const auto t = static_cast<double>(i);
        // The ripple stays within ±0.01 and uses no random source, so the background is not flat
        // and runs are repeatable.
        double v = 0.01 * std::sin(1.3 * t) * std::cos(0.7 * t);
        for (std::size_t p = 0; p < centres.size(); ++p)
            v += heights[p] * std::exp(-0.5 * std::pow((t - centres[p]) / sigma, 2));
        s.x.push_back(t * dt);
        s.y.push_back(v);
    }
    return s;
}

WaveletPeaksFinder defaultFinder() {
    // Widths and the noise window are lengths in x, hence the factor dt: widths of 5 to 60 samples
    // and a noise window of 100. A peak with σ = 8 samples is about 19 wide at half maximum, well
    // inside these bounds.
    return WaveletPeaksFinder{{5 * dt, 60 * dt}, 20, 2, 5, 100 * dt, 3.0};
}

}  // namespace

TEST(SortedQuantile, IndexRoundsAndIsClamped) {
    struct Case {
        const char* name;
        std::vector<double> values;
        double q;
        double expected;
    };
    // The index is round(q · n), counted from 0 in the sorted values and limited to n − 1. So 0.5
    // · 5 = 2.5 picks index 3, the value 4 and not the median 3, and 0.95 · 10 = 9.5 rounds to 10,
    // one past the end, and falls back to 9. An empty input gives 0.
    const Case cases[] = {
        {"index 0.95 · 20 = 19", {20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 0.95, 20},
        {"index 0.5 · 5 = 2.5 rounds to 3", {5, 4, 3, 2, 1}, 0.5, 4},
        {"index 0.95 · 10 rounds to 10: the last", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 0.95, 9},
        {"one value", {7}, 0.95, 7},
        {"no values", {}, 0.95, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sortedQuantile(c.values, c.q), c.expected) << c.name;
}

TEST(WaveletPeaksFinder, FindsSeparatedPeaksAtTheirRidgeStarts) {
    const Signal s = peaks(2000, {200, 550, 900, 1300, 1700}, {1.0, 0.7, 1.3, 0.5, 0.9}, 8);
    const auto found = defaultFinder().findPeaks(s.x, s.y, dt);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 5u);
    // Each position is x at a ridge's first point: a local maximum of the
    // coarsest scale the ridge reaches, near the peak.
    std::vector<double> sorted = *found;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<double> centres = {200, 550, 900, 1300, 1700};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(sorted[i] / dt, centres[i], 8.0);
    // The float form converts and gives the same.
    const std::vector<float> single(s.y.begin(), s.y.end());
    const auto fromFloat = defaultFinder().findPeaks(s.x, single, dt);
    ASSERT_TRUE(fromFloat);
    // Rounding to float may shift the values slightly, so the number of peaks is compared and not
    // their exact positions.
    EXPECT_EQ(fromFloat->size(), 5u);
}

TEST(WaveletPeaksFinder, DebugRecordsFollowTheSearch) {
    // Has to exist before the search runs, or its records would be missed.
    calcoratest::LogCapture log;
    const Signal s = peaks(1000, {300}, {1.0}, 8);
    const auto found = defaultFinder().findPeaks(s.x, s.y, dt);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 1u);
    const auto records = log.withFlag(log::Debug);
    // Three records with ridge counts come first, followed by at least one record about a single
    // ridge. The numbers such as 129 and 134 are literal parts of the messages, so these patterns
    // fix them too.
    ASSERT_GE(records.size(), 4u);
    EXPECT_TRUE(
        std::regex_match(records[0].message, std::regex(R"(Peaks\.findPeaks\(x:y:dt:\):129 identified \d+ ridges)")))
        << records[0].message;
    EXPECT_TRUE(std::regex_match(
        records[1].message, std::regex(R"(Peaks\.findPeaks\(x:y:dt:\):134 removed disrupted ridges -> \d+ ridges)")))
        << records[1].message;
    EXPECT_TRUE(std::regex_match(records[2].message,
                                 std::regex(R"(Peaks\.findPeaks\(x:y:dt:\):138 removed short ridges -> \d+ ridges)")))
        << records[2].message;
    std::size_t ridgeLines = 0, removals = 0;
    const std::regex ridge(
        R"(Peaks\.findPeaks\(x:y:dt:\):177 ridge at [-0-9.e+]+µs: s2n = [0-9.e+]+ width = [0-9.e+-]+)");
    const std::regex removal(R"(Peaks\.findPeaks\(x:y:dt:\):182 remove ridge at [-0-9.e+]+µs: s2n = [0-9.e+]+)");
    // From the fourth record on, a message either describes a ridge or announces a removal; other
    // text fails the test.
    for (std::size_t i = 3; i < records.size(); ++i) {
        if (std::regex_match(records[i].message, ridge))
            ++ridgeLines;
        else if (std::regex_match(records[i].message, removal))
            ++removals;
        else
            ADD_FAILURE() << records[i].message;
    }
    // With at least two ridges described for one peak, the removal of surplus ridges is really
    // exercised. One more description than removals leaves the single peak found.
    EXPECT_GE(ridgeLines, 2u);
    EXPECT_EQ(ridgeLines, removals + 1) << "one ridge survives";
    // The surviving ridge's position is printed in microseconds.
    bool printed = false;
    // The expected text goes through the shortest number form, because a fixed number of decimals
    // could differ from the log. Sample 300 lies at 300 · 1e−8 s = 3 µs.
    const std::string micro = tessel::shortestText(found->front() * 1e6);
    for (const auto& r : records)
        printed |= r.message.find("ridge at " + micro + "µs") != std::string::npos;
    EXPECT_TRUE(printed) << micro;
}

TEST(WaveletPeaksFinder, RidgesLongerThanTheScalesAreImpossible) {
    calcoratest::LogCapture log;
    const Signal s = peaks(1000, {300, 700}, {1.0, 0.8}, 8);
    WaveletPeaksFinder finder = defaultFinder();
    // A ridge has at most one point per scale, so 21 points cannot be reached with 20 scales. The
    // search must give up before it logs the short-ridge count, yet after it has logged earlier
    // steps.
    finder.minRidgeLength = finder.numberOfScales + 1;
    EXPECT_FALSE(finder.findPeaks(s.x, s.y, dt).has_value());
    for (const auto& r : log.records)
        EXPECT_EQ(r.message.find(":138 "), std::string::npos) << "no short-ridge message: " << r.message;
    EXPECT_FALSE(log.records.empty());
}

TEST(WaveletPeaksFinder, ArgumentsOutsideTheSearchGiveAnAbsentResult) {
    const Signal s = peaks(500, {250}, {1.0}, 8);
    struct Case {
        const char* name;
        WaveletPeaksFinder finder;
        double dt;
        std::size_t xCount;
    };
    // Copies of the working finder with one setting changed, so a rejection can be traced to that
    // setting.
    WaveletPeaksFinder oneScale = defaultFinder();
    oneScale.numberOfScales = 1;
    WaveletPeaksFinder oneBound = defaultFinder();
    oneBound.peakWidthRange = {5 * dt};
    const Case cases[] = {
        {"one scale", oneScale, dt, 500},
        {"one width bound", oneBound, dt, 500},
        {"dt zero", defaultFinder(), 0.0, 500},
        {"dt negative", defaultFinder(), -dt, 500},
        {"x shorter than y", defaultFinder(), dt, 400},
    };
    for (const Case& c : cases) {
        const std::vector<double> x(s.x.begin(), s.x.begin() + static_cast<std::ptrdiff_t>(c.xCount));
        EXPECT_FALSE(c.finder.findPeaks(x, s.y, c.dt).has_value()) << c.name;
    }
    // Too few samples for the transform, and a small noise window near an end, stay safe.
    EXPECT_FALSE(defaultFinder().findPeaks({0.0}, std::vector<double>{1.0}, dt).has_value());
    WaveletPeaksFinder narrow = defaultFinder();
    narrow.noiseWindow = 2 * dt;
    // The peak at sample 12 lies near the start and the noise window is just 2 samples. What is
    // asserted is that the search does not throw; the peaks it returns are left open.
    const Signal edge = peaks(300, {12, 150}, {1.0, 1.0}, 6);
    EXPECT_NO_THROW(narrow.findPeaks(edge.x, edge.y, dt));
}

TEST(PeaksFinder, NestedFindersMirrorTheSettings) {
    // The values differ from one another, so an argument passed to the wrong setting would show.
    PeaksFinder finder(0.5, {0.1, 2.0}, 16, 3, 4, 1.5, 2.5);
    EXPECT_EQ(finder.localMaximaPeaksFinder().peakWidth, 0.5);
    EXPECT_EQ(finder.localMaximaPeaksFinder().minS2N, 2.5);
    EXPECT_EQ(finder.waveletPeaksFinder().numberOfScales, 16);
    EXPECT_EQ(finder.waveletPeaksFinder().noiseWindow, 1.5);

    // The minimum signal-to-noise ratio and the width range belong to both nested finders and must
    // reach the two of them; the other setters are checked on the one finder that uses the value.
    // A setter that missed a finder would leave it searching with old settings.
    finder.setMinS2N(7.0);
    EXPECT_EQ(finder.waveletPeaksFinder().minS2N, 7.0);
    EXPECT_EQ(finder.localMaximaPeaksFinder().minS2N, 7.0);
    finder.setNumberOfScales(30);
    EXPECT_EQ(finder.waveletPeaksFinder().numberOfScales, 30);
    finder.setPeakWidthRange({0.2, 3.0});
    EXPECT_EQ(finder.waveletPeaksFinder().peakWidthRange, (std::vector<double>{0.2, 3.0}));
    EXPECT_EQ(finder.localMaximaPeaksFinder().peakWidthRange, (std::vector<double>{0.2, 3.0}));
    finder.setPeakWidth(0.8);
    EXPECT_EQ(finder.localMaximaPeaksFinder().peakWidth, 0.8);
    finder.setMaxNumberOfGaps(5);
    finder.setMinRidgeLength(9);
    finder.setNoiseWindow(4.0);
    EXPECT_EQ(finder.waveletPeaksFinder().maxNumberOfGaps, 5);
    EXPECT_EQ(finder.waveletPeaksFinder().minRidgeLength, 9);
    EXPECT_EQ(finder.waveletPeaksFinder().noiseWindow, 4.0);
}

TEST(PeaksFinder, RunsTheChosenFinder) {
    const Signal s = peaks(2000, {400, 1200}, {1.0, 0.8}, 8);
    const std::vector<float> y(s.y.begin(), s.y.end());
    // 2.3548 · σ is the full width at half maximum, here with σ = 8 samples converted to x.
    PeaksFinder finder(2.3548 * 8 * dt, {5 * dt, 60 * dt}, 20, 2, 5, 100 * dt, 3.0);
    const auto local = finder.findPeaks(PeaksFinder::Method::localMaxima, s.x, y, 0.01f, dt);
    EXPECT_EQ(local, finder.localMaximaPeaksFinder().findPeaks(s.x, y, 0.01f, dt));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->size(), 2u);
    // A noise level of 1e9 would leave the local-maxima search without peaks, so finding both
    // shows that the wavelet path ignores it.
    const auto wavelet = finder.findPeaks(PeaksFinder::Method::wavelet, s.x, y, 1e9f, dt);
    EXPECT_EQ(wavelet, finder.waveletPeaksFinder().findPeaks(s.x, y, dt)) << "the noise level is not used";
    ASSERT_TRUE(wavelet);
    EXPECT_EQ(wavelet->size(), 2u);
}

TEST(PeaksFinder, MethodRawValuesDescriptionsAndStoredForm) {
    EXPECT_FALSE(PeaksFinder::methodFromRawValue(2));
    EXPECT_EQ(PeaksFinder::methodFromRawValue(1), PeaksFinder::Method::wavelet);
    EXPECT_STREQ(PeaksFinder::description(PeaksFinder::Method::localMaxima), "Local Maxima");
    EXPECT_STREQ(PeaksFinder::description(PeaksFinder::Method::wavelet), "Wavelet");
    const std::vector<PeaksFinder::Method> stored = {PeaksFinder::Method::wavelet, PeaksFinder::Method::localMaxima};
    // A round trip through the property list must keep both values and their order.
    const auto bytes = platform::PropertyListEncoder::encode(stored);
    EXPECT_EQ(platform::PropertyListDecoder::decode<std::vector<PeaksFinder::Method>>(bytes), stored);
    try {
        // Encodes a plain integer list and reads it as methods, which works as a test because a
        // method is stored as its raw integer. The value 2 has no case, so decoding must throw
        // with this exact text and not yield an undefined enum value.
        platform::PropertyListDecoder::decode<std::vector<PeaksFinder::Method>>(
            platform::PropertyListEncoder::encode(std::vector<std::int64_t>{2}));
        FAIL() << "2 is no method";
    } catch (const platform::DecodingError& e) {
        EXPECT_EQ(e.debugDescription(), "Cannot initialize PeaksFinder.Method from invalid Int64 value 2");
    }
}
