/*
 * Writes and reads keyed archives, which are binary property lists whose objects sit in one list
 * and refer to each other by UID, the index in that list. Archives of a single data root take a
 * short way: everything before the data is the same each time, so it is built once and copied, and
 * only the count header, offset table and trailer are computed. The reader checks the outer
 * structure when it is constructed, and its other methods rely on that. The writer collects
 * objects, gives out UIDs and serializes everything at the end. Damage found in the property list
 * is reported as a coder error.
 */
#include "platform/KeyedArchive.h"

#include "platform/BinaryPropertyListWriter.h"
#include "platform/CocoaError.h"
#include "platform/detail/BigEndian.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace platform {

namespace {

constexpr std::string_view archiverName = "NSKeyedArchiver";
constexpr std::int64_t archiveVersion = 100000;

// Both the fixed prefix and KeyedArchiveWriter build their outer dictionary here, so the two kinds
// of archive share one layout.
Value archiveDictionary(Array objects, Dictionary top) {
    // The key order of the platform's own archives of a data root.
    return Value::dictionary(Dictionary{
        {"$version", Value::integer(archiveVersion)},
        {"$archiver", Value::string(std::string(archiverName))},
        {"$top", Value::dictionary(std::move(top))},
        {"$objects", Value::array(std::move(objects))},
    });
}

// The archive of a data root up to its data object, which is the last object
// of the list: the same bytes whatever the data, and the offsets of the 12
// objects before it.
struct ArchivePrefix {
    // Ends just before the marker byte of the data object, so its size is also that object's
    // offset.
    std::vector<std::uint8_t> bytes;
    // The 13 objects are the outer dictionary, its 4 keys and 4 values, the "root" key with its
    // UID, the null marker and the data.
    std::array<std::uint64_t, 13> offsets{};
};

const ArchivePrefix& archivePrefix() {
    // Built on first use by writing a real archive with empty data and reading the offsets back,
    // so the layout follows the property list writer instead of being spelled out here. Everything
    // kept is copied out of the local list before it goes away.
    static const ArchivePrefix prefix = [] {
        const auto list = writeBinaryPropertyList(
            archiveDictionary(Array{Value::nullMarker(), Value::data({})}, Dictionary{{"root", Value::uid(Uid{1})}}));
        BinaryPropertyListReader reader(list);
        ArchivePrefix p;
        // The shortcut holds only while the writer produces exactly these 13 objects with the data
        // last. A different count stops here instead of yielding archives with a wrong offset
        // table.
        if (reader.objectCount() != p.offsets.size()) throw std::logic_error("unexpected archive layout");
        for (std::size_t i = 0; i < p.offsets.size(); ++i) {
            p.offsets[i] = reader.object(i).offset;
        }
        p.bytes.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(p.offsets.back()));
        return p;
    }();
    return prefix;
}

// Counts up to 14 fit in the low half of the marker byte. From 15 on there is the marker, an
// integer marker and then the count itself, so 14 takes 1 byte and 300, which needs two count
// bytes, takes 4.
std::size_t countHeaderSize(std::uint64_t count) {
    return count < 15 ? 1 : 2 + detail::byteWidthFor(count);
}

void writeCountHeader(std::uint8_t* p, std::uint8_t marker, std::uint64_t count) {
    if (count < 15) {
        p[0] = static_cast<std::uint8_t>(marker | count);
        return;
    }
    const unsigned width = detail::byteWidthFor(count);
    p[0] = static_cast<std::uint8_t>(marker | 0x0F);
    // The low half of an integer marker holds the power of two of its width: 1, 2, 4 or 8 bytes
    // give 0, 1, 2 or 3. Data of 300 bytes therefore starts with 4F 11 01 2C.
    p[1] = static_cast<std::uint8_t>(0x10 | (width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3));
    detail::writeBigEndian(p + 2, count, width);
}

[[noreturn]] void notAnArchive(const CocoaError& e) {
    throw CocoaError(CocoaError::Code::coderReadCorrupt, "not a keyed archive: " + e.detail());
}

// A function of its own because the reader is made in a member initializer, before the try block
// in the constructor's body could translate its error.
BinaryPropertyListReader openArchive(std::span<const std::uint8_t> bytes) {
    try {
        return BinaryPropertyListReader(bytes);
    } catch (const CocoaError& e) {
        notAnArchive(e);
    }
}

// The offset table and trailer of an archive of a data root whose data object ends at `tableOffset`.
void appendArchiveEnd(std::vector<std::uint8_t>& out, std::uint64_t tableOffset) {
    const ArchivePrefix& prefix = archivePrefix();
    // The table starts behind all objects, so a width that holds its offset holds each object's
    // offset too.
    const unsigned width = detail::byteWidthFor(tableOffset);
    const std::size_t at = out.size();
    // The zero fill also supplies the first six bytes of the 32-byte trailer, which are not
    // written below.
    out.resize(at + prefix.offsets.size() * width + 32, 0);
    std::uint8_t* p = out.data() + at;
    for (std::uint64_t offset : prefix.offsets) {
        detail::writeBigEndian(p, offset, width);
        p += width;
    }
    p[6] = static_cast<std::uint8_t>(width);
    // References between objects take one byte, which is enough for 13 objects. The prefix was
    // written with the same size, so the two must agree.
    p[7] = 1;
    detail::writeBigEndian(p + 8, prefix.offsets.size(), 8);
    // The top object is number 0, the outer dictionary.
    detail::writeBigEndian(p + 16, 0, 8);
    detail::writeBigEndian(p + 24, tableOffset, 8);
}

}  // namespace

namespace detail {

// The payload is written straight into its place, before its length is known. Space for the count
// header is guessed from the bound and corrected afterwards. The callback must only append to the
// vector, since the length is worked out from how much it grew.
std::vector<std::uint8_t> archiveRootDataWrittenBy(
    std::uint64_t payloadBound, const std::function<void(std::vector<std::uint8_t>&)>& writePayload) {
    const ArchivePrefix& prefix = archivePrefix();
    const std::size_t dataOffset = prefix.bytes.size();
    std::vector<std::uint8_t> out;
    // Room for the largest case, with 13 offsets of up to 8 bytes and the 32-byte trailer, so a
    // payload within the bound does not make the buffer grow.
    out.reserve(dataOffset + countHeaderSize(payloadBound) + payloadBound + std::size_t{13} * 8 + 32);
    out = prefix.bytes;
    const std::size_t assumedHeader = countHeaderSize(payloadBound);
    out.resize(dataOffset + assumedHeader);
    writePayload(out);
    const std::uint64_t length = out.size() - dataOffset - assumedHeader;
    const std::size_t header = countHeaderSize(length);
    // With a bound of 300 the header was assumed to take 4 bytes. A payload of 10 needs only 1, so
    // 3 bytes are removed and the payload moves down. A payload longer than the bound may need a
    // larger header and moves up instead.
    if (header < assumedHeader) {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(dataOffset + header),
                  out.begin() + static_cast<std::ptrdiff_t>(dataOffset + assumedHeader));
    } else if (header > assumedHeader) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(dataOffset + assumedHeader), header - assumedHeader, 0);
    }
    writeCountHeader(out.data() + dataOffset, 0x40, length);
    appendArchiveEnd(out, out.size());
    return out;
}

// These bytes, then exactly `length` bytes of data, then archiveBytesAfter() for the same length
// make the archive that archiveRootData() would return. This lets a caller stream the data without
// holding the whole archive.
std::vector<std::uint8_t> archiveBytesBefore(std::uint64_t length) {
    const ArchivePrefix& prefix = archivePrefix();
    std::vector<std::uint8_t> out = prefix.bytes;
    out.resize(out.size() + countHeaderSize(length));
    writeCountHeader(out.data() + prefix.bytes.size(), 0x40, length);
    return out;
}

std::vector<std::uint8_t> archiveBytesAfter(std::uint64_t length) {
    std::vector<std::uint8_t> out;
    appendArchiveEnd(out, archivePrefix().bytes.size() + countHeaderSize(length) + length);
    return out;
}

}  // namespace detail

// The bound is the exact size here, so the header guess is right and the payload is never moved.
std::vector<std::uint8_t> archiveRootData(std::span<const std::uint8_t> data) {
    return detail::archiveRootDataWrittenBy(
        data.size(), [&](std::vector<std::uint8_t>& out) { out.insert(out.end(), data.begin(), data.end()); });
}

void checkArchiveStart(std::span<const std::uint8_t> firstBytes) {
    try {
        BinaryPropertyListReader::checkHeader(firstBytes);
    } catch (const CocoaError& e) {
        notAnArchive(e);
    }
}

std::span<const std::uint8_t> unarchiveRootData(std::span<const std::uint8_t> archive) {
    KeyedArchiveReader reader(archive);
    const auto root = reader.top("root");
    // Slot 0 of the object list holds the null marker, so a root with UID 0 counts as no root.
    if (!root || root->value == 0) {
        throw CocoaError(CocoaError::Code::fileReadCorruptFile, "the keyed archive has no root object");
    }
    const ObjectInfo info = reader.object(*root);
    // The root may be plain data or an object dictionary of a data class. A plain value of another
    // type is reported as a wrong document file, while a kind that cannot be an archived object is
    // reported as a damaged archive.
    switch (info.kind) {
        case ValueKind::data:
            return reader.propertyList().data(info);
        case ValueKind::string:
        case ValueKind::integer:
        case ValueKind::real:
        case ValueKind::boolean:
            throw CocoaError(CocoaError::Code::fileReadCorruptFile,
                             std::string("the keyed archive's root object is ") + kindName(info.kind) + ", not data");
        case ValueKind::dictionary:
            break;
        default:
            reader.fail(std::string("the root object is ") + kindName(info.kind) + ", which no archived object is");
    }
    const auto name = reader.className(*root);
    if (!name) reader.fail("the root object has no \"$class\"");
    if (*name != "NSData" && *name != "NSMutableData") {
        reader.fail("the root object is of class \"" + *name + "\"; the only class allowed is \"NSData\"");
    }
    const auto& list = reader.propertyList();
    std::optional<ObjectInfo> bytes;
    try {
        // Stops at the first matching key, unlike entry(), which lets the last one win.
        for (std::uint64_t i = 0; i < info.count && !bytes; ++i) {
            const ObjectInfo key = list.object(list.keyReference(info, i));
            if (!list.stringEquals(key, "NS.data") && !list.stringEquals(key, "NS.bytes")) continue;
            bytes = list.object(list.valueReference(info, i));
            // A UID is followed once; if it leads to another UID, the kind check below rejects it.
            if (bytes->kind == ValueKind::uid) bytes = reader.object(list.uid(*bytes));
        }
    } catch (const CocoaError& e) {
        // A damaged list inside the archive is the unarchiver's error, like every other damage.
        if (e.code() != CocoaError::Code::propertyListReadCorrupt) throw;
        reader.fail(e.detail());
    }
    if (!bytes) reader.fail("the root " + *name + " object holds no \"NS.data\"");
    if (bytes->kind != ValueKind::data) {
        reader.fail(std::string("the root ") + *name + "'s bytes are " + kindName(bytes->kind) + ", not data");
    }
    return list.data(*bytes);
}

// ---------------------------------------------------------------------------

KeyedArchiveReader::KeyedArchiveReader(std::span<const std::uint8_t> archive) : reader_(openArchive(archive)) {
    try {
        topDictionary_ = reader_.object(reader_.topObject());
        if (topDictionary_.kind != ValueKind::dictionary) {
            fail(std::string("the property list is ") + kindName(topDictionary_.kind) + ", not a keyed archive");
        }
        const auto archiver = entry(topDictionary_, "$archiver");
        if (!archiver || !reader_.stringEquals(reader_.object(*archiver), archiverName)) {
            fail("\"$archiver\" is not \"NSKeyedArchiver\"");
        }
        const auto version = entry(topDictionary_, "$version");
        if (!version || reader_.object(*version).kind != ValueKind::integer) fail("\"$version\" is missing");
        const auto top = entry(topDictionary_, "$top");
        if (!top || reader_.object(*top).kind != ValueKind::dictionary) fail("\"$top\" is not a dictionary");
        const auto objects = entry(topDictionary_, "$objects");
        if (!objects) fail("\"$objects\" is missing");
        objects_ = reader_.object(*objects);
        if (objects_.kind != ValueKind::array) fail("\"$objects\" is not an array");
    } catch (const CocoaError& e) {
        // The fail() calls above already carry the coder's code and pass through unchanged; only
        // errors of the property list itself are translated. The other methods repeat this
        // pattern.
        if (e.code() != CocoaError::Code::propertyListReadCorrupt) throw;
        fail(e.detail());
    }
}

void KeyedArchiveReader::fail(const std::string& detail) const {
    throw CocoaError(CocoaError::Code::coderReadCorrupt, "keyed archive: " + detail);
}

std::optional<ObjectRef> KeyedArchiveReader::entry(const ObjectInfo& dictionary, std::string_view key) const {
    // Runs from the back, so the last of several equal keys wins. The test comes before the
    // decrement takes effect, so a count of 3 visits 2, 1 and 0, and an empty dictionary visits
    // nothing.
    for (std::uint64_t i = dictionary.count; i-- > 0;) {
        if (reader_.stringEquals(reader_.object(reader_.keyReference(dictionary, i)), key)) {
            return reader_.valueReference(dictionary, i);
        }
    }
    return std::nullopt;
}

std::optional<Uid> KeyedArchiveReader::top(std::string_view key) const {
    try {
        // Dereferenced without a test because the constructor has already refused archives without
        // "$top".
        const ObjectInfo topEntries = reader_.object(*entry(topDictionary_, "$top"));
        const auto ref = entry(topEntries, key);
        if (!ref) return std::nullopt;
        const ObjectInfo info = reader_.object(*ref);
        if (info.kind != ValueKind::uid) fail("\"$top\" entry \"" + std::string(key) + "\" is not a UID");
        return reader_.uid(info);
    } catch (const CocoaError& e) {
        if (e.code() != CocoaError::Code::propertyListReadCorrupt) throw;
        fail(e.detail());
    }
}

ObjectInfo KeyedArchiveReader::object(Uid uid) const {
    // With 5 objects the valid UIDs are 0 to 4.
    if (uid.value >= objects_.count) {
        fail("UID " + std::to_string(uid.value) + " lies outside \"$objects\" (" + std::to_string(objects_.count) +
             " objects)");
    }
    try {
        return reader_.object(reader_.reference(objects_, uid.value));
    } catch (const CocoaError& e) {
        if (e.code() != CocoaError::Code::propertyListReadCorrupt) throw;
        fail(e.detail());
    }
}

Value KeyedArchiveReader::value(Uid uid) const {
    const ObjectInfo info = object(uid);
    try {
        return reader_.value(info.ref);
    } catch (const CocoaError& e) {
        if (e.code() != CocoaError::Code::propertyListReadCorrupt) throw;
        fail(e.detail());
    }
}

// Gives nothing for an object that is no dictionary or has no "$class", as plain values have none.
// A "$class" that is present but does not lead to a dictionary is damage and fails.
std::optional<ObjectInfo> KeyedArchiveReader::classDescription(Uid uid) const {
    const ObjectInfo info = object(uid);
    if (info.kind != ValueKind::dictionary) return std::nullopt;
    try {
        const auto classRef = entry(info, "$class");
        if (!classRef) return std::nullopt;
        const ObjectInfo classUid = reader_.object(*classRef);
        if (classUid.kind != ValueKind::uid) fail("\"$class\" of object " + std::to_string(uid.value) + " is no UID");
        const ObjectInfo description = object(reader_.uid(classUid));
        if (description.kind != ValueKind::dictionary) {
            fail("the class of object " + std::to_string(uid.value) + " is no class description");
        }
        return description;
    } catch (const CocoaError& e) {
        if (e.code() != CocoaError::Code::propertyListReadCorrupt) throw;
        fail(e.detail());
    }
}

std::optional<std::string> KeyedArchiveReader::className(Uid uid) const {
    const auto description = classDescription(uid);
    if (!description) return std::nullopt;
    try {
        const auto name = entry(*description, "$classname");
        const ObjectInfo info = name ? reader_.object(*name) : ObjectInfo{};
        if (!name || info.kind != ValueKind::string) {
            fail("the class of object " + std::to_string(uid.value) + " has no \"$classname\"");
        }
        return reader_.string(info);
    } catch (const CocoaError& e) {
        if (e.code() != CocoaError::Code::propertyListReadCorrupt) throw;
        fail(e.detail());
    }
}

// Without "$classes" the result is empty rather than an error, unlike className(), which requires
// "$classname" once there is a class description.
std::vector<std::string> KeyedArchiveReader::classHierarchy(Uid uid) const {
    const auto description = classDescription(uid);
    if (!description) return {};
    try {
        std::vector<std::string> names;
        const auto classes = entry(*description, "$classes");
        if (!classes) return names;
        const ObjectInfo list = reader_.object(*classes);
        if (list.kind != ValueKind::array) fail("\"$classes\" of object " + std::to_string(uid.value) + " is no array");
        names.reserve(static_cast<std::size_t>(list.count));
        for (std::uint64_t i = 0; i < list.count; ++i) {
            const ObjectInfo name = reader_.object(reader_.reference(list, i));
            if (name.kind != ValueKind::string) fail("\"$classes\" holds " + std::string(kindName(name.kind)));
            names.push_back(reader_.string(name));
        }
        return names;
    } catch (const CocoaError& e) {
        if (e.code() != CocoaError::Code::propertyListReadCorrupt) throw;
        fail(e.detail());
    }
}

// ---------------------------------------------------------------------------

KeyedArchiveWriter::KeyedArchiveWriter() {
    // Takes slot 0, so the first object added gets UID 1 and UID 0 can stand for null.
    objects_.push_back(Value::nullMarker());
}

Uid KeyedArchiveWriter::add(Value object) {
    objects_.push_back(std::move(object));
    return Uid{static_cast<std::uint32_t>(objects_.size() - 1)};
}

// Lets an object be referred to before it is complete, for instance when two objects point at each
// other. The slot holds a null value until set() fills it, and bytes() refuses to write while one
// is left.
Uid KeyedArchiveWriter::reserve() {
    return add(Value());
}

void KeyedArchiveWriter::set(Uid uid, Value object) {
    // Protects the null marker and refuses unknown slots. A slot that is already filled is simply
    // replaced.
    if (uid.value == 0 || uid.value >= objects_.size()) throw std::out_of_range("UID was not reserved");
    objects_[uid.value] = std::move(object);
}

Uid KeyedArchiveWriter::classDescription(const std::string& name, const std::vector<std::string>& classes) {
    // Descriptions are shared by name alone: a second call with the same name returns the first
    // UID and ignores the class list passed with it.
    for (const auto& [known, uid] : classes_) {
        if (known == name) return uid;
    }
    Array names;
    for (const auto& c : classes)
        names.push_back(Value::string(c));
    const Uid uid = add(Value::dictionary(Dictionary{
        {"$classname", Value::string(name)},
        {"$classes", Value::array(std::move(names))},
    }));
    classes_.emplace_back(name, uid);
    return uid;
}

void KeyedArchiveWriter::setTop(std::string key, Uid uid) {
    top_.set(std::move(key), Value::uid(uid));
}

std::vector<std::uint8_t> KeyedArchiveWriter::bytes() const {
    // Starts at 1 because slot 0 is the null marker. Objects and top entries are copied into the
    // list, so the writer can be extended and written again.
    for (std::size_t i = 1; i < objects_.size(); ++i) {
        if (objects_[i].isNull()) throw std::logic_error("archive object " + std::to_string(i) + " was never set");
    }
    return writeBinaryPropertyList(archiveDictionary(objects_, top_));
}

}  // namespace platform
