#pragma once

#include "platform/BinaryPropertyListReader.h"
#include "platform/PropertyList.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The platform's keyed archive (NSKeyedArchiver, format version 100000): a
// binary property list {"$archiver": "NSKeyedArchiver", "$version": 100000,
// "$top": {key: UID}, "$objects": [...]} whose "$objects" holds the archived
// objects, element 0 being the string "$null" (UID 0 is nil).
//
// The document file and each simulation's ion blob are archives whose root is
// a data object; `archiveRootData` and `unarchiveRootData` are that fast path.
// `KeyedArchiveReader` and `KeyedArchiveWriter` are the primitives for
// archives of object graphs (objects as dictionaries with a "$class" UID that
// points at a shared {"$classname", "$classes"} description).
namespace platform {

// An archive whose root object is the given bytes as a data object:
// {"$top": {"root": UID 1}, "$objects": ["$null", <data>]}.
std::vector<std::uint8_t> archiveRootData(std::span<const std::uint8_t> data);

// The bytes of an archive's root data object, as a view into `archive`. The
// root may be an inline data object or an NSData / NSMutableData object whose
// "NS.data" (or "NS.bytes") holds the bytes, inline or by UID.
//
// Errors: bytes that are no keyed archive, and a root of a class other than
// NSData, fail with the unarchiver's error (CocoaError coderReadCorrupt, 4864);
// an archive without a root object, or whose root is no data object (a string,
// a number), fails with CocoaError fileReadCorruptFile (259).
std::span<const std::uint8_t> unarchiveRootData(std::span<const std::uint8_t> archive);

// The first bytes of every keyed archive: a binary property list's header. `checkArchiveStart` fails as
// unarchiveRootData does for bytes that cannot start an archive; fewer bytes are not judged.
inline constexpr std::size_t archiveStartSize = 8;
void checkArchiveStart(std::span<const std::uint8_t> firstBytes);

class KeyedArchiveReader {
public:
    // Checks the archive's top level; fails with CocoaError coderReadCorrupt (4864).
    explicit KeyedArchiveReader(std::span<const std::uint8_t> archive);

    const BinaryPropertyListReader& propertyList() const { return reader_; }

    // The UID under a key of "$top" ("root" for a root object); absent when missing.
    std::optional<Uid> top(std::string_view key = "root") const;
    // The number of entries of "$objects".
    std::uint64_t objectCount() const { return objects_.count; }
    // The list object that a UID stands for; fails (4864) for a UID outside "$objects".
    ObjectInfo object(Uid uid) const;
    // The value tree of "$objects"[uid] (UIDs inside stay UIDs).
    Value value(Uid uid) const;
    // For an object stored as a dictionary with "$class": the class's
    // "$classname"; absent for inline objects (strings, numbers, data).
    std::optional<std::string> className(Uid uid) const;
    // "$classes" of the object's class description (the class and its superclasses).
    std::vector<std::string> classHierarchy(Uid uid) const;

    [[noreturn]] void fail(const std::string& detail) const;

private:
    std::optional<ObjectInfo> classDescription(Uid uid) const;
    std::optional<ObjectRef> entry(const ObjectInfo& dictionary, std::string_view key) const;

    BinaryPropertyListReader reader_;
    ObjectInfo topDictionary_;
    ObjectInfo objects_;
};

class KeyedArchiveWriter {
public:
    KeyedArchiveWriter();  // "$objects"[0] = "$null"

    // Appends an object (not null); returns its UID.
    Uid add(Value object);
    // Reserves a UID for an object given later with `set` (for objects that
    // refer to each other); `bytes` refuses a reservation that was never set.
    Uid reserve();
    void set(Uid uid, Value object);
    // The shared class description {"$classname": name, "$classes": classes}; one UID per name.
    Uid classDescription(const std::string& name, const std::vector<std::string>& classes);
    // An entry of "$top" ("root" for the root object).
    void setTop(std::string key, Uid uid);

    std::vector<std::uint8_t> bytes() const;

private:
    Array objects_;
    Dictionary top_;
    std::vector<std::pair<std::string, Uid>> classes_;
};

namespace detail {
// Writes an archive whose root data object's bytes `writePayload` appends to
// the buffer it gets; `payloadBound` is an upper bound of their length. The
// payload is written in place, without a second copy.
std::vector<std::uint8_t> archiveRootDataWrittenBy(std::uint64_t payloadBound,
                                                   const std::function<void(std::vector<std::uint8_t>&)>& writePayload);
// The same archive for a payload of `length` bytes, around it: its bytes before
// the payload and after it.
std::vector<std::uint8_t> archiveBytesBefore(std::uint64_t length);
std::vector<std::uint8_t> archiveBytesAfter(std::uint64_t length);
}  // namespace detail

}  // namespace platform
