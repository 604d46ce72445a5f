#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The periodised orthogonal discrete wavelet transform in the WaveLab form:
// orthonormal low-pass filters of seven families, the forward transform of a
// power-of-two signal down to a coarsest level, its inverse, the periodic
// convolutions both use, and the shrinkage rules for the detail coefficients.
// Everything works in single precision.
//
// Coefficient layout of a transform of n = 2^J values down to level L: indices
// 0 ... 2^L - 1 hold the scaling coefficients of level L, and indices
// 2^j ... 2^(j+1) - 1 the detail coefficients of level j, for j = L ... J - 1.
namespace calcora {

// The filter families; the raw values are stored.
enum class WlWaveletType : int {
    haar = 0,
    beylkin = 1,
    coiflet = 2,
    daubechies = 3,
    symmlet = 4,
    vaidyanathan = 5,
    battle = 6,
};

// The family of a raw value 0 ... 6, nothing for any other value.
std::optional<WlWaveletType> waveletTypeFromRawValue(std::int64_t raw);
constexpr int rawValue(WlWaveletType type) {
    return static_cast<int>(type);
}

// Whether the family has members chosen by a parameter (Coiflet, Daubechies,
// Symmlet, Battle), and the parameters it accepts, in order (empty for the others).
bool hasParameter(WlWaveletType type);
std::vector<std::int64_t> validParameters(WlWaveletType type);

// The family's low-pass filter of unit Euclidean norm. The parameter chooses
// the member of Coiflet (1-5), Daubechies (4, 6, ..., 20), Symmlet (4-10) and
// Battle (1, 3, 5); another value logs an error and takes the family's default
// (Coiflet 3, Daubechies 8, Symmlet 8, Battle 3). Haar, Beylkin and
// Vaidyanathan ignore it.
std::vector<float> makeOrthonormalWaveletFilter(WlWaveletType type, std::int64_t parameter);

// The threshold rules; the raw values are stored.
enum class WlThresholding : int {
    visu = 0,       // all details, universal threshold sqrt(2 ln m), soft
    sure = 1,       // each level, SURE threshold, hard
    hybrid = 2,     // each level, universal or SURE threshold by a sparsity test, soft
    minimax = 3,    // all details, minimax table, hard
    levelVisu = 4,  // each level scaled by its noise estimate, universal threshold, soft
};

std::optional<WlThresholding> thresholdingFromRawValue(std::int64_t raw);
constexpr int rawValue(WlThresholding rule) {
    return static_cast<int>(rule);
}

// Minimax thresholds by the number J' of dyadic levels of the detail vector, at J' - 1.
extern const std::array<float, 16> lamlist;

// The high-pass partner of a low-pass filter: odd-indexed taps change sign.
std::vector<float> mirrorFilter(const std::vector<float>& filter);

// Circular convolution of the signal with the filter: y[i] = sum_m f[m] x[(i - m) mod n].
std::vector<float> periodicConvolution(const std::vector<float>& signal, const std::vector<float>& filter);

// Circular convolution with the time-reversed filter: y[i] = sum_m f[m] x[(i + m) mod n].
std::vector<float> periodicReversedConvolution(const std::vector<float>& signal, const std::vector<float>& filter);

// The indices 2^j ... 2^(j+1) - 1 of level j (empty for a negative level or one beyond 2^62).
std::vector<std::int64_t> dyad(std::int64_t level);

// The number of levels of n values, ceil(log10(n) / 0.30103) in single
// precision; log2(n) for a power of two, 0 for n < 2.
int dyadicLength(std::int64_t n);

// Forward transform down to the coarsest level. Defined for a power-of-two
// length; a signal of another length is returned unchanged, and the level is
// held within 0 ... J (a level beyond J, such as 5 on fewer than 32 values,
// transforms nothing).
std::vector<float> forwardWaveletTransform(const std::vector<float>& signal, const std::vector<float>& filter,
                                           std::int64_t coarsestLevel);

// Inverse transform from the coarsest level, with the same domain as the forward transform.
std::vector<float> inverseWaveletTransform(const std::vector<float>& coefficients, const std::vector<float>& filter,
                                           std::int64_t coarsestLevel);

// The coefficients with their details (indices 2^L on) thresholded by the rule
// and the first 2^L values unchanged. A length that is not a power of two gives
// the coefficients back unchanged; the level is held within 0 ... J.
std::vector<float> thresholdWaveletCoefficients(const std::vector<float>& coefficients, std::int64_t coarsestLevel,
                                                WlThresholding rule);

// Each value stays when |x| > t and becomes 0 otherwise.
std::vector<float> hardThreshold(const std::vector<float>& values, float threshold);
// Each value becomes sign(x) * max(|x| - t, 0).
std::vector<float> softThreshold(const std::vector<float>& values, float threshold);
// The threshold that minimises Stein's unbiased risk estimate (0 for no values).
float sureThreshold(const std::vector<float>& values);

}  // namespace calcora
