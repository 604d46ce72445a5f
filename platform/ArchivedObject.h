#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/KeyedArchive.h"
#include "platform/PropertyList.h"
#include "platform/Uuid.h"

// Helpers for classes that archive themselves into a keyed archive as one
// object of their own: writing the Foundation objects they refer to, and
// reading their values back the way a secure unarchiver restricted to a few
// classes would hand them over.
namespace platform {

// An NSArray of the given inline elements (numbers, strings, data); returns its UID.
Uid archiveArrayObject(KeyedArchiveWriter& archive, const Array& elements);
// An NSUUID holding the 16 bytes; returns its UID.
Uid archiveUuidObject(KeyedArchiveWriter& archive, const Uuid& uuid);

// Reads the values of one archived object (its dictionary). Anything damaged,
// of another kind or of another class counts as missing: nothing here throws.
class ArchivedObjectReader {
public:
    ArchivedObjectReader(const KeyedArchiveReader& archive, const Dictionary& object)
        : archive_(archive), object_(object) {}

    // An inline number (a real, an integer or a boolean) under the key.
    std::optional<double> number(std::string_view key) const;
    // A boolean, or an integer read as its truth.
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    // The elements of an NSArray object under the key, each an inline value.
    std::optional<Array> array(std::string_view key) const;
    std::optional<Uuid> uuid(std::string_view key) const;
    // The bytes of data under the key: inline, or an NSData / NSMutableData
    // object whose "NS.data" (or "NS.bytes") holds them inline or by UID.
    std::optional<std::vector<std::uint8_t>> data(std::string_view key) const;

private:
    std::optional<Value> valueAt(Uid uid) const;
    // The object a UID under the key names, when its class is one of `classes`.
    std::optional<Dictionary> referenced(std::string_view key, std::initializer_list<std::string_view> classes) const;

    const KeyedArchiveReader& archive_;
    const Dictionary& object_;
};

}  // namespace platform
