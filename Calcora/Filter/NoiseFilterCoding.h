/*
 * Lets the property list coder store a filter as its kind alone, so that the filter and its kind
 * share one stored form and one check of the value.
 */
#pragma once

#include "Calcora/Filter/NoiseFilter.h"
#include "platform/PropertyListCoder.h"

// Stored as the raw value; a value outside 0 ... 4 fails to decode as data corrupted.
template <>
struct platform::Coding<calcora::NoiseFilter::Kind>
    : platform::CodeEnumCoding<calcora::NoiseFilter::Kind, calcora::NoiseFilter::none, calcora::NoiseFilter::smooth,
                               calcora::NoiseFilter::lee, calcora::NoiseFilter::median, calcora::NoiseFilter::wavelet> {
    static constexpr std::string_view typeName = "NoiseFilter";
};

template <>
struct platform::Coding<calcora::NoiseFilter> {
    static void encode(platform::Encoder& encoder, const calcora::NoiseFilter& filter) {
        encoder.encode(filter.kind());
    }
    static calcora::NoiseFilter decode(const platform::Decoder& decoder) {
        // The kind turns into a filter through NoiseFilter's implicit constructor.
        return decoder.decode<calcora::NoiseFilter::Kind>();
    }
};
