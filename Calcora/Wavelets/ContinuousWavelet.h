#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The continuous wavelet transform of an evenly sampled signal over
// logarithmically spaced scales, computed in Fourier space after Torrence and
// Compo: the signal's spectrum times the Fourier transform of each daughter
// wavelet, transformed back scale by scale. Double precision throughout.
namespace calcora {

// The mother wavelets; the raw values are what a stored setting holds.
// dog4 and dog2 build the same wavelet (a derivative of a Gaussian) and differ
// only in the order taken when none is given.
enum class WaveletType : int {
    morlet = 1,  // Morlet with central wavenumber k0 (default 6)
    dog4 = 2,    // derivative of a Gaussian of order m (default 4)
    dog2 = 3,    // the same, default order 2 (the Mexican hat)
};

// The type of a raw value 1 ... 3, nothing for any other.
std::optional<WaveletType> continuousWaveletTypeFromRawValue(std::int64_t raw);
constexpr int rawValue(WaveletType type) {
    return static_cast<int>(type);
}
// The parameter used when none is given: 8 − 2 × the raw value.
constexpr int defaultParameter(WaveletType type) {
    return 8 - 2 * rawValue(type);
}

// A split complex vector: real and imaginary parts of equal length.
struct Complex {
    std::vector<double> realp;
    std::vector<double> imagp;
    friend bool operator==(const Complex&, const Complex&) = default;
};

struct WaveletTransform {
    std::vector<Complex> coefficients;  // one per scale, each as long as the signal
    std::vector<double> scales;         // s_0 ... s_J1, in the signal's time unit
    std::vector<double> periods;        // the equivalent Fourier period of each scale
};

// A daughter wavelet in Fourier space at the wavenumbers it was given, and
// the wavelet's Fourier factor (period over scale).
struct DaughterWavelet {
    std::vector<double> real;
    std::vector<double> imag;
    double fourierFactor = 0;
};

// Morlet at scale s over wavenumbers k (k[1] is the spacing, so at least two
// are needed; with fewer both parts are empty): real, zero for k <= 0.
DaughterWavelet morletBasis(double scale, int k0, const std::vector<double>& k);
// Derivative of a Gaussian of order m: real for even m, imaginary for odd m.
DaughterWavelet gaussianDerivativeBasis(double scale, int m, const std::vector<double>& k);

// The transform of `signal` (mean removed) with the given mother wavelet and
// parameter (absent: defaultParameter), smallest scale s0 (absent: 2·dt),
// sampling interval dt, scale step dj in octaves and largest scale index J1
// (absent: log2(n·dt/s0)/dj truncated, n the padded length). With padding the
// signal is transformed at the next power of two; without it at its own
// length. Fewer than 2 samples, J1 below 0, or scales that cannot be formed
// give three empty arrays.
WaveletTransform continuousWaveletTransform(const std::vector<double>& signal, WaveletType mother,
                                            std::optional<int> parameter, std::optional<double> s0, double dt,
                                            double dj, std::optional<std::int64_t> J1, bool padding);

}  // namespace calcora
