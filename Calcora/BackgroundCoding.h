#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Calcora/Background.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyListCoder.h"

// The two stored forms of a background model.
//
// Key-value form: a record of the keys of BackgroundCodingKey in that order:
// "model" (the integer code; decoding refuses one outside 0-3 as corrupted
// data), "flatModel", the four arrays (lists of floats, "$null" when absent;
// a missing key reads as absent too), "pellamTau" and "pellamLambda". Every
// scalar is required; any error of the decoder ends decoding.
//
// Keyed-archive form: one object of the class "Calcora.Background" with
// "model1" (integer), "flatModel" (float), each present array as an NSArray of
// NSNumber under its own name, "pellamTau" and "pellamLambda" (floats). The
// reader never fails on what it finds inside the object: a "model1" outside
// 0-3 falls back to the older key "model" (data whose first byte, 0 for no
// bytes, is a code 0-3; otherwise the model stays flat), a missing number reads
// as 0, and an array that is missing or not all numbers stays absent.
namespace calcora {

enum class BackgroundCodingKey : int {
    model = 0,
    flatModel = 1,
    userModelTime = 2,
    userModelAmplitude = 3,
    pellamModelAmplitude = 4,
    pellamModelKnots = 5,
    pellamTau = 6,
    pellamLambda = 7,
};

std::string_view codingKeyName(BackgroundCodingKey key);
// By exact text or by integer 0 to 7; anything else gives none.
std::optional<BackgroundCodingKey> backgroundCodingKeyFromName(std::string_view name);
std::optional<BackgroundCodingKey> backgroundCodingKeyFromInt(std::int64_t value);

// --- key-value form
void encodeBackground(platform::KeyedEncoder& container, const Background& background);
std::unique_ptr<Background> decodeBackground(const platform::KeyedDecoder& container);

// --- keyed-archive form
class BackgroundArchiving {
public:
    static constexpr const char* kClassName = "Calcora.Background";

    // Writes the model as one object of the archive; returns its UID.
    static platform::Uid encode(platform::KeyedArchiveWriter& archive, const Background& background);
    // Reads the object at `uid`. Never fails: an object of another class, or
    // any value it cannot use, gives the defaults.
    static std::unique_ptr<Background> decode(const platform::KeyedArchiveReader& archive, platform::Uid uid);

    // An archive whose root object is the model.
    static std::vector<std::uint8_t> archivedData(const Background& background);
    // The model at the root of an archive. Bytes that are no keyed archive, and
    // an archive whose root is missing or is no background model, fail with
    // platform::CocoaError (coderReadCorrupt).
    static std::unique_ptr<Background> unarchived(std::span<const std::uint8_t> bytes);
};

}  // namespace calcora

template <>
struct platform::Coding<calcora::Background::Model>
    : platform::CodeEnumCoding<calcora::Background::Model, calcora::Background::Model::none,
                               calcora::Background::Model::flat, calcora::Background::Model::user,
                               calcora::Background::Model::pellam> {
    static constexpr std::string_view typeName = "BackgroundModel";
};

template <>
struct platform::Coding<std::unique_ptr<calcora::Background>> {
    static void encode(platform::Encoder& encoder, const std::unique_ptr<calcora::Background>& background);
    static std::unique_ptr<calcora::Background> decode(const platform::Decoder& decoder);
};
