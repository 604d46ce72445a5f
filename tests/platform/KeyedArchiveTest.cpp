/*
 * Checks that data wrapped as the root object of a keyed archive comes back unchanged, that the
 * bytes match a known platform archive, and that archives without a usable root fail with a set
 * code and message. Object graphs are built with KeyedArchiveWriter, which hands out UIDs, and
 * read with KeyedArchiveReader by following those UIDs from a named top entry. Small helpers build
 * archives with one detail varied, for both the accepted and the refused forms. The last test
 * compares the encoder's direct archive with one made in two steps.
 */
#include "platform/BinaryPropertyListWriter.h"
#include "platform/CocoaError.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyListCoder.h"

#include "PlistAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using platform::CocoaError;
using platform::Dictionary;
using platform::KeyedArchiveReader;
using platform::KeyedArchiveWriter;
using platform::Uid;
using platform::Value;
using plisttest::Bytes;

// The platform's archive of the data 01 02 03 as its root object.
const char* const archiveOf010203 =
    "62 70 6c 69 73 74 30 30  d4 01 02 03 04 05 06 07 0a"
    "58 24 76 65 72 73 69 6f 6e  59 24 61 72 63 68 69 76 65 72  54 24 74 6f 70  58 24 6f 62 6a 65 63 74 73"
    "12 00 01 86 a0  5f 10 0f 4e 53 4b 65 79 65 64 41 72 63 68 69 76 65 72  d1 08 09  54 72 6f 6f 74  80 01"
    "a2 0b 0c  55 24 6e 75 6c 6c  43 01 02 03"
    "08 11 1a 24 29 32 37 49 4c 51 53 56 5c"
    "00 00 00 00 00 00 01 01  00 00 00 00 00 00 00 0d  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 60";

// Both directions run against the same fixed bytes, so a writer and reader that were wrong in the
// same way could not pass by agreeing with each other.
TEST(KeyedArchive, ArchivesDataAsThePlatformDoes) {
    const Bytes expected = plisttest::fromHex(archiveOf010203);
    const Bytes data{1, 2, 3};
    EXPECT_EQ(platform::archiveRootData(data), expected);
    const auto root = platform::unarchiveRootData(expected);
    EXPECT_EQ(Bytes(root.begin(), root.end()), data);
}

// Data lengths around the widths of the data object's count.
TEST(KeyedArchive, RootDataOfAnyLengthRoundTrips) {
    // A binary property list keeps a count up to 14 in the marker byte; from 15 on an integer
    // follows it. That integer grows from one byte to two between 255 and 256, and from two to
    // four between 65535 and 65536.
    for (std::size_t length : {0u, 14u, 15u, 255u, 256u, 65535u, 65536u, 300000u}) {
        SCOPED_TRACE(length);
        Bytes data(length);
        // Since 7 is odd, the pattern repeats only after 256 bytes, so data shifted by a few bytes
        // would not compare equal.
        for (std::size_t i = 0; i < length; ++i)
            data[i] = static_cast<std::uint8_t>(i * 7);
        const Bytes archive = platform::archiveRootData(data);
        const auto root = platform::unarchiveRootData(archive);
        EXPECT_EQ(Bytes(root.begin(), root.end()), data);
        // The same archive as the general writer gives.
        EXPECT_EQ(archive, platform::writeBinaryPropertyList(Value::dictionary(Dictionary{
                               {"$version", Value::integer(100000)},
                               {"$archiver", Value::string("NSKeyedArchiver")},
                               {"$top", Value::dictionary({{"root", Value::uid(Uid{1})}})},
                               {"$objects", Value::array({Value::nullMarker(), Value::data(data)})},
                           })));
    }
}

// The callback adds whatever objects it needs and returns the UID to use as root. It may return a
// UID it never added, which is how the nil root (0) and the root outside the objects (9) are made.
Bytes archiveWithRoot(const std::function<Uid(KeyedArchiveWriter&)>& addRoot) {
    KeyedArchiveWriter writer;
    writer.setTop("root", addRoot(writer));
    return writer.bytes();
}

// Builds a data object holding 07 08, either inline under the key or as an object of its own that
// the key refers to by UID. The bytes and the class description are added first, because the
// dictionary needs their UIDs. With byUid false, the empty Uid is not used.
Uid dataObject(KeyedArchiveWriter& w, const std::string& className, const std::string& key, bool byUid) {
    const Uid bytes = byUid ? w.add(Value::data({7, 8})) : Uid{};
    const Uid cls = w.classDescription(className, {className, "NSData", "NSObject"});
    return w.add(Value::dictionary(Dictionary{
        {key, byUid ? Value::uid(bytes) : Value::data({7, 8})},
        {"$class", Value::uid(cls)},
    }));
}

// The reader has to accept the bytes inline or behind a UID, under either key, and for the mutable
// class as well as the plain one.
TEST(KeyedArchive, ReadsTheDataObjectForms) {
    const std::function<Uid(KeyedArchiveWriter&)> forms[] = {
        [](KeyedArchiveWriter& w) { return dataObject(w, "NSMutableData", "NS.data", false); },
        [](KeyedArchiveWriter& w) { return dataObject(w, "NSData", "NS.data", true); },
        [](KeyedArchiveWriter& w) { return dataObject(w, "NSMutableData", "NS.bytes", false); },
    };
    for (const auto& form : forms) {
        const Bytes archive = archiveWithRoot(form);
        const auto root = platform::unarchiveRootData(archive);
        EXPECT_EQ(Bytes(root.begin(), root.end()), (Bytes{7, 8}));
    }
}

// One broken archive and the error it must give. The detail is only a part of the expected text,
// so the rest of the message may change freely.
struct ArchiveFault {
    const char* name;
    std::function<Bytes()> make;
    CocoaError::Code code;
    const char* detail;
};

// Two codes are kept apart. fileReadCorruptFile means the archive itself could be read but its
// root is missing, nil or a plain value such as a string; coderReadCorrupt covers lists that are
// damaged, are no keyed archive, or hold an object that cannot be decoded as data.
TEST(KeyedArchive, ArchivesWithoutARootDataObjectFail) {
    using Code = CocoaError::Code;
    const ArchiveFault faults[] = {
        {"empty file", [] { return Bytes{}; }, Code::coderReadCorrupt, "not a keyed archive"},
        {"a property list that is no archive",
         [] {
             return platform::writeBinaryPropertyList(Value::dictionary({{"userTofBins", Value::integer(3)}}));
         },
         Code::coderReadCorrupt, "\"$archiver\""},
        {"another archiver",
         [] {
             // The other top-level entries are present, so the archiver's name is what the reader
             // must object to.
             return platform::writeBinaryPropertyList(
                 Value::dictionary(Dictionary{{"$archiver", Value::string("Other")},
                                              {"$version", Value::integer(100000)},
                                              {"$top", Value::dictionary({})},
                                              {"$objects", Value::array({Value::nullMarker()})}}));
         },
         Code::coderReadCorrupt, "\"$archiver\""},
        {"damaged list",
         [] {
             Bytes b = platform::archiveRootData(Bytes{1, 2, 3});
             // The list's 32-byte trailer is found from the end, so losing even one byte puts
             // every trailer field out of place.
             b.pop_back();
             return b;
         },
         Code::coderReadCorrupt, "truncated"},
        {"no root object",
         [] {
             KeyedArchiveWriter w;
             // The object itself is fine, but it is filed under another name, so a lookup of
             // "root" finds nothing.
             w.setTop("other", w.add(Value::data({1})));
             return w.bytes();
         },
         Code::fileReadCorruptFile, "no root object"},
        {"nil root", [] { return archiveWithRoot([](KeyedArchiveWriter&) { return Uid{0}; }); },
         Code::fileReadCorruptFile, "no root object"},
        {"string root",
         [] { return archiveWithRoot([](KeyedArchiveWriter& w) { return w.add(Value::string("text")); }); },
         Code::fileReadCorruptFile, "root object is a string, not data"},
        {"number root", [] { return archiveWithRoot([](KeyedArchiveWriter& w) { return w.add(Value::integer(5)); }); },
         Code::fileReadCorruptFile, "root object is an integer, not data"},
        {"root of a foreign class",
         [] {
             return archiveWithRoot([](KeyedArchiveWriter& w) {
                 // The class description is well formed; it fails because neither of its names is
                 // a data class.
                 const Uid cls = w.classDescription("NSString", {"NSString", "NSObject"});
                 return w.add(
                     Value::dictionary(Dictionary{{"NS.string", Value::string("x")}, {"$class", Value::uid(cls)}}));
             });
         },
         Code::coderReadCorrupt, "class \"NSString\""},
        {"root UID outside the objects", [] { return archiveWithRoot([](KeyedArchiveWriter&) { return Uid{9}; }); },
         Code::coderReadCorrupt, "UID 9 lies outside \"$objects\""},
        {"data object without bytes",
         [] {
             return archiveWithRoot([](KeyedArchiveWriter& w) { return dataObject(w, "NSData", "NS.other", false); });
         },
         Code::coderReadCorrupt, "holds no \"NS.data\""},
        {"data object whose bytes are damaged",
         [] {
             Bytes b = archiveWithRoot([](KeyedArchiveWriter& w) {
                 return dataObject(w, "NSMutableData", "NS.data", false);
             });
             // The inline bytes 07 08 (marker 0x42) now claim a long count whose integer is missing.
             const Bytes inline0708{0x42, 7, 8};
             // Marker 0x42 is data with a count of 2, and 0x4F is data whose count follows as an
             // integer object. The byte after it is 07, whose high half is 0, while an integer
             // marker has 1 there.
             const auto at = std::search(b.begin(), b.end(), inline0708.begin(), inline0708.end());
             *at = 0x4F;
             return b;
         },
         Code::coderReadCorrupt, "is not an integer"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        const Bytes archive = fault.make();
        try {
            platform::unarchiveRootData(archive);
            // Reached only if unarchiving returned normally, which would otherwise let the case
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const CocoaError& e) {
            EXPECT_EQ(e.code(), fault.code);
            EXPECT_NE(e.detail().find(fault.detail), std::string::npos) << e.detail();
        }
    }
}

// An object graph: objects as dictionaries whose "$class" points at a shared
// class description, objects referring to each other by UID.
TEST(KeyedArchive, WritesAndReadsObjectGraphs) {
    KeyedArchiveWriter writer;
    // The two nodes refer to each other, so one UID must exist before its object does. reserve()
    // gives that UID, and set() fills it in once the second node is known.
    const Uid first = writer.reserve();
    const Uid cls = writer.classDescription("Node", {"Node", "NSObject"});
    const Uid second = writer.add(Value::dictionary(
        Dictionary{{"next", Value::uid(first)}, {"name", Value::string("second")}, {"$class", Value::uid(cls)}}));
    writer.set(first,
               Value::dictionary(Dictionary{
                   {"next", Value::uid(second)}, {"name", Value::string("first")}, {"$class", Value::uid(cls)}}));
    // Asking again for the same class must return the UID already given, or every object would
    // bring its own copy of the description.
    EXPECT_EQ(writer.classDescription("Node", {"Node", "NSObject"}), cls);
    writer.setTop("root", first);
    const Bytes bytes = writer.bytes();

    KeyedArchiveReader reader(bytes);
    // The null marker, two nodes and one class description make four; the name strings stay inside
    // their dictionaries and take no UID.
    EXPECT_EQ(reader.objectCount(), 4u);
    // This has to stop the test on failure, as the next line dereferences the result.
    ASSERT_TRUE(reader.top("root"));
    const Uid root = *reader.top("root");
    EXPECT_EQ(reader.className(root), "Node");
    EXPECT_EQ(reader.classHierarchy(root), (std::vector<std::string>{"Node", "NSObject"}));
    const Value rootObject = reader.value(root);
    const Uid next = *rootObject.asDictionary()->find("next")->asUid();
    EXPECT_EQ(*reader.value(next).asDictionary()->find("name")->asString(), "second");
    // Following "next" twice leads back to the first node, which shows that the cycle survived.
    EXPECT_EQ(*reader.value(*reader.value(next).asDictionary()->find("next")->asUid())
                   .asDictionary()
                   ->find("name")
                   ->asString(),
              "first");
    EXPECT_FALSE(reader.top("other"));
    EXPECT_EQ(reader.className(Uid{0}), std::nullopt);  // "$null" is an inline string
}

// The encoder writes its list straight into the archive; the result is the
// archive of the list's bytes, also when the list ends up much smaller than
// its bound (equal values written once).
TEST(KeyedArchive, EncoderArchivesInPlace) {
    const std::vector<std::vector<float>> columns = {
        {}, std::vector<float>(60, 2.5f), std::vector<float>(20000, 1.0f), std::vector<float>(70000, 1.0f)};
    for (const auto& column : columns) {
        SCOPED_TRACE(column.size());
        platform::PropertyListEncoder encoder;
        encoder.root().record().encodeColumn("values", column);
        // Both results come from one encoder, so neither call may use up or change what was
        // encoded.
        EXPECT_EQ(encoder.archivedBytes(), platform::archiveRootData(encoder.bytes()));
    }
    // Integers up to 99999 are exact in a float, so here no value is shared and the list has
    // 100000 separate numbers. References to that many objects need more than two bytes.
    std::vector<float> distinct(100000);
    for (std::size_t i = 0; i < distinct.size(); ++i)
        distinct[i] = static_cast<float>(i);
    platform::PropertyListEncoder encoder;
    encoder.root().record().encodeColumn("values", distinct);
    EXPECT_EQ(encoder.archivedBytes(), platform::archiveRootData(encoder.bytes()));
}

}  // namespace
