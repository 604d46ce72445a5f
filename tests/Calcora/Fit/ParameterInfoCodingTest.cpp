/*
 * Checks the two stored forms of a parameter record: a property list with plain keys and a keyed
 * archive. Both turn a record into bytes and read it back, but they treat bad entries differently.
 * The key-value reader throws a DecodingError for a missing required key, a wrong type or a value
 * that is not allowed, while the archive reader puts a default in place of an entry it cannot use
 * and fails when the root is no such record. Helpers build a small record or archive by hand, a
 * case changes part of it, and the resulting bytes go through the reader. Neither form keeps
 * minStep, and the archive loses the name too.
 */
#include "Calcora/Fit/ParameterInfoCoding.h"

#include <gtest/gtest.h>

#include "platform/BinaryPropertyListWriter.h"

namespace calcora {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

// --- key-value form

std::vector<std::uint8_t> keyValueBytes(const ParameterInfoRef& info) {
    return platform::PropertyListEncoder::encode(info);
}

ParameterInfoRef readKeyValue(const std::vector<std::uint8_t>& bytes) {
    return platform::PropertyListDecoder::decode<ParameterInfoRef>(bytes);
}

// A complete record of the key-value form as a value tree, to be changed per case.
Dictionary keyValueRecord() {
    // Leaves out uuid, tiedToUUID, step and name, which the reader can do without. With tieFactor
    // at 0, a reader that put a default in its place would be noticed.
    return Dictionary{
        {"value", Value::float64(1.5)},
        {"fixed", Value::boolean(false)},
        {"limited", Value::array({Value::boolean(true), Value::boolean(false)})},
        {"limits", Value::array({Value::float64(0), Value::float64(2)})},
        {"tieFactor", Value::float64(0)},
        {"side", Value::integer(2)},
    };
}

ParameterInfoRef readRecord(const Dictionary& record) {
    // Cases change the value tree, but the reader gets real bytes, so the writing and parsing of
    // the binary form take part as well.
    return readKeyValue(platform::writeBinaryPropertyList(Value::dictionary(record)));
}

TEST(ParameterInfoKeyValue, KeysByTextAndInteger) {
    EXPECT_EQ(codingKeyName(ParameterInfoCodingKey::tiedTo), "tiedTo");
    EXPECT_EQ(codingKeyFromName("tiedToUUID"), ParameterInfoCodingKey::tiedToUUID);
    // 12 still has a key, while 13 and -1 have none. Names must match in case, so "Value" is no
    // key.
    EXPECT_EQ(codingKeyFromInt(12), ParameterInfoCodingKey::name);
    EXPECT_FALSE(codingKeyFromName("Value"));
    EXPECT_FALSE(codingKeyFromInt(13));
    EXPECT_FALSE(codingKeyFromInt(-1));
}

TEST(ParameterInfoKeyValue, WritesTwelveKeysInOrderAndReadsThemBack) {
    auto target = ParameterInfo::make(3);
    // Both lists hold three entries, one more than a lower and an upper limit need, which shows
    // that their length is kept.
    auto info = std::make_shared<ParameterInfo>(-2.5, true, std::vector<bool>{true, false, true},
                                                std::vector<double>{-1, 4, 9}, target, 0.5, 0.1, std::nullopt,
                                                std::nullopt, ParameterInfo::Side::left, "width", nullptr);
    // minStep has no key in this form. It is set here so that finding it unset after reading
    // proves something.
    info->setMinStep(0.01);
    const auto bytes = keyValueBytes(info);

    const Value tree = platform::readBinaryPropertyList(bytes);
    std::vector<std::string> keys;
    for (const auto& [k, v] : *tree.asDictionary())
        keys.push_back(k);
    // The order is part of the comparison. tiedTo is absent: the reader accepts a nested record
    // under that key, but the writer gives just the target's UUID.
    EXPECT_EQ(keys, (std::vector<std::string>{"uuid", "value", "fixed", "limited", "limits", "tiedToUUID", "tieFactor",
                                              "step", "relStep", "maxStep", "side", "name"}));
    EXPECT_TRUE(tree.asDictionary()->find("relStep")->isNullMarker());  // an unset value is an explicit null
    EXPECT_EQ(*tree.asDictionary()->find("uuid")->asString(), info->uuid().text());

    const auto read = readKeyValue(bytes);
    EXPECT_EQ(read->uuid(), info->uuid());
    EXPECT_EQ(read->value(), -2.5);
    EXPECT_TRUE(read->fixed());
    EXPECT_EQ(read->limited(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(read->limits(), (std::vector<double>{-1, 4, 9}));
    // The UUID of the target comes back, not the target itself, which must be found again in a
    // list of records.
    EXPECT_EQ(read->tiedToUUID(), target->uuid());
    EXPECT_EQ(read->tieFactor(), 0.5);
    EXPECT_EQ(read->step(), 0.1);
    // An optional converts to true when it holds a value, even 0.0, so this fails if one of the
    // three is set.
    EXPECT_FALSE(read->relStep() || read->maxStep() || read->minStep());
    EXPECT_EQ(read->side(), ParameterInfo::Side::left);
    EXPECT_EQ(read->name(), "width");
    // The index is not stored; prepareFit works it out again from the UUID.
    EXPECT_EQ(read->tiedToIndex(), -1);
}

TEST(ParameterInfoKeyValue, OptionalKeysAndTheirDefaults) {
    const auto a = readRecord(keyValueRecord());
    const auto b = readRecord(keyValueRecord());
    EXPECT_NE(a->uuid(), b->uuid());  // no "uuid": a fresh one each time
    EXPECT_EQ(a->tieFactor(), 0.0);   // taken unchanged
    EXPECT_FALSE(a->step() || a->name() || a->tiedToUUID());
    EXPECT_EQ(a->side(), ParameterInfo::Side::twoSided);

    Dictionary withNulls = keyValueRecord();
    withNulls.set("step", Value::nullMarker());
    withNulls.set("name", Value::nullMarker());
    // A null marker counts as a missing key. For name and uuid the check is that the read below
    // does not throw.
    withNulls.set("uuid", Value::nullMarker());
    EXPECT_FALSE(readRecord(withNulls)->step());
}

TEST(ParameterInfoKeyValue, ANestedTiedToRecordGivesTheTie) {
    const Uuid direct = randomUuid();
    const Uuid nestedUuid = randomUuid();
    Dictionary nested = keyValueRecord();
    nested.set("uuid", Value::string(nestedUuid.text()));
    Dictionary record = keyValueRecord();
    record.set("tiedToUUID", Value::string(direct.text()));
    record.set("tiedTo", Value::dictionary(nested));
    // The uuid of the nested record wins over the tiedToUUID beside it.
    EXPECT_EQ(readRecord(record)->tiedToUUID(), nestedUuid);

    Dictionary anonymous = keyValueRecord();
    // The nested record has no uuid and is given a fresh one. The tie holds that one and must not
    // take the uuid of the outer record.
    anonymous.set("tiedTo", Value::dictionary(keyValueRecord()));
    const auto tied = readRecord(anonymous);
    ASSERT_TRUE(tied->tiedToUUID());
    EXPECT_NE(*tied->tiedToUUID(), tied->uuid());
}

TEST(ParameterInfoKeyValue, FailuresOfTheReader) {
    struct Case {
        const char* what;
        std::function<void(Dictionary&)> change;
        // Tells apart a missing key, a value of the wrong type and a value of the right type that
        // is not allowed.
        platform::DecodingError::Kind kind;
    };
    const std::vector<Case> cases = {
        {"no tieFactor",
         [](Dictionary& d) {
             // Copies the entries except this one, so that the key is really missing and not
             // merely null.
             Dictionary out;
             for (const auto& [k, v] : d) {
                 if (k != "tieFactor") out.append(k, v);
             }
             d = out;
         },
         platform::DecodingError::Kind::keyNotFound},
        {"no value",
         [](Dictionary& d) {
             Dictionary out;
             for (const auto& [k, v] : d) {
                 // value has no default in this form, while the archive reader takes 0 for it.
                 if (k != "value") out.append(k, v);
             }
             d = out;
         },
         platform::DecodingError::Kind::keyNotFound},
        {"side 5", [](Dictionary& d) { d.set("side", Value::integer(5)); },
         platform::DecodingError::Kind::dataCorrupted},
        {"a uuid that is no UUID", [](Dictionary& d) { d.set("uuid", Value::string("not-a-uuid")); },
         platform::DecodingError::Kind::dataCorrupted},
        {"fixed as text", [](Dictionary& d) { d.set("fixed", Value::string("yes")); },
         platform::DecodingError::Kind::typeMismatch},
        {"a damaged nested record",
         [](Dictionary& d) {
             Dictionary nested = keyValueRecord();
             // The tie needs just the nested uuid, yet the nested side is checked too: -7 makes
             // the read of the outer record fail.
             nested.set("side", Value::integer(-7));
             d.set("tiedTo", Value::dictionary(nested));
         },
         platform::DecodingError::Kind::dataCorrupted},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so that changes do not add up.
        Dictionary record = keyValueRecord();
        c.change(record);
        try {
            readRecord(record);
            ADD_FAILURE() << c.what;
        } catch (const platform::DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.what();
        }
    }
}

// A binary property list whose record is its own "tiedTo": a reader that
// followed it without a bound would never end.
std::vector<std::uint8_t> selfTiedRecord() {
    // The header of the binary form. The objects follow, then the table of their offsets, then a
    // trailer of 32 bytes.
    std::vector<std::uint8_t> b{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    // An object's position in this list is its number, so the order of the calls below must match
    // the references inside object 0.
    std::vector<std::uint64_t> offsets;
    auto object = [&](std::initializer_list<std::uint8_t> bytes) {
        offsets.push_back(b.size());
        b.insert(b.end(), bytes);
    };
    auto ascii = [&](const std::string& text) {
        offsets.push_back(b.size());
        // The low four bits of the marker hold the length, which works for texts shorter than 15
        // characters; the longest key here has 7.
        b.push_back(static_cast<std::uint8_t>(0x50 | text.size()));
        b.insert(b.end(), text.begin(), text.end());
    };
    // 0: {value: 6, fixed: 7, limited: 8, limits: 9, tiedTo: 0}
    object({0xD5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0});
    ascii("value");
    ascii("fixed");
    ascii("limited");
    ascii("limits");
    ascii("tiedTo");
    object({0x23, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0});  // 1.0
    object({0x08});                                // false
    object({0xA0});                                // []
    object({0xA0});                                // []
    const std::uint64_t table = b.size();
    // One byte per offset is enough because the objects end at byte 65. Contents past byte 255
    // would need a larger offset size in the trailer.
    for (auto offset : offsets)
        b.push_back(static_cast<std::uint8_t>(offset));
    std::vector<std::uint8_t> trailer(32, 0);
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // reference size
    // The counts in the trailer are eight bytes long with the highest byte first, so setting the
    // last byte is enough for 10 objects and a table at 65. The field between them, the number of
    // the root object, stays 0.
    trailer[15] = static_cast<std::uint8_t>(offsets.size());
    trailer[31] = static_cast<std::uint8_t>(table);
    b.insert(b.end(), trailer.begin(), trailer.end());
    return b;
}

TEST(ParameterInfoKeyValue, NestingIsBounded) {
    try {
        readKeyValue(selfTiedRecord());
        FAIL();
    } catch (const platform::DecodingError& e) {
        // The record met again as its own tie: refused there, before any nesting.
        EXPECT_NE(std::string(e.what()).find("a dictionary (object 0) from more than one place"), std::string::npos)
            << e.what();
        // The path names the key under which the record came up again, which is what locates the
        // loop in the data.
        EXPECT_NE(std::string(e.what()).find("Coding path: \"tiedTo\""), std::string::npos) << e.what();
    }
}

// --- keyed-archive form

TEST(ParameterInfoArchive, RoundTripKeepsValuesStepsAndTies) {
    auto target = ParameterInfo::make(3);
    auto info =
        std::make_shared<ParameterInfo>(0.75, false, std::vector<bool>{false, true, true}, std::vector<double>{0, 1, 2},
                                        target, -4, 0.5, 0.01, 2.0, ParameterInfo::Side::right, "width", nullptr);
    info->setMinStep(0.001);
    const auto read = ParameterInfoArchiving::unarchived(ParameterInfoArchiving::archivedData(*info));
    EXPECT_EQ(read->value(), 0.75);
    EXPECT_FALSE(read->fixed());
    EXPECT_EQ(read->limited(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(read->limits(), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(read->uuid(), info->uuid());
    EXPECT_EQ(read->tiedToUUID(), target->uuid());
    // A negative factor is kept. A factor of 0 is not, as TheReaderFallsBackToDefaults shows.
    EXPECT_EQ(read->tieFactor(), -4);
    EXPECT_EQ(read->step(), 0.5);
    EXPECT_EQ(read->relStep(), 0.01);
    EXPECT_EQ(read->maxStep(), 2.0);
    EXPECT_EQ(read->side(), ParameterInfo::Side::right);
    // The name and minStep were set before writing and do not survive, so a caller that needs them
    // after reading must keep them elsewhere.
    EXPECT_FALSE(read->name());
    EXPECT_FALSE(read->minStep());
    EXPECT_TRUE(ParameterInfoArchiving::supportsSecureCoding());
}

TEST(ParameterInfoArchive, AnArchivedListKeepsItsTies) {
    auto infos = std::vector<ParameterInfoRef>{ParameterInfo::make(1), ParameterInfo::make(2)};
    infos[1]->setTiedToUUID(infos[0]->uuid());
    platform::KeyedArchiveWriter writer;
    // Each call returns the reference of its record, which is needed to decode that record from
    // the shared archive.
    const platform::Uid first = ParameterInfoArchiving::encode(writer, *infos[0]);
    const platform::Uid second = ParameterInfoArchiving::encode(writer, *infos[1]);
    const auto bytes = writer.bytes();
    const platform::KeyedArchiveReader reader(bytes);
    const auto a = ParameterInfoArchiving::decode(reader, first);
    const auto b = ParameterInfoArchiving::decode(reader, second);
    // The tie is a UUID and not a pointer, so it still matches although both records are new
    // objects.
    EXPECT_EQ(b->tiedToUUID(), a->uuid());
    EXPECT_FALSE(a->tiedToUUID());
}

// An archive whose root object has the record's class and the given keys.
std::vector<std::uint8_t> archiveWith(const std::function<void(platform::KeyedArchiveWriter&, Dictionary&)>& fill) {
    platform::KeyedArchiveWriter writer;
    // Reserved before its contents exist, so that fill can add further objects first; the
    // dictionary is put in its place at the end.
    const platform::Uid self = writer.reserve();
    Dictionary object;
    fill(writer, object);
    // The reader refuses a root of another class, so the class is added here for each case and the
    // case supplies just the other keys.
    object.append("$class", Value::uid(writer.classDescription(ParameterInfoArchiving::kClassName,
                                                               {ParameterInfoArchiving::kClassName, "NSObject"})));
    writer.set(self, Value::dictionary(object));
    writer.setTop("root", self);
    return writer.bytes();
}

platform::Uid arrayObject(platform::KeyedArchiveWriter& w, const Array& elements) {
    Array references;
    // Each element becomes an object of its own and the array holds references to them, which is
    // how a keyed archive lays out an NSArray.
    for (const auto& e : elements)
        references.push_back(Value::uid(w.add(e)));
    return w.add(Value::dictionary(Dictionary{
        {"NS.objects", Value::array(references)},
        {"$class", Value::uid(w.classDescription("NSArray", {"NSArray", "NSObject"}))},
    }));
}

TEST(ParameterInfoArchive, TheReaderFallsBackToDefaults) {
    struct Case {
        const char* what;
        std::function<void(platform::KeyedArchiveWriter&, Dictionary&)> fill;
        std::function<void(const ParameterInfo&)> check;
    };
    // An entry that cannot be used costs just that entry, and its default is taken. tieFactor 0
    // becomes 1 and side 5 becomes 0, where the key-value reader keeps the 0 and throws for the 5.
    const std::vector<Case> cases = {
        {"an empty object", [](auto&, auto&) {},
         [](const ParameterInfo& r) {
             EXPECT_EQ(r.value(), 0.0);
             EXPECT_FALSE(r.fixed());
             EXPECT_EQ(r.limited(), (std::vector<bool>{false, false}));
             EXPECT_EQ(r.limits(), (std::vector<double>{0, 0}));
             EXPECT_EQ(r.tieFactor(), 1.0);
             EXPECT_FALSE(r.step() || r.relStep() || r.maxStep() || r.tiedToUUID() || r.name());
             EXPECT_EQ(r.sideCode(), 0);
         }},
        {"tie factor 0", [](auto&, Dictionary& d) { d.append("tieFactor", Value::float64(0)); },
         [](const ParameterInfo& r) { EXPECT_EQ(r.tieFactor(), 1.0); }},
        {"side 5", [](auto&, Dictionary& d) { d.append("side", Value::integer(5)); },
         [](const ParameterInfo& r) { EXPECT_EQ(r.sideCode(), 0); }},
        {"limits holding a text",
         [](platform::KeyedArchiveWriter& w, Dictionary& d) {
             // The reference itself is good, but it leads to a text where an array is expected.
             d.append("limits", Value::uid(w.add(Value::string("x"))));
         },
         [](const ParameterInfo& r) {
             EXPECT_EQ(r.limits(), (std::vector<double>{0, 0}));
         }},
        {"limits with a text among the numbers",
         [](platform::KeyedArchiveWriter& w, Dictionary& d) {
             // One wrong element spoils the whole list: the 1 in front of the text is not kept.
             d.append("limits", Value::uid(arrayObject(w, {Value::float64(1), Value::string("x")})));
         },
         [](const ParameterInfo& r) {
             EXPECT_EQ(r.limits(), (std::vector<double>{0, 0}));
         }},
        {"limited as numbers",
         [](platform::KeyedArchiveWriter& w, Dictionary& d) {
             // Numbers are not taken as flags, so 1.0 does not turn into true.
             d.append("limited", Value::uid(arrayObject(w, {Value::float64(1), Value::float64(0)})));
         },
         [](const ParameterInfo& r) {
             EXPECT_EQ(r.limited(), (std::vector<bool>{false, false}));
         }},
        {"a step as text", [](auto&, Dictionary& d) { d.append("step", Value::string("0.1")); },
         [](const ParameterInfo& r) { EXPECT_FALSE(r.step()); }},
        {"a reference outside the objects", [](auto&, Dictionary& d) { d.append("limits", Value::uid({999})); },
         [](const ParameterInfo& r) {
             // Object 999 does not exist, and the reference is treated like an absent entry.
             EXPECT_EQ(r.limits(), (std::vector<double>{0, 0}));
         }},
        {"a tie of another class",
         [](platform::KeyedArchiveWriter& w, Dictionary& d) { d.append("tiedToUUID", Value::uid(arrayObject(w, {}))); },
         [](const ParameterInfo& r) { EXPECT_FALSE(r.tiedToUUID()); }},
    };
    for (const auto& c : cases) {
        // The check callbacks do not know which case they belong to; the trace adds its name to
        // their failures.
        SCOPED_TRACE(c.what);
        const auto read = ParameterInfoArchiving::unarchived(archiveWith(c.fill));
        c.check(*read);
    }
}

TEST(ParameterInfoArchive, NoStepsWrittenWhenNoneIsSet) {
    ParameterInfo info;
    const auto bytes = ParameterInfoArchiving::archivedData(info);
    const platform::KeyedArchiveReader reader(bytes);
    const Value object = reader.value(*reader.top("root"));
    // An unset step is left out of the archive, while the key-value form writes a null for it.
    for (const char* key : {"step", "relStep", "maxStep"})
        EXPECT_EQ(object.asDictionary()->find(key), nullptr) << key;
    // side is written even for a record that was constructed with nothing set.
    EXPECT_NE(object.asDictionary()->find("side"), nullptr);
}

TEST(ParameterInfoArchive, BytesThatAreNoParameterRecordFail) {
    // A header cut short, with neither objects nor a trailer behind it.
    const std::vector<std::uint8_t> notAnArchive{'b', 'p', 'l', 'i', 's', 't'};
    EXPECT_THROW(ParameterInfoArchiving::unarchived(notAnArchive), platform::CocoaError);
    // A well-formed archive whose root is data, so the failure comes from what the root is and not
    // from the bytes.
    const auto dataArchive = platform::archiveRootData(std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_THROW(ParameterInfoArchiving::unarchived(dataArchive), platform::CocoaError);
}

}  // namespace
}  // namespace calcora
