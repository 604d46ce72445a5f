/*
 * Feeds damaged binary property lists to the reader and checks that each one ends in a CocoaError
 * or in a readable result. The table test gets its bytes by editing a list from the platform's
 * writer, by hand, or from the Assembler, which can produce offsets, references and counts that
 * contradict the objects; it then matches the code and detail of the error. The random test
 * mutates a plain list and an archive in alternate rounds and runs unarchiving, the tree reader
 * and the column decoder over the result. The last test pins the nesting limit from the accepted
 * side.
 */
#include "platform/BinaryPropertyListReader.h"
#include "platform/BinaryPropertyListWriter.h"
#include "platform/CocoaError.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyListCoder.h"

#include "PlistAssembler.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using platform::CocoaError;
using platform::Value;
using plisttest::Assembler;
using plisttest::Bytes;

// {"a": [1, 2]} as the platform writes it.
Bytes valid() {
    return platform::writeBinaryPropertyList(
        Value::dictionary({{"a", Value::array({Value::integer(1), Value::integer(2)})}}));
}

// Builds a chain of arrays in which object i holds only a reference to object i + 1, and the last
// one is empty. For depth 3 the objects are [1], [2] and [].
Bytes deepNesting(int depth) {
    Assembler a;
    // One-byte references could not number the 10,000 objects of the deepest case. The width has
    // to be set before array() writes references in it.
    a.refSize = 2;
    a.offsetSize = 4;
    for (int i = 0; i < depth - 1; ++i)
        a.add(a.array({static_cast<std::uint64_t>(i + 1)}));
    a.add(Bytes{0xA0});
    return a.bytes();
}

// A list whose only object is these bytes.
Bytes oneObject(Bytes object) {
    Assembler a;
    a.add(std::move(object));
    return a.bytes();
}

struct DamageCase {
    const char* name;
    // Called inside the loop below, after SCOPED_TRACE, so a failure while building the bytes is
    // reported under the case's name.
    std::function<Bytes()> make;
    const char* detail;  // part of the error's detail
};

// Every damaged list fails with the property-list error and a detail that
// says what is wrong: no crash, no read outside the bytes, no runaway
// allocation, no endless walk.
TEST(BinaryPropertyListDamage, DamagedListsFailWithAClearError) {
    const DamageCase cases[] = {
        {"empty", [] { return Bytes{}; }, "not a binary property list"},
        {"wrong magic",
         [] {
             Bytes b = valid();
             b[0] = 'x';
             return b;
         },
         "no \"bplist00\" header"},
        {"header only", [] { return Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'}; }, "too short"},
        {"truncated trailer",
         [] {
             // The trailer is located from the end of the file, so one byte less shifts every
             // field in it. The extra byte in the next case has the same effect, which is why both
             // expect the same detail.
             Bytes b = valid();
             b.pop_back();
             return b;
         },
         "truncated"},
        {"trailing bytes",
         [] {
             Bytes b = valid();
             b.push_back(0);
             return b;
         },
         "truncated"},
        {"cut in the object table",
         [] {
             // The list has 8 header bytes, 12 bytes of objects, 5 offsets and a 32-byte trailer,
             // 57 in all. Removing bytes 12 to 19 leaves header and trailer whole, but the trailer
             // still puts the offset table at 20 while the trailer itself now starts at 17.
             Bytes b = valid();
             b.erase(b.begin() + 12, b.begin() + 20);
             return b;
         },
         "outside"},
        {"no objects",
         [] {
             Assembler a;
             a.add(Assembler::integer(1));
             a.objectCount = 0;
             return a.bytes();
         },
         "no objects"},
        {"top object out of range",
         [] {
             Assembler a;
             a.add(Assembler::integer(1));
             a.top = 5;
             return a.bytes();
         },
         "top object 5 is out of range"},
        {"reference width zero",
         [] {
             Assembler a;
             a.add(Assembler::integer(1));
             a.refSize = 0;
             return a.bytes();
         },
         "1 to 8 allowed"},
        {"references too narrow for the objects",
         [] {
             Assembler a;
             for (int i = 0; i < 300; ++i)
                 a.add(Assembler::integer(1));
             // The 300 integers take more than 255 bytes, so the offsets need 2 bytes. That leaves
             // the reference width as the only thing wrong with the list.
             a.offsetSize = 2;
             return a.bytes();
         },
         "cannot number 300 objects"},
        {"offset out of range",
         [] {
             Assembler a;
             a.add(a.array({1}));
             a.add(Assembler::integer(1));
             a.offsetOverrides = {{1, 200}};
             return a.bytes();
         },
         "offset 200 of object 1 lies outside the object table"},
        {"offset into the header",
         [] {
             Assembler a;
             a.add(Assembler::integer(1));
             a.offsetOverrides = {{0, 3}};
             return a.bytes();
         },
         "offset 3 of object 0"},
        {"reference out of range",
         [] {
             Assembler a;
             a.add(a.array({1, 9}));
             a.add(Assembler::integer(1));
             return a.bytes();
         },
         "refers to object 9, out of range"},
        {"array count larger than the file",
         [] {
             Assembler a;
             // The header announces 200 references and a single byte of them follows, so the count
             // has to be checked against the bytes that remain.
             Bytes array = plisttest::header(0xA0, 200);
             array.push_back(1);
             a.add(array);
             a.add(Assembler::integer(1));
             return a.bytes();
         },
         "claims 200 entries"},
        {"huge data count",
         [] {
             // 0x4F is data whose length follows as an integer, and 0x13 is an integer of 8 bytes.
             // The length is therefore 2^63 - 1, with 2 bytes behind it; allocating by the count
             // before checking it would fail.
             return oneObject({0x4F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2});
         },
         "claims 9223372036854775807 entries"},
        {"count that is no integer",
         [] {
             // The length of the string should follow as an integer, but 0x22 marks a 4-byte real.
             return oneObject({0x5F, 0x22, 0, 0, 0, 0});
         },
         "is not an integer"},
        {"array containing itself",
         [] {
             Assembler a;
             a.add(a.array({0}));
             return a.bytes();
         },
         "reference cycle"},
        {"two dictionaries containing each other",
         [] {
             // Each dictionary refers to the other, not to itself, so the cycle shows only to a
             // reader that remembers every container it is currently inside.
             Assembler a;
             a.add(a.dictionary({2}, {1}));
             a.add(a.dictionary({2}, {0}));
             a.add(Assembler::ascii("k"));
             return a.bytes();
         },
         "reference cycle"},
        {"10,000 levels of nesting", [] { return deepNesting(10000); }, "nest deeper than 512 levels"},
        {"unknown marker", [] { return oneObject({0x70}); }, "unknown marker 0x70"},
        {"fill byte as an object", [] { return oneObject({0x0F}); }, "unknown marker 0x0F"},
        {"integer of 32 bytes",
         [] {
             // The low four bits give the width as a power of two, so 0x15 means 2^5 = 32 bytes.
             // The expected detail names the width, not the missing bytes.
             return oneObject({0x15, 0});
         },
         "unsupported width"},
        {"integer cut short",
         [] {
             return oneObject({0x13, 0, 0});
         },
         "claims 8 entries"},
        {"real of 2 bytes",
         [] {
             return oneObject({0x21, 0, 0});
         },
         "unsupported width"},
        {"ASCII string with a high byte",
         [] {
             return oneObject({0x52, 0xC3, 0xA9});
         },
         "holds the byte 0xC3"},
        {"unpaired surrogate",
         [] {
             // One UTF-16 unit, 0xD83D, which is the first half of a pair without its second half.
             return oneObject({0x61, 0xD8, 0x3D});
         },
         "unpaired surrogate"},
        {"UID beyond 32 bits",
         [] {
             // A UID's width is the low four bits plus one, so 0x84 has 5 bytes. The value here is
             // 2^32, one more than 32 bits can hold.
             return oneObject({0x84, 1, 0, 0, 0, 0});
         },
         "exceeds 32 bits"},
        {"dictionary key that is no string",
         [] {
             Assembler a;
             a.add(a.dictionary({1}, {1}));
             a.add(Assembler::integer(3));
             return a.bytes();
         },
         "is an integer, not a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        try {
            platform::readBinaryPropertyList(bytes);
            // Reached only when the reader returns. An exception of another type is not caught
            // below and fails the test too.
            ADD_FAILURE() << "no error";
        } catch (const CocoaError& e) {
            EXPECT_EQ(e.code(), CocoaError::Code::propertyListReadCorrupt);
            EXPECT_NE(e.detail().find(c.detail), std::string::npos) << e.detail();
        }
    }
}

// Random damage to a list and to an archive of it: every reading path either
// reads something or fails with the platform's error, whatever the bytes.
TEST(BinaryPropertyListDamage, RandomDamageEndsInAResultOrAnError) {
    platform::PropertyListEncoder encoder;
    auto record = encoder.root().record();
    const std::vector<float> column = {1.5f, 2.5f, 1.5f, -0.0f, 1e30f, 2.5f, 7.0f, 1.5f,
                                       3.0f, 4.0f, 5.0f, 6.0f,  1.5f,  8.0f, 9.0f, 10.0f};
    const std::vector<std::optional<float>> sparse = {1.0f, std::nullopt, 2.0f, std::nullopt};
    record.encodeColumn("values", column);
    record.encodeColumn("sparse", sparse);
    record.encode("name", std::string("caf\xc3\xa9"));
    record.nestedArray("nested").nestedRecord().encode("k", 5);
    const Bytes list = encoder.bytes();
    const Bytes archive = encoder.archivedBytes();

    // The fixed seed gives every run the same 4000 inputs, so a failing round can be repeated.
    std::mt19937 random(2024);
    int readOk = 0;
    for (int round = 0; round < 4000; ++round) {
        // Even rounds damage the plain list, odd rounds the archive. The check before unarchiving
        // below has to use the same parity.
        Bytes damaged = round % 2 == 0 ? list : archive;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % damaged.size();
            switch (random() % 4) {
                case 0:
                    damaged[at] = static_cast<std::uint8_t>(random());
                    break;
                case 1:
                    damaged[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                    break;
                case 2:
                    // Keeps at least one byte, so the modulo by damaged.size() in the next edit
                    // never divides by zero.
                    damaged.resize(at + 1);
                    break;
                default:
                    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at),
                                   static_cast<std::uint8_t>(random()));
                    break;
            }
        }
        try {
            std::span<const std::uint8_t> bytes(damaged);
            // The damage may have hit the archive around the list, so unwrapping it must happen
            // inside the try as well.
            if (round % 2 == 1) bytes = platform::unarchiveRootData(bytes);
            platform::readBinaryPropertyList(bytes);
            platform::PropertyListDecoder decoder(bytes);
            const auto r = decoder.root().record();
            std::vector<float> values;
            std::vector<std::optional<float>> optional;
            r.decodeColumn("values", values);
            r.decodeColumn("sparse", optional);
            r.decode<std::string>("name");
            ++readOk;
        } catch (const CocoaError&) {
        }
    }
    EXPECT_GT(readOk, 0);  // some damage leaves the list readable (a changed value, say)
}

// Nesting up to the limit is fine.
TEST(BinaryPropertyListDamage, NestingUpToTheLimitReads) {
    // 511 nested arrays around an empty one make exactly the 512 levels that the error for deeper
    // nesting names.
    EXPECT_NO_THROW(platform::readBinaryPropertyList(deepNesting(512)));
}

}  // namespace
