#pragma once

#include <cstdint>

class QColor;

namespace tessel {

// The colour spaces a platform colour is made in: sRGB for every named and
// palette colour, calibrated (generic) RGB for `custom` colours.
enum class ColorSpace : std::uint8_t { sRGB, calibratedRGB };

// A colour as the platform's colour class holds it: a space and four
// components. The components are kept exactly as given (outside 0...1 too);
// only painting clamps them.
struct PlatformColor {
    ColorSpace space = ColorSpace::sRGB;
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr PlatformColor sRGB(double red, double green, double blue, double alpha) {
        return {ColorSpace::sRGB, red, green, blue, alpha};
    }
    static constexpr PlatformColor calibratedRGB(double red, double green, double blue, double alpha) {
        return {ColorSpace::calibratedRGB, red, green, blue, alpha};
    }
    // An sRGB colour from 8-bit components: each component is value/255.
    static constexpr PlatformColor sRGB8(std::uint8_t red, std::uint8_t green, std::uint8_t blue, double alpha) {
        return sRGB(red / 255.0, green / 255.0, blue / 255.0, alpha);
    }

    // Same space and same components (compared as numbers: -0 equals 0, NaN equals nothing).
    friend bool operator==(const PlatformColor&, const PlatformColor&) = default;

    // The colour to paint with: each component clamped to 0...1 (NaN as 0).
    // Both spaces paint as sRGB. Needs QtGui; the rest of the type does not.
    QColor toQColor() const;
};

}  // namespace tessel
