/*
 * Turns a Color into its name, its platform colour and its stored property-list form, and reads
 * that form back. The numeric value of a ColorCase ties the parts together: it indexes the name
 * table and, less firstNamedColorCase, the rows of the named colours, so enum, names and rows must
 * keep one order. nsColor picks one of three sources by kind. The archive functions rely on the
 * Coding functions at the end, which write the case name as the key and find the case again
 * through caseNamed. A failed write ends the process, while a failed read gives none.
 */
#include "Tessel/Color.h"

#include "Tessel/ColorCoding.h"
#include "Tessel/FatalError.h"
#include "Tessel/NamedColourTable.h"
#include "platform/XmlPropertyListReader.h"

#include <exception>
#include <string>
#include <unordered_map>

namespace tessel {

namespace {

constexpr std::string_view notImplemented = "not implemented yet";

// The platform cases as fixed sRGB colours (there are no dynamic system colours here).
PlatformColor platformCaseColor(ColorCase kind) {
    using C = ColorCase;
    switch (kind) {
        case C::macOsBlack: return PlatformColor::sRGB8(0, 0, 0, 1.0);
        case C::macOsRed: return PlatformColor::sRGB8(255, 0, 0, 1.0);
        case C::macOsBlue: return PlatformColor::sRGB8(0, 0, 255, 1.0);
        case C::macOsGreen: return PlatformColor::sRGB8(0, 255, 0, 1.0);
        case C::macOsWhite: return PlatformColor::sRGB8(255, 255, 255, 1.0);
        case C::macOsSystemBlue: return PlatformColor::sRGB8(0, 122, 255, 1.0);
        case C::macOsSystemGreen: return PlatformColor::sRGB8(40, 205, 65, 1.0);
        case C::macOsSystemYellow: return PlatformColor::sRGB8(255, 204, 0, 1.0);
        case C::macOsSystemOrange: return PlatformColor::sRGB8(255, 149, 0, 1.0);
        case C::macOsSystemRed: return PlatformColor::sRGB8(255, 59, 48, 1.0);
        case C::macOsGray: return PlatformColor::sRGB8(128, 128, 128, 1.0);
        case C::macOsDarkGray: return PlatformColor::sRGB8(85, 85, 85, 1.0);
        case C::macOsLightGray: return PlatformColor::sRGB8(170, 170, 170, 1.0);
        // The one platform colour here that is not opaque: nsColor gives 0.85 whatever alpha the
        // Color carries.
        case C::macOsLabelColor: return PlatformColor::sRGB8(0, 0, 0, 0.85);
        // nsColor calls this only after isPlatform has held, so landing here means a platform case
        // has no line above.
        default: fatalError("Not a platform colour case", __FILE__, __LINE__);
    }
}

// Built once, on the first call, and shared afterwards; initialising a local static is
// thread-safe. The keys are views into colorCaseNames, so no name is copied.
const std::unordered_map<std::string_view, ColorCase>& casesByName() {
    static const auto table = [] {
        std::unordered_map<std::string_view, ColorCase> byName;
        byName.reserve(colorCaseCount);
        for (std::size_t i = 0; i < colorCaseCount; ++i) {
            // The position in the name table becomes the enum value. emplace keeps the first of
            // two equal names, so names must be unique for caseNamed to undo caseName.
            byName.emplace(detail::colorCaseNames[i], static_cast<ColorCase>(i));
        }
        return byName;
    }();
    return table;
}

}  // namespace

std::string_view Color::caseName(ColorCase kind) {
    // at() throws std::out_of_range for a value cast from a number beyond the table.
    return detail::colorCaseNames.at(static_cast<std::size_t>(kind));
}

std::optional<ColorCase> Color::caseNamed(std::string_view name) {
    const auto& table = casesByName();
    const auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::string_view Color::description() const {
    switch (kind_) {
        case ColorCase::macOsBlack:
        case ColorCase::macOsWhite:
        case ColorCase::macOsGray:
        case ColorCase::macOsDarkGray:
        case ColorCase::macOsLightGray:
            return caseName(kind_);
        default:
            return isNamed() ? caseName(kind_) : notImplemented;
    }
}

Color Color::withAlpha(double alpha) const {
    Color result = *this;
    // Only this method forces a platform case to 1.0: a Color built or decoded as macOsRed with
    // 0.5 keeps 0.5 in alpha() and in its archive.
    result.alpha_ = isPlatform() ? 1.0 : alpha;
    return result;
}

PlatformColor Color::nsColor() const {
    // custom needs its own test first: it is neither platform nor named, and would otherwise fall
    // through to the row lookup below.
    if (kind_ == ColorCase::custom) return PlatformColor::calibratedRGB(red_, green_, blue_, alpha_);
    if (isPlatform()) return platformCaseColor(kind_);
    return detail::namedColourValue(kind_, alpha_);
}

std::vector<std::uint8_t> Color::archivedData() const {
    try {
        return platform::PropertyListEncoder::encode(*this);
    } catch (const std::exception& error) {
        fatalError(std::string("Failed to archive Color enum: ") + error.what(), __FILE__, __LINE__);
    }
}

std::optional<Color> Color::fromArchivedData(std::optional<std::span<const std::uint8_t>> data) {
    if (!data) return std::nullopt;
    try {
        // Working storage for the conversion to binary form; it is declared out here so that it
        // outlives the decoding that may read from it.
        std::vector<std::uint8_t> converted;
        return platform::PropertyListDecoder::decode<Color>(platform::binaryPropertyListBytes(*data, converted));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

PlatformColor detail::namedColourValue(ColorCase kind, double alpha) {
    // The first named case maps to row 0. A kind below it makes the unsigned subtraction wrap to a
    // huge index, which at() rejects with an exception.
    const Rgb8 row = namedColourRows.at(static_cast<std::size_t>(kind) - firstNamedColorCase);
    return PlatformColor::sRGB8(row.red, row.green, row.blue, alpha);
}

}  // namespace tessel

void platform::Coding<tessel::Color>::encode(platform::Encoder& encoder, const tessel::Color& color) {
    platform::KeyedEncoder values = encoder.encodeCase(tessel::Color::caseName(color.kind()));
    if (color.kind() == tessel::ColorCase::custom) {
        values.encode("red", color.red());
        values.encode("green", color.green());
        values.encode("blue", color.blue());
    }
    values.encode("alpha", color.alpha());
}

tessel::Color platform::Coding<tessel::Color>::decode(const platform::Decoder& decoder) {
    // Returning none marks a key as no case name; otherwise the enum value travels through
    // decodeCase as an index and is cast back below.
    const platform::EnumCase found = decoder.decodeCase([](std::string_view key) -> std::optional<std::size_t> {
        const auto kind = tessel::Color::caseNamed(key);
        if (!kind) return std::nullopt;
        return static_cast<std::size_t>(*kind);
    });
    const auto kind = static_cast<tessel::ColorCase>(found.index);
    if (kind == tessel::ColorCase::custom) {
        const auto red = found.values.decode<double>("red");
        const auto green = found.values.decode<double>("green");
        const auto blue = found.values.decode<double>("blue");
        const auto alpha = found.values.decode<double>("alpha");
        return tessel::Color::custom(red, green, blue, alpha);
    }
    return tessel::Color(kind, found.values.decode<double>("alpha"));
}
