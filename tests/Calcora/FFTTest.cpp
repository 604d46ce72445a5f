/*
 * Checks the transforms and the filters built on them against outside references: FFTW run in the
 * same test, values precomputed with numpy and scipy, and sums small enough to do by hand. The
 * real transform packs its spectrum into the input's own length, and the convol tests depend on
 * that layout, since a zero in any packed slot has to stop a deconvolution. Forward transforms use
 * the positive exponent and the inverse is unscaled, so a reference has to match both conventions.
 * Inputs come from a fixed formula or literal rows, which keeps each run the same.
 */
#include "Calcora/Filter/FFT.h"
#include "support/OutputCapture.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

using namespace calcora;

namespace {

// The allowed error is tolerance * (1 + |expected|): nearly absolute around zero and relative for
// large values. With tolerance 1e-5 an expected 28.125 may be off by about 2.9e-4, an expected 0
// by 1e-5.
template <typename T>
void expectNear(const std::vector<T>& actual, const std::vector<T>& expected, double tolerance) {
    // A fatal failure here leaves only this helper, not the calling test. It also keeps the loop
    // from indexing past a shorter result.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance * (1.0 + std::fabs(expected[i]))) << "at index " << i;
    }
}

// A deterministic test signal of n values.
template <typename T>
std::vector<T> testSignal(std::size_t n) {
    std::vector<T> x(n);
    for (std::size_t k = 0; k < n; ++k)
        x[k] = static_cast<T>(std::sin(0.37 * k) + 0.05 * static_cast<double>(k % 7));
    return x;
}

}  // namespace

// The count is what must be added to reach the next power of two: 1000 + 24 = 1024 and 1025 + 1023
// = 2048. Lengths that already are powers of two need nothing, and zero or negative lengths give 0
// too.
TEST(FFTZeroPaddingCount, BringsLengthToPowerOfTwo) {
    struct Case {
        std::int64_t length, zeros;
    };
    const Case cases[] = {
        {1000, 24}, {1024, 0}, {1, 0}, {2, 0}, {3, 1}, {1025, 1023}, {0, 0}, {-5, 0}, {(1 << 20) + 1, (1 << 20) - 1}};
    for (const Case& c : cases)
        EXPECT_EQ(FFT::zeroPaddingCount(c.length), c.zeros) << c.length;
}

TEST(FFTZeroPaddingCount, EveryLengthEndsAtAPowerOfTwoAtOrAboveIt) {
    // Lengths above 2^24 round on their way to single precision.
    for (std::int64_t base : {std::int64_t{1} << 24, std::int64_t{1} << 25, std::int64_t{1} << 31}) {
        for (std::int64_t n : {base - 1, base, base + 1, base + 3}) {
            const std::int64_t total = n + FFT::zeroPaddingCount(n);
            EXPECT_GE(total, n) << n;
            // A power of two has a single bit set, so clearing its lowest set bit leaves 0. Zero
            // would pass this as well, but the check above rules it out because n is positive.
            EXPECT_EQ(total & (total - 1), 0) << n;
        }
    }
}

// The kernel slides over the signal without being reversed, and its element len / 2 sits on the
// current sample. For {1, 2, 3} with {1, 2} that is element 1, so the results are 0 + 2 * 1 = 2, 1
// + 2 * 2 = 5 and 2 + 2 * 3 = 8. The output is as long as the signal, hence empty for an empty
// signal and all zeros for an empty kernel.
TEST(FFTConvolve, CentresTheKernelWithZeroEnds) {
    struct Case {
        std::vector<float> signal, kernel, expected;
    };
    // The last row: numpy, r = np.r_[np.zeros(c), x, np.zeros(m)]; np.correlate(r, h, 'valid')[:len(x)]
    // with x = [0.5, 1, -2, 3, 0, 4, -1], h = [1, -0.5, 2, 0.25], c = len(h) // 2.
    const Case cases[] = {
        {{1, 2, 3}, {1}, {1, 2, 3}},
        {{1, 2, 3}, {0, 1, 0}, {1, 2, 3}},
        {{1, 2, 3}, {1, 1, 1}, {3, 6, 5}},
        {{1, 2, 3}, {1, 2}, {2, 5, 8}},
        {{}, {1, 2, 3}, {}},
        {{1, 2, 3}, {}, {0, 0, 0}},
        {{0.5f, 1, -2, 3, 0, 4, -1}, {1, -0.5f, 2, 0.25f}, {1.25f, 1.25f, -3.25f, 8, -2.5f, 10.75f, -4}},
    };
    for (const Case& c : cases)
        expectNear(FFT::convolve(c.signal, c.kernel), c.expected, 1e-6);

    // The double form agrees.
    expectNear(FFT::convolve(std::vector<double>{0.5, 1, -2, 3, 0, 4, -1}, std::vector<double>{1, -0.5, 2, 0.25}),
               std::vector<double>{1.25, 1.25, -3.25, 8, -2.5, 10.75, -4}, 1e-12);
}

// For k = 0 taps 2 and 3 meet the signal, for k = 1 taps 1 and 2 do, so both sums are 1 + 2 = 3.
TEST(FFTConvolve, KernelLongerThanSignal) {
    // Only the overlapping taps count: y[k] = sum h[p] x[k + p - 2].
    expectNear(FFT::convolve(std::vector<float>{1, 2}, std::vector<float>{1, 1, 1, 1, 1}), std::vector<float>{3, 3},
               1e-6);
}

// A positive shift moves values towards higher indices and a negative one towards lower. A shift
// whose size reaches or exceeds the length leaves the data as it is: 5 on four values is not
// reduced to 1. INT64_MIN belongs in the table because its negation does not fit in 64 bits.
TEST(CircularShift, RotatesWithoutWrappingLargeShifts) {
    struct Case {
        std::int64_t shift;
        std::vector<float> expected;
    };
    const Case cases[] = {{1, {4, 1, 2, 3}},         {-1, {2, 3, 4, 1}},       {2, {3, 4, 1, 2}}, {0, {1, 2, 3, 4}},
                          {4, {1, 2, 3, 4}},         {-4, {1, 2, 3, 4}},       {5, {1, 2, 3, 4}}, {-9, {1, 2, 3, 4}},
                          {INT64_MAX, {1, 2, 3, 4}}, {INT64_MIN, {1, 2, 3, 4}}};
    for (const Case& c : cases)
        EXPECT_EQ(circularShift(c.shift, {1, 2, 3, 4}), c.expected) << c.shift;
    EXPECT_TRUE(circularShift(3, {}).empty());
}

// The denominator's first value divides everything, and its later values feed earlier outputs back
// with a minus sign. With d = {2, -1} each output is (x[k] + x[k-1] + y[k-1]) / 2: 0.5, then (2 +
// 1 + 0.5) / 2 = 1.75, then (3 + 2 + 1.75) / 2 = 3.375. In the third row the tap at lag 5 reaches
// no sample of a three-value input.
TEST(IRFilter, FiltersWithNumeratorAndDenominator) {
    struct Case {
        std::vector<float> x, b, d, expected;
    };
    // The recursive row: scipy.signal.lfilter([1, 1], [2, -1], [1, 2, 3, 4]).
    const Case cases[] = {
        {{1, 2, 3}, {1, 1}, {1}, {1, 3, 5}},
        {{1, 2, 3}, {1, 1}, {2}, {0.5f, 1.5f, 2.5f}},
        {{1, 2, 3}, {1, 0, 0, 0, 0, 2}, {1}, {1, 2, 3}},
        {{}, {1, 1}, {1}, {}},
        {{1, 2, 3, 4}, {1, 1}, {2, -1}, {0.5f, 1.75f, 3.375f, 5.1875f}},
    };
    for (const Case& c : cases)
        expectNear(IRFilter(c.x, c.b, c.d), c.expected, 1e-6);
}

// The statement runs in a child process, whose error output is matched as a regular expression,
// hence the escaped brackets. An empty denominator ends in the same way as a zero first value.
TEST(IRFilterDeathTest, ZeroNormalisingValueStops) {
    EXPECT_DEATH(IRFilter({1, 2}, {1}, {0}), "The normalizing value, d\\[0\\], cannot be zero");
    EXPECT_DEATH(IRFilter({1, 2}, {1}, {}), "The normalizing value, d\\[0\\], cannot be zero");
}

// Slot 0 holds the sum, 10, and slot 1 the alternating sum 1 - 2 + 3 - 4 = -2. The pair after them
// is the k = 1 term, 1 + 2i - 3 - 4i = -2 - 2i. Going back multiplies by n/2, here 2.
TEST(FFTRealTransform, PackedSpectrumOfFourValues) {
    std::vector<float> data{1, 2, 3, 4};
    FFT::realTransform(data, true);
    EXPECT_EQ(data, (std::vector<float>{10, -2, -2, -2}));
    FFT::realTransform(data, false);
    EXPECT_EQ(data, (std::vector<float>{2, 4, 6, 8}));
}

// FFTW's backward transform uses the kernel exp(+2 pi i jk/N), our forward one.
TEST(FFTRealTransform, AgreesWithFFTWForEveryPowerOfTwo) {
    for (std::size_t n = 2; n <= 1024; n *= 2) {
        const std::vector<double> x = testSignal<double>(n);
        std::vector<fftw_complex> in(n), out(n);
        for (std::size_t k = 0; k < n; ++k) {
            in[k][0] = x[k];
            in[k][1] = 0.0;
        }
        // FFTW_ESTIMATE plans without touching the arrays, so the input may be filled before the
        // plan is made. Other planning modes may overwrite it.
        fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(n), in.data(), out.data(), FFTW_BACKWARD, FFTW_ESTIMATE);
        fftw_execute(plan);
        fftw_destroy_plan(plan);
        std::vector<double> expected(n);
        // For real input the terms at 0 and n/2 have no imaginary part. That frees slot 1 for the
        // real part at n/2, and the whole spectrum fits in n values.
        expected[0] = out[0][0];
        expected[1] = out[n / 2][0];
        // For n = 2 this loop does not run, since both slots are already taken by the two real
        // terms.
        for (std::size_t k = 1; k < n / 2; ++k) {
            expected[2 * k] = out[k][0];
            expected[2 * k + 1] = out[k][1];
        }

        std::vector<double> packed = x;
        FFT::realTransform(packed, true);
        // The tolerance grows with n because each output sums n terms.
        expectNear(packed, expected, 1e-12 * static_cast<double>(n));

        std::vector<float> packedFloat = testSignal<float>(n);
        FFT::realTransform(packedFloat, true);
        std::vector<float> expectedFloat(expected.begin(), expected.end());
        expectNear(packedFloat, expectedFloat, 2e-6 * static_cast<double>(n));

        // Inverse after forward: n/2 times the input.
        FFT::realTransform(packed, false);
        for (std::size_t k = 0; k < n; ++k)
            EXPECT_NEAR(packed[k], x[k] * static_cast<double>(n / 2), 1e-10 * n);
    }
}

// Real and imaginary parts alternate, so n complex values take 2n numbers. Neither direction
// scales its result, which matches FFTW, and only the sign of the exponent changes with the flag.
// One complex value must come back as it went in.
TEST(FFTComplexTransform, AgreesWithFFTWBothWays) {
    for (std::size_t n : {1u, 2u, 8u, 256u}) {
        const std::vector<double> x = testSignal<double>(2 * n);
        for (bool forward : {true, false}) {
            std::vector<fftw_complex> in(n), out(n);
            for (std::size_t k = 0; k < n; ++k) {
                in[k][0] = x[2 * k];
                in[k][1] = x[2 * k + 1];
            }
            fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(n), in.data(), out.data(),
                                              forward ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
            fftw_execute(plan);
            fftw_destroy_plan(plan);
            std::vector<double> expected(2 * n);
            for (std::size_t k = 0; k < n; ++k) {
                expected[2 * k] = out[k][0];
                expected[2 * k + 1] = out[k][1];
            }
            std::vector<double> data = x;
            FFT::complexTransform(data, forward);
            expectNear(data, expected, 1e-12 * static_cast<double>(n));
        }
    }
}

// Lengths here count stored numbers. In the complex case 6 and 12 therefore mean 3 and 6 complex
// values, neither a power of two. The comparison is exact, so not even rounding may change the
// data.
TEST(FFTTransforms, LengthsOutsideTheDomainStayUnchanged) {
    for (std::size_t n : {0u, 1u, 3u, 6u, 12u}) {
        std::vector<float> data = testSignal<float>(n);
        const std::vector<float> before = data;
        FFT::realTransform(data, true);
        EXPECT_EQ(data, before) << n;
    }
    for (std::size_t n : {0u, 1u, 3u, 6u, 12u}) {
        std::vector<double> data = testSignal<double>(n);
        const std::vector<double> before = data;
        FFT::complexTransform(data, true);
        EXPECT_EQ(data, before) << n;
    }
}

// A single 1 at lag 0 has a spectrum of ones, so multiplying and dividing by it both return the
// data.
TEST(FFTConvol, UnitResponseReturnsTheData) {
    for (std::size_t n : {1u, 2u, 4u, 64u}) {
        const std::vector<float> x = testSignal<float>(n);
        for (bool convolve : {true, false}) {
            const auto result = FFT::convol(x, std::vector<float>{1.0f}, convolve);
            ASSERT_TRUE(result.has_value()) << n;
            expectNear(*result, x, 1e-5);
        }
    }
}

// The response is stored in wrap-around order, and the data are treated as periodic. The first
// output is 2 * x[0] + x[15] - 0.5 * x[14] + 0.25 * x[2] + 1.5 * x[1] = -6 + 7.5 - 5.5 - 0.25 +
// 3.75 = -0.5.
TEST(FFTConvol, CircularConvolutionAndItsInverse) {
    // numpy: x = [((5k+1) % 9) - 4 + 0.5k for k in range(16)]; w = wrapped response (lags 0, 1, 2, -2, -1);
    // np.real(np.fft.ifft(np.fft.fft(x) * np.fft.fft(w)))
    std::vector<double> x(16);
    for (int k = 0; k < 16; ++k)
        x[k] = ((5 * k + 1) % 9) - 4 + 0.5 * k;
    const std::vector<double> response{2, 1, -0.5, 0.25, 1.5};
    const std::vector<double> expected{-0.5, -2.125, 9,    9.875,  17.5, 16.125, 12.5, 6.625,
                                       12,   19.625, 20.5, 28.125, 29,   36.625, 33.5, 19.375};
    const auto convolved = FFT::convol(x, response, true);
    ASSERT_TRUE(convolved.has_value());
    expectNear(*convolved, expected, 1e-12);

    // Dividing by the same response undoes the convolution, which works only because this response
    // has no zero in its spectrum.
    const auto restored = FFT::convol(*convolved, response, false);
    ASSERT_TRUE(restored.has_value());
    expectNear(*restored, x, 1e-12);

    // Single precision through the same path.
    const std::vector<float> xf(x.begin(), x.end());
    const auto convolvedFloat = FFT::convol(xf, std::vector<float>{2, 1, -0.5f, 0.25f, 1.5f}, true);
    ASSERT_TRUE(convolvedFloat.has_value());
    expectNear(*convolvedFloat, std::vector<float>(expected.begin(), expected.end()), 1e-5);
}

TEST(FFTConvol, DeconvolvingAtAResponseZeroGivesNothing) {
    struct Case {
        std::size_t n;
        std::vector<float> response;  // wrap-around order
    };
    const Case cases[] = {
        {8, {1, 1, 0}},   // 1 + exp(2 pi i k/8) vanishes at k = n/2 (packed element 1)
        {8, {0, 1, -1}},  // vanishes at k = 0 (packed element 0)
        {4, {0, 1, 1}},   // exp(pi i k/2) + exp(-pi i k/2) vanishes at k = 1, inside the spectrum
    };
    for (const Case& c : cases) {
        const std::vector<float> x = testSignal<float>(c.n);
        // Capturing has to begin before the call, since the message is printed while convol runs.
        testsupport::captureOutput();
        const auto result = FFT::convol(x, c.response, false);
        const std::string out = testsupport::capturedOutput();
        EXPECT_FALSE(result.has_value()) << c.n;
        EXPECT_EQ(out, "convol: Deconvolving at response zero\n") << c.n;
        // Convolving with the same response never fails.
        EXPECT_TRUE(FFT::convol(x, c.response, true).has_value());
    }
}

// In order: a data length that is not a power of two, a response longer than the data, an empty
// response and empty data. Each yields an empty optional instead of an exception.
TEST(FFTConvol, LengthsThatDoNotFitGiveNothing) {
    EXPECT_FALSE(FFT::convol(testSignal<float>(6), std::vector<float>{1}, true).has_value());
    EXPECT_FALSE(FFT::convol(testSignal<float>(4), std::vector<float>{1, 2, 3, 4, 5}, true).has_value());
    EXPECT_FALSE(FFT::convol(testSignal<float>(4), std::vector<float>{}, true).has_value());
    EXPECT_FALSE(FFT::convol(std::vector<float>{}, std::vector<float>{1}, true).has_value());
}
