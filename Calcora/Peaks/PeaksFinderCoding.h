#pragma once

#include "Calcora/Peaks/PeaksFinder.h"
#include "platform/PropertyListCoder.h"

// Stored as the raw value; a value that is no case fails to decode as data corrupted.
template <>
struct platform::Coding<calcora::PeaksFinder::Method>
    : platform::CodeEnumCoding<calcora::PeaksFinder::Method, calcora::PeaksFinder::Method::localMaxima,
                               calcora::PeaksFinder::Method::wavelet> {
    static constexpr std::string_view typeName = "PeaksFinder.Method";
};
