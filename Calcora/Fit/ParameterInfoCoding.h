#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Calcora/Fit/ParameterInfo.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyListCoder.h"

// The two stored forms of a fit parameter.
//
// Key-value form: a record of the keys of ParameterInfoCodingKey, through the
// platform's keyed encoder and decoder (`platform::Coding<ParameterInfoRef>`,
// so records and arrays of them encode like any other value).
//
// Keyed-archive form: one archived object of the class "Calcora.ParameterInfo"
// with the keys "value", "fixed", "limited", "limits", "uuid", "tiedToUUID",
// "tieFactor", "step", "relStep", "maxStep" and "side". The record's uuid is
// stored beside its tie, so that an archived list of parameters reads back
// with its ties. The reader never fails on what it finds inside the object:
// a missing key or a value it cannot use falls back to the default.
namespace calcora {

enum class ParameterInfoCodingKey : int {
    value = 0,
    fixed = 1,
    limited = 2,
    limits = 3,
    tiedTo = 4,
    tieFactor = 5,
    step = 6,
    relStep = 7,
    maxStep = 8,
    side = 9,
    uuid = 10,
    tiedToUUID = 11,
    name = 12,
};

// The key's text ("value", "tiedToUUID", ...).
std::string_view codingKeyName(ParameterInfoCodingKey key);
// By exact text, or by integer 0 to 12; anything else gives none.
std::optional<ParameterInfoCodingKey> codingKeyFromName(std::string_view name);
std::optional<ParameterInfoCodingKey> codingKeyFromInt(std::int64_t value);

// --- key-value form
void encodeParameterInfo(platform::KeyedEncoder& container, const ParameterInfo& info);
// Fails with the decoder's error (DecodingError): a required key missing, a
// value of the wrong kind, a side code outside -1 to 2, a uuid text that is no
// UUID; a nested "tiedTo" record fails the whole reading the same way.
ParameterInfoRef decodeParameterInfo(const platform::KeyedDecoder& container);

// --- keyed-archive form
class ParameterInfoArchiving {
public:
    static constexpr const char* kClassName = "Calcora.ParameterInfo";
    static bool supportsSecureCoding() { return true; }

    // Writes the record as one object of the archive; returns its UID.
    static platform::Uid encode(platform::KeyedArchiveWriter& archive, const ParameterInfo& info);
    // Reads the object at `uid` as a record. Never fails: an object of another
    // class, or any value it cannot use, gives the defaults.
    static ParameterInfoRef decode(const platform::KeyedArchiveReader& archive, platform::Uid uid);

    // An archive whose root object is the record.
    static std::vector<std::uint8_t> archivedData(const ParameterInfo& info);
    // The record at the root of an archive. Bytes that are no keyed archive,
    // and an archive whose root is missing or is no parameter record, fail
    // with platform::CocoaError (coderReadCorrupt).
    static ParameterInfoRef unarchived(std::span<const std::uint8_t> bytes);
};

}  // namespace calcora

template <>
struct platform::Coding<calcora::ParameterInfoRef> {
    static void encode(platform::Encoder& encoder, const calcora::ParameterInfoRef& info);
    static calcora::ParameterInfoRef decode(const platform::Decoder& decoder);
};
