/*
 * Chooses a filter by its kind and hands the data to the matching worker. Smooth and lee run on
 * data with a base level subtracted, which is added back afterwards; wavelet goes straight to its
 * worker, which does its own scaling. The free functions at the end only forward to the workers.
 */
#include "Calcora/Filter/NoiseFilter.h"

namespace calcora {

namespace {

constexpr const char* kFile = "Calcora/Filter/NoiseFilter";

bool cancelled(const IsCancelled& isCancelled) {
    return isCancelled && isCancelled();
}

}  // namespace

std::optional<NoiseFilter> NoiseFilter::fromRawValue(std::int64_t raw) {
    // The range is tested before the cast, so a raw value too large for int cannot wrap into a
    // valid kind. The limit 4 follows the last enumerator.
    if (raw < 0 || raw > 4) return std::nullopt;
    return NoiseFilter(static_cast<Kind>(raw));
}

std::string NoiseFilter::description() const {
    switch (kind_) {
        case none:
            return "None";
        case smooth:
            return "Smooth";
        case lee:
            return "Lee Filter";
        case median:
            return "Median Filter";
        case wavelet:
            return "Wavelet Filter";
    }
    // Reached only by a Kind cast from a number without an enumerator.
    return "None";
}

void NoiseFilter::apply(std::vector<float>& data, std::int64_t width, std::optional<float> offset, bool edge,
                        std::int64_t coarsestLevel, WlWaveletType family, float scale, std::int64_t parameter,
                        WlThresholding rule, const IsCancelled& isCancelled) const {
    if (data.empty()) return;
    if (kind_ == wavelet) {
        data = waveletFilter(data, coarsestLevel, rule, family, parameter, scale, isCancelled);
        return;
    }
    if (kind_ != smooth && kind_ != lee) return;

    // An offset of 0 counts as given and means no shift. For lee the level matters, because the
    // gain depends on the squared local mean.
    const float shift = kind_ == lee && offset ? *offset : detail::smallestValue(data);
    if (shift != 0.0f) {
        for (float& v : data)
            v -= shift;
        if (cancelled(isCancelled)) return;
    }
    if (kind_ == smooth) {
        smoothFilterInPlace(data, width, edge, isCancelled);
    } else {
        leeFilterInPlace(data, width, isCancelled);
    }
    // The workers do not report a stop, so the function must keep answering true once it has;
    // otherwise the shift would be added to half-filtered data.
    if (cancelled(isCancelled)) return;
    if (shift != 0.0f) {
        for (float& v : data)
            v += shift;
    }
}

std::vector<float> NoiseFilter::applied(std::vector<float> data, std::int64_t width, std::optional<float> offset,
                                        bool edge, std::int64_t coarsestLevel, WlWaveletType family, float scale,
                                        std::int64_t parameter, WlThresholding rule,
                                        const IsCancelled& isCancelled) const {
    if (data.size() < 4) return data;
    apply(data, width, offset, edge, coarsestLevel, family, scale, parameter, rule, isCancelled);
    return data;
}

void smoothFilterInPlace(std::vector<float>& data, std::int64_t width, bool edge, const IsCancelled& isCancelled) {
    detail::smoothFilter(data, width, edge, isCancelled);
}

void leeFilterInPlace(std::vector<float>& data, std::int64_t n, const IsCancelled& isCancelled) {
    // With sigma fixed at 5, the gain is above 0 only where the local variance exceeds 25 times
    // the squared local mean.
    detail::leeFilter(data, n, 5.0f, isCancelled, kFile, "leeFilterInPlace(_:n:sigma:_:)");
}

std::vector<float> waveletFilter(const std::vector<float>& data, std::int64_t coarsestLevel, WlThresholding rule,
                                 WlWaveletType family, std::int64_t parameter, float scale,
                                 const IsCancelled& isCancelled) {
    return detail::waveletFilter(data, coarsestLevel, rule, family, parameter, scale, isCancelled);
}

}  // namespace calcora
