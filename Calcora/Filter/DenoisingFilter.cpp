/*
 * Holds the filter choice as a kind with one integer and one wavelet family, and dispatches on the
 * kind to the filter functions. Smoothing and the Lee filter run on data shifted towards zero and
 * shifted back afterwards, while the wavelet filter gets the data as they are. Equality and hash
 * look only at the fields that the kind uses, and must be changed together.
 */
#include "Calcora/Filter/DenoisingFilter.h"

#include "Calcora/Filter/FilterWorkers.h"

namespace calcora {

namespace {

constexpr const char* kFile = "Calcora/Filter/DenoisingFilter";

// Mixes the running seed into each step, so the order in which values are combined affects the
// hash.
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Subtracts the shift, runs the filter, and adds the shift back; a shift of
// exactly 0 runs the filter alone.
template <typename Filter>
void shifted(std::vector<float>& data, float shift, Filter&& filter) {
    // Subtracting and adding back can each round in single precision; a zero shift avoids both
    // passes.
    if (shift == 0.0f) {
        filter(data);
        return;
    }
    for (float& v : data)
        v -= shift;
    filter(data);
    for (float& v : data)
        v += shift;
}

}  // namespace

const std::array<DenoisingFilter, 5>& DenoisingFilter::allCases() {
    // Built once on first use; callers share the same array.
    static const std::array<DenoisingFilter, 5> cases = {none(), smooth(2), lee(2), median(2),
                                                         wavelet(WlWaveletType::symmlet, 8)};
    return cases;
}

std::optional<std::int64_t> DenoisingFilter::value() const {
    if (kind_ == Kind::none) return std::nullopt;
    return value_;
}

std::optional<WlWaveletType> DenoisingFilter::waveletType() const {
    if (kind_ != Kind::wavelet) return std::nullopt;
    return family_;
}

std::string DenoisingFilter::description() const {
    switch (kind_) {
        case Kind::none:
            return "None";
        case Kind::smooth:
            return "Smooth";
        case Kind::lee:
            return "Lee Filter";
        case Kind::median:
            return "Median Filter";
        case Kind::wavelet:
            return "Wavelet Filter";
    }
    // Reached only if kind_ holds a number outside the enumeration.
    return "None";
}

bool DenoisingFilter::operator==(const DenoisingFilter& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::none:
            return true;
        case Kind::wavelet:
            return family_ == other.family_ && value_ == other.value_;
        // Smooth, lee and median carry just the integer; their family is a filler and takes no
        // part.
        default:
            return value_ == other.value_;
    }
}

std::size_t DenoisingFilter::hashValue() const {
    std::size_t seed = 0;
    combine(seed, static_cast<std::size_t>(kind_));
    // Family and value are mixed in under the same conditions as operator== compares them, so
    // equal filters hash alike.
    if (kind_ == Kind::wavelet) combine(seed, static_cast<std::size_t>(family_));
    if (kind_ != Kind::none) combine(seed, std::hash<std::int64_t>{}(value_));
    return seed;
}

void DenoisingFilter::apply(std::vector<float>& data, std::optional<float> offset, bool edge,
                            std::int64_t coarsestLevel, WlThresholding rule, float scale) const {
    // Empty data have no smallest value to shift by.
    if (data.empty()) return;
    switch (kind_) {
        case Kind::wavelet:
            data = calcora::waveletFilter(data, coarsestLevel, rule, family_, value_, scale);
            break;
        case Kind::smooth:
            // The caller's offset is ignored here; the smallest value is always the shift.
            shifted(data, detail::smallestValue(data),
                    [&](std::vector<float>& d) { smoothFilterInPlace(d, value_, edge); });
            break;
        case Kind::lee:
            // Without an offset, data 5, 7, 6 reach the filter as 0, 2, 1 and get 5 added back. An
            // explicit offset of 0 counts as given and filters the unshifted data. Sigma stays at
            // its default of 5.
            shifted(data, offset ? *offset : detail::smallestValue(data),
                    [&](std::vector<float>& d) { leeFilterInPlace(d, value_); });
            break;
        case Kind::median:
        case Kind::none:
            break;
    }
}

std::vector<float> DenoisingFilter::applied(std::vector<float> data, std::optional<float> offset, bool edge,
                                            std::int64_t coarsestLevel, WlThresholding rule, float scale) const {
    // This limit belongs to the copying form alone; apply() hands shorter non-empty data to the
    // filter.
    if (data.size() < 4) return data;
    apply(data, offset, edge, coarsestLevel, rule, scale);
    return data;
}

void smoothFilterInPlace(std::vector<float>& data, std::int64_t width, bool edge) {
    detail::smoothFilter(data, width, edge, {});
}

void leeFilterInPlace(std::vector<float>& data, std::int64_t n, float sigma) {
    detail::leeFilter(data, n, sigma, {}, kFile, "leeFilterInPlace(_:n:sigma:)");
}

std::vector<float> waveletFilter(const std::vector<float>& data, std::int64_t coarsestLevel, WlThresholding rule,
                                 WlWaveletType family, std::int64_t parameter, float scale) {
    return detail::waveletFilter(data, coarsestLevel, rule, family, parameter, scale, {});
}

}  // namespace calcora
