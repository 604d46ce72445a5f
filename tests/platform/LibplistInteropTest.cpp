// libplist as a second, independent reader and writer of binary property lists.
#include "platform/BinaryPropertyListReader.h"
#include "platform/BinaryPropertyListWriter.h"
#include "platform/PropertyListCoder.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

using platform::Date;
using platform::Dictionary;
using platform::Uid;
using platform::Value;
using platform::ValueKind;

// plist_t is a plain void pointer, so the deleter is what makes a unique_ptr<void> possible.
// plist_free releases a node with everything below it, so only a root may be held this way, never
// a node already put in a container.
struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Takes over a string that libplist allocated: copies it, then frees it. Null gives an empty
// string, and free accepts null as well.
std::string takeString(char* s) {
    std::string out = s != nullptr ? s : "";
    std::free(s);
    return out;
}

// Compares a value of this layer with a libplist node; libplist keeps
// integers as 64-bit patterns, reals as doubles and dates to the microsecond.
void expectSame(const Value& ours, plist_t theirs, const std::string& where) {
    // The path grows with each level of recursion, so a failure deep in the tree names its place,
    // such as root.integers[3].
    SCOPED_TRACE(where);
    // A key missing from a libplist dictionary arrives here as null. The ASSERT leaves only this
    // call, so the caller goes on to compare the remaining items.
    ASSERT_NE(theirs, nullptr);
    const plist_type type = plist_get_node_type(theirs);
    switch (ours.kind()) {
        case ValueKind::boolean: {
            ASSERT_EQ(type, PLIST_BOOLEAN);
            std::uint8_t flag = 0;
            plist_get_bool_val(theirs, &flag);
            EXPECT_EQ(flag != 0, *ours.asBoolean());
            return;
        }
        case ValueKind::integer: {
            ASSERT_EQ(type, PLIST_UINT);
            std::uint64_t bits = 0;
            plist_get_uint_val(theirs, &bits);
            // Integers stored in sixteen bytes are read as unsigned, the others as signed and then
            // cast to their bit pattern. So -1 is compared as 18446744073709551615, the same bits
            // as the largest unsigned value.
            EXPECT_EQ(bits,
                      ours.isSixteenByteInteger() ? *ours.asUInt64() : static_cast<std::uint64_t>(*ours.asInt64()));
            return;
        }
        case ValueKind::real: {
            ASSERT_EQ(type, PLIST_REAL);
            double v = 0;
            plist_get_real_val(theirs, &v);
            // NaN is unequal even to itself, so it needs a test of its own.
            if (std::isnan(*ours.asReal())) {
                EXPECT_TRUE(std::isnan(v));
            } else {
                EXPECT_EQ(v, *ours.asReal());
            }
            return;
        }
        case ValueKind::date: {
            ASSERT_EQ(type, PLIST_DATE);
            std::int32_t sec = 0, usec = 0;
            plist_get_date_val(theirs, &sec, &usec);
            // For 700000000.25 libplist gives 700000000 and 250000. Doubles of that size lie about
            // 0.00000012 apart, well inside the tolerance of one microsecond.
            EXPECT_NEAR(sec + usec / 1e6, ours.asDate()->secondsSinceReferenceDate, 1e-6);
            return;
        }
        case ValueKind::data: {
            ASSERT_EQ(type, PLIST_DATA);
            char* bytes = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(theirs, &bytes, &length);
            // libplist hands over the buffer, so it is copied before being freed. The length comes
            // separately because the data may contain zero bytes.
            const std::vector<std::uint8_t> got(bytes, bytes + length);
            std::free(bytes);
            EXPECT_EQ(got, *ours.asData());
            return;
        }
        case ValueKind::string: {
            ASSERT_EQ(type, PLIST_STRING);
            char* text = nullptr;
            plist_get_string_val(theirs, &text);
            EXPECT_EQ(takeString(text), *ours.asString());
            return;
        }
        case ValueKind::uid: {
            ASSERT_EQ(type, PLIST_UID);
            std::uint64_t v = 0;
            plist_get_uid_val(theirs, &v);
            EXPECT_EQ(v, ours.asUid()->value);
            return;
        }
        case ValueKind::array: {
            ASSERT_EQ(type, PLIST_ARRAY);
            const auto& items = *ours.asArray();
            // Stops on a different length before the loop, so no index goes past the end of the
            // libplist array.
            ASSERT_EQ(plist_array_get_size(theirs), items.size());
            for (std::size_t i = 0; i < items.size(); ++i) {
                expectSame(items[i], plist_array_get_item(theirs, static_cast<std::uint32_t>(i)),
                           where + "[" + std::to_string(i) + "]");
            }
            return;
        }
        case ValueKind::dictionary: {
            ASSERT_EQ(type, PLIST_DICT);
            const auto& entries = *ours.asDictionary();
            // With equal sizes, finding each of our keys on the other side is enough to show that
            // the key sets match.
            ASSERT_EQ(plist_dict_get_size(theirs), entries.size());
            for (const auto& [key, item] : entries)
                expectSame(item, plist_dict_get_item(theirs, key.c_str()), where + "." + key);
            return;
        }
        default:
            FAIL() << "kind libplist does not have: " << platform::kindName(ours.kind());
    }
}

// The numbers sit at the edges of the format's widths: 255 and 256, 65536 and 4294967296 step
// through one, two, four and eight bytes. Negative integers take eight and the largest unsigned
// one sixteen. The UIDs 1, 300 and 70000 likewise need one, two and more than two bytes.
Value everyKind() {
    platform::Array many;
    // Only seven different values, 0 to 3 in steps of 0.5, fill 300 places, so a writer that
    // stores equal values once gets many references to the same object. The count of 300 is also
    // too large for the marker byte.
    for (int i = 0; i < 300; ++i)
        many.push_back(Value::float32(static_cast<float>(i % 7) * 0.5f));
    return Value::dictionary(Dictionary{
        {"bools", Value::array({Value::boolean(true), Value::boolean(false)})},
        {"integers", Value::array({Value::integer(0), Value::integer(255), Value::integer(256), Value::integer(65536),
                                   Value::integer(4294967296LL), Value::integer(-1),
                                   Value::integer(std::numeric_limits<std::int64_t>::min()),
                                   Value::unsignedInteger(std::numeric_limits<std::uint64_t>::max())})},
        {"reals", Value::array({Value::float32(0.1f), Value::float64(0.1), Value::float64(-1e300),
                                Value::float32(std::numeric_limits<float>::infinity())})},
        // libplist splits a date into whole seconds and microseconds, and loses a
        // fraction before 2001; plistlib checks those.
        {"dates", Value::array({Value::date(Date{-31536000.0}), Value::date(Date{700000000.25})})},
        {"data", Value::data({0, 1, 2, 250, 255})},
        {"strings", Value::array({Value::string("ascii"), Value::string("\xc3\xa9t\xc3\xa9"),
                                  Value::string("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"), Value::string("")})},
        {"uids", Value::array({Value::uid(Uid{1}), Value::uid(Uid{300}), Value::uid(Uid{70000})})},
        {"column", Value::array(many)},
        {"nested", Value::dictionary({{"empty", Value::array({})}, {"record", Value::dictionary({})}})},
    });
}

TEST(LibplistInterop, LibplistReadsWhatThisLayerWrites) {
    const Value value = everyKind();
    const auto bytes = platform::writeBinaryPropertyList(value);
    plist_t parsed = nullptr;
    // If libplist cannot parse the bytes, parsed stays null and the first assertion in expectSame
    // reports it.
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &parsed);
    PlistPtr owner(parsed);
    expectSame(value, parsed, "root");
}

// The same bytes are read twice: as a generic value compared with the libplist tree they came
// from, and through the typed decoder that fills C++ variables directly.
TEST(LibplistInterop, ThisLayerReadsWhatLibplistWrites) {
    PlistPtr root(plist_new_dict());
    plist_t column = plist_new_array();
    std::vector<float> expected;
    for (int i = 0; i < 1000; ++i) {
        // Quarters up to 3 are exact in binary, so the way from float to libplist's double and
        // back loses nothing and the column can be compared with plain equality.
        const float v = static_cast<float>(i % 13) * 0.25f;
        expected.push_back(v);
        plist_array_append_item(column, plist_new_real(v));
    }
    // The dictionary takes ownership of each node set on it, so root alone frees the column and
    // the values below.
    plist_dict_set_item(root.get(), "column", column);
    // The largest 32-bit unsigned value; reading it through a signed 32-bit type would fail or
    // change it.
    plist_dict_set_item(root.get(), "count", plist_new_uint(4294967295u));
    plist_dict_set_item(root.get(), "name", plist_new_string("\xc3\xa9t\xc3\xa9 \xe6\x97\xa5"));
    plist_dict_set_item(root.get(), "flag", plist_new_bool(1));
    plist_dict_set_item(root.get(), "blob", plist_new_data("\x01\x02\x03", 3));
    plist_dict_set_item(root.get(), "when", plist_new_date(700000000, 250000));
    plist_dict_set_item(root.get(), "ref", plist_new_uid(300));
    char* bin = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &bin, &length);
    const std::vector<std::uint8_t> bytes(bin, bin + length);
    // The buffer was allocated by libplist and goes back through its matching free function, after
    // the copy above.
    plist_to_bin_free(bin);

    const Value value = platform::readBinaryPropertyList(bytes);
    expectSame(value, root.get(), "root");

    platform::PropertyListDecoder decoder(bytes);
    const auto record = decoder.root().record();
    std::vector<float> got;
    record.decodeColumn("column", got);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(record.decode<std::uint32_t>("count"), 4294967295u);
    EXPECT_EQ(record.decode<std::string>("name"), "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5");
}

}  // namespace
