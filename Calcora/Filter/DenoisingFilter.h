#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Calcora/Wavelets/WaveLab.h"

// The library's choice of a one-dimensional noise filter for single-precision
// signals, and the three filters it dispatches to. A project keeps one and the
// analyses apply it to their time-of-flight histograms.
namespace calcora {

class DenoisingFilter {
public:
    // The cases in their declared order (the position feeds the hash).
    enum class Kind : int { none = 0, smooth = 1, lee = 2, median = 3, wavelet = 4 };

    // No filtering.
    static DenoisingFilter none() { return DenoisingFilter(Kind::none, 0, WlWaveletType::haar); }
    // Centred sliding mean over an odd window of the given width.
    static DenoisingFilter smooth(std::int64_t width) {
        return DenoisingFilter(Kind::smooth, width, WlWaveletType::haar);
    }
    // Lee filter of half-width n (window 2n + 1).
    static DenoisingFilter lee(std::int64_t n) { return DenoisingFilter(Kind::lee, n, WlWaveletType::haar); }
    // Accepted and stored; filtering with it leaves the data unchanged.
    static DenoisingFilter median(std::int64_t width) {
        return DenoisingFilter(Kind::median, width, WlWaveletType::haar);
    }
    // Translation-invariant wavelet denoising with the family's filter of that parameter.
    static DenoisingFilter wavelet(WlWaveletType family, std::int64_t parameter) {
        return DenoisingFilter(Kind::wavelet, parameter, family);
    }

    // none, smooth(2), lee(2), median(2), wavelet(symmlet, 8).
    static const std::array<DenoisingFilter, 5>& allCases();

    Kind kind() const { return kind_; }
    // The carried Int: the width or n of smooth, lee and median, the parameter of wavelet; nothing for none.
    std::optional<std::int64_t> value() const;
    // The wavelet family, for wavelet only.
    std::optional<WlWaveletType> waveletType() const;
    // "None", "Smooth", "Lee Filter", "Median Filter" or "Wavelet Filter".
    std::string description() const;

    bool operator==(const DenoisingFilter& other) const;
    // The case's position, then the carried values in order.
    std::size_t hashValue() const;

    // Filters the data in place. The offset serves lee only (the shift taken off
    // before filtering, else the smallest value), the edge flag smooth only, and
    // the level, rule and scale wavelet only.
    void apply(std::vector<float>& data, std::optional<float> offset, bool edge, std::int64_t coarsestLevel,
               WlThresholding rule, float scale) const;
    // A filtered copy; data of fewer than 4 values come back unchanged.
    std::vector<float> applied(std::vector<float> data, std::optional<float> offset, bool edge,
                               std::int64_t coarsestLevel, WlThresholding rule, float scale) const;

private:
    DenoisingFilter(Kind kind, std::int64_t value, WlWaveletType family)
        : kind_(kind), value_(value), family_(family) {}

    Kind kind_;
    std::int64_t value_;
    WlWaveletType family_;
};

// Centred sliding mean over an odd window (an even width grows by one): place k
// holds the mean of x[k-h ... k+h], h = width/2. The first and last h places keep
// their values, or with the edge flag get the means of windows filled with the
// end values. A width below 2, or data shorter than the window, change nothing.
void smoothFilterInPlace(std::vector<float>& data, std::int64_t width, bool edge);

// Lee filter of half-width n for multiplicative noise of standard deviation
// sigma. A half-width outside 1 ... N/2 - 1 logs a warning and uses n = 2. Data
// whose local mean is 0 everywhere stay unchanged.
void leeFilterInPlace(std::vector<float>& data, std::int64_t n, float sigma = 5.0f);

// Translation-invariant wavelet denoising: the data divided by the scale, padded
// with zeros to a power of two, shifted circularly by 0 ... 15 places, each shift
// transformed down to the coarsest level, thresholded by the rule, transformed
// back and shifted back; the mean of the 16, times the scale, cut to the input's
// length.
std::vector<float> waveletFilter(const std::vector<float>& data, std::int64_t coarsestLevel, WlThresholding rule,
                                 WlWaveletType family, std::int64_t parameter, float scale);

}  // namespace calcora

template <>
struct std::hash<calcora::DenoisingFilter> {
    std::size_t operator()(const calcora::DenoisingFilter& filter) const noexcept { return filter.hashValue(); }
};
