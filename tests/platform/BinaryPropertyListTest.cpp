/*
 * Checks the binary property list writer byte by byte and the reader against it. Most tests write
 * a Value, then use BinaryPropertyListReader to look at single objects, references and widths in
 * the file, and finally read the whole list back and compare it with the original. Where the
 * writer would not produce the wanted file, such as odd reference widths or heavily shared
 * containers, the Assembler builds it by hand. The expected numbers depend on the writer's
 * pre-order numbering and on its storing equal scalars once.
 */
#include "platform/BinaryPropertyListReader.h"
#include "platform/BinaryPropertyListWriter.h"

#include "PlistAssembler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using platform::Array;
using platform::BinaryPropertyListReader;
using platform::Date;
using platform::Dictionary;
using platform::Uid;
using platform::Value;
using plisttest::Bytes;
using plisttest::fromHex;

// The bytes of the single element of a one-element array: the object that follows "bplist00 A1 01".
Bytes elementBytes(const Value& v) {
    // The wrapping array becomes object 0 and v object 1, so v's bytes start at offset 10, after
    // the 8-byte header and A1 01.
    const Bytes list = platform::writeBinaryPropertyList(Value::array({v}));
    BinaryPropertyListReader reader(list);
    const auto element = reader.object(1);
    // The element ends where the next object starts or, if it is the last one, where the offset
    // table starts. For integer 0 the file has 46 bytes, so the end is 46 - 32 - 2 * 1 = 12 and
    // the element is bytes 10 and 11. This relies on objects being laid out in the order of their
    // numbers.
    const std::size_t end = reader.objectCount() > 2 ? reader.object(2).offset
                                                     : list.size() - 32 - reader.objectCount() * reader.offsetSize();
    return Bytes(list.begin() + static_cast<std::ptrdiff_t>(element.offset),
                 list.begin() + static_cast<std::ptrdiff_t>(end));
}

struct ScalarCase {
    const char* name;
    Value value;
    const char* hex;
};

// How the platform's writer stores each scalar: integers in the smallest of 1,
// 2, 4, 8 bytes for their unsigned bit pattern (negatives in 8), UInt64 in 16,
// reals in the width they have, strings in ASCII or UTF-16 big-endian.
TEST(BinaryPropertyList, ScalarsAreWrittenInThePlatformsForms) {
    // Some of the forms follow from limits of the format. Minus one takes 8 bytes because its bit
    // pattern in a shorter form would read as a positive number, as 255 does in "10 ff". A count
    // of 15 no longer fits the marker, where 15 means that an integer with the count follows,
    // hence "5f 10 0f". UTF-16 strings count units, not characters, so the character outside the
    // BMP has a count of 2. UID 70000 needs 3 bytes but is stored in 4.
    const ScalarCase cases[] = {
        {"zero", Value::integer(0), "10 00"},
        {"255", Value::integer(255), "10 ff"},
        {"256", Value::integer(256), "11 01 00"},
        {"65535", Value::integer(65535), "11 ff ff"},
        {"65536", Value::integer(65536), "12 00 01 00 00"},
        {"2^32-1", Value::integer(4294967295LL), "12 ff ff ff ff"},
        {"2^32", Value::integer(4294967296LL), "13 00 00 00 01 00 00 00 00"},
        {"minus one", Value::integer(-1), "13 ff ff ff ff ff ff ff ff"},
        {"int64 min", Value::integer(std::numeric_limits<std::int64_t>::min()), "13 80 00 00 00 00 00 00 00"},
        {"UInt64 small", Value::unsignedInteger(5), "14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05"},
        {"UInt64 max", Value::unsignedInteger(~0ull), "14 00 00 00 00 00 00 00 00 ff ff ff ff ff ff ff ff"},
        {"float", Value::float32(1.5f), "22 3f c0 00 00"},
        {"double", Value::float64(1.5), "23 3f f8 00 00 00 00 00 00"},
        {"date before 2001", Value::date(Date{-1.0}), "33 bf f0 00 00 00 00 00 00"},
        {"true", Value::boolean(true), "09"},
        {"false", Value::boolean(false), "08"},
        {"ascii", Value::string("abc"), "53 61 62 63"},
        {"15 characters", Value::string("NSKeyedArchiver"), "5f 10 0f 4e 53 4b 65 79 65 64 41 72 63 68 69 76 65 72"},
        {"latin", Value::string("\xc3\xa9"), "61 00 e9"},
        {"outside the BMP", Value::string("\xf0\x9f\x98\x80"), "62 d8 3d de 00"},
        {"data", Value::data({1, 2, 3}), "43 01 02 03"},
        {"UID 1", Value::uid(Uid{1}), "80 01"},
        {"UID 300", Value::uid(Uid{300}), "81 01 2c"},
        {"UID 70000", Value::uid(Uid{70000}), "83 00 01 11 70"},
        {"null", Value(), "00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(elementBytes(c.value), fromHex(c.hex));
        // Reading back catches a pair of errors the bytes alone cannot show, such as a kind that
        // is written correctly but read as another one.
        EXPECT_EQ(platform::readBinaryPropertyList(platform::writeBinaryPropertyList(Value::array({c.value})))
                      .asArray()
                      ->front(),
                  c.value);
    }
}

TEST(BinaryPropertyList, EqualScalarsAreWrittenOnceAndContainersNever) {
    const Value list = Value::array({
        Value::string("a"), Value::string("a"),      // 0, 1: one object
        Value::integer(1), Value::integer(1),        // 2, 3: one object
        Value::float32(1.0f), Value::float64(1.0),   // 4, 5: two widths, two objects
        Value::boolean(true), Value::boolean(true),  // 6, 7: one object
        Value::data({9}), Value::data({9}),          // 8, 9: one object
        Value::array({}), Value::array({}),          // 10, 11: two objects
        Value::uid(Uid{3}), Value::uid(Uid{3}),      // 12, 13: two objects
    });
    const Bytes bytes = platform::writeBinaryPropertyList(list);
    BinaryPropertyListReader reader(bytes);
    const auto array = reader.object(reader.topObject());
    // The object number behind entry i of the outer array. Two equal numbers mean that both
    // entries share one stored object.
    auto ref = [&](int i) { return reader.reference(array, i); };
    EXPECT_EQ(ref(0), ref(1));
    EXPECT_EQ(ref(2), ref(3));
    EXPECT_NE(ref(4), ref(5));
    EXPECT_EQ(ref(6), ref(7));
    EXPECT_EQ(ref(8), ref(9));
    EXPECT_NE(ref(10), ref(11));
    EXPECT_NE(ref(12), ref(13));
    // The outer array, one string, one integer, two reals, one boolean, one data, two arrays and
    // two UIDs: 1 + 1 + 1 + 2 + 1 + 1 + 2 + 2 = 11.
    EXPECT_EQ(reader.objectCount(), 11u);
    // Sharing must not show in the result: the tree read back still has all 14 entries.
    EXPECT_EQ(platform::readBinaryPropertyList(bytes), list);
}

// A container is numbered before its children; a dictionary's keys before its values.
TEST(BinaryPropertyList, ObjectsAreNumberedInPreOrder) {
    const Value root = Value::dictionary(Dictionary{
        {"first", Value::array({Value::string("x"), Value::integer(7)})},
        {"second", Value::string("y")},
    });
    const Bytes bytes = platform::writeBinaryPropertyList(root);
    BinaryPropertyListReader reader(bytes);
    EXPECT_EQ(reader.topObject(), 0u);
    const auto dict = reader.object(0);
    EXPECT_EQ(reader.keyReference(dict, 0), 1u);
    // The dictionary is object 0 and its keys are 1 and 2. The first value, an array, is 3, and
    // its children 4 and 5 come before the second value, which gets 6.
    EXPECT_EQ(reader.keyReference(dict, 1), 2u);
    EXPECT_EQ(reader.valueReference(dict, 0), 3u);
    EXPECT_EQ(reader.reference(reader.object(3), 0), 4u);
    EXPECT_EQ(reader.reference(reader.object(3), 1), 5u);
    EXPECT_EQ(reader.valueReference(dict, 1), 6u);
    // The numbers also follow the order of the bytes in the file, which elementBytes needs to find
    // where an object ends.
    for (std::uint64_t i = 1; i < reader.objectCount(); ++i)
        EXPECT_LT(reader.object(i - 1).offset, reader.object(i).offset);
}

// An array of the integers 0 to count - 1, or of count copies of 1000. The copies collapse into
// one object when written, so the file then holds 2 objects whatever the count.
Value integers(int count, bool distinct) {
    Array items;
    for (int i = 0; i < count; ++i)
        items.push_back(Value::integer(distinct ? i : 1000));
    return Value::array(std::move(items));
}

// References take the smallest of 1, 2, 4, 8 bytes that numbers the objects
// actually written, after uniquing; offsets the smallest that reaches the offset table.
TEST(BinaryPropertyList, ReferencesAndOffsetsTakeTheSmallestWidth) {
    // 255 distinct integers and their array make 256 objects, numbered 0 to 255. Their references
    // still take 2 bytes, so the width goes by the number of objects and not by the highest
    // number. The offset width follows the size of the objects: 10 distinct integers end at byte
    // 39 and need 1 byte, while 70000 one-byte references alone pass 65535 and need 4.
    struct Case {
        int count;
        bool distinct;
        unsigned refSize;
        unsigned offsetSize;
    } cases[] = {
        {10, true, 1, 1},     {254, true, 1, 2},  // 255 objects
        {255, true, 2, 2},                        // 256 objects
        {300, false, 1, 2},                       // 2 objects once equal values are shared
        {70000, false, 1, 4},                     // a long array of 1-byte references, beyond 65535 bytes
        {70000, true, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.distinct ? " distinct" : " equal"));
        const Value value = integers(c.count, c.distinct);
        const Bytes bytes = platform::writeBinaryPropertyList(value);
        BinaryPropertyListReader reader(bytes);
        EXPECT_EQ(reader.referenceSize(), c.refSize);
        EXPECT_EQ(reader.offsetSize(), c.offsetSize);
        EXPECT_EQ(platform::readBinaryPropertyList(bytes), value);
    }
}

TEST(BinaryPropertyList, EveryKindRoundTrips) {
    // 40 strings here and 20 keys below exceed the 14 entries a marker can count by itself, so
    // both containers use the longer form with a separate count.
    Array many;
    for (int i = 0; i < 40; ++i)
        many.push_back(Value::string("item " + std::to_string(i)));
    Dictionary wide;
    for (int i = 0; i < 20; ++i)
        wide.append("key" + std::to_string(i), Value::float32(static_cast<float>(i) / 3));
    const Value root = Value::dictionary(Dictionary{
        {"null", Value()},
        {"bools", Value::array({Value::boolean(false), Value::boolean(true)})},
        {"integers", Value::array({Value::integer(std::numeric_limits<std::int64_t>::max()),
                                   Value::integer(std::numeric_limits<std::int64_t>::min()),
                                   Value::unsignedInteger(std::numeric_limits<std::uint64_t>::max())})},
        {"reals", Value::array({Value::float32(-0.0f), Value::float32(std::numeric_limits<float>::denorm_min()),
                                Value::float64(std::numeric_limits<double>::infinity()), Value::float64(std::nan("")),
                                Value::float64(1e300)})},
        {"dates", Value::array({Value::date(Date{-978307200.0}), Value::date(Date{725846400.5})})},
        {"data", Value::data(std::vector<std::uint8_t>(1000, 0xAB))},
        {"empty", Value::array({Value::array({}), Value::dictionary({}), Value::data({}), Value::string("")})},
        {"set", Value::set({Value::integer(1), Value::string("two")})},
        {"uids", Value::array({Value::uid(Uid{0}), Value::uid(Uid{4294967295u})})},
        {"\xc3\xbcnicode key", Value::string("\xe6\x97\xa5\xe6\x9c\xac")},
        {"many", Value::array(many)},
        {"wide", Value::dictionary(wide)},
        {"nested", Value::array({Value::array({Value::array({Value::dictionary({{"deep", Value::integer(3)}})})})})},
    });
    // The tree contains a NaN, which is unequal to itself as a plain double. The comparison can
    // hold only if equality of Value treats a NaN as equal to the one read back.
    EXPECT_EQ(platform::readBinaryPropertyList(platform::writeBinaryPropertyList(root)), root);
}

// Lists written by other writers may use any width from 1 to 8 bytes.
TEST(BinaryPropertyList, ReadsReferencesAndOffsetsOfAnyWidth) {
    // The writer picks only 1, 2, 4 or 8 bytes, so 3 and 5 have to come from the Assembler.
    for (unsigned width : {3u, 5u, 8u}) {
        SCOPED_TRACE(width);
        plisttest::Assembler a;
        // Set before array() is called, because the references are written in this width.
        a.refSize = width;
        a.offsetSize = width;
        a.add(a.array({1, 2, 1}));
        a.add(plisttest::Assembler::ascii("x"));
        a.add(plisttest::Assembler::integer(42));
        EXPECT_EQ(platform::readBinaryPropertyList(a.bytes()),
                  Value::array({Value::string("x"), Value::integer(42), Value::string("x")}));
    }
}

// A small list may reference one container from many places; the tree shares
// it instead of copying it, so nothing grows beyond what the file holds.
TEST(BinaryPropertyList, SharedContainersAreBuiltOnce) {
    plisttest::Assembler a;
    // The 200 arrays of two references take 3 bytes each, about 600 in all, beyond the reach of
    // 1-byte offsets.
    a.offsetSize = 2;
    a.add(plisttest::Assembler::integer(1));  // object 0 is replaced below
    a.add(Bytes{0xA0});                       // object 1: []
    const int levels = 200;
    for (int i = 0; i < levels; ++i) {
        // The object added last: 1 for the first level, 200 for the last, so the chain ends with
        // object 201.
        const std::uint64_t previous = a.objects.size() - 1;
        a.add(a.array({previous, previous}));  // 2^200 paths to the empty array
    }
    // Object 0 is the root but refers to the last object, whose number is known only now. The
    // placeholder kept its place until here.
    a.objects[0] = a.array({a.objects.size() - 1});
    const Value root = platform::readBinaryPropertyList(a.bytes());
    const Value* level = &root.asArray()->front();
    for (int i = 0; i < levels; ++i) {
        // Has to stop the test on failure, since the next line reads entry 1.
        ASSERT_EQ(level->asArray()->size(), 2u);
        // Compares the pointers, which shows that both entries are the same array. Comparing
        // contents would double the work at every level and never finish for 200 of them.
        EXPECT_EQ(level->asArray()->at(0).asArray(), level->asArray()->at(1).asArray());
        level = &level->asArray()->front();
    }
}

}  // namespace
