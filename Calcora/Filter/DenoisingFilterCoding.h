#pragma once

#include "Calcora/Filter/DenoisingFilter.h"
#include "Calcora/Wavelets/WaveLabCoding.h"
#include "platform/PropertyListCoder.h"

// The stored form: a record with one key, the case name, holding a record of
// the carried values under "_0" (the width, n or family) and "_1" (the wavelet
// parameter): {"none": {}}, {"smooth": {"_0": 2}}, {"wavelet": {"_0": 4, "_1": 8}}.
// Anything but exactly one case name among the keys fails to decode with
// "Invalid number of keys found, expected one."
template <>
struct platform::Coding<calcora::DenoisingFilter> {
    static void encode(platform::Encoder& encoder, const calcora::DenoisingFilter& filter);
    static calcora::DenoisingFilter decode(const platform::Decoder& decoder);
};
