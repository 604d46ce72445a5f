/*
 * Checks the wavelet filters and the periodic transform built on them.
 * makeOrthonormalWaveletFilter turns a family and a parameter into a filter, which is tested by
 * itself for length, norm, orthogonality, listed values and the fallback on invalid parameters.
 * The same filter is then handed to forwardWaveletTransform and inverseWaveletTransform, which
 * must be given the same filter and level to undo each other. Forward results are compared with
 * outside reference numbers, and round trips run over the whole list from everyMember. Small tools
 * such as the convolutions and dyadicLength are tested between the two groups.
 */
#include "Calcora/Wavelets/WaveLab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Calcora/Log.h"
#include "LogCapture.h"

using namespace calcora;
using calcoratest::LogCapture;

namespace {

// One filter to test, with the number of taps it is expected to have. parameter is 0 for the
// families that take none.
struct Member {
    WlWaveletType family;
    std::int64_t parameter;
    std::size_t taps;
};

// Lists the filters that the looping tests run over. The parameter means something different in
// each family, so the expected length does too: Coiflet 3 has 6 · 3 = 18 taps, Daubechies 8 has 8,
// and Symmlet 8 has 2 · 8 = 16. Those three families follow validParameters, so a parameter added
// there is tested without a change here; the Battle entries are written out by hand and have to be
// extended by hand.
std::vector<Member> everyMember() {
    std::vector<Member> members{
        {WlWaveletType::haar, 0, 2}, {WlWaveletType::beylkin, 0, 18}, {WlWaveletType::vaidyanathan, 0, 24}};
    for (std::int64_t k : validParameters(WlWaveletType::coiflet))
        members.push_back({WlWaveletType::coiflet, k, 6 * static_cast<std::size_t>(k)});
    for (std::int64_t n : validParameters(WlWaveletType::daubechies))
        members.push_back({WlWaveletType::daubechies, n, static_cast<std::size_t>(n)});
    for (std::int64_t n : validParameters(WlWaveletType::symmlet))
        members.push_back({WlWaveletType::symmlet, n, 2 * static_cast<std::size_t>(n)});
    members.push_back({WlWaveletType::battle, 1, 23});
    members.push_back({WlWaveletType::battle, 3, 41});
    members.push_back({WlWaveletType::battle, 5, 59});
    return members;
}

// Labels a failure as raw value and parameter, for example 3/8 for Daubechies 8.
std::string name(const Member& m) {
    return std::to_string(rawValue(m.family)) + "/" + std::to_string(m.parameter);
}

// Builds a repeatable signal that starts −2, 5.25, 1.5. The remainder repeats every 11 samples and
// the ramp of 0.25 per sample breaks that repetition. The expected coefficients in
// ForwardAgreesWithPyWavelets were computed from exactly this formula, so changing it makes those
// tables useless.
std::vector<float> testSignal(std::size_t n) {
    std::vector<float> x(n);
    for (std::size_t k = 0; k < n; ++k)
        x[k] = static_cast<float>(((7 * k + 3) % 11)) - 5.0f + 0.25f * static_cast<float>(k);
    return x;
}

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                const std::string& label = {}) {
    // The fatal check leaves this helper when the lengths differ, which keeps the loop from
    // reading past the shorter vector. It ends the helper and not the calling test, which carries
    // on with its next case.
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << label << " at index " << i;
    }
}

}  // namespace

TEST(WaveletFilters, EveryMemberHasItsTapsAndUnitNorm) {
    for (const Member& m : everyMember()) {
        const std::vector<float> f = makeOrthonormalWaveletFilter(m.family, m.parameter);
        ASSERT_EQ(f.size(), m.taps) << name(m);
        double sumOfSquares = 0.0;
        // The squares are summed in double so that rounding in the sum stays far below the 1e-6
        // being tested.
        for (float v : f)
            sumOfSquares += static_cast<double>(v) * v;
        EXPECT_NEAR(sumOfSquares, 1.0, 1e-6) << name(m);
    }
}

// Even shifts of an orthonormal filter are orthogonal; a mistyped coefficient breaks that.
// The Battle filters are truncated tables: their residual reaches 2.6e-4 (Battle 5).
TEST(WaveletFilters, EvenShiftsAreOrthogonal) {
    for (const Member& m : everyMember()) {
        const std::vector<float> f = makeOrthonormalWaveletFilter(m.family, m.parameter);
        const double tolerance = m.family == WlWaveletType::battle ? 3e-4 : 1e-6;
        double sum = 0.0;
        for (float v : f)
            sum += v;
        // A scaling filter with unit norm has taps adding up to √2; for Haar that is 2 · 0.7071. A
        // wrong sign on one tap leaves the norm intact but is caught here.
        EXPECT_NEAR(sum, std::sqrt(2.0), m.family == WlWaveletType::battle ? 3e-4 : 1e-6) << name(m);
        // Shifts go in steps of 2 because the transform halves the length at each level, so odd
        // shifts need not be orthogonal. Haar, with 2 taps, has no such shift and skips the loop.
        for (std::size_t shift = 2; shift < f.size(); shift += 2) {
            double product = 0.0;
            // Just the overlapping taps are multiplied, without wrapping: a filter of 24 taps
            // shifted by 22 leaves two products.
            for (std::size_t k = 0; k + shift < f.size(); ++k)
                product += static_cast<double>(f[k]) * f[k + shift];
            EXPECT_NEAR(product, 0.0, tolerance) << name(m) << " shift " << shift;
        }
    }
}

TEST(WaveletFilters, PublishedValuesAfterNormalisation) {
    // Each row gives a few neighbouring taps, starting at first. Rows with first at 17 and 23 pin
    // the last tap of an 18-tap and a 24-tap filter, and 11 is the centre of the 23 taps of Battle
    // 1, so a reversed or shifted table would not pass.
    struct Case {
        WlWaveletType family;
        std::int64_t parameter;
        std::size_t first;  // index of the first value listed
        std::vector<float> values;
    };
    // Symmlet tables are stored with a sum of squares of 2 and Battle as half-filters, so their
    // made filters are the stored values times about 1/sqrt(2) and sqrt(2).
    const Case cases[] = {
        {WlWaveletType::haar, 0, 0, {0.70710677f, 0.70710677f}},
        {WlWaveletType::beylkin, 0, 0, {0.099305764f, 0.42421535f, 0.69982523f, 0.44971824f}},
        {WlWaveletType::beylkin, 0, 17, {0.00064048532f}},
        {WlWaveletType::coiflet,
         1,
         0,
         {0.038580779f, -0.12696913f, -0.077161558f, 0.60749161f, 0.74568754f, 0.22658427f}},
        {WlWaveletType::daubechies, 4, 0, {0.48296291f, 0.83651632f, 0.22414386f, -0.12940952f}},
        {WlWaveletType::symmlet, 4, 0, {-0.075765714f, -0.029635528f, 0.49761868f, 0.80373877f}},
        {WlWaveletType::vaidyanathan, 0, 0, {-6.2906118e-05f, 0.00034363189f, -0.00045395663f, -0.00094489713f}},
        {WlWaveletType::vaidyanathan, 0, 23, {0.045799334f}},
        {WlWaveletType::battle, 1, 11, {0.81764656f, 0.39729673f, -0.069101073f, -0.051945377f}},
    };
    for (const Case& c : cases) {
        const std::vector<float> f = makeOrthonormalWaveletFilter(c.family, c.parameter);
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            // The tolerance is absolute for tiny taps and grows with larger ones: about 2e-7 for a
            // tap of 6e-5 and 3.6e-7 for 0.82, a few steps of single precision.
            EXPECT_NEAR(f[c.first + i], c.values[i], 2e-7f * (1.0f + std::fabs(c.values[i])))
                << rawValue(c.family) << "/" << c.parameter << " tap " << c.first + i;
        }
    }
}

TEST(WaveletFilters, BattleIsMirroredAboutItsCentreTap) {
    for (std::int64_t k : {1, 3, 5}) {
        const std::vector<float> f = makeOrthonormalWaveletFilter(WlWaveletType::battle, k);
        // The length is odd, so halving it gives the centre tap: 23 / 2 = 11, with j reaching out
        // to taps 0 and 22.
        const std::size_t centre = f.size() / 2;
        for (std::size_t j = 1; j <= centre; ++j)
            EXPECT_EQ(f[centre - j], f[centre + j]) << k << " " << j;
        // Equality of the halves would also hold for a table mirrored inside out; requiring the
        // centre to be the largest tap rules that out.
        EXPECT_EQ(*std::max_element(f.begin(), f.end()), f[centre]);
    }
}

TEST(WaveletFilters, InvalidParametersTakeTheDefaultAndLog) {
    // used is the parameter whose filter must come back. For a rejected value it is the family's
    // default, and for families without a parameter it is 0, whatever was passed, with nothing
    // logged.
    struct Case {
        WlWaveletType family;
        std::int64_t parameter;
        std::int64_t used;
        std::string message;  // empty: nothing is logged
    };
    const Case cases[] = {
        {WlWaveletType::daubechies, 7, 8,
         "Invalid parameter value 7 for Daubechies wavelet. Will use default value 8 instead."},
        {WlWaveletType::daubechies, 18, 18, ""},
        {WlWaveletType::battle, 2, 3,
         "Invalid parameter value 2 for Battle wavelet. Will use default value 3 instead."},
        {WlWaveletType::coiflet, 0, 3,
         "Invalid parameter value 0 for Coiflet wavelet. Will use default value 3 instead."},
        {WlWaveletType::symmlet, -4, 8,
         "Invalid parameter value -4 for Symmlet wavelet. Will use default value 8 instead."},
        {WlWaveletType::haar, 99, 0, ""},
        {WlWaveletType::beylkin, -1, 0, ""},
        {WlWaveletType::vaidyanathan, 7, 0, ""},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the records of one case out of the next. It must exist
        // before the first filter is made, since that call is the one that logs.
        LogCapture capture;
        const std::vector<float> f = makeOrthonormalWaveletFilter(c.family, c.parameter);
        // The fallback is checked through its result: parameter 7 must yield the very same taps as
        // Daubechies 8, not merely a message saying so.
        EXPECT_EQ(f, makeOrthonormalWaveletFilter(c.family, c.used)) << c.parameter;
        if (c.message.empty()) {
            EXPECT_TRUE(capture.records.empty()) << c.parameter;
        } else {
            ASSERT_EQ(capture.records.size(), 1u) << c.parameter;  // the second call above uses a valid value
            EXPECT_EQ(capture.records[0].flag, log::Error);
            EXPECT_EQ(capture.records[0].message, c.message);
            EXPECT_EQ(capture.records[0].function, "makeOrthonormalWaveletFilter(parameter:)");
        }
    }
}

TEST(WaveletTypes, RawValuesAndParameters) {
    struct Case {
        WlWaveletType family;
        bool hasParameter;
        std::vector<std::int64_t> parameters;
    };
    const Case cases[] = {
        {WlWaveletType::haar, false, {}},
        {WlWaveletType::beylkin, false, {}},
        {WlWaveletType::coiflet, true, {1, 2, 3, 4, 5}},
        {WlWaveletType::daubechies, true, {4, 6, 8, 10, 12, 14, 16, 18, 20}},
        {WlWaveletType::symmlet, true, {4, 5, 6, 7, 8, 9, 10}},
        {WlWaveletType::vaidyanathan, false, {}},
        {WlWaveletType::battle, true, {1, 3, 5}},
    };
    // raw counts along with the rows, so the table has to stay in raw-value order, 0 for Haar up
    // to 6 for Battle. The two checks after the loop try the numbers just outside that range.
    int raw = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(rawValue(c.family), raw);
        EXPECT_EQ(waveletTypeFromRawValue(raw), c.family);
        EXPECT_EQ(hasParameter(c.family), c.hasParameter) << raw;
        EXPECT_EQ(validParameters(c.family), c.parameters) << raw;
        ++raw;
    }
    EXPECT_FALSE(waveletTypeFromRawValue(7).has_value());
    EXPECT_FALSE(waveletTypeFromRawValue(-1).has_value());
}

TEST(WaveletTools, MirrorDyadAndDyadicLength) {
    // The sign flips at odd positions counted from 0, so the first tap keeps its sign and the
    // length stays the same.
    EXPECT_EQ(mirrorFilter({1, 2, 3, 4, 5}), (std::vector<float>{1, -2, 3, -4, 5}));
    EXPECT_EQ(dyad(0), (std::vector<std::int64_t>{1}));
    // dyad(j) runs from 2^j to 2^(j+1) − 1, so dyad(2) is 4 to 7; a negative level has no such
    // range and gives an empty list.
    EXPECT_EQ(dyad(2), (std::vector<std::int64_t>{4, 5, 6, 7}));
    EXPECT_TRUE(dyad(-1).empty());

    struct Case {
        std::int64_t n;
        int levels;
    };
    // The result is the smallest J with 2^J at least n: 96 lies between 64 and 128 and gives 7,
    // and 1000 gives 10 just as 1024 does. Both 0 and 1 give 0.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {32, 5}, {96, 7}, {1000, 10}, {1024, 10}, {65536, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(dyadicLength(c.n), c.levels) << c.n;
    // Exact powers up to 2^40 must not be rounded up to the next level. The shifted 1 is 64 bits
    // wide because a 32-bit one could not hold these values.
    for (int j = 1; j <= 40; ++j)
        EXPECT_EQ(dyadicLength(std::int64_t{1} << j), j) << j;
}

TEST(WaveletTools, PeriodicConvolutions) {
    // In the first row the plain convolution looks back from each sample: entry 0 is 0.5 · 1 − 1 ·
    // 6 + 2 · 2 = −1.5, taking 6 and 2 from the end of the signal. The reversed one looks ahead:
    // 0.5 · 1 − 1 · (−2) + 2 · 3 = 8.5. With a single sample each tap meets the same value, so {3}
    // gives 3 · 0.75 = 2.25 both ways.
    struct Case {
        std::vector<float> signal, filter, convolution, reversed;
    };
    // numpy, on the periodic extension xt = np.tile(x, k) with k = len(f) // len(x) + 2, n = len(x), p = len(f):
    //   np.convolve(xt, f)[(k - 1) * n:(k - 1) * n + n] and np.convolve(xt, f[::-1])[p - 1:p - 1 + n].
    // The second row's filter is longer than the signal: its prefix and suffix wrap around.
    const Case cases[] = {
        {{1, -2, 3, 0.5f, 4, -1, 2, 6},
         {0.5f, -1, 2},
         {-1.5f, 10, 5.5f, -6.75f, 7.5f, -3.5f, 10, -1},
         {8.5f, -3, 9, -5.75f, 7, 9.5f, -3, -2}},
        {{1, 2, -3, 4}, {1, -1, 0.5f, 2, -0.25f, 1.5f}, {5.25f, -2, 7.25f, 4.5f}, {8.25f, 4, 4.25f, -1.5f}},
        {{3}, {0.5f, 0.25f}, {2.25f}, {2.25f}},
    };
    for (const Case& c : cases) {
        expectNear(periodicConvolution(c.signal, c.filter), c.convolution, 1e-5f);
        expectNear(periodicReversedConvolution(c.signal, c.filter), c.reversed, 1e-5f);
    }
    EXPECT_TRUE(periodicConvolution({}, {1, 2}).empty());
}

// References from Debian's python3-pywt, mode 'periodization', one level at a time. With h our filter
// (pywt's rec_lo), p its length and a the scaling coefficients of the finer level (first the signal),
// our step is pywt's on a rotated by 1 - p/2, with the details negated and rotated by p/2 - 1:
//   cA, cD = pywt.dwt(np.roll(a, 1 - p//2), w, mode='periodization')
//   details = -np.roll(cD, p//2 - 1); a = cA
// Signal x[k] = ((7k + 3) % 11) - 5 + 0.25k. Wavelets: Daubechies N = dbN/2, Symmlet N = symN (Symmlet 4
// time-reversed: pywt.Wavelet(filter_bank=...) with rec_lo = sym4's rec_lo[::-1]), Coiflet K = coifK.
TEST(WaveletTransform, ForwardAgreesWithPyWavelets) {
    // expected starts with the 2^level scaling coefficients, followed by the details from coarse
    // to fine. At level 0 the first entry is the signal's sum over √n: the 16 samples add up to
    // 35, and 35 / 4 = 8.75 in both level 0 rows of that length. With n = 32 and level 2 there are
    // 5 − 2 = 3 halving steps and 4 scaling coefficients.
    struct Case {
        WlWaveletType family;
        std::int64_t parameter;
        std::size_t n;
        std::int64_t level;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {WlWaveletType::daubechies,
         4,
         16,
         1,
         {3.2515587f, 9.12281f, 2.4116416f, 2.1071558f, -1.3872595f, 0.18421507f, 3.7565699f, -1.9685889f, 6.0104076f,
          -1.4235047f, -3.8890873f, 5.312592f, -1.4235047f, -3.8890873f, -3.8890873f, 5.312592f}},
        {WlWaveletType::daubechies, 20, 32, 2, {8.54889f,    20.86449f,   7.4635716f,     6.2565617f,   2.4505714f,
                                                0.84232669f, -1.1823065f, 1.8319367f,     -0.25560131f, -1.7234715f,
                                                -2.7587693f, -1.2629564f, -0.0044130624f, -1.9681413f,  -0.8128501f,
                                                4.9915875f,  -1.1505227f, 4.9435008f,     -2.8059216f,  -2.7782806f,
                                                5.9205325f,  -3.2413977f, -4.7582325f,    -1.3279744f,  5.2763227f,
                                                -3.0579414f, -2.6986147f, 6.2278781f,     2.5353037f,   -1.6579081f,
                                                -3.4839503f, 6.2998469f}},
        {WlWaveletType::symmlet,
         4,
         16,
         0,
         {8.75f, 3.7449921f, -0.35481248f, 3.7877348f, 0.38666659f, 2.0553797f, -2.2075356f, -0.79388152f, 4.9028293f,
          6.4815577f, -1.0202576f, -4.3537217f, 5.459471f, -1.1057493f, -4.0277309f, -4.2150781f}},
        {WlWaveletType::symmlet, 8, 32, 3, {13.939349f,  14.285696f,   5.1615149f,   3.2060142f,    0.99308073f,
                                            7.9329347f,  7.643423f,    7.8379877f,   -0.020745132f, 3.2065002f,
                                            0.22374943f, -0.66692203f, -1.6777873f,  -1.338995f,    2.1431781f,
                                            3.3430752f,  -4.5708536f,  -0.42583349f, 5.1455538f,    -1.0923551f,
                                            5.5219389f,  -4.9411853f,  -0.42012946f, 5.3191696f,    -4.77904f,
                                            -3.8913216f, -0.54719081f, 5.3670293f,   -5.0784494f,   0.11753923f,
                                            4.7477654f,  3.7700032f}},
        {WlWaveletType::coiflet,
         2,
         16,
         2,
         {8.6608205f, 4.5933589f, 3.1319145f, 1.1139061f, -0.93851548f, -1.2266522f, -1.19637f, -2.1696031f,
          -0.4651598f, 6.6825876f, 4.3955963f, -4.8364271f, -0.04444093f, 5.0298483f, -4.543835f, -4.096849f}},
        {WlWaveletType::coiflet,
         3,
         16,
         0,
         {8.75f, -1.1084362f, 3.8555686f, -2.4034729f, 3.5449016f, -0.015115199f, 1.8400272f, 0.17146801f, -4.1421926f,
          -0.58650982f, 6.7708466f, 4.4190555f, -4.8818021f, -0.033404424f, 5.0158949f, -4.4405678f}},
    };
    for (const Case& c : cases) {
        const std::vector<float> filter = makeOrthonormalWaveletFilter(c.family, c.parameter);
        const std::vector<float> x = testSignal(c.n);
        const std::vector<float> coefficients = forwardWaveletTransform(x, filter, c.level);
        expectNear(coefficients, c.expected, 2e-5f,
                   std::to_string(rawValue(c.family)) + "/" + std::to_string(c.parameter));
        // The inverse runs on the computed coefficients and not on the rounded table, so this
        // checks the round trip separately from the reference numbers.
        expectNear(inverseWaveletTransform(coefficients, filter, c.level), x, 2e-5f);
    }
}

TEST(WaveletTransform, InverseReconstructsForEveryMember) {
    for (const Member& m : everyMember()) {
        const std::vector<float> filter = makeOrthonormalWaveletFilter(m.family, m.parameter);
        // The Battle filters are truncated: a signal of unit spread comes back to about 1e-3.
        const float tolerance = m.family == WlWaveletType::battle ? 2e-3f : 2e-6f;
        // The short lengths matter most: with n = 2 nearly every filter is longer than the signal
        // and wraps around it several times.
        for (std::size_t n : {2u, 8u, 64u, 256u}) {
            std::vector<float> x(n);
            for (std::size_t k = 0; k < n; ++k)
                x[k] = std::sin(1.3f * static_cast<float>(k)) + 0.3f * std::cos(0.11f * static_cast<float>(k * k));
            // The lengths are powers of two, so the logarithm is whole and the cast loses nothing:
            // 64 gives J = 6.
            const auto J = static_cast<std::int64_t>(std::log2(n));
            // The levels stand for the full depth, about half of it and a single step; for n = 64
            // they are 0, 3 and 5. For n = 2, J is 1 and all three come out as 0.
            for (std::int64_t level : {std::int64_t{0}, J / 2, J - 1}) {
                const std::vector<float> c = forwardWaveletTransform(x, filter, level);
                expectNear(inverseWaveletTransform(c, filter, level), x, tolerance,
                           name(m) + " n=" + std::to_string(n) + " L=" + std::to_string(level));
            }
        }
    }
}

TEST(WaveletTransform, HaarOfTwoValues) {
    const std::vector<float> haar = makeOrthonormalWaveletFilter(WlWaveletType::haar, 0);
    const std::vector<float> c = forwardWaveletTransform({1, 3}, haar, 0);
    // The scaling value is (1 + 3) / √2 = 2.828 and the detail (3 − 1) / √2 = 1.414, later sample
    // minus earlier. The inverse takes their difference and sum over √2, giving 1 and 3 again. The
    // sign of the detail is a convention that both directions must share.
    expectNear(c, {2.828427f, 1.4142135f}, 1e-6f);
    expectNear(inverseWaveletTransform(c, haar, 0), {1, 3}, 1e-6f);
}

TEST(WaveletTransform, LevelsAtAndBeyondTheSignalLengthAndOtherLengths) {
    const std::vector<float> filter = makeOrthonormalWaveletFilter(WlWaveletType::daubechies, 8);
    // 16 values make J = 4, so in the loop below level 4 sits exactly at the limit, and 5 and 40
    // lie beyond it.
    const std::vector<float> x = testSignal(16);
    // L = J: nothing to transform; a level above J (5 on 16 values) is held at J, one below 0 at 0.
    for (std::int64_t level : {4, 5, 40}) {
        // Equality is exact here: with no step to carry out, the values must come back without
        // passing through any arithmetic.
        EXPECT_EQ(forwardWaveletTransform(x, filter, level), x) << level;
        EXPECT_EQ(inverseWaveletTransform(x, filter, level), x) << level;
    }
    EXPECT_EQ(forwardWaveletTransform(x, filter, -3), forwardWaveletTransform(x, filter, 0));
    EXPECT_EQ(inverseWaveletTransform(x, filter, -3), inverseWaveletTransform(x, filter, 0));
    // Lengths that are not a power of two are given back unchanged.
    for (std::size_t n : {0u, 3u, 12u, 1000u}) {
        // For n = 0 this is an empty vector, which must come back empty from both directions.
        const std::vector<float> y = testSignal(n);
        EXPECT_EQ(forwardWaveletTransform(y, filter, 0), y) << n;
        EXPECT_EQ(inverseWaveletTransform(y, filter, 0), y) << n;
    }
    // A single value is its own transform.
    EXPECT_EQ(forwardWaveletTransform({2.5f}, filter, 0), (std::vector<float>{2.5f}));
}
