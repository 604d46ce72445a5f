#pragma once

#include "Tessel/ColorCase.h"
#include "Tessel/PlatformColor.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tessel {

// A colour chosen by name: one of the 1,499 named colours (`acidGreen` …
// `zomp`), one of the 14 platform colours (`macOsBlack` … `macOsLabelColor`),
// or `custom`, a free colour of four components. Every value carries an
// opacity. Components and opacity are fractions 0...1 by convention; nothing
// checks, clamps or rounds them. A plain value: copies are independent.
//
//     Color(ColorCase::grayCrayola).nsColor()     // the sRGB colour, alpha 1
//     Color::custom(0.1, 0.2, 0.3, 1.0)
class Color {
public:
    // A named or platform case carrying `alpha`. `ColorCase::custom` made this
    // way has the components 0; `Color::custom` gives it components.
    constexpr Color(ColorCase kind, double alpha = 1.0) : kind_(kind), alpha_(alpha) {}
    static constexpr Color custom(double red, double green, double blue, double alpha) {
        Color color(ColorCase::custom, alpha);
        color.red_ = red;
        color.green_ = green;
        color.blue_ = blue;
        return color;
    }

    constexpr ColorCase kind() const { return kind_; }
    constexpr double alpha() const { return alpha_; }
    // The components a `custom` value carries; 0 for every other case.
    constexpr double red() const { return red_; }
    constexpr double green() const { return green_; }
    constexpr double blue() const { return blue_; }

    constexpr bool isPlatform() const { return isPlatform(kind_); }
    constexpr bool isNamed() const { return isNamed(kind_); }
    static constexpr bool isPlatform(ColorCase kind) {
        return kind != ColorCase::custom && static_cast<std::size_t>(kind) < firstNamedColorCase;
    }
    static constexpr bool isNamed(ColorCase kind) { return static_cast<std::size_t>(kind) >= firstNamedColorCase; }

    // The case name of a named case and of `macOsBlack`, `macOsWhite`,
    // `macOsGray`, `macOsDarkGray`, `macOsLightGray`; "not implemented yet"
    // for `custom` and the other platform cases. The carried values never show.
    std::string_view description() const;

    // The value with its opacity replaced. A platform case carries 1.0
    // whatever the argument (its platform colour has an opacity of its own);
    // `custom` keeps its components.
    Color withAlpha(double alpha) const;

    // The platform colour (present for every case; nothing is cached):
    // - `custom`: calibrated RGB of the carried components and alpha, unchanged;
    // - a platform case: its fixed sRGB colour at its own opacity (the carried
    //   alpha is not used);
    // - a named case: sRGB of its row's red/255, green/255, blue/255 and the
    //   carried alpha, unchanged.
    PlatformColor nsColor() const;

    // The stored form as a binary property list: {caseName: {"alpha": a}}, and
    // for `custom` {"custom": {"red", "green", "blue", "alpha"}}, all 8-byte reals.
    std::vector<std::uint8_t> archivedData() const;
    // Reads what `archivedData` writes, from a binary or an XML property list.
    // Absent for absent bytes and on any failure (the error is dropped).
    static std::optional<Color> fromArchivedData(std::optional<std::span<const std::uint8_t>> data);

    // The exact case name (UTF-8, NFC: "caféAuLait"), and the case of a name.
    static std::string_view caseName(ColorCase kind);
    static std::optional<ColorCase> caseNamed(std::string_view name);

private:
    ColorCase kind_;
    double red_ = 0;
    double green_ = 0;
    double blue_ = 0;
    double alpha_;
};

namespace detail {
// The sRGB colour of a named case's row with `alpha`; `kind` must be a named case.
PlatformColor namedColourValue(ColorCase kind, double alpha);
}  // namespace detail

}  // namespace tessel
