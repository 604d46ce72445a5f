/*
 * Checks continuousWaveletTransform from the outside and its daughter wavelets against closed
 * formulas. Each transform test passes a signal, a mother wavelet, optional settings and a padding
 * flag, then reads the scales, periods and coefficients of the result, which hold one entry per
 * scale. The basis functions are called directly with a hand-written wavenumber list, so their
 * values can be compared without a transform in between. Exact comparisons are used where no
 * rounding may enter, small tolerances elsewhere. The tests share only a deterministic signal
 * generator and no state.
 */
#include "Calcora/Wavelets/ContinuousWavelet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace calcora;

namespace {

// The products run left to right, so the cosine takes (i * i) % 97: for i = 10 that is 100 % 97 =
// 3. Nothing is random, so calls with the same n give identical signals, and n = 0 gives an empty
// one.
std::vector<double> testSignal(std::size_t n) {
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i)
        y[i] = std::sin(0.21 * static_cast<double>(i)) + 0.3 * std::cos(0.05 * static_cast<double>(i * i % 97));
    return y;
}

}  // namespace

// 3.25 and its sum over 64 samples, 208, are exact in binary, so the mean carries no rounding
// error and the coefficients can be compared with 0.0 exactly.
TEST(ContinuousWavelet, ConstantSignalGivesZeroCoefficients) {
    const std::vector<double> y(64, 3.25);
    for (const WaveletType mother : {WaveletType::morlet, WaveletType::dog2, WaveletType::dog4}) {
        const auto w = continuousWaveletTransform(y, mother, std::nullopt, std::nullopt, 1.0, 0.5, std::nullopt, true);
        // Without this an empty result would pass, since the loops below would have nothing to
        // check.
        ASSERT_FALSE(w.coefficients.empty());
        for (const Complex& c : w.coefficients) {
            for (std::size_t t = 0; t < c.realp.size(); ++t) {
                EXPECT_EQ(c.realp[t], 0.0);
                EXPECT_EQ(c.imagp[t], 0.0);
            }
        }
    }
}

TEST(ContinuousWavelet, PaddedTransformKeepsTheSignalsLength) {
    const auto y = testSignal(1000);
    const auto w =
        continuousWaveletTransform(y, WaveletType::morlet, std::nullopt, std::nullopt, 1.0, 1.0, std::nullopt, true);
    // Transformed at 1024: the largest index is log2(1024 / 2) = 9.
    EXPECT_EQ(w.scales.size(), 10u);
    ASSERT_EQ(w.coefficients.size(), 10u);
    for (const Complex& c : w.coefficients) {
        EXPECT_EQ(c.realp.size(), 1000u);
        EXPECT_EQ(c.imagp.size(), 1000u);
    }
    // Without padding the largest index comes from the signal's own length.
    const auto unpadded =
        continuousWaveletTransform(y, WaveletType::morlet, std::nullopt, std::nullopt, 1.0, 1.0, std::nullopt, false);
    // log2(1000 / 2) is about 8.97, so the largest whole index is 8 and the scales run from 0 to
    // 8.
    EXPECT_EQ(unpadded.scales.size(), 9u);
}

TEST(ContinuousWavelet, ScalesAndPeriods) {
    const double dt = 0.1;
    const auto y = testSignal(256);
    // J1 = 4 is the largest index, not a count, hence five scales. With the smallest scale left
    // out it comes to 2 * dt = 0.2, and dj = 0.5 multiplies each next scale by the square root of
    // 2, up to 0.8.
    const auto w = continuousWaveletTransform(y, WaveletType::dog2, std::nullopt, std::nullopt, dt, 0.5, 4, true);
    const std::vector<double> factors = {1, std::numbers::sqrt2, 2, 2 * std::numbers::sqrt2, 4};
    ASSERT_EQ(w.scales.size(), 5u);
    ASSERT_EQ(w.periods.size(), 5u);
    for (std::size_t j = 0; j < 5; ++j) {
        EXPECT_NEAR(w.scales[j], 2 * dt * factors[j], 1e-15);
        // The Mexican hat's Fourier factor 2π·√(2/5).
        EXPECT_NEAR(w.periods[j] / w.scales[j], 3.9738353, 1e-7);
    }
    const auto morlet =
        continuousWaveletTransform(y, WaveletType::morlet, std::nullopt, std::nullopt, dt, 0.5, 2, true);
    // For order 6 the Morlet factor is 4π / (6 + √(2 + 36)) = 12.566371 / 12.164414.
    EXPECT_NEAR(morlet.periods[0] / morlet.scales[0], 1.0330436, 1e-7);
}

// With order 3 given, both types must agree to the last bit. With no order, dog4 must match dog2
// given an explicit 4.
TEST(ContinuousWavelet, DogTypesDifferOnlyInTheirDefaultOrder) {
    const auto y = testSignal(300);
    const auto a = continuousWaveletTransform(y, WaveletType::dog4, 3, 0.5, 0.25, 0.3, 12, true);
    const auto b = continuousWaveletTransform(y, WaveletType::dog2, 3, 0.5, 0.25, 0.3, 12, true);
    EXPECT_EQ(a.coefficients, b.coefficients);
    EXPECT_EQ(a.periods, b.periods);
    const auto dog4 = continuousWaveletTransform(y, WaveletType::dog4, std::nullopt, 0.5, 0.25, 0.3, 12, true);
    const auto order4 = continuousWaveletTransform(y, WaveletType::dog2, 4, 0.5, 0.25, 0.3, 12, true);
    EXPECT_EQ(dog4.coefficients, order4.coefficients);
}

TEST(ContinuousWavelet, ArgumentsOutsideTheTransformGiveEmptyArrays) {
    struct Case {
        const char* name;
        std::size_t length;
        std::optional<std::int64_t> J1;
        double dj;
    };
    // The number of scales is J1 + 1, so -1 is the first value that leaves none. An explicit J1 of
    // 3 does not help when there are no samples, and with a step of 0 no finite index can be
    // derived.
    const Case cases[] = {
        {"J1 = -1 gives no scale", 64, -1, 0.5},
        {"J1 below -1", 64, -5, 0.5},
        {"one sample", 1, std::nullopt, 0.5},
        {"no samples", 0, 3, 0.5},
        {"derived J1 with a zero step", 64, std::nullopt, 0.0},
    };
    for (const Case& c : cases) {
        const auto w = continuousWaveletTransform(testSignal(c.length), WaveletType::morlet, std::nullopt, std::nullopt,
                                                  1.0, c.dj, c.J1, true);
        EXPECT_TRUE(w.coefficients.empty()) << c.name;
        EXPECT_TRUE(w.scales.empty()) << c.name;
        EXPECT_TRUE(w.periods.empty()) << c.name;
    }
}

TEST(ContinuousWavelet, DaughterWaveletsInFourierSpace) {
    // Wavenumbers of n = 8, dt = 1: 0, k, 2k, 3k, 4k, -3k, -2k, -k.
    const double k1 = 2 * std::numbers::pi / 8;
    const std::vector<double> k = {0, k1, 2 * k1, 3 * k1, 4 * k1, -3 * k1, -2 * k1, -k1};
    const double s = 1.7;
    // Common factor of both bases: the square root of scale times wavenumber spacing times n, here
    // √(1.7 * 0.7853982 * 8), about 3.268.
    const double norm = std::sqrt(s * k1 * 8);

    const auto morlet = morletBasis(s, 6, k);
    for (std::size_t i = 0; i < k.size(); ++i) {
        // The Morlet wavelet has no part at zero or negative wavenumbers, so entry 0 and entries 5
        // to 7 must be 0. Entry 4, at 4k, counts as positive.
        const double expected =
            k[i] > 0 ? norm * std::pow(std::numbers::pi, -0.25) * std::exp(-(s * k[i] - 6) * (s * k[i] - 6) / 2) : 0.0;
        EXPECT_NEAR(morlet.real[i], expected, 1e-15) << i;
        EXPECT_EQ(morlet.imag[i], 0.0);
    }
    // Odd orders are imaginary and odd in k; even orders real and even.
    const auto dog3 = gaussianDerivativeBasis(s, 3, k);
    const auto dog2 = gaussianDerivativeBasis(s, 2, k);
    // Entry i pairs with entry 8 - i, its negative wavenumber: 1 with 7, 2 with 6, 3 with 5.
    // Entries 0 and 4 have no partner in the list and are left out.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(dog3.real[i], 0.0);
        EXPECT_NEAR(dog3.imag[i], -dog3.imag[8 - i], 1e-15);
        EXPECT_EQ(dog2.imag[i], 0.0);
        EXPECT_NEAR(dog2.real[i], dog2.real[8 - i], 1e-15);
    }
    // DOG2 = -(sk)² e^{-(sk)²/2} √(s k1 n)/√Γ(5/2) · (−1): positive.
    EXPECT_NEAR(dog2.real[1],
                norm / std::sqrt(std::tgamma(2.5)) * (s * k1) * (s * k1) * std::exp(-(s * k1) * (s * k1) / 2), 1e-15);
    // Fewer than two wavenumbers give no values, only the factor.
    EXPECT_TRUE(morletBasis(s, 6, {0.0}).real.empty());
    // The factor depends on the order alone, 2π / √2.5 for order 2, so it is available even
    // without wavenumbers.
    EXPECT_NEAR(gaussianDerivativeBasis(s, 2, {}).fourierFactor, 3.9738353, 1e-7);
}

TEST(ContinuousWavelet, TypeRawValues) {
    EXPECT_EQ(continuousWaveletTypeFromRawValue(1), WaveletType::morlet);
    EXPECT_EQ(continuousWaveletTypeFromRawValue(3), WaveletType::dog2);
    EXPECT_FALSE(continuousWaveletTypeFromRawValue(0));
    EXPECT_FALSE(continuousWaveletTypeFromRawValue(4));
    EXPECT_EQ(defaultParameter(WaveletType::morlet), 6);
    EXPECT_EQ(defaultParameter(WaveletType::dog4), 4);
    EXPECT_EQ(defaultParameter(WaveletType::dog2), 2);
}
