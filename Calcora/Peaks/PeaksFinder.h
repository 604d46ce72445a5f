#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Calcora/Peaks/LocalMaxima.h"
#include "Calcora/Peaks/WaveletPeaksFinder.h"

namespace calcora {

// The settings of both peak finders, and the search with the one the caller
// chooses. The two nested finders always mirror the settings: every setter
// copies its value into the finders that use it.
class PeaksFinder {
public:
    // Stored as the raw value (PeaksFinderCoding.h).
    enum class Method : std::int64_t {
        localMaxima = 0,
        wavelet = 1,
    };
    static std::optional<Method> methodFromRawValue(std::int64_t raw);
    // "Local Maxima", "Wavelet".
    static const char* description(Method method);

    PeaksFinder(double peakWidth, std::vector<double> peakWidthRange, std::int64_t numberOfScales,
                std::int64_t maxNumberOfGaps, std::int64_t minRidgeLength, double noiseWindow, double minS2N);

    // Peak positions by the chosen finder; the wavelet finder does not use the noise level.
    std::optional<std::vector<double>> findPeaks(Method method, const std::vector<double>& x,
                                                 const std::vector<float>& y, float noise, double dt) const;

    double peakWidth() const { return peakWidth_; }
    const std::vector<double>& peakWidthRange() const { return peakWidthRange_; }
    std::int64_t numberOfScales() const { return numberOfScales_; }
    std::int64_t maxNumberOfGaps() const { return maxNumberOfGaps_; }
    std::int64_t minRidgeLength() const { return minRidgeLength_; }
    double noiseWindow() const { return noiseWindow_; }
    double minS2N() const { return minS2N_; }
    const WaveletPeaksFinder& waveletPeaksFinder() const { return wavelet_; }
    const LocalMaximaPeaksFinder& localMaximaPeaksFinder() const { return localMaxima_; }

    void setPeakWidth(double value);
    void setPeakWidthRange(std::vector<double> value);
    void setNumberOfScales(std::int64_t value);
    void setMaxNumberOfGaps(std::int64_t value);
    void setMinRidgeLength(std::int64_t value);
    void setNoiseWindow(double value);
    void setMinS2N(double value);

private:
    double peakWidth_;
    std::vector<double> peakWidthRange_;
    std::int64_t numberOfScales_;
    std::int64_t maxNumberOfGaps_;
    std::int64_t minRidgeLength_;
    double noiseWindow_;
    double minS2N_;
    WaveletPeaksFinder wavelet_;
    LocalMaximaPeaksFinder localMaxima_;
};

}  // namespace calcora
