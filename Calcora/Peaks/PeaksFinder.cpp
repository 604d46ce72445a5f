/*
 * Keeps one set of search settings and passes a search to one of two nested finders. The
 * constructor and the setters write a setting twice, once to the member the getters read and once
 * to the finders that use it. A search reads only the nested copies, so a setting changed in one
 * place alone would make the getters disagree with the results.
 */
#include "Calcora/Peaks/PeaksFinder.h"

namespace calcora {

std::optional<PeaksFinder::Method> PeaksFinder::methodFromRawValue(std::int64_t raw) {
    // The numbers are the stored form of the enum; another number, such as 2, gives nothing
    // instead of a default.
    if (raw == 0) return Method::localMaxima;
    if (raw == 1) return Method::wavelet;
    return std::nullopt;
}

const char* PeaksFinder::description(Method method) {
    return method == Method::localMaxima ? "Local Maxima" : "Wavelet";
}

// The range parameter is moved from first, so both finders copy the member instead. This relies on
// peakWidthRange_ being declared before them, and the braced lists rely on the field order of the
// two finder structs.
PeaksFinder::PeaksFinder(double peakWidth, std::vector<double> peakWidthRange, std::int64_t numberOfScales,
                         std::int64_t maxNumberOfGaps, std::int64_t minRidgeLength, double noiseWindow, double minS2N)
    : peakWidth_(peakWidth),
      peakWidthRange_(std::move(peakWidthRange)),
      numberOfScales_(numberOfScales),
      maxNumberOfGaps_(maxNumberOfGaps),
      minRidgeLength_(minRidgeLength),
      noiseWindow_(noiseWindow),
      minS2N_(minS2N),
      wavelet_{peakWidthRange_, numberOfScales, maxNumberOfGaps, minRidgeLength, noiseWindow, minS2N},
      localMaxima_{minS2N, peakWidthRange_, peakWidth} {}

std::optional<std::vector<double>> PeaksFinder::findPeaks(Method method, const std::vector<double>& x,
                                                          const std::vector<float>& y, float noise, double dt) const {
    if (method == Method::localMaxima) return localMaxima_.findPeaks(x, y, noise, dt);
    return wavelet_.findPeaks(x, y, dt);
}

// Only the local maxima finder has an expected width; the wavelet finder works from the range
// alone.
void PeaksFinder::setPeakWidth(double value) {
    peakWidth_ = value;
    localMaxima_.peakWidth = value;
}

void PeaksFinder::setPeakWidthRange(std::vector<double> value) {
    peakWidthRange_ = std::move(value);
    // Copied from the member, since value has been moved from by now.
    wavelet_.peakWidthRange = peakWidthRange_;
    localMaxima_.peakWidthRange = peakWidthRange_;
}

void PeaksFinder::setNumberOfScales(std::int64_t value) {
    numberOfScales_ = value;
    wavelet_.numberOfScales = value;
}

void PeaksFinder::setMaxNumberOfGaps(std::int64_t value) {
    maxNumberOfGaps_ = value;
    wavelet_.maxNumberOfGaps = value;
}

void PeaksFinder::setMinRidgeLength(std::int64_t value) {
    minRidgeLength_ = value;
    wavelet_.minRidgeLength = value;
}

void PeaksFinder::setNoiseWindow(double value) {
    noiseWindow_ = value;
    wavelet_.noiseWindow = value;
}

void PeaksFinder::setMinS2N(double value) {
    minS2N_ = value;
    wavelet_.minS2N = value;
    localMaxima_.minS2N = value;
}

}  // namespace calcora
