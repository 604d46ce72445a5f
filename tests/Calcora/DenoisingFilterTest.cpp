/*
 * Exercises a denoising filter value: its cases, equality and hashing, and what smoothing, Lee and
 * wavelet filtering do to vectors of floats. A filter value holds a kind with its parameters;
 * apply works in place and applied returns the result, both taking one common list of settings of
 * which a kind may use only a part. The numeric tests call the free functions directly and also go
 * through the filter value, which covers both the calculation and the dispatch. Expected numbers
 * come from hand-worked windows, a PyWavelets calculation, or properties such as an added constant
 * carrying through to the result.
 */
#include "Calcora/Filter/DenoisingFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "Calcora/Log.h"
#include "LogCapture.h"

using namespace calcora;
using calcoratest::LogCapture;

namespace {

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance) {
    // Checked first because the loop indexes both vectors by the expected size.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
}

// The arguments the analyses pass, apart from the data.
std::vector<float> appliedAsAnalyses(const DenoisingFilter& filter, const std::vector<float>& data) {
    // With no offset given, the smoothing and Lee filters shift by the smallest value of the data.
    // The 5 is the coarsest wavelet level and the final 1 the wavelet scale.
    return filter.applied(data, std::nullopt, false, 5, WlThresholding::levelVisu, 1.0f);
}

// Has each kind at least once, with odd and even widths and a wavelet whose parameter is 0, so a
// rule meant for all filters is tried on every kind.
std::vector<DenoisingFilter> someFilters() {
    return {DenoisingFilter::none(),
            DenoisingFilter::smooth(2),
            DenoisingFilter::smooth(3),
            DenoisingFilter::lee(3),
            DenoisingFilter::lee(2),
            DenoisingFilter::median(2),
            DenoisingFilter::wavelet(WlWaveletType::symmlet, 8),
            DenoisingFilter::wavelet(WlWaveletType::haar, 0)};
}

}  // namespace

TEST(DenoisingFilterValue, CasesDescriptionsAndAccessors) {
    struct Case {
        DenoisingFilter filter;
        DenoisingFilter::Kind kind;
        std::string description;
        std::optional<std::int64_t> value;
        std::optional<WlWaveletType> family;
    };
    // The median width of -4 must come back as given, so construction neither rejects nor clamps
    // the number. A filter without a number or a wavelet family reports nullopt, not 0 or a
    // default family.
    const Case cases[] = {
        {DenoisingFilter::none(), DenoisingFilter::Kind::none, "None", std::nullopt, std::nullopt},
        {DenoisingFilter::smooth(2), DenoisingFilter::Kind::smooth, "Smooth", 2, std::nullopt},
        {DenoisingFilter::lee(3), DenoisingFilter::Kind::lee, "Lee Filter", 3, std::nullopt},
        {DenoisingFilter::median(-4), DenoisingFilter::Kind::median, "Median Filter", -4, std::nullopt},
        {DenoisingFilter::wavelet(WlWaveletType::battle, 5), DenoisingFilter::Kind::wavelet, "Wavelet Filter", 5,
         WlWaveletType::battle},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.filter.kind(), c.kind);
        EXPECT_EQ(c.filter.description(), c.description);
        EXPECT_EQ(c.filter.value(), c.value) << c.description;
        EXPECT_EQ(c.filter.waveletType(), c.family) << c.description;
    }

    const auto& all = DenoisingFilter::allCases();
    // Stops the test on a wrong count, as the lines below index up to all[4].
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], DenoisingFilter::none());
    EXPECT_EQ(all[1], DenoisingFilter::smooth(2));
    EXPECT_EQ(all[2], DenoisingFilter::lee(2));
    EXPECT_EQ(all[3], DenoisingFilter::median(2));
    EXPECT_EQ(all[4], DenoisingFilter::wavelet(WlWaveletType::symmlet, 8));
}

TEST(DenoisingFilterValue, EqualityAndHashing) {
    struct Case {
        DenoisingFilter a, b;
        bool equal;
    };
    // Unequal pairs differ in just one respect where possible: the wavelet parameter, the family,
    // the kind or the width. Comparing none with smooth(0) makes sure that a missing number is not
    // taken for 0.
    const Case cases[] = {
        {DenoisingFilter::wavelet(WlWaveletType::symmlet, 8), DenoisingFilter::wavelet(WlWaveletType::symmlet, 4),
         false},
        {DenoisingFilter::wavelet(WlWaveletType::symmlet, 8), DenoisingFilter::wavelet(WlWaveletType::daubechies, 8),
         false},
        {DenoisingFilter::wavelet(WlWaveletType::symmlet, 8), DenoisingFilter::wavelet(WlWaveletType::symmlet, 8),
         true},
        {DenoisingFilter::median(2), DenoisingFilter::median(2), true},
        {DenoisingFilter::median(2), DenoisingFilter::smooth(2), false},
        {DenoisingFilter::smooth(2), DenoisingFilter::lee(2), false},
        {DenoisingFilter::lee(2), DenoisingFilter::lee(3), false},
        {DenoisingFilter::none(), DenoisingFilter::none(), true},
        {DenoisingFilter::none(), DenoisingFilter::smooth(0), false},
    };
    const std::hash<DenoisingFilter> hash;
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.description() << " / " << c.b.description();
        // Equal values must hash alike, but unequal ones are allowed to collide, so hashes of
        // unequal pairs are not compared.
        if (c.equal) {
            EXPECT_EQ(hash(c.a), hash(c.b));
        }
    }
    // Each distinct filter is one identity in a set.
    std::unordered_set<DenoisingFilter> set(DenoisingFilter::allCases().begin(), DenoisingFilter::allCases().end());
    // Already among the five cases, so this insert adds nothing; smooth(3) is new and makes 5 + 1
    // = 6.
    set.insert(DenoisingFilter::smooth(2));
    set.insert(DenoisingFilter::smooth(3));
    EXPECT_EQ(set.size(), 6u);
}

TEST(DenoisingFilterApply, EmptyAndShortDataStayUnchanged) {
    for (const DenoisingFilter& filter : someFilters()) {
        // A new vector for each filter, because apply changes its argument.
        std::vector<float> empty;
        filter.apply(empty, 1.0f, true, 5, WlThresholding::levelVisu, 1.0f);
        EXPECT_TRUE(empty.empty()) << filter.description();
        for (const std::vector<float>& data : {std::vector<float>{7}, {0, 9}, {3, 0, 0}}) {
            EXPECT_EQ(filter.applied(data, std::nullopt, true, 0, WlThresholding::visu, 1.0f), data)
                << filter.description();
        }
    }
}

TEST(DenoisingFilterApply, MedianAndNoneLeaveTheDataExactly) {
    const std::vector<float> data{3, 0.1f, -7, 12, 5, 5, 0.3f, 9};
    for (const DenoisingFilter& filter :
         {DenoisingFilter::none(), DenoisingFilter::median(2), DenoisingFilter::median(5)}) {
        // Equality is exact, so these filters may not even shift by the smallest value and back:
        // 0.1f + 7 rounds in float, and taking 7 off again gives about 0.0999999.
        EXPECT_EQ(appliedAsAnalyses(filter, data), data);
    }
}

TEST(DenoisingFilterSmooth, CentredSlidingMean) {
    struct Case {
        std::int64_t width;
        bool edge;
        std::vector<float> data, expected;
    };
    // With the edge flag set, the end value is repeated beyond the data. Width 4 becomes 5, so in
    // the row starting with 6 the first result is (6 + 6 + 6 + 0 + 0) / 5 = 3.6 and the second (6
    // + 6 + 0 + 0 + 0) / 5 = 2.4. Without the flag, positions whose window would overrun the data
    // keep their value: for width 5 these are the first two and the last two.
    const Case cases[] = {
        {3, false, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
        {3, false, {0, 0, 3, 0, 0}, {0, 1, 1, 1, 0}},
        {2, false, {0, 0, 3, 0, 0}, {0, 1, 1, 1, 0}},  // an even width grows by one
        {3, true, {3, 0, 0}, {2, 1, 0}},
        {5, true, {0, 0, 0, 10, 0, 0, 0}, {0, 2, 2, 2, 2, 2, 0}},
        {5, false, {0, 0, 0, 10, 0, 0, 0}, {0, 0, 2, 2, 2, 0, 0}},
        {4, true, {6, 0, 0, 0, 0, 0, 6}, {3.6f, 2.4f, 1.2f, 0, 1.2f, 2.4f, 3.6f}},
        {1, true, {4, 0, 8, 1}, {4, 0, 8, 1}},
        {0, true, {4, 0, 8, 1}, {4, 0, 8, 1}},
        {-3, false, {4, 0, 8, 1}, {4, 0, 8, 1}},
        {3, true, {4, 8}, {4, 8}},  // shorter than the window
    };
    for (const Case& c : cases) {
        std::vector<float> data = c.data;
        smoothFilterInPlace(data, c.width, c.edge);
        expectNear(data, c.expected, 1e-6f);
        // The filter's own form shifts by the smallest value first, which changes nothing here.
        data = c.data;
        DenoisingFilter::smooth(c.width).apply(data, std::nullopt, c.edge, 5, WlThresholding::levelVisu, 1.0f);
        // The shift cancels in a mean: 1, 2, 3, 4, 5 is filtered as 0, 1, 2, 3, 4 and gets its 1
        // back. The limit is looser than above because subtracting and adding back can both round.
        expectNear(data, c.expected, 1e-5f);
    }
}

TEST(DenoisingFilterApply, AddingAConstantAddsItToTheResult) {
    // The smallest value is 0, so after adding 250 or -40 the shift by the new smallest value
    // brings back the same numbers. The Lee filter needs this, since its gain depends on the local
    // mean and not only on differences.
    const std::vector<float> data{0, 1, 4, 9, 30, 12, 4, 2, 0, 1, 0, 0, 3, 1};
    for (const DenoisingFilter& filter :
         {DenoisingFilter::smooth(3), DenoisingFilter::smooth(5), DenoisingFilter::lee(1), DenoisingFilter::lee(3)}) {
        for (bool edge : {false, true}) {
            std::vector<float> base = data;
            filter.apply(base, std::nullopt, edge, 5, WlThresholding::levelVisu, 1.0f);
            for (float constant : {250.0f, -40.0f}) {
                std::vector<float> raised = data;
                for (float& v : raised)
                    v += constant;
                filter.apply(raised, std::nullopt, edge, 5, WlThresholding::levelVisu, 1.0f);
                for (float& v : raised)
                    v -= constant;
                // Floats between 256 and 512 are about 3e-5 apart, so raised values near 280 lose
                // more digits than the base result and need this wider limit.
                expectNear(raised, base, 1e-4f);
            }
        }
    }
}

TEST(DenoisingFilterLee, SmoothsAPeakAndKeepsEmptyRunsEmpty) {
    // n = 1: local mean M over 3 values. Beside the peak T = 0 (gain 0): the local mean 10/3. Next to it,
    // where M = 0 and T > 0, the gain is 1 and the value stays 0. At both ends M = 0 and T = 0: the value
    // is its local mean, 0, with no 0/0.
    const std::vector<float> data{0, 0, 0, 10, 0, 0, 0, 0};
    std::vector<float> filtered = data;
    leeFilterInPlace(filtered, 1);
    const float third = 10.0f / 3.0f;
    expectNear(filtered, {0, 0, third, third, third, 0, 0, 0}, 1e-5f);
    // Exact equality is possible because the smallest value is 0, so the filter's shift changes no
    // number.
    EXPECT_EQ(DenoisingFilter::lee(1).applied(data, std::nullopt, false, 5, WlThresholding::levelVisu, 1.0f), filtered);

    // An offset takes the place of the smallest value as the shift.
    std::vector<float> raised{5, 5, 5, 15, 5, 5, 5, 5};
    // The peak becomes 15 - 5 = 10 before filtering, spreads as 10/3 over three places, and each
    // gets the 5 back.
    DenoisingFilter::lee(1).apply(raised, 5.0f, false, 5, WlThresholding::levelVisu, 1.0f);
    expectNear(raised, {5, 5, 5 + third, 5 + third, 5 + third, 5, 5, 5}, 1e-5f);
}

TEST(DenoisingFilterLee, LongRunsOfEmptyBinsStayFinite) {
    std::vector<float> data(64, 0.0f);
    data[20] = 4;
    data[21] = 9;
    data[40] = 1;
    for (std::int64_t n : {1, 2, 3, 7}) {
        std::vector<float> filtered = data;
        leeFilterInPlace(filtered, n);
        for (std::size_t i = 0; i < filtered.size(); ++i) {
            ASSERT_TRUE(std::isfinite(filtered[i])) << n << " at " << i;
        }
        // The nearest nonzero values lie 20 places from the start and 23 from the end, beyond even
        // the widest window of 2·7 + 1 = 15 values centred there, so the ends must be exactly
        // zero.
        EXPECT_EQ(filtered[0], 0.0f);
        EXPECT_EQ(filtered[63], 0.0f);
    }
}

TEST(DenoisingFilterLee, ZeroDataStayUnchanged) {
    std::vector<float> zeros(10, 0.0f);
    // Every local mean is zero here, so a gain worked out as a plain quotient would be 0/0 and
    // turn the data into NaN.
    leeFilterInPlace(zeros, 2);
    EXPECT_EQ(zeros, std::vector<float>(10, 0.0f));
}

TEST(DenoisingFilterLee, HalfWidthOutsideTheDataWarnsAndUsesTwo) {
    const std::vector<float> data{1, 3, 0, 8, 2, 9, 4, 4, 0, 7};
    // The result for n = 2 is the reference for every rejected half-width below. It must come
    // without a warning, and the inner block ends this capture before the loop starts its own.
    std::vector<float> withTwo = data;
    {
        LogCapture quiet;
        leeFilterInPlace(withTwo, 2);
        EXPECT_TRUE(quiet.records.empty());
    }
    // The window of 2n + 1 values must be wider than 2 and narrower than the 10 values: n = 0
    // gives 1, and n = 5 gives 11, the first that is too wide. A capture per pass keeps the count
    // at one record each.
    for (std::int64_t n : {0, -1, 5, 6, 1000}) {
        LogCapture capture;
        std::vector<float> filtered = data;
        leeFilterInPlace(filtered, n);
        EXPECT_EQ(filtered, withTwo) << n;
        ASSERT_EQ(capture.records.size(), 1u) << n;
        const log::Record& record = capture.records[0];
        EXPECT_EQ(record.flag, log::Warning);
        // The logged function name is a fixed label that differs from the C++ signature, and the
        // message repeats it, so both texts have to change together.
        EXPECT_EQ(record.function, "leeFilterInPlace(_:n:sigma:)");
        // The line in the text is the line of the logging call.
        EXPECT_GT(record.line, 0);
        EXPECT_EQ(record.message,
                  "Filter.leeFilterInPlace(_:n:sigma:):" + std::to_string(record.line) +
                      " Filter width 2n+1 must be > 2 and smaller than array dimensions. Will use n = 2");
    }
    // Not admitted by the level: nothing is written, and n = 2 is used all the same.
    LogCapture capture;
    log::setLevel(log::Error);
    std::vector<float> filtered = data;
    leeFilterInPlace(filtered, 0);
    EXPECT_EQ(filtered, withTwo);
    EXPECT_TRUE(capture.records.empty());
}

TEST(DenoisingFilterWavelet, PadsToAPowerOfTwoAndCutsBack) {
    // The three lengths cover padding from 1000 to 1024, a length that is already a power of two,
    // and 5 padded to 8 = 2^3, where the level equals the full depth. Only the length of the
    // result is checked.
    for (std::size_t n : {1000u, 1024u, 5u}) {
        std::vector<float> data(n);
        for (std::size_t k = 0; k < n; ++k)
            data[k] = static_cast<float>((k * 37) % 11);
        const std::vector<float> result =
            waveletFilter(data, 3, WlThresholding::levelVisu, WlWaveletType::symmlet, 8, 1.0f);
        EXPECT_EQ(result.size(), n);
    }
}

TEST(DenoisingFilterWavelet, CoarsestLevelAtTheDataLengthKeepsTheData) {
    // 28 values pad to 32 = 2^5: level 5 leaves no details, as in the analyses' call on a short histogram.
    std::vector<float> data(28);
    for (std::size_t k = 0; k < data.size(); ++k)
        data[k] = static_cast<float>((k * 13) % 7);
    // The level 5 comes from appliedAsAnalyses; a lower one there would leave details to
    // threshold, and the data could change.
    expectNear(appliedAsAnalyses(DenoisingFilter::wavelet(WlWaveletType::symmlet, 8), data), data, 1e-5f);
}

// Reference: Debian's python3-pywt, translation-invariant denoising written out in numpy:
//   P = 32; xp = np.r_[x / scale, zeros(P - 28)]; for i in range(16): acc += np.roll(inverse(threshold(
//   forward(np.roll(xp, i), w, L), L, rule), w, L), -i); result = (acc / 16 * scale)[:28]
// where forward/inverse run pywt.dwt/pywt.idwt(mode='periodization') one level at a time on the signal
// rotated by 1 - p/2 with the details negated and rotated by p/2 - 1 (see WaveLabTest), levelVisu is
// s = np.median(np.abs(d)) / 0.6745; s * soft(d / s, sqrt(2 ln len(d))) per level and visu is
// soft(d, sqrt(2 ln len(d))) on all details. Wavelets: sym8 (Symmlet 8), db4 (Daubechies 8).
TEST(DenoisingFilterWavelet, TranslationInvariantDenoisingAgreesWithPyWavelets) {
    const std::vector<float> data{1.5f, 0.5f, 2, 1, 0,    1.5f, 3, 2.5f, 6,    11, 17.5f, 21, 18, 12.5f,
                                  7,    3.5f, 2, 1, 2.5f, 0.5f, 1, 0,    1.5f, 2,  0.5f,  1,  0,  0.5f};
    struct Case {
        WlWaveletType family;
        // Rows give the parameter before the level, while waveletFilter takes the level second and
        // the parameter fifth. Both have the same type, so swapping them would still compile.
        std::int64_t parameter, level;
        WlThresholding rule;
        float scale;
        std::vector<float> expected;
    };
    // The 28 values pad to 32, so level 2 leaves details of 4, 8 and 16 values, and level 3 only
    // those of 8 and 16. By the formulas above, levelVisu measures the noise from the details, so
    // a scale would cancel out. The visu threshold is absolute, sqrt(2 ln 24) ≈ 2.52 for 24
    // details, so the scale of 2 in the second case does affect the result.
    const Case cases[] = {
        {WlWaveletType::symmlet,
         8,
         2,
         WlThresholding::levelVisu,
         1.0f,
         {-0.11777672f, 0.14166911f, 0.69891918f,  1.5355427f,   2.6616822f,    4.1462978f,   5.5727847f,
          6.4204722f,   7.4225473f,  9.7498657f,   12.727581f,   14.280512f,    13.362809f,   10.838548f,
          8.3366925f,   6.6745007f,  5.4980345f,   4.2621802f,   3.0068473f,    2.016597f,    1.2571833f,
          0.59701568f,  0.11311144f, -0.12288362f, -0.14569198f, -0.033229398f, 0.092866255f, 0.1505088f}},
        {WlWaveletType::daubechies,
         8,
         3,
         WlThresholding::visu,
         2.0f,
         {0.87165441f, 1.0683481f, 1.0409853f, 0.80152247f, 0.58724072f, 0.79763788f, 1.9131297f,
          4.2956578f,  7.8136778f, 12.090158f, 16.157559f,  18.091147f,  16.773377f,  12.961549f,
          8.4579436f,  4.9444066f, 2.6791103f, 1.1280959f,  0.3978799f,  0.5139557f,  0.89130647f,
          1.1352173f,  1.2274122f, 1.1877076f, 1.0214394f,  0.76149148f, 0.45337653f, 0.16909891f}},
    };
    for (const Case& c : cases) {
        expectNear(waveletFilter(data, c.level, c.rule, c.family, c.parameter, c.scale), c.expected, 5e-5f);
        // The filter value dispatches to the same computation, offset and edge flag unused.
        std::vector<float> viaFilter = data;
        // A nonzero offset and a set edge flag are passed so that any use of them would show up as
        // a difference from the expected values.
        DenoisingFilter::wavelet(c.family, c.parameter).apply(viaFilter, 3.0f, true, c.level, c.rule, c.scale);
        expectNear(viaFilter, c.expected, 5e-5f);
    }
}
