#pragma once

#include "platform/CocoaError.h"
#include "platform/PropertyList.h"
#include "platform/detail/BigEndian.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

// Reading the binary property list format (bplist00).
//
// The reader checks the header and the trailer once, and then reads objects
// where they lie, on demand: a caller walks the list by object references,
// reads numeric arrays straight into typed columns and materialises a value
// tree only where it wants one. Every offset, reference, count and length is
// bounded by the bytes present; a damaged list fails with a `CocoaError`
// (`propertyListReadCorrupt`, 3840) whose detail names what is wrong.
namespace platform {

// The number of an object in the list (an index into its offset table).
using ObjectRef = std::uint64_t;

// An object's marker and extent, checked to lie inside the object table.
struct ObjectInfo {
    ObjectRef ref = 0;
    ValueKind kind = ValueKind::null;
    std::uint8_t marker = 0;
    // Strings: characters (ASCII bytes or UTF-16 units); data: bytes;
    // arrays, sets, dictionaries: entries; integers, reals, dates, UIDs: payload bytes.
    std::uint64_t count = 0;
    std::size_t offset = 0;   // offset of the marker in the list's bytes
    std::size_t payload = 0;  // offset of the payload
    bool utf16 = false;       // a string stored in UTF-16
};

// A number, boolean or "$null" marker as it lies in the list, for the typed fast paths.
struct NumberObject {
    enum class Type : std::uint8_t { integer, unsignedInteger, real32, real64, boolean, nullMarker, other };
    Type type = Type::other;
    std::uint64_t bits = 0;            // the integer (two's complement for `integer`), the real's bits, 0/1
    ValueKind kind = ValueKind::null;  // what the object is, for messages

    double realValue() const;  // for real32 / real64
};

class BinaryPropertyListReader {
public:
    // Containers nest at most this deep when a value tree is built.
    static constexpr unsigned maximumDepth = 512;

    // Checks the header and trailer. The bytes are not copied and must outlive the reader.
    explicit BinaryPropertyListReader(std::span<const std::uint8_t> bytes);
    // Fails as the constructor does when the bytes do not start with the header; fewer bytes than the
    // header are left for the constructor to judge.
    static void checkHeader(std::span<const std::uint8_t> firstBytes);

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::uint64_t objectCount() const { return objectCount_; }
    ObjectRef topObject() const { return top_; }
    unsigned referenceSize() const { return refSize_; }
    unsigned offsetSize() const { return offsetSize_; }

    ObjectInfo object(ObjectRef ref) const;
    // Element `index` of an array or set; for a dictionary, keys are 0..count-1
    // and values count..2*count-1.
    ObjectRef reference(const ObjectInfo& container, std::uint64_t index) const;
    ObjectRef keyReference(const ObjectInfo& dictionary, std::uint64_t i) const { return reference(dictionary, i); }
    ObjectRef valueReference(const ObjectInfo& dictionary, std::uint64_t i) const {
        return reference(dictionary, dictionary.count + i);
    }

    // Scalars of an object already known to be of that kind.
    std::string string(const ObjectInfo& info) const;  // UTF-8
    // An ASCII string's characters without copying; empty for UTF-16 strings.
    std::string_view asciiView(const ObjectInfo& info) const;
    bool stringEquals(const ObjectInfo& info, std::string_view utf8) const;
    std::span<const std::uint8_t> data(const ObjectInfo& info) const;
    Uid uid(const ObjectInfo& info) const;
    // The value of a scalar object (anything but array, set, dictionary).
    Value scalar(const ObjectInfo& info) const;

    // The value tree of an object and everything it holds. Fails on reference
    // cycles and on nesting deeper than `maximumDepth`; containers referenced
    // from several places are built once and shared.
    Value value(ObjectRef ref) const;
    Value root() const { return value(top_); }

    // A number, boolean or "$null" marker at `ref`, read without building a value.
    [[gnu::always_inline]] NumberObject number(ObjectRef ref) const;

    // Calls `visit(index, ref)` for every element of an array or set, reading
    // the references at the list's width.
    template <typename Visit>
    void forEachElement(const ObjectInfo& array, Visit&& visit) const;

    // Calls `visit(index, number)` for every element of an array or set, with
    // the element read as by `number`. The elements a little ahead are
    // fetched early, so the cache misses of a long array overlap.
    template <typename Visit>
    void forEachNumber(const ObjectInfo& array, Visit&& visit) const;

    // Whether every element of an array or set is the "$null" marker, read
    // without building a value: false for an empty one, and false rather than
    // a failure where an element cannot be read.
    bool holdsOnlyNullMarkers(const ObjectInfo& array) const;

    [[noreturn]] void fail(const std::string& detail) const;

private:
    static std::uint64_t readWidth(const std::uint8_t* p, unsigned width);
    std::size_t offsetOf(ObjectRef ref) const;
    // The failures of the paths above, kept out of their way.
    [[noreturn, gnu::cold, gnu::noinline]] void failReference(ObjectRef ref) const;
    [[noreturn, gnu::cold, gnu::noinline]] void failOffset(ObjectRef ref, std::uint64_t offset) const;
    [[noreturn, gnu::cold, gnu::noinline]] void failRunsPast(ObjectRef ref, std::size_t at) const;
    [[gnu::noinline]] NumberObject otherObject(ObjectRef ref) const;
    std::uint64_t countAt(std::size_t& pos, std::uint8_t marker) const;

    template <unsigned Width, typename Visit>
    void forEachElementFixed(const ObjectInfo& array, Visit& visit) const;
    template <unsigned Width, typename Visit>
    void forEachNumberFixed(const ObjectInfo& array, Visit& visit) const;
    template <unsigned Width>
    bool allElementsAre(const ObjectInfo& array, ObjectRef ref) const;
    void prefetchObject(ObjectRef ref) const {
        if (ref < objectCount_) {
            const std::uint64_t offset = readWidth(base_ + tableOffset_ + ref * offsetSize_, offsetSize_);
            if (offset < tableOffset_) __builtin_prefetch(base_ + offset);
        }
    }

    std::span<const std::uint8_t> bytes_;
    const std::uint8_t* base_ = nullptr;
    std::uint64_t objectCount_ = 0;
    ObjectRef top_ = 0;
    std::size_t tableOffset_ = 0;  // where the object table ends and the offset table begins
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
};

// Reads a whole binary property list into a value tree.
Value readBinaryPropertyList(std::span<const std::uint8_t> bytes);

// ---------------------------------------------------------------------------

inline std::uint64_t BinaryPropertyListReader::readWidth(const std::uint8_t* p, unsigned width) {
    switch (width) {
        case 1:
            return p[0];
        case 2:
            return detail::readBigEndianFixed<2>(p);
        case 3:
            return detail::readBigEndianFixed<3>(p);
        case 4:
            return detail::readBigEndianFixed<4>(p);
        case 8:
            return detail::readBigEndianFixed<8>(p);
        default:
            return detail::readBigEndian(p, width);
    }
}

inline std::size_t BinaryPropertyListReader::offsetOf(ObjectRef ref) const {
    if (ref >= objectCount_) failReference(ref);
    const std::uint64_t offset = readWidth(base_ + tableOffset_ + ref * offsetSize_, offsetSize_);
    if (offset < 8 || offset >= tableOffset_) failOffset(ref, offset);
    return static_cast<std::size_t>(offset);
}

[[gnu::always_inline]] inline NumberObject BinaryPropertyListReader::number(ObjectRef ref) const {
    const std::size_t at = offsetOf(ref);
    const std::uint8_t* p = base_ + at;
    const std::size_t room = tableOffset_ - at - 1;  // payload bytes that can follow the marker
    NumberObject n;
    switch (*p) {
        case 0x08:
            n.type = NumberObject::Type::boolean, n.kind = ValueKind::boolean, n.bits = 0;
            return n;
        case 0x09:
            n.type = NumberObject::Type::boolean, n.kind = ValueKind::boolean, n.bits = 1;
            return n;
        case 0x10:
            if (room < 1) break;
            n.type = NumberObject::Type::integer, n.kind = ValueKind::integer, n.bits = p[1];
            return n;
        case 0x11:
            if (room < 2) break;
            n.type = NumberObject::Type::integer, n.kind = ValueKind::integer;
            n.bits = detail::readBigEndianFixed<2>(p + 1);
            return n;
        case 0x12:
            if (room < 4) break;
            n.type = NumberObject::Type::integer, n.kind = ValueKind::integer;
            n.bits = detail::readBigEndianFixed<4>(p + 1);
            return n;
        case 0x13:
            if (room < 8) break;
            n.type = NumberObject::Type::integer, n.kind = ValueKind::integer;
            n.bits = detail::readBigEndianFixed<8>(p + 1);
            return n;
        case 0x14:
            if (room < 16) break;
            n.type = NumberObject::Type::unsignedInteger, n.kind = ValueKind::integer;
            n.bits = detail::readBigEndianFixed<8>(p + 9);
            return n;
        case 0x22:
            if (room < 4) break;
            n.type = NumberObject::Type::real32, n.kind = ValueKind::real;
            n.bits = detail::readBigEndianFixed<4>(p + 1);
            return n;
        case 0x23:
            if (room < 8) break;
            n.type = NumberObject::Type::real64, n.kind = ValueKind::real;
            n.bits = detail::readBigEndianFixed<8>(p + 1);
            return n;
        case 0x55:
            n.kind = ValueKind::string;
            if (room >= 5 && std::memcmp(p + 1, "$null", 5) == 0) n.type = NumberObject::Type::nullMarker;
            return n;
        default:
            return otherObject(ref);
    }
    failRunsPast(ref, at);
}

template <unsigned Width, typename Visit>
void BinaryPropertyListReader::forEachElementFixed(const ObjectInfo& array, Visit& visit) const {
    const std::uint8_t* p = base_ + array.payload;
    for (std::uint64_t i = 0; i < array.count; ++i, p += Width) {
        visit(i, static_cast<ObjectRef>(detail::readBigEndianFixed<Width>(p)));
    }
}

template <unsigned Width, typename Visit>
void BinaryPropertyListReader::forEachNumberFixed(const ObjectInfo& array, Visit& visit) const {
    // Two stages ahead: the offset-table entry of element i + 2d, the object of element i + d.
    constexpr std::uint64_t distance = 8;
    const std::uint8_t* refs = base_ + array.payload;
    const std::uint64_t n = array.count;
    auto refAt = [refs](std::uint64_t i) {
        return static_cast<ObjectRef>(detail::readBigEndianFixed<Width>(refs + i * Width));
    };
    for (std::uint64_t i = 0; i < n; ++i) {
        if (i + 2 * distance < n) {
            const ObjectRef far = refAt(i + 2 * distance);
            if (far < objectCount_) __builtin_prefetch(base_ + tableOffset_ + far * offsetSize_);
        }
        if (i + distance < n) prefetchObject(refAt(i + distance));
        visit(i, number(refAt(i)));
    }
}

template <typename Visit>
void BinaryPropertyListReader::forEachNumber(const ObjectInfo& array, Visit&& visit) const {
    if (array.kind != ValueKind::array && array.kind != ValueKind::set) {
        fail("object " + std::to_string(array.ref) + " is " + kindName(array.kind) + ", not an array");
    }
    switch (refSize_) {
        case 1:
            forEachNumberFixed<1>(array, visit);
            break;
        case 2:
            forEachNumberFixed<2>(array, visit);
            break;
        case 3:
            forEachNumberFixed<3>(array, visit);
            break;
        case 4:
            forEachNumberFixed<4>(array, visit);
            break;
        default:
            for (std::uint64_t i = 0; i < array.count; ++i)
                visit(i, number(reference(array, i)));
            break;
    }
}

template <typename Visit>
void BinaryPropertyListReader::forEachElement(const ObjectInfo& array, Visit&& visit) const {
    if (array.kind != ValueKind::array && array.kind != ValueKind::set) {
        fail("object " + std::to_string(array.ref) + " is " + kindName(array.kind) + ", not an array");
    }
    switch (refSize_) {
        case 1:
            forEachElementFixed<1>(array, visit);
            break;
        case 2:
            forEachElementFixed<2>(array, visit);
            break;
        case 4:
            forEachElementFixed<4>(array, visit);
            break;
        default:
            for (std::uint64_t i = 0; i < array.count; ++i)
                visit(i, reference(array, i));
            break;
    }
}

}  // namespace platform
