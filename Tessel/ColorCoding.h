#pragma once

#include "Tessel/Color.h"
#include "platform/PropertyListCoder.h"

// The stored form of a named colour in the platform's coding conventions:
// a dictionary with one key, the case name, whose value is a dictionary of
// the carried values by name ("red", "green", "blue", "alpha" for `custom`,
// "alpha" for every other case), each a Double.
//
// Decoding takes the outer keys that are case names (others are ignored);
// anything but exactly one fails as a type mismatch, "Invalid number of keys
// found, expected one."; a missing or non-numeric carried value fails with
// the decoder's own error; further nested keys are ignored.
template <>
struct platform::Coding<tessel::Color> {
    static constexpr std::string_view typeName = "Color";
    static void encode(platform::Encoder& encoder, const tessel::Color& color);
    static tessel::Color decode(const platform::Decoder& decoder);
};
