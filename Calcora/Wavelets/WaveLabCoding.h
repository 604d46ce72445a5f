#pragma once

#include "Calcora/Wavelets/WaveLab.h"
#include "platform/PropertyListCoder.h"

// The stored forms of the wavelet families and threshold rules.

// Stored as their raw values; a value that is no case fails to decode as data corrupted.
template <>
struct platform::Coding<calcora::WlWaveletType>
    : platform::CodeEnumCoding<calcora::WlWaveletType, calcora::WlWaveletType::haar, calcora::WlWaveletType::beylkin,
                               calcora::WlWaveletType::coiflet, calcora::WlWaveletType::daubechies,
                               calcora::WlWaveletType::symmlet, calcora::WlWaveletType::vaidyanathan,
                               calcora::WlWaveletType::battle> {
    static constexpr std::string_view typeName = "WlWaveletType";
};

template <>
struct platform::Coding<calcora::WlThresholding>
    : platform::CodeEnumCoding<calcora::WlThresholding, calcora::WlThresholding::visu, calcora::WlThresholding::sure,
                               calcora::WlThresholding::hybrid, calcora::WlThresholding::minimax,
                               calcora::WlThresholding::levelVisu> {
    static constexpr std::string_view typeName = "WlThresholding";
};
