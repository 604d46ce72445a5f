/*
 * Checks the noise filters: their raw values and descriptions, their agreement with the
 * corresponding denoising filters, and what they leave behind when cancelled. Most tests run on
 * one short data set whose smallest value is 2, a number the cancellation results depend on.
 * Cancellation is driven by a closure that starts answering true at a chosen question, so a first
 * run can count the questions and later runs can stop at each of them. The last test reads the
 * warning for an unusable Lee width through a log capture.
 */
#include "Calcora/Filter/NoiseFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Calcora/Filter/DenoisingFilter.h"
#include "Calcora/Log.h"
#include "LogCapture.h"

using namespace calcora;

namespace {

const std::vector<float> kData{2, 3, 7, 15, 30, 22, 9, 4, 3, 2, 5, 2, 2, 3, 2, 4, 3, 2, 6, 2};

// Answers true from its k-th question on (k = 1: at once), and counts the questions.
struct CancelAt {
    // Once asked reaches k, the answer stays true, because the count only grows.
    int k;
    int asked = 0;
    IsCancelled closure() {
        // The closure refers to this object and counts in it, so the object must outlive the call
        // that uses it.
        return [this] { return ++asked >= k; };
    }
};

// Works on its own copy of the data and returns it. The wavelet settings fixed here have to match
// those in the comparison with the denoising filters.
std::vector<float> applyNoise(NoiseFilter filter, std::vector<float> data, std::int64_t width, bool edge,
                              const IsCancelled& isCancelled = {}) {
    filter.apply(data, width, std::nullopt, edge, 2, WlWaveletType::symmlet, 1.0f, 8, WlThresholding::levelVisu,
                 isCancelled);
    return data;
}

}  // namespace

TEST(NoiseFilterKind, RawValuesAndDescriptions) {
    const char* descriptions[] = {"None", "Smooth", "Lee Filter", "Median Filter", "Wavelet Filter"};
    for (int raw = 0; raw <= 4; ++raw) {
        const auto filter = NoiseFilter::fromRawValue(raw);
        ASSERT_TRUE(filter.has_value());
        EXPECT_EQ(filter->rawValue(), raw);
        EXPECT_EQ(filter->description(), descriptions[raw]);
    }
    EXPECT_FALSE(NoiseFilter::fromRawValue(5).has_value());
    EXPECT_FALSE(NoiseFilter::fromRawValue(-1).has_value());
    EXPECT_EQ(NoiseFilter(NoiseFilter::lee), *NoiseFilter::fromRawValue(2));
    EXPECT_NE(NoiseFilter(NoiseFilter::lee), NoiseFilter(NoiseFilter::smooth));
}

TEST(NoiseFilterApply, ShortDataComeBackUnchanged) {
    for (int raw = 0; raw <= 4; ++raw) {
        const NoiseFilter filter = *NoiseFilter::fromRawValue(raw);
        // Up to three values come back untouched by each filter, even with the edge flag on and
        // zero wavelet parameters.
        for (const std::vector<float>& data : {std::vector<float>{}, {7}, {0, 9}, {3, 0, 0}}) {
            EXPECT_EQ(
                filter.applied(data, 3, std::nullopt, true, 0, WlWaveletType::haar, 1.0f, 0, WlThresholding::visu),
                data)
                << raw;
        }
    }
}

TEST(NoiseFilterApply, WithoutCancellationMatchesTheDenoisingFilter) {
    struct Case {
        NoiseFilter noise;
        DenoisingFilter denoising;
        std::int64_t width;
        bool edge;
    };
    // A denoising filter carries its own width, while a noise filter is given it on each call, so
    // the width column has to repeat the number on its left.
    const Case cases[] = {
        {NoiseFilter::smooth, DenoisingFilter::smooth(3), 3, false},
        {NoiseFilter::smooth, DenoisingFilter::smooth(5), 5, true},
        {NoiseFilter::lee, DenoisingFilter::lee(2), 2, false},
        {NoiseFilter::lee, DenoisingFilter::lee(4), 4, true},
        {NoiseFilter::wavelet, DenoisingFilter::wavelet(WlWaveletType::symmlet, 8), 0, false},
        {NoiseFilter::median, DenoisingFilter::median(3), 3, false},
        {NoiseFilter::none, DenoisingFilter::none(), 3, false},
    };
    for (const Case& c : cases) {
        std::vector<float> expected = kData;
        c.denoising.apply(expected, std::nullopt, c.edge, 2, WlThresholding::levelVisu, 1.0f);
        EXPECT_EQ(applyNoise(c.noise, kData, c.width, c.edge), expected) << c.noise.description();
    }
    // The Lee offset as well.
    std::vector<float> expected = kData;
    DenoisingFilter::lee(2).apply(expected, 1.5f, false, 2, WlThresholding::levelVisu, 1.0f);
    std::vector<float> data = kData;
    NoiseFilter(NoiseFilter::lee)
        .apply(data, 2, 1.5f, false, 2, WlWaveletType::symmlet, 1.0f, 8, WlThresholding::levelVisu);
    EXPECT_EQ(data, expected);
}

// Shows how far each filter has come at its first question. The data are first moved down by their
// smallest value, and a cancelled call does not move them back. In the last case the sums 0+1+2 =
// 3, 1+2+3 = 6 and 2+3+4 = 9 are in place, not yet divided by 3, and the last two values are
// untouched.
TEST(NoiseFilterApply, CancelledAtOnce) {
    auto now = [] { return true; };
    // wavelet: empty.
    EXPECT_TRUE(applyNoise(NoiseFilter::wavelet, kData, 0, false, now).empty());
    // lee with a shift of 2 (the smallest value): left shifted down.
    std::vector<float> shiftedDown = kData;
    for (float& v : shiftedDown)
        v -= 2.0f;
    EXPECT_EQ(applyNoise(NoiseFilter::lee, kData, 2, false, now), shiftedDown);
    EXPECT_EQ(applyNoise(NoiseFilter::smooth, kData, 3, true, now), shiftedDown);
    // smooth on data whose smallest value is 0, edge flag on: unchanged.
    std::vector<float> fromZero = shiftedDown;
    EXPECT_EQ(applyNoise(NoiseFilter::smooth, fromZero, 3, true, now), fromZero);
    // The same with the edge flag off stops after the sliding sums, which stay in place.
    EXPECT_EQ(applyNoise(NoiseFilter::smooth, {0, 1, 2, 3, 4}, 3, false, now), (std::vector<float>{3, 6, 9, 3, 4}));
}

TEST(NoiseFilterApply, CancelledAtAnyStageLeavesNoFilteringResult) {
    // Count the questions of a full run of each worker, then cancel at each of them in turn: the Lee
    // worker writes its result only at its end, so the data stay as they were; the wavelet worker gives
    // an empty array.
    {
        // The limit is set far beyond the questions of one run, so nothing is cancelled and asked
        // ends up as the number of questions in a full run.
        CancelAt never{1000000};
        std::vector<float> data = kData;
        leeFilterInPlace(data, 2, never.closure());
        EXPECT_NE(data, kData);
        // Guards the loop below, which would prove little if the worker asked only a few times.
        ASSERT_GT(never.asked, 8);
        for (int k = 1; k <= never.asked; ++k) {
            // A new counter for each round, since the count has to start again from zero.
            CancelAt cancel{k};
            std::vector<float> cancelled = kData;
            leeFilterInPlace(cancelled, 2, cancel.closure());
            EXPECT_EQ(cancelled, kData) << k;
        }
    }
    {
        CancelAt never{1000000};
        const auto run = [](const IsCancelled& isCancelled) {
            return waveletFilter(kData, 2, WlThresholding::levelVisu, WlWaveletType::symmlet, 8, 2.0f, isCancelled);
        };
        EXPECT_EQ(run(never.closure()).size(), kData.size());
        ASSERT_GT(never.asked, 32);
        for (int k = 1; k <= never.asked; ++k) {
            CancelAt cancel{k};
            EXPECT_TRUE(run(cancel.closure()).empty()) << k;
        }
    }
}

TEST(NoiseFilterLee, WarningNamesTheCancellableSignature) {
    // The capture must exist before the call, or the warning would not be recorded.
    calcoratest::LogCapture capture;
    std::vector<float> data = kData;
    // With n = 0 the width 2n + 1 is 1, which is too small, so the filter warns and goes on with n
    // = 2.
    leeFilterInPlace(data, 0, IsCancelled{});
    const std::vector<log::Record>& records = capture.records;
    ASSERT_EQ(records.size(), 1u);
    // The expected text takes the line number from the record itself, so moving the logging
    // statement does not break the test.
    EXPECT_EQ(records[0].function, "leeFilterInPlace(_:n:sigma:_:)");
    EXPECT_EQ(records[0].message,
              "Filter.leeFilterInPlace(_:n:sigma:_:):" + std::to_string(records[0].line) +
                  " Filter width 2n+1 must be > 2 and smaller than array dimensions. Will use n = 2");
}
