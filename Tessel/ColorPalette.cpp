/*
 * Makes platform colours without a Color, looks up asset colours in an installable catalogue, and
 * archives a single colour. The installed catalogue is shared state guarded by catalogueMutex, and
 * lookups run on a copy of it. crayolaColors falls back to the fixed components, while
 * crayolaColor does not. archivedData and colorFromArchivedData share the class name, space names
 * and keys defined at the top. A failure to write ends the process; a failure to read is logged,
 * if there is a logger, and gives none.
 */
#include "Tessel/ColorPalette.h"

#include "Tessel/FatalError.h"
#include "platform/CocoaError.h"
#include "platform/KeyedArchive.h"
#include "platform/XmlPropertyListReader.h"

#include <exception>
#include <mutex>
#include <string>

namespace tessel::palette {

namespace {

// This name and the strings below are part of the stored form: changing one makes archives written
// earlier unreadable.
constexpr const char* colorClass = "NSColor";
// Keys of the archived colour object.
constexpr std::string_view spaceKey = "space";
constexpr std::string_view srgbSpace = "sRGB";
constexpr std::string_view calibratedSpace = "calibratedRGB";
// The order must match the component arrays in decodeColorObject and archivedData, which are
// paired with these keys by index.
constexpr std::array<std::string_view, 4> componentKeys = {"red", "green", "blue", "alpha"};

std::mutex catalogueMutex;
AssetCatalogue installedCatalogue;

// Copies the function under the lock and lets the caller run it after release, so a catalogue may
// itself install another one without deadlock, and a replaced one stays alive until its running
// lookup ends.
AssetCatalogue currentCatalogue() {
    std::lock_guard lock(catalogueMutex);
    return installedCatalogue;
}

// Since this never returns, the checks in decodeColorObject can go on to use a pointer or number
// right after testing it.
[[noreturn]] void failDecoding(const std::string& detail) {
    throw platform::CocoaError(platform::CocoaError::Code::coderReadCorrupt, "NSColor archive: " + detail);
}

PlatformColor decodeColorObject(const platform::Value& object) {
    const platform::Dictionary* entries = object.asDictionary();
    if (!entries) failDecoding("the colour object is no dictionary");
    const platform::Value* space = entries->find(spaceKey);
    const std::string* spaceName = space ? space->asString() : nullptr;
    if (!spaceName) failDecoding("the colour has no colour space");
    PlatformColor color;
    if (*spaceName == srgbSpace) {
        color.space = ColorSpace::sRGB;
    } else if (*spaceName == calibratedSpace) {
        color.space = ColorSpace::calibratedRGB;
    } else {
        // The name comes from the input, so at most 64 bytes of it go into the message.
        failDecoding("unknown colour space \"" + spaceName->substr(0, 64) + "\"");
    }
    // Same order as componentKeys. A missing component throws, so a partly filled colour is never
    // returned.
    double* components[] = {&color.red, &color.green, &color.blue, &color.alpha};
    for (std::size_t i = 0; i < componentKeys.size(); ++i) {
        const platform::Value* value = entries->find(componentKeys[i]);
        const std::optional<double> number = value ? value->asReal() : std::nullopt;
        if (!number) failDecoding("the colour has no real \"" + std::string(componentKeys[i]) + "\"");
        *components[i] = *number;
    }
    return color;
}

}  // namespace

PlatformColor lightBrown(double alpha) {
    return PlatformColor::sRGB8(181, 101, 29, alpha);
}

PlatformColor vividTangelo(double alpha) {
    return PlatformColor::sRGB8(240, 116, 39, alpha);
}

AssetCatalogue installAssetCatalogue(AssetCatalogue catalogue) {
    std::lock_guard lock(catalogueMutex);
    // After the swap the parameter holds the previous catalogue, which is handed back. Parameters
    // outlive the lock guard, so the old function is not destroyed while the mutex is held.
    std::swap(installedCatalogue, catalogue);
    return catalogue;
}

std::optional<PlatformColor> namedColor(std::string_view name) {
    const AssetCatalogue catalogue = currentCatalogue();
    if (!catalogue) return std::nullopt;
    return catalogue(name);
}

std::vector<PlatformColor> crayolaColors() {
    std::vector<PlatformColor> colors;
    colors.reserve(crayolaAssets.size());
    for (const CrayolaAsset& asset : crayolaAssets) {
        // The catalogue is fetched anew for each asset, so an installation by another thread
        // during the loop can give a list mixed from both catalogues.
        colors.push_back(namedColor(asset.name).value_or(PlatformColor::sRGB8(asset.red, asset.green, asset.blue, 1.0)));
    }
    return colors;
}

std::optional<PlatformColor> crayolaColor(std::int64_t number) {
    // Checked before the subtraction and cast below, which turn number 1 into index 0 and number 9
    // into index 8.
    if (number < 1 || number > static_cast<std::int64_t>(crayolaAssets.size())) return std::nullopt;
    return namedColor(crayolaAssets[static_cast<std::size_t>(number - 1)].name);
}

std::vector<std::uint8_t> archivedData(const PlatformColor& color) {
    try {
        platform::KeyedArchiveWriter archive;
        // The root's place is taken first and filled by set at the end, once the dictionary that
        // refers to the class by its Uid is complete.
        const platform::Uid root = archive.reserve();
        const platform::Uid colorClassUid = archive.classDescription(colorClass, {colorClass, "NSObject"});
        platform::Dictionary object;
        object.append("$class", platform::Value::uid(colorClassUid));
        object.append(std::string(spaceKey), platform::Value::string(std::string(
                                                 color.space == ColorSpace::sRGB ? srgbSpace : calibratedSpace)));
        const double components[] = {color.red, color.green, color.blue, color.alpha};
        for (std::size_t i = 0; i < componentKeys.size(); ++i) {
            object.append(std::string(componentKeys[i]), platform::Value::float64(components[i]));
        }
        archive.set(root, platform::Value::dictionary(std::move(object)));
        archive.setTop("root", root);
        return archive.bytes();
    } catch (const std::exception& error) {
        fatalError(std::string("Failed to archive NSColor object: ") + error.what(), __FILE__, __LINE__);
    }
}

std::optional<PlatformColor> colorFromArchivedData(std::optional<std::span<const std::uint8_t>> data,
                                                   const Logger* logger) {
    if (!data) return std::nullopt;
    try {
        // Must live as long as the archive reader, which may refer to bytes converted into it.
        std::vector<std::uint8_t> converted;
        const platform::KeyedArchiveReader archive(platform::binaryPropertyListBytes(*data, converted));
        const std::optional<platform::Uid> root = archive.top("root");
        // Uid 0 is the "$null" entry of a keyed archive, so a root pointing there means that no
        // object was stored.
        if (!root || root->value == 0) failDecoding("the archive holds no root object");
        // Only the colour class is allowed, as in secure decoding.
        const std::optional<std::string> className = archive.className(*root);
        // An absent class name also compares unequal, so a root without a class is refused here,
        // before its contents are decoded.
        if (className != colorClass) {
            failDecoding("the root object is " + (className ? "of class " + className->substr(0, 64) : "no object") +
                         ", not an NSColor");
        }
        return decodeColorObject(archive.value(*root));
    } catch (const std::exception& error) {
        if (logger) {
            LogEntry entry;
            entry.level = LogLevel::error;
            entry.message = std::string("Failed to unarchive NSColor object: ") + error.what();
            entry.source = "Tessel";
            entry.file = "Tessel/ColorPalette";
            entry.function = "colorFromArchivedData";
            entry.line = __LINE__;
            logger->log(entry);
        }
        return std::nullopt;
    }
}

}  // namespace tessel::palette
