#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The ridge-line peak finder: the signal's continuous wavelet transform with
// the Mexican-hat wavelet, the local maxima of the coefficients followed from
// the coarsest scale down to the finest as ridge lines, and a peak for each
// ridge that is long enough, unbroken enough, strong enough against the local
// noise and of a plausible width.
namespace calcora {

// The element at index q·n (rounded half away from zero, at most n − 1) of an
// ascending sorted copy of the n values; 0 for no values.
double sortedQuantile(const std::vector<double>& values, double q);

struct WaveletPeaksFinder {
    std::vector<double> peakWidthRange;  // [lower, upper] accepted width; upper also sets the largest scale
    std::int64_t numberOfScales = 0;     // at least 2
    std::int64_t maxNumberOfGaps = 0;    // most scales a ridge may miss before it is dropped
    std::int64_t minRidgeLength = 0;     // fewest points of a reported ridge
    double noiseWindow = 0;              // half width of the window of the local noise, in x units
    double minS2N = 0;                   // smallest signal-to-noise ratio reported

    // The x of each accepted ridge's first point (where it was found on the
    // coarsest scale it reaches), in ridge order; nothing when no ridge is
    // accepted, and for arguments outside what the search defines (fewer
    // than 2 scales or width bounds, dt not positive, lengths that differ).
    // Writes debug records as it goes; x is taken to be in seconds there.
    std::optional<std::vector<double>> findPeaks(const std::vector<double>& x, const std::vector<double>& y,
                                                 double dt) const;
    std::optional<std::vector<double>> findPeaks(const std::vector<double>& x, const std::vector<float>& y,
                                                 double dt) const;
};

}  // namespace calcora
