/*
 * Translates a filter to and from a record keyed by its case name. Both directions go through the
 * kind's integer: encoding uses it to pick the name, and decoding turns the position of the name
 * found back into a kind. The factories then rebuild the filter, so the fields a kind does not use
 * get their usual fillers.
 */
#include "Calcora/Filter/DenoisingFilterCoding.h"

#include <string_view>

namespace {
// The order must follow the numbers of DenoisingFilter::Kind: lee(3) has kind 2, is written under
// the name at place 2, and is read back through that same index.
constexpr std::string_view kCaseNames[] = {"none", "smooth", "lee", "median", "wavelet"};
}  // namespace

void platform::Coding<calcora::DenoisingFilter>::encode(platform::Encoder& encoder,
                                                        const calcora::DenoisingFilter& filter) {
    using Kind = calcora::DenoisingFilter::Kind;
    platform::KeyedEncoder values = encoder.encodeCase(kCaseNames[static_cast<int>(filter.kind())]);
    switch (filter.kind()) {
        case Kind::none:
            break;
        // The optionals may be dereferenced here because waveletType() is set for this kind and
        // value() for every kind except none.
        case Kind::wavelet:
            values.encode("_0", *filter.waveletType());
            values.encode("_1", *filter.value());
            break;
        default:
            values.encode("_0", *filter.value());
            break;
    }
}

calcora::DenoisingFilter platform::Coding<calcora::DenoisingFilter>::decode(const platform::Decoder& decoder) {
    using calcora::DenoisingFilter;
    const platform::EnumCase stored = decoder.decodeCase(kCaseNames);
    switch (static_cast<DenoisingFilter::Kind>(stored.index)) {
        case DenoisingFilter::Kind::none:
            return DenoisingFilter::none();
        case DenoisingFilter::Kind::smooth:
            return DenoisingFilter::smooth(stored.values.decode<std::int64_t>("_0"));
        case DenoisingFilter::Kind::lee:
            return DenoisingFilter::lee(stored.values.decode<std::int64_t>("_0"));
        case DenoisingFilter::Kind::median:
            return DenoisingFilter::median(stored.values.decode<std::int64_t>("_0"));
        case DenoisingFilter::Kind::wavelet:
            return DenoisingFilter::wavelet(stored.values.decode<calcora::WlWaveletType>("_0"),
                                            stored.values.decode<std::int64_t>("_1"));
    }
    return DenoisingFilter::none();
}
