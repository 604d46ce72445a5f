#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "ModelTestSupport.h"
#include "app/model/IonContainer.h"
#include "app/model/IonContainerCoding.h"
#include "app/model/ModelCoding.h"
#include "platform/BinaryPropertyListReader.h"
#include "platform/BinaryPropertyListWriter.h"
#include "platform/CocoaError.h"
#include "platform/KeyedArchive.h"
#include "platform/Lzfse.h"
#include "platform/PlistAssembler.h"

using namespace corvelian;
using modeltest::expectSameIon;
using modeltest::sampleIon;
using platform::Value;

namespace {

IonArray sampleIons(std::size_t n, bool turning, bool crossings) {
    IonArray ions;
    for (std::size_t i = 0; i < n; ++i) ions.append(sampleIon(static_cast<std::int64_t>(i), turning, crossings));
    return ions;
}

// A container of two ions written by hand from the key table.
platform::Dictionary handMadeContainer() {
    auto floats = [](std::initializer_list<float> v) {
        platform::Array a;
        for (float f : v) a.push_back(Value::float32(f));
        return Value::array(a);
    };
    auto ints = [](std::initializer_list<std::int64_t> v) {
        platform::Array a;
        for (auto i : v) a.push_back(Value::integer(i));
        return Value::array(a);
    };
    platform::Dictionary d;
    for (const char* key : IonContainer::keys()) d.append(key, Value::array({}));
    d.set("id", ints({5, 6}));
    for (const char* key : {"xLaunchVelocity", "yLaunchVelocity", "zLaunchVelocity", "launchSpeed", "launchEnergy",
                            "azimuth", "elevation", "timeOfFlight", "xImpactPosition", "yImpactPosition",
                            "zImpactPosition", "xImpactVelocity", "yImpactVelocity", "zImpactVelocity", "impactEnergy",
                            "jacobian"})
        d.set(key, floats({1.5f, 2.5f}));
    d.set("endOfLife", ints({1, 2}));
    d.set("impactSite", ints({3, 6}));
    d.set("isHittingSensor", Value::array({Value::boolean(true), Value::boolean(false)}));
    d.set("timeAtTurn", Value::array({Value::float32(0.5f), Value::nullMarker()}));
    d.set("xpositionAtTurn", Value::array({Value::float32(1), Value::nullMarker()}));
    d.set("yPositionAtTurn", Value::array({Value::float32(2), Value::nullMarker()}));
    d.set("zPositionAtTurn", Value::array({Value::float32(3), Value::nullMarker()}));
    return d;
}

IonContainer decoded(const platform::Dictionary& d) {
    return decodeIonContainer(platform::writeBinaryPropertyList(Value::dictionary(d)));
}

template <typename T>
void appendBits(std::string& out, const T& value) {
    if constexpr (requires { value.has_value(); }) {
        out += value.has_value() ? '+' : '-';
        if (value) appendBits(out, *value);
    } else {
        char bits[sizeof(T)];
        std::memcpy(bits, &value, sizeof(T));
        out.append(bits, sizeof(T));
    }
}

// What reading the list `way` gives: every column, bit for bit, or the error (kind, coding path, text).
std::string reading(std::span<const std::uint8_t> list, ColumnDecoding way) {
    try {
        const IonContainer container = decodeIonContainer(list, nullptr, way);
        std::string out;
        forEachStoredColumn(container, [&](auto, std::string_view key, const auto& column) {
            using Element = typename std::decay_t<decltype(column)>::value_type;
            out.append(key).append(":");
            for (auto value : column) appendBits(out, static_cast<Element>(value));
        });
        return out;
    } catch (const platform::DecodingError& e) {
        return "error " + std::to_string(static_cast<int>(e.kind())) + " at " +
               platform::codingPathText(e.codingPath()) + ": " + e.what();
    }
}

// The ions that reading the list `way` gives: every value of every ion bit for bit and the memory their
// columns take (an optional column kept or left empty), or the error as `reading` gives it.
std::string ionsReading(std::span<const std::uint8_t> list, ColumnDecoding way) {
    try {
        const IonArray ions = decodeIonContainer(list, nullptr, way).takeIons();
        std::string out = std::to_string(ions.memoryBytes()) + ":";
        for (std::size_t i = 0; i < ions.size(); ++i) {
            const IonValues values = ions[i].values();
            forEachIonField([&](auto field) {
                const auto& value = values.*decltype(field)::value;
                if constexpr (requires { value.begin(); }) {
                    out += static_cast<char>('0' + value.size());
                    for (float component : value) appendBits(out, component);
                } else {
                    appendBits(out, value);
                }
            });
        }
        return out;
    } catch (const platform::DecodingError& e) {
        return "error " + std::to_string(static_cast<int>(e.kind())) + " at " +
               platform::codingPathText(e.codingPath()) + ": " + e.what();
    }
}

// Reads the list on several threads and one column after another: the same columns or the same error; and
// read for ions, the same ions or the same error.
std::string readBothWays(std::span<const std::uint8_t> list) {
    const std::string sequential = reading(list, ColumnDecoding::sequential);
    EXPECT_EQ(reading(list, ColumnDecoding::parallel), sequential);
    EXPECT_EQ(ionsReading(list, ColumnDecoding::forIons), ionsReading(list, ColumnDecoding::sequential));
    return sequential;
}

bool isError(const std::string& reading) {
    return reading.rfind("error ", 0) == 0;
}

}  // namespace

TEST(IonContainer, PackingThenRebuildingKeepsEveryStoredField) {
    const IonArray ions = sampleIons(12, true, true);
    ions[3].setWeight(7);
    IonContainer container = makeIonContainer(ions, true, true, true, true);
    container = decodeIonContainer(encodeIonContainer(container));
    for (std::size_t i = 0; i < ions.size(); ++i) {
        const Ion back = container.ion(i);
        expectSameIon(ions[i], back, false);
        EXPECT_EQ(back.weight(), 1);
        EXPECT_EQ(back.dj(), 1);
        EXPECT_EQ(back.dr(), 1);
        EXPECT_EQ(back.dn(), 1);
    }
    const IonArray all = container.takeIons();
    ASSERT_EQ(all.size(), ions.size());
    for (std::size_t i = 0; i < ions.size(); ++i) expectSameIon(ions[i], all[i], false);
}

// Walks the field table: every stored key is written once, with one element per
// ion, and each field reads back as it was (the fields not stored as a new
// ion's). A field the packing or the unpacking leaves out shows here by name.
TEST(IonContainer, EveryStoredKeyOfTheFieldTableRoundTrips) {
    const IonArray ions = sampleIons(5, true, true);
    const std::vector<std::uint8_t> list = encodeIonContainer(makeIonContainer(ions, true, true, true, true));
    const platform::Value root = platform::readBinaryPropertyList(list);
    const platform::Dictionary* written = root.asDictionary();
    ASSERT_NE(written, nullptr);
    const IonContainer back = decodeIonContainer(list);
    std::vector<std::string> keys;
    forEachIonField([&](auto field) {
        using F = decltype(field);
        for (std::string_view key : F::keys) {
            keys.emplace_back(key);
            const platform::Value* column = written->find(key);
            ASSERT_NE(column, nullptr) << key;
            ASSERT_NE(column->asArray(), nullptr) << key;
            EXPECT_EQ(column->asArray()->size(), ions.size()) << key;
        }
        for (std::size_t i = 0; i < ions.size(); ++i) {
            const IonValues before = ions[i].values(), after = back.ion(i).values();
            const auto expected = F::presence == IonFieldPresence::notStored ? IonValues{}.*F::value : before.*F::value;
            EXPECT_TRUE(after.*F::value == expected) << F::name << " of ion " << i;
        }
    });
    EXPECT_EQ(keys.size(), IonContainer::keys().size());
    EXPECT_EQ(written->size(), keys.size());
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << "a key is used twice";
    for (std::size_t k = 0; k < keys.size(); ++k) EXPECT_EQ(keys[k], IonContainer::keys()[k]);
}

// The columns looked up on several threads give the list the calling thread
// alone writes: ids, codes, flags, absent elements and the floats the columns
// share with each other.
TEST(IonContainer, PackingOnSeveralThreadsWritesTheSameList) {
    for (const bool turning : {false, true}) {
        const IonContainer container = makeIonContainer(sampleIons(3000, turning, true), turning, true, true, true);
        const std::vector<std::uint8_t> reference = encodeIonContainer(container, 1);
        EXPECT_EQ(encodeIonContainer(container, 4, 97), reference);
        EXPECT_EQ(encodeIonContainer(container, 3, 1), reference);
    }
}

TEST(IonContainer, UnusedColumnsAreEmpty) {
    const IonArray ions = sampleIons(3, true, true);
    const IonContainer container = makeIonContainer(ions, false, false, true, false);
    EXPECT_TRUE(container.timeAtTurn.empty());
    EXPECT_TRUE(container.zPositionAtTurn.empty());
    EXPECT_TRUE(container.timeAtXPlaneCrossing.empty());
    EXPECT_TRUE(container.zXPlaneCrossingPoint.empty());
    EXPECT_EQ(container.timeAtYPlaneCrossing.size(), 3u);
    const Ion back = container.ion(1);
    EXPECT_FALSE(back.timeAtTurn.has_value());
    EXPECT_TRUE(back.positionAtTurn.empty());
    EXPECT_FALSE(back.timeAtXPlaneCrossing.has_value());
    EXPECT_TRUE(back.xPlaneCrossingPoint.empty());
    EXPECT_EQ(back.yPlaneCrossingPoint, (Vec2{2, -1}));
    EXPECT_TRUE(makeIonContainer(IonArray(), true, true, true, true).timeAtTurn.empty());
}

TEST(IonContainer, AnIonWithoutTurningPositionStoresAbsentElements) {
    IonArray ions = sampleIons(2, true, false);
    ions.mutableColumns().positionAtTurn.set(1, Vec3{}, 2);
    const IonContainer container = decodeIonContainer(encodeIonContainer(makeIonContainer(ions, true, false, false, false)));
    EXPECT_FALSE(container.xpositionAtTurn[1].has_value());
    const Ion back = container.ion(1);
    EXPECT_TRUE(back.positionAtTurn.empty());
    EXPECT_EQ(back.timeAtTurn, 2.0f);
}

TEST(IonContainer, HandMadeContainerAndAMissingImpactSite) {
    IonContainer container = decoded(handMadeContainer());
    ASSERT_EQ(container.count(), 2u);
    EXPECT_EQ(container.ion(0).positionAtTurn, (Vec3{1, 2, 3}));
    EXPECT_TRUE(container.ion(1).positionAtTurn.empty());
    EXPECT_EQ(container.ion(1).impactSite, ImpactSite::stopped);
    EXPECT_EQ(container.ion(1).endOfLife, EndOfLife::exceededTimeLimit);
    EXPECT_TRUE(container.ion(0).isHittingSensor());

    const IonContainer noSite = decoded(modeltest::without(handMadeContainer(), "impactSite"));
    EXPECT_EQ(noSite.ion(0).impactSite, ImpactSite::unidentified);
    EXPECT_EQ(IonContainer(noSite).takeIons()[1].impactSite, ImpactSite::unidentified);
}

TEST(IonContainer, LargestIdAndIdsThatDoNotFit) {
    IonArray ions{sampleIon(4294967295LL)};
    EXPECT_EQ(decodeIonContainer(encodeIonContainer(makeIonContainer(ions, false, false, false, false))).ion(0).id,
              4294967295LL);
    for (std::int64_t id : {-1LL, 4294967296LL}) EXPECT_THROW(makeIonContainer(IonArray{sampleIon(id)}, false, false, false, false), IonContainerError);
    IonArray shortVector{sampleIon(1)};
    shortVector.mutableColumns().impactVelocity.set(0, Vec3{}, 1);
    EXPECT_THROW(makeIonContainer(shortVector, false, false, false, false), IonContainerError);
}

// Many ions are checked in stretches side by side; the ion named is still the
// first one that does not fit, whichever stretch fails first.
TEST(IonContainer, ThePackingFailureNamesTheFirstIonThatDoesNotFit) {
    IonArray ions = sampleIons(100000, false, false);
    const auto setId = [&](std::size_t i, std::int64_t id) { ions.mutableColumns().id[i] = id; };
    setId(90000, -1);
    setId(70001, 4294967296LL);
    ions.mutableColumns().impactVelocity.set(99999, Vec3{}, ions.size());
    setId(20002, -20002);
    try {
        (void)makeIonContainer(ions, false, false, false, false);
        ADD_FAILURE() << "packed";
    } catch (const IonContainerError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot pack ion -20002:"), std::string::npos) << error.what();
    }
}

TEST(IonContainer, DamagedContainersFailToDecode) {
    const platform::Dictionary good = handMadeContainer();
    auto floats = [](int n) {
        platform::Array a(static_cast<std::size_t>(n), Value::float32(1));
        return Value::array(a);
    };
    struct Case {
        const char* name;
        platform::Dictionary container;
    };
    const Case cases[] = {
        {"short always-filled column", modeltest::with(good, "azimuth", floats(1))},
        {"empty always-filled column", modeltest::with(good, "jacobian", floats(0))},
        {"short filled optional column", modeltest::with(good, "yPositionAtTurn", floats(1))},
        {"turning group without its y column", modeltest::with(good, "yPositionAtTurn", floats(0))},
        {"short impact sites", modeltest::with(good, "impactSite", Value::array({Value::integer(1)}))},
        {"negative id", modeltest::with(good, "id", Value::array({Value::integer(1), Value::integer(-1)}))},
        {"id beyond 32 bits", modeltest::with(good, "id", Value::array({Value::integer(1), Value::integer(1LL << 32)}))},
        {"end of life 4", modeltest::with(good, "endOfLife", Value::array({Value::integer(0), Value::integer(4)}))},
        {"impact site 7", modeltest::with(good, "impactSite", Value::array({Value::integer(0), Value::integer(7)}))},
        {"missing key", modeltest::without(good, "jacobian")},
        {"text element", modeltest::with(good, "timeOfFlight", Value::array({Value::float32(1), Value::string("x")}))},
        {"column that is no array", modeltest::with(good, "elevation", Value::float32(1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(isError(readBothWays(platform::writeBinaryPropertyList(Value::dictionary(c.container)))));
    }
}

// Where several columns fail, the columns read on several threads fail with the
// error that reading them one after another meets first: a bad element before a
// missing key or a value that is no array further on, the earlier of two bad
// elements, the earlier of two missing keys.
TEST(IonContainer, OfSeveralDamagedColumnsTheFirstInOrderFails) {
    const platform::Dictionary good = handMadeContainer();
    const Value badIds = Value::array({Value::integer(1), Value::integer(-1)});
    const Value textElement = Value::array({Value::float32(1), Value::string("x")});
    struct Case {
        const char* name;
        platform::Dictionary container;
        const char* failingKey;
    };
    const Case cases[] = {
        {"bad id, missing jacobian", modeltest::without(modeltest::with(good, "id", badIds), "jacobian"), "\"id\""},
        {"bad id, text time of flight",
         modeltest::with(modeltest::with(good, "timeOfFlight", textElement), "id", badIds), "\"id\""},
        {"text time of flight, elevation no array",
         modeltest::with(modeltest::with(good, "timeOfFlight", textElement), "elevation", Value::float32(1)),
         "\"elevation\""},
        {"end of life 4, impact site 7",
         modeltest::with(modeltest::with(good, "endOfLife", Value::array({Value::integer(0), Value::integer(4)})),
                         "impactSite", Value::array({Value::integer(0), Value::integer(7)})),
         "\"endOfLife\""},
        {"azimuth and jacobian missing", modeltest::without(modeltest::without(good, "jacobian"), "azimuth"),
         "\"azimuth\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = readBothWays(platform::writeBinaryPropertyList(Value::dictionary(c.container)));
        EXPECT_TRUE(isError(error)) << error;
        EXPECT_NE(error.find(c.failingKey), std::string::npos) << error;
    }
}

// A list whose every column refers to one array: the second column to open it
// is refused, after the first has been read, however the columns are read.
TEST(IonContainer, ColumnsThatShareOneArrayFailAsInOrder) {
    const auto& keys = IonContainer::keys();
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "the first column reads" : "the first column fails first");
        plisttest::Assembler list;
        list.offsetSize = 2;
        std::vector<std::uint64_t> keyRefs, valueRefs;
        const std::uint64_t shared = keys.size() + 1, element = keys.size() + 2;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            keyRefs.push_back(k + 1);
            valueRefs.push_back(shared);
        }
        list.add(list.dictionary(keyRefs, valueRefs));
        for (const char* key : keys) list.add(plisttest::Assembler::ascii(key));
        list.add(list.array({element, element}));
        // "id" comes first: 1 reads as an id, 1.5 does not.
        list.add(readable ? plisttest::Assembler::integer(1) : plisttest::Bytes{0x22, 0x3f, 0xc0, 0, 0});
        const std::string error = readBothWays(list.bytes());
        ASSERT_TRUE(isError(error)) << error;
        EXPECT_EQ(error.find("from more than one place") != std::string::npos, readable) << error;
        EXPECT_NE(error.find(readable ? std::string("\"") + keys[1] + "\"" : std::string("\"id\"")),
                  std::string::npos)
            << error;
    }
}

// Read for ions, the columns of an optional field that hold nothing but nulls
// are left empty, and the ions and errors are those of reading every column:
// a group of nulls at or beyond the ions' length, nulls beside a column with
// values, a group of nulls with one column short, and nulls beside a bad id.
TEST(IonContainer, OptionalColumnsOfNullsReadForIons) {
    const platform::Dictionary good = handMadeContainer();
    auto nulls = [](std::size_t n) { return Value::array(platform::Array(n, Value::nullMarker())); };
    auto turning = [&](const platform::Dictionary& base, const Value& time, const Value& x, const Value& y,
                       const Value& z) {
        return modeltest::with(
            modeltest::with(modeltest::with(modeltest::with(base, "timeAtTurn", time), "xpositionAtTurn", x),
                            "yPositionAtTurn", y),
            "zPositionAtTurn", z);
    };
    const Value values = Value::array({Value::float32(2), Value::float32(3)});
    struct Case {
        const char* name;
        platform::Dictionary container;
        bool timeLeftEmpty, positionLeftEmpty;
        bool fails;
    };
    const Case cases[] = {
        {"every turning column nulls", turning(good, nulls(2), nulls(2), nulls(2), nulls(2)), true, true, false},
        {"nulls beyond the ions", turning(good, nulls(3), nulls(5), nulls(3), nulls(3)), true, true, false},
        {"x nulls beside y and z values", turning(good, nulls(2), nulls(2), values, values), true, false, false},
        {"a short column of nulls", turning(good, nulls(2), nulls(2), nulls(1), nulls(2)), false, false, true},
        {"nulls and a bad id",
         modeltest::with(turning(good, nulls(2), nulls(2), nulls(2), nulls(2)), "id",
                         Value::array({Value::integer(1), Value::integer(-1)})),
         false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> list = platform::writeBinaryPropertyList(Value::dictionary(c.container));
        EXPECT_EQ(isError(readBothWays(list)), c.fails);
        if (c.fails) continue;
        const IonContainer forIons = decodeIonContainer(list, nullptr, ColumnDecoding::forIons);
        EXPECT_EQ(forIons.timeAtTurn.empty(), c.timeLeftEmpty);
        EXPECT_EQ(forIons.xpositionAtTurn.empty(), c.positionLeftEmpty);
        EXPECT_FALSE(forIons.xLaunchVelocity.empty());
    }
}

// Containers of every shape read on several threads give every column bit for
// bit as reading them one after another does.
TEST(IonContainer, ColumnsReadOnSeveralThreadsAreThoseReadOneAfterAnother) {
    struct Case {
        std::size_t ions;
        bool turning, x, y, z;
    };
    for (const Case c : {Case{0, false, false, false, false}, Case{7, false, false, false, false},
                         Case{40, true, false, true, false}, Case{20000, true, true, true, true}}) {
        SCOPED_TRACE(c.ions);
        const std::string read =
            readBothWays(encodeIonContainer(makeIonContainer(sampleIons(c.ions, true, true), c.turning, c.x, c.y, c.z)));
        EXPECT_FALSE(isError(read)) << read.substr(0, 200);
    }
    EXPECT_FALSE(isError(readBothWays(
        platform::writeBinaryPropertyList(Value::dictionary(modeltest::without(handMadeContainer(), "impactSite"))))));
}

// Packing that refers to the ions' float columns and ids writes the bytes of the
// packing that copies them, whichever groups of columns are written: optional
// columns with their presence too, and those no ion has a value of as nulls.
TEST(Compression, BorrowedColumnsPackTheSameBytes) {
    // Ions with and without turning data and crossings, and ions with none of them;
    // the last id is the largest a document holds.
    IonArray mixed;
    for (std::size_t i = 0; i < 40; ++i) mixed.append(sampleIon(static_cast<std::int64_t>(i), i % 3 != 0, i % 4 != 0));
    mixed.append(sampleIon(4'294'967'295, true, true));
    const IonArray without = sampleIons(40, false, false);
    struct Case {
        const IonArray* ions;
        bool turning, x, y, z;
    };
    for (const Case c : {Case{&mixed, false, false, false, false}, Case{&mixed, true, false, true, false},
                         Case{&mixed, true, true, true, true}, Case{&without, true, true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.ions == &mixed) + std::to_string(c.turning) + std::to_string(c.x) +
                     std::to_string(c.y) + std::to_string(c.z));
        const IonArray& ions = *c.ions;
        const bool turningBorrowed = c.turning && !ions.columns().timeAtTurn.isEmpty();
        BorrowedIonColumns borrowed;
        const IonContainer light = makeIonContainer(ions, c.turning, c.x, c.y, c.z, borrowed);
        // The launch energy is kept as stored: referred to, not copied.
        EXPECT_TRUE(light.launchEnergy.empty());
        EXPECT_TRUE(std::any_of(borrowed.begin(), borrowed.end(), [&](const BorrowedIonColumn& column) {
            return column.values.data() == ions.columns().launchEnergy.data() && column.present.empty();
        }));
        // So are the ids, stored narrower than the ions keep them.
        EXPECT_TRUE(light.id.empty());
        EXPECT_TRUE(std::any_of(borrowed.begin(), borrowed.end(), [&](const BorrowedIonColumn& column) {
            return column.integers.data() == ions.columns().id.data() && column.integers.size() == ions.size();
        }));
        // So is the turning time, where it is written, with whether each ion has one.
        EXPECT_EQ(light.timeAtTurn.empty(), !c.turning || turningBorrowed);
        EXPECT_EQ(std::any_of(borrowed.begin(), borrowed.end(),
                              [&](const BorrowedIonColumn& column) {
                                  return !column.values.empty() &&
                                         column.values.data() == ions.columns().timeAtTurn.value.data() &&
                                         column.present.data() == ions.columns().timeAtTurn.present.data();
                              }),
                  turningBorrowed);
        const IonContainer full = makeIonContainer(ions, c.turning, c.x, c.y, c.z);
        EXPECT_EQ(packIonBlob(light, platform::Compression::none, nullptr, &borrowed),
                  packIonBlob(full, platform::Compression::none));
    }
}

// The launch speeds and Jacobians are written from the results' own columns as
// they were when packed, without a copy: an edit of the results while the
// packing is written reaches neither its bytes nor the results it refers to.
TEST(Compression, BorrowedResultColumnsAreTheResultsAsPacked) {
    constexpr std::size_t n = 40;
    const IonArray ions = sampleIons(n, true, true);
    std::vector<float> speeds(n), jacobians(n);
    for (std::size_t i = 0; i < n; ++i) {
        speeds[i] = 100.0f + static_cast<float>(i);
        jacobians[i] = 0.25f * static_cast<float>(i % 7);
    }
    ions.results().setColumn(IonResults::Column::launchSpeed, speeds);
    ions.results().setColumn(IonResults::Column::jacobian, jacobians);
    const std::vector<std::uint8_t> expected =
        packIonBlob(makeIonContainer(ions, true, true, true, true), platform::Compression::none);

    BorrowedIonColumns borrowed;
    const IonContainer light = makeIonContainer(ions, true, true, true, true, borrowed);
    EXPECT_TRUE(light.launchSpeed.empty());
    EXPECT_TRUE(light.jacobian.empty());
    ions.results().setColumn(IonResults::Column::launchSpeed, std::vector<float>(n, -1.0f));
    ions.results().setColumn(IonResults::Column::jacobian, std::vector<float>(n, 9.0f));
    EXPECT_EQ(packIonBlob(light, platform::Compression::none, nullptr, &borrowed), expected);
    EXPECT_EQ(ions.results().column(IonResults::Column::launchSpeed), std::vector<float>(n, -1.0f));
}

// LZFSE codes the archive as it is written, piece by piece: the blob is that of
// the whole archive, here of more than one piece.
TEST(Compression, AnArchiveCompressedAsItIsWrittenIsTheWholeArchiveCompressed) {
    const IonContainer container = makeIonContainer(sampleIons(60000, true, true), true, true, true, true);
    const std::vector<std::uint8_t> archive = platform::archiveRootData(encodeIonContainer(container));
    ASSERT_GT(archive.size(), platform::kLzfsePieceSize);
    std::size_t archiveSize = 0;
    EXPECT_EQ(packIonBlob(container, platform::Compression::lzfse, &archiveSize),
              platform::compress(platform::Compression::lzfse, archive));
    EXPECT_EQ(archiveSize, archive.size());
}

TEST(Compression, EveryMethodGivesTheArchiveBack) {
    const IonContainer container = makeIonContainer(sampleIons(50, true, true), true, true, true, true);
    const std::vector<std::uint8_t> list = encodeIonContainer(container);
    for (platform::Compression method : platform::allCompressions) {
        std::size_t archiveSize = 0;
        const std::vector<std::uint8_t> blob = packIonBlob(container, method, &archiveSize);
        const std::vector<std::uint8_t> archive = platform::decompress(method, blob);
        EXPECT_EQ(archive.size(), archiveSize);
        const auto root = platform::unarchiveRootData(archive);
        EXPECT_EQ(std::vector<std::uint8_t>(root.begin(), root.end()), list) << platform::description(method);
        const IonContainer back = unpackIonBlob(blob, method);
        EXPECT_EQ(back.count(), 50u);
    }
    EXPECT_FALSE(platform::decompress(platform::Compression::lzma, std::optional<platform::Bytes>()).has_value());
}
