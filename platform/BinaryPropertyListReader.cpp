/*
 * Decodes a binary property list directly from the caller's bytes, which it points into and does
 * not copy. The constructor checks the trailer and the offset table first, because later reads
 * rely on the sizes found there. object() then turns a reference into an ObjectInfo whose payload
 * is known to fit before the offset table, and the accessors read that payload without checking
 * its bounds again. TreeBuilder combines these steps into whole Value trees. Damage is reported as
 * a CocoaError thrown through fail() or checkHeader().
 */
#include "platform/BinaryPropertyListReader.h"

#include "platform/detail/Utf.h"

#include <bit>
#include <cstdio>
#include <unordered_map>

namespace platform {

namespace {

std::string hexByte(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b);
    return text;
}

}  // namespace

// For real32 the low 32 bits hold the float's pattern, which widens to double without loss. Every
// other type is read as a double's pattern, so the caller must know the object is a real before
// asking.
double NumberObject::realValue() const {
    if (type == Type::real32) return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    return std::bit_cast<double>(bits);
}

// Does not return: scalar() ends in a call to it with no value after it, and the checks elsewhere
// count on nothing below them running.
void BinaryPropertyListReader::fail(const std::string& detail) const {
    throw CocoaError(CocoaError::Code::propertyListReadCorrupt, detail);
}

void BinaryPropertyListReader::failReference(ObjectRef ref) const {
    fail("object reference " + std::to_string(ref) + " is out of range (the list has " + std::to_string(objectCount_) +
         " objects)");
}

// Objects can only lie between the 8-byte header and the offset table, hence the range in the
// message.
void BinaryPropertyListReader::failOffset(ObjectRef ref, std::uint64_t offset) const {
    fail("offset " + std::to_string(offset) + " of object " + std::to_string(ref) +
         " lies outside the object table (8 to " + std::to_string(tableOffset_) + ")");
}

void BinaryPropertyListReader::failRunsPast(ObjectRef ref, std::size_t at) const {
    fail("object " + std::to_string(ref) + " at offset " + std::to_string(at) + " runs past the object table");
}

// Only the kind is filled in; the other fields keep their defaults and say nothing about the
// object.
NumberObject BinaryPropertyListReader::otherObject(ObjectRef ref) const {
    NumberObject n;
    n.kind = object(ref).kind;  // names the kind, or fails on a damaged object
    return n;
}

// Compares seven bytes, so the digit after "bplist0" is not examined. Fewer than seven bytes pass
// silently, as they are too few to judge; the constructor deals with short input before it calls
// this.
void BinaryPropertyListReader::checkHeader(std::span<const std::uint8_t> firstBytes) {
    if (firstBytes.size() >= 7 && std::memcmp(firstBytes.data(), "bplist0", 7) != 0) {
        throw CocoaError(CocoaError::Code::propertyListReadCorrupt,
                         "not a binary property list (no \"bplist00\" header)");
    }
}

// The checks build on each other: the division and the shifts need valid widths, and the
// subtraction needs a table offset inside the file. Keep their order when adding one.
BinaryPropertyListReader::BinaryPropertyListReader(std::span<const std::uint8_t> bytes)
    : bytes_(bytes), base_(bytes.data()) {
    const std::size_t size = bytes.size();
    // Eight bytes of header, one more byte and a 32-byte trailer. A file of exactly 41 bytes gets
    // past this, but its table could only start at 9, leaving 0 bytes of table, and the count
    // check below refuses it.
    if (size < 8 + 1 + 32) {
        if (size >= 7 && std::memcmp(base_, "bplist0", 7) == 0) {
            fail("binary property list of " + std::to_string(size) + " bytes is too short to hold a trailer");
        }
        fail("not a binary property list (" + std::to_string(size) + " bytes, no \"bplist00\" header)");
    }
    checkHeader(bytes);

    // The trailer is the last 32 bytes. Its first six are not looked at; the two widths follow,
    // then three 8-byte big-endian numbers.
    const std::uint8_t* trailer = base_ + size - 32;
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    objectCount_ = detail::readBigEndianFixed<8>(trailer + 8);
    top_ = detail::readBigEndianFixed<8>(trailer + 16);
    const std::uint64_t tableOffset = detail::readBigEndianFixed<8>(trailer + 24);

    // A width of 0 would divide by zero in the table check below, and more than 8 bytes would not
    // fit the 64-bit values read.
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
        fail("trailer gives offsets of " + std::to_string(offsetSize_) + " and references of " +
             std::to_string(refSize_) + " bytes (1 to 8 allowed); the file is truncated or its trailer damaged");
    }
    if (objectCount_ < 1) fail("trailer gives no objects");
    if (top_ >= objectCount_) {
        fail("top object " + std::to_string(top_) + " is out of range (the list has " + std::to_string(objectCount_) +
             " objects)");
    }
    // The lower bound leaves room for at least one object byte after the header; the upper one
    // keeps the subtraction below from wrapping round.
    if (tableOffset < 9 || tableOffset > size - 32) {
        fail("offset table at " + std::to_string(tableOffset) + " lies outside the file of " + std::to_string(size) +
             " bytes (the file is truncated or damaged)");
    }
    const std::uint64_t tableBytes = size - 32 - tableOffset;
    // Divides instead of multiplying count by width, since that product could overflow. For a
    // 100-byte file with the table at 50, 18 bytes remain, so 2-byte offsets require exactly 9
    // objects. Passing this also bounds objectCount_ by the file's size, which keeps TreeBuilder's
    // state vector small.
    if (tableBytes % offsetSize_ != 0 || tableBytes / offsetSize_ != objectCount_) {
        fail("offset table of " + std::to_string(objectCount_) + " objects of " + std::to_string(offsetSize_) +
             " bytes at " + std::to_string(tableOffset) + " does not end at the trailer of the " +
             std::to_string(size) + "-byte file (the file is truncated or damaged)");
    }
    // The width is tested first because shifting a 64-bit value by 64 is undefined. With 1-byte
    // references a list of 255 objects passes.
    if (refSize_ < 8 && (objectCount_ >> (8 * refSize_)) != 0) {
        fail("references of " + std::to_string(refSize_) + " bytes cannot number " + std::to_string(objectCount_) +
             " objects");
    }
    if (offsetSize_ < 8 && (tableOffset >> (8 * offsetSize_)) != 0) {
        fail("offsets of " + std::to_string(offsetSize_) + " bytes cannot reach the offset table at " +
             std::to_string(tableOffset));
    }
    tableOffset_ = static_cast<std::size_t>(tableOffset);
    // Called for its checks only, so that a bad offset of the top object already fails here and
    // not at the first read.
    offsetOf(top_);
}

// On entry pos is just past the marker; on return it is at the first payload byte. A low nibble of
// 0 to 14 is the count itself. The bytes 5F 10 14 give a count of 20 and move pos on by two. The
// count is not yet compared with the space left; object() does that.
std::uint64_t BinaryPropertyListReader::countAt(std::size_t& pos, std::uint8_t marker) const {
    if ((marker & 0x0F) != 0x0F) return marker & 0x0F;
    // A count of 15 or more follows as an integer object.
    if (pos >= tableOffset_) fail("count of the object at offset " + std::to_string(pos - 1) + " is missing");
    const std::uint8_t intMarker = base_[pos];
    // The low nibble is the power of two of the width, so at most 3 for the 8 bytes that fit the
    // result.
    if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) {
        fail("count of the object at offset " + std::to_string(pos - 1) + " is not an integer (marker " +
             hexByte(intMarker) + ")");
    }
    const unsigned width = 1u << (intMarker & 0x0F);
    // pos is below tableOffset_ here, so the subtraction cannot wrap.
    if (tableOffset_ - pos - 1 < width) {
        fail("count of the object at offset " + std::to_string(pos - 1) + " runs past the object table");
    }
    const std::uint64_t count = detail::readBigEndian(base_ + pos + 1, width);
    pos += 1 + width;
    return count;
}

// The marker's high nibble selects the kind, the low one gives a width or a count. Contents are
// not decoded, only measured: count times unitBytes must fit before the offset table. The
// accessors depend on that, so they must be given an info that came from this method of the same
// reader.
ObjectInfo BinaryPropertyListReader::object(ObjectRef ref) const {
    const std::size_t at = offsetOf(ref);
    ObjectInfo info;
    info.ref = ref;
    info.offset = at;
    info.marker = base_[at];
    std::size_t pos = at + 1;
    std::uint64_t unitBytes = 0;  // bytes per counted unit
    const std::uint8_t low = info.marker & 0x0F;
    const auto unsupportedWidth = [&](const char* kind) {
        fail(std::string(kind) + " object " + std::to_string(ref) + " has an unsupported width (marker " +
             hexByte(info.marker) + ")");
    };
    switch (info.marker >> 4) {
        case 0x0:
            if (info.marker == 0x00) {
                info.kind = ValueKind::null;
            } else if (info.marker == 0x08 || info.marker == 0x09) {
                info.kind = ValueKind::boolean;
            } else {
                fail("object " + std::to_string(ref) + " at offset " + std::to_string(at) + " has the unknown marker " +
                     hexByte(info.marker));
            }
            // These objects have no payload. Returning here also avoids the division below, where
            // unitBytes would still be 0.
            info.payload = pos;
            return info;
        case 0x1:
            if (low > 4) unsupportedWidth("integer");
            info.kind = ValueKind::integer;
            // For numbers, dates and UIDs count is the width in bytes: marker 0x13 gives 8.
            info.count = 1u << low;
            unitBytes = 1;
            break;
        case 0x2:
            if (low != 2 && low != 3) unsupportedWidth("real");
            info.kind = ValueKind::real;
            info.count = 1u << low;
            unitBytes = 1;
            break;
        case 0x3:
            if (info.marker != 0x33) unsupportedWidth("date");
            info.kind = ValueKind::date;
            info.count = 8;
            unitBytes = 1;
            break;
        case 0x4:
            info.kind = ValueKind::data;
            info.count = countAt(pos, info.marker);
            unitBytes = 1;
            break;
        case 0x5:
            info.kind = ValueKind::string;
            info.count = countAt(pos, info.marker);
            unitBytes = 1;
            break;
        case 0x6:
            info.kind = ValueKind::string;
            info.utf16 = true;
            info.count = countAt(pos, info.marker);
            unitBytes = 2;
            break;
        case 0x8:
            if (low > 7) unsupportedWidth("UID");
            info.kind = ValueKind::uid;
            // The nibble stores the width less one: 0x80 is one byte, 0x83 four.
            info.count = low + 1u;
            unitBytes = 1;
            break;
        case 0xA:
            info.kind = ValueKind::array;
            info.count = countAt(pos, info.marker);
            unitBytes = refSize_;
            break;
        case 0xC:
            info.kind = ValueKind::set;
            info.count = countAt(pos, info.marker);
            unitBytes = refSize_;
            break;
        case 0xD:
            info.kind = ValueKind::dictionary;
            info.count = countAt(pos, info.marker);
            // An entry is a key reference and a value reference, while count stays the number of
            // pairs.
            unitBytes = 2ull * refSize_;
            break;
        default:
            fail("object " + std::to_string(ref) + " at offset " + std::to_string(at) + " has the unknown marker " +
                 hexByte(info.marker));
    }
    info.payload = pos;
    const std::uint64_t room = tableOffset_ - pos;
    // Divided, not multiplied, because a damaged count may be close to the 64-bit limit. With
    // 2-byte references and 10 bytes left, a dictionary can hold 10 / 4 = 2 entries.
    if (info.count > room / unitBytes) {
        fail(std::string(kindName(info.kind)) + " object " + std::to_string(ref) + " at offset " + std::to_string(at) +
             " claims " + std::to_string(info.count) + " entries, more than the " + std::to_string(room) +
             " bytes left in the object table");
    }
    return info;
}

// For a dictionary the index runs over keys and values together, up to twice the count; the
// doubling cannot overflow because object() has bounded the count.
ObjectRef BinaryPropertyListReader::reference(const ObjectInfo& container, std::uint64_t index) const {
    const std::uint64_t limit = container.kind == ValueKind::dictionary ? 2 * container.count : container.count;
    if (index >= limit) {
        fail("entry " + std::to_string(index) + " asked of object " + std::to_string(container.ref) + " with " +
             std::to_string(container.count) + " entries");
    }
    const ObjectRef ref = detail::readBigEndian(base_ + container.payload + index * refSize_, refSize_);
    // TreeBuilder indexes its state vector with the result unchecked, so an out-of-range reference
    // must not leave this method.
    if (ref >= objectCount_) {
        fail("object " + std::to_string(container.ref) + " refers to object " + std::to_string(ref) +
             ", out of range (the list has " + std::to_string(objectCount_) + " objects)");
    }
    return ref;
}

// Width must equal refSize_, since the pointer advances by it. An empty array would give true;
// holdsOnlyNullMarkers() rules that out beforehand.
template <unsigned Width>
bool BinaryPropertyListReader::allElementsAre(const ObjectInfo& array, ObjectRef ref) const {
    const std::uint8_t* p = base_ + array.payload;
    for (std::uint64_t i = 0; i < array.count; ++i, p += Width)
        if (detail::readBigEndianFixed<Width>(p) != ref) return false;
    return true;
}

// Decodes the first element only, then compares raw references with it. An array that refers to
// several distinct null marker objects therefore gives false, so false does not prove that another
// value is present.
bool BinaryPropertyListReader::holdsOnlyNullMarkers(const ObjectInfo& array) const {
    if ((array.kind != ValueKind::array && array.kind != ValueKind::set) || array.count == 0) return false;
    ObjectRef first = 0;
    // A damaged first element counts as a plain no, and the error is left to whoever reads the
    // array itself.
    try {
        first = reference(array, 0);
        if (number(first).type != NumberObject::Type::nullMarker) return false;
    } catch (const CocoaError&) {
        return false;
    }
    switch (refSize_) {
        case 1:
            return allElementsAre<1>(array, first);
        case 2:
            return allElementsAre<2>(array, first);
        case 3:
            return allElementsAre<3>(array, first);
        case 4:
            return allElementsAre<4>(array, first);
        default:
            for (std::uint64_t i = 1; i < array.count; ++i)
                if (detail::readBigEndian(base_ + array.payload + i * refSize_, refSize_) != first) return false;
            return true;
    }
}

// Refusing bytes from 0x80 up keeps the result valid UTF-8. For UTF-16 the count is in 2-byte
// units, not characters.
std::string BinaryPropertyListReader::string(const ObjectInfo& info) const {
    const std::uint8_t* p = base_ + info.payload;
    if (!info.utf16) {
        for (std::uint64_t i = 0; i < info.count; ++i) {
            if (p[i] >= 0x80) {
                fail("ASCII string object " + std::to_string(info.ref) + " holds the byte " + hexByte(p[i]));
            }
        }
        return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(info.count));
    }
    auto utf8 = detail::utf16BigEndianToUtf8(p, static_cast<std::size_t>(info.count));
    if (!utf8) fail("UTF-16 string object " + std::to_string(info.ref) + " holds an unpaired surrogate");
    return std::move(*utf8);
}

// The view points into the list's bytes and is not checked for bytes from 0x80 up. A UTF-16 string
// gives an empty view, just as an empty ASCII string does, so test utf16 first.
std::string_view BinaryPropertyListReader::asciiView(const ObjectInfo& info) const {
    if (info.utf16) return {};
    return std::string_view(reinterpret_cast<const char*>(base_ + info.payload), static_cast<std::size_t>(info.count));
}

// ASCII strings are compared in place without a copy. UTF-16 ones are converted first, and an
// unpaired surrogate there throws instead of comparing unequal.
bool BinaryPropertyListReader::stringEquals(const ObjectInfo& info, std::string_view utf8) const {
    if (info.kind != ValueKind::string) return false;
    if (!info.utf16) return asciiView(info) == utf8;
    return string(info) == utf8;
}

// A view into the caller's bytes, valid only as long as they are.
std::span<const std::uint8_t> BinaryPropertyListReader::data(const ObjectInfo& info) const {
    return bytes_.subspan(info.payload, static_cast<std::size_t>(info.count));
}

Uid BinaryPropertyListReader::uid(const ObjectInfo& info) const {
    const std::uint64_t v = detail::readBigEndian(base_ + info.payload, static_cast<unsigned>(info.count));
    // The limit is on the value, not the width: five bytes 00 00 00 00 07 are accepted as 7.
    if (v > 0xFFFFFFFFull) fail("UID object " + std::to_string(info.ref) + " exceeds 32 bits");
    return Uid{static_cast<std::uint32_t>(v)};
}

Value BinaryPropertyListReader::scalar(const ObjectInfo& info) const {
    const std::uint8_t* p = base_ + info.payload;
    switch (info.kind) {
        case ValueKind::null:
            return Value();
        case ValueKind::boolean:
            // object() lets only 0x08 and 0x09 through as booleans, so whatever is not 0x09 is
            // false.
            return Value::boolean(info.marker == 0x09);
        case ValueKind::integer:
            // 1, 2 and 4 bytes are unsigned, 8 bytes signed; of 16 bytes the low 8 count.
            if (info.count == 16) return Value::unsignedInteger(detail::readBigEndianFixed<8>(p + 8));
            // One byte FF gives 255, whereas eight bytes FF give -1 through the cast.
            return Value::integer(
                static_cast<std::int64_t>(detail::readBigEndian(p, static_cast<unsigned>(info.count))));
        case ValueKind::real:
            if (info.count == 4) {
                return Value::float32(
                    std::bit_cast<float>(static_cast<std::uint32_t>(detail::readBigEndianFixed<4>(p))));
            }
            return Value::float64(std::bit_cast<double>(detail::readBigEndianFixed<8>(p)));
        case ValueKind::date:
            return Value::date(Date{std::bit_cast<double>(detail::readBigEndianFixed<8>(p))});
        case ValueKind::data: {
            auto d = data(info);
            return Value::data(std::vector<std::uint8_t>(d.begin(), d.end()));
        }
        case ValueKind::string:
            return Value::string(string(info));
        case ValueKind::uid:
            return Value::uid(uid(info));
        case ValueKind::array:
        case ValueKind::set:
        case ValueKind::dictionary:
            break;
    }
    fail("object " + std::to_string(info.ref) + " is a container, not a scalar");
}

namespace {

// Builds value trees, sharing every string, data and container object that is
// referenced more than once, and refusing cycles and excessive depth.
class TreeBuilder {
public:
    // One state byte per object, indexed by reference; the zero fill stands for unseen.
    explicit TreeBuilder(const BinaryPropertyListReader& reader) : reader_(reader), state_(reader.objectCount(), 0) {}

    // depth is the number of containers around this object, 0 for the one asked for. ref must
    // already be below objectCount().
    Value build(ObjectRef ref, unsigned depth) {
        if (state_[ref] == done) return memo_.at(ref);
        if (state_[ref] == building) {
            reader_.fail("object " + std::to_string(ref) + " contains itself (a reference cycle)");
        }
        const ObjectInfo info = reader_.object(ref);
        Value result;
        switch (info.kind) {
            case ValueKind::array:
            case ValueKind::set:
            case ValueKind::dictionary: {
                // Bounds the recursion, and with it the stack used. Scalars are exempt, so they
                // may still sit inside a container at the deepest level allowed.
                if (depth >= BinaryPropertyListReader::maximumDepth) {
                    reader_.fail("containers nest deeper than " +
                                 std::to_string(BinaryPropertyListReader::maximumDepth) + " levels");
                }
                // Must be set before descending: meeting this state again further down is how a
                // cycle is recognised.
                state_[ref] = building;
                result = container(info, depth);
                break;
            }
            case ValueKind::string:
            case ValueKind::data:
                result = reader_.scalar(info);
                break;
            default:
                // Returns without marking the object done, because done promises an entry in
                // memo_.
                return reader_.scalar(info);  // small scalars are cheaper to rebuild than to keep
        }
        state_[ref] = done;
        memo_.emplace(ref, result);
        return result;
    }

private:
    enum : std::uint8_t { unseen = 0, building = 1, done = 2 };

    Value container(const ObjectInfo& info, unsigned depth) {
        if (info.kind == ValueKind::dictionary) {
            Dictionary entries;
            // Reserving by the stored count is bounded, as object() has already checked it against
            // the bytes left.
            entries.reserve(static_cast<std::size_t>(info.count));
            for (std::uint64_t i = 0; i < info.count; ++i) {
                const ObjectRef keyRef = reader_.keyReference(info, i);
                // Keys are decoded afresh at each use and bypass memo_; only values go through
                // build().
                const ObjectInfo keyInfo = reader_.object(keyRef);
                if (keyInfo.kind != ValueKind::string) {
                    reader_.fail("key " + std::to_string(i) + " of dictionary object " + std::to_string(info.ref) +
                                 " is " + kindName(keyInfo.kind) + ", not a string");
                }
                entries.append(reader_.string(keyInfo), build(reader_.valueReference(info, i), depth + 1));
            }
            return Value::dictionary(std::move(entries));
        }
        Array items;
        items.reserve(static_cast<std::size_t>(info.count));
        for (std::uint64_t i = 0; i < info.count; ++i)
            items.push_back(build(reader_.reference(info, i), depth + 1));
        return info.kind == ValueKind::set ? Value::set(std::move(items)) : Value::array(std::move(items));
    }

    const BinaryPropertyListReader& reader_;
    std::vector<std::uint8_t> state_;
    std::unordered_map<ObjectRef, Value> memo_;
};

}  // namespace

Value BinaryPropertyListReader::value(ObjectRef ref) const {
    // Needed because build() indexes its state vector without a check.
    if (ref >= objectCount_) offsetOf(ref);  // fails with the out-of-range message
    // A new builder for each call, so objects are shared within one returned tree but not between
    // calls.
    TreeBuilder builder(*this);
    return builder.build(ref, 0);
}

// The reader ends with this call; scalar() copies strings and data out of the bytes, so the tree
// does not point into them.
Value readBinaryPropertyList(std::span<const std::uint8_t> bytes) {
    BinaryPropertyListReader reader(bytes);
    return reader.root();
}

}  // namespace platform
