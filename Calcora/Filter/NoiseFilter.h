#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Calcora/Filter/FilterWorkers.h"
#include "Calcora/Wavelets/WaveLab.h"

// The older interface to the filters of DenoisingFilter: the kind is a plain
// integer code, the settings travel as arguments, and every stage can be
// abandoned through an optional cancellation function.
namespace calcora {

class NoiseFilter {
public:
    enum Kind : int { none = 0, smooth = 1, lee = 2, median = 3, wavelet = 4 };

    constexpr NoiseFilter(Kind kind) : kind_(kind) {}  // NOLINT: a kind is a filter
    // The filter of a raw value 0 ... 4, nothing for any other value.
    static std::optional<NoiseFilter> fromRawValue(std::int64_t raw);

    constexpr Kind kind() const { return kind_; }
    constexpr int rawValue() const { return kind_; }
    // "None", "Smooth", "Lee Filter", "Median Filter" or "Wavelet Filter".
    std::string description() const;
    constexpr bool operator==(const NoiseFilter& other) const = default;

    // Filters the data in place. The width is the window of smooth and the
    // half-width n of lee; the offset serves lee only, the edge flag smooth only,
    // and the level, family, scale, parameter and rule wavelet only. Cancelled,
    // smooth and lee leave the data at the stage reached (a subtracted shift
    // stays subtracted) and wavelet leaves them empty.
    void apply(std::vector<float>& data, std::int64_t width, std::optional<float> offset, bool edge,
               std::int64_t coarsestLevel, WlWaveletType family, float scale, std::int64_t parameter,
               WlThresholding rule, const IsCancelled& isCancelled = {}) const;
    // A filtered copy; data of fewer than 4 values come back unchanged.
    std::vector<float> applied(std::vector<float> data, std::int64_t width, std::optional<float> offset, bool edge,
                               std::int64_t coarsestLevel, WlWaveletType family, float scale, std::int64_t parameter,
                               WlThresholding rule, const IsCancelled& isCancelled = {}) const;

private:
    Kind kind_;
};

// The filter workers with a cancellation function, asked between their stages.
void smoothFilterInPlace(std::vector<float>& data, std::int64_t width, bool edge, const IsCancelled& isCancelled);
void leeFilterInPlace(std::vector<float>& data, std::int64_t n, const IsCancelled& isCancelled);
// An empty array when cancelled.
std::vector<float> waveletFilter(const std::vector<float>& data, std::int64_t coarsestLevel, WlThresholding rule,
                                 WlWaveletType family, std::int64_t parameter, float scale,
                                 const IsCancelled& isCancelled);

}  // namespace calcora

template <>
struct std::hash<calcora::NoiseFilter> {
    std::size_t operator()(const calcora::NoiseFilter& filter) const noexcept {
        return std::hash<int>{}(filter.rawValue());
    }
};
