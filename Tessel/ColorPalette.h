#pragma once

#include "Tessel/Logger.h"
#include "Tessel/PaletteConstructors.h"  // generated: palette::acidGreen(alpha) … palette::zomp(alpha)
#include "Tessel/PlatformColor.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The colour palette: platform colours made directly, without a `Color`.
//
// - One constructor per named colour (generated, see PaletteConstructors.h),
//   plus `lightBrown` and `vividTangelo`, which have no named case: the sRGB
//   colour of fixed 8-bit components with the given alpha, passed on unchanged.
// - The nine crayon asset colours with their fixed fallbacks.
// - The lookup of asset colours by name in an installable catalogue.
// - Archiving a platform colour to bytes and back.
namespace tessel::palette {

PlatformColor lightBrown(double alpha);    // 181, 101, 29
PlatformColor vividTangelo(double alpha);  // 240, 116, 39

// The asset colours' names and the components used when the catalogue has
// no colour of that name, numbered 1 to 9 in this order.
struct CrayolaAsset {
    std::string_view name;
    std::uint8_t red, green, blue;
};
inline constexpr std::array<CrayolaAsset, 9> crayolaAssets = {{
    {"Crayola 1 Scarlet", 252, 40, 71},
    {"Crayola 2 Yellow-Orange", 255, 174, 66},
    {"Crayola 3 Fern", 113, 188, 120},
    {"Crayola 4 Caribbean Green", 0, 204, 153},
    {"Crayola 5 Turquoise Blue", 119, 221, 231},
    {"Crayola 6 Blue III", 31, 117, 254},
    {"Crayola 7 Indigo", 93, 118, 203},
    {"Crayola 8 Royal Purple", 120, 81, 169},
    {"Crayola 9 Brilliant Rose", 255, 85, 163},
}};

// The application's asset catalogue: the colour of a name, or none. Empty
// unless one is installed (the application installs none). Installing is
// thread-safe; the catalogue is called on the caller's thread.
using AssetCatalogue = std::function<std::optional<PlatformColor>(std::string_view name)>;
// Installs `catalogue` (an empty function for none) and returns the one before.
AssetCatalogue installAssetCatalogue(AssetCatalogue catalogue);

// The catalogue's colour of that name; none when it has none.
std::optional<PlatformColor> namedColor(std::string_view name);

// The nine asset colours in order, each from the catalogue or else its
// fallback at alpha 1.0. Built anew on every call.
std::vector<PlatformColor> crayolaColors();
// Asset colour `number` (1 to 9) from the catalogue, without fallback; none
// for a number outside 1...9 (without a lookup) or a colour the catalogue lacks.
std::optional<PlatformColor> crayolaColor(std::int64_t number);

// A keyed archive of the colour: one "NSColor" object holding the colour
// space and the four components.
std::vector<std::uint8_t> archivedData(const PlatformColor& color);
// Reads what `archivedData` writes (binary or XML property list; the root
// must be an "NSColor" object). Absent for absent bytes; bytes that do not
// decode give none and write "Failed to unarchive NSColor object: " and the
// error at error level on `logger`, when one is given.
std::optional<PlatformColor> colorFromArchivedData(std::optional<std::span<const std::uint8_t>> data,
                                                   const Logger* logger = nullptr);

}  // namespace tessel::palette
