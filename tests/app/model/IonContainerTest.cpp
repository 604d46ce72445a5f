#include <gtest/gtest.h>

#include <algorithm>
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
    for (const Case& c : cases) EXPECT_THROW(decoded(c.container), platform::DecodingError) << c.name;
}

// Packing that refers to the ions' float columns writes the bytes of the
// packing that copies them, whichever groups of columns are written.
TEST(Compression, BorrowedColumnsPackTheSameBytes) {
    struct Case {
        bool turning, x, y, z;
    };
    const IonArray ions = sampleIons(40, true, true);
    for (const Case c : {Case{false, false, false, false}, Case{true, false, true, false}, Case{true, true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.turning) + std::to_string(c.x) + std::to_string(c.y) + std::to_string(c.z));
        BorrowedIonColumns borrowed;
        const IonContainer light = makeIonContainer(ions, c.turning, c.x, c.y, c.z, borrowed);
        // The launch energy is kept as stored: referred to, not copied.
        EXPECT_TRUE(light.launchEnergy.empty());
        EXPECT_TRUE(std::any_of(borrowed.begin(), borrowed.end(), [&](std::span<const float> column) {
            return column.data() == ions.columns().launchEnergy.data();
        }));
        const IonContainer full = makeIonContainer(ions, c.turning, c.x, c.y, c.z);
        EXPECT_EQ(packIonBlob(light, platform::Compression::none, nullptr, &borrowed),
                  packIonBlob(full, platform::Compression::none));
    }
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
