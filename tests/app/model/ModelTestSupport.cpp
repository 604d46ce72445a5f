/*
 * Builds predictable ions and simulations for the model tests, compares ions field by field, and
 * opens up the saved form of a project so that a test can alter it. projectRecord turns a project
 * into a dictionary, without and with return changed copies of that dictionary, and documentOf
 * packs the result into document bytes that can be read again. Nothing here keeps state between
 * calls, so equal arguments give equal ion values.
 */
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/model/ProjectCoding.h"
#include "platform/BinaryPropertyListReader.h"
#include "platform/BinaryPropertyListWriter.h"
#include "platform/KeyedArchive.h"

using namespace corvelian;

namespace modeltest {

// Fields that vary are derived from the id by small float arithmetic, so a lost or shifted value
// shows up in a comparison. Id 5 gives launchVelocity {5, 5.5, -5}, timeOfFlight 8, endOfLife
// value 1, impactSite value 5 and no sensor hit. The weight, dj, dr and dn are constants and can't
// tell two ions apart.
Ion sampleIon(std::int64_t id, bool turning, bool crossings) {
    const float f = static_cast<float>(id);
    std::optional<float> none;
    return Ion({.id = id,
                .launchVelocity = Vec3{f, f + 0.5f, -f},
                .launchSpeed = f * 2,
                .launchEnergy = f / 7,
                .azimuth = 0.1f * f,
                .elevation = -0.2f * f,
                .timeOfFlight = 3 + f,
                .timeAtTurn = turning ? std::optional(f + 1) : none,
                .positionAtTurn = turning ? Vec3{f, 2 * f, 3 * f} : Vec3{},
                .timeAtXPlaneCrossing = crossings ? std::optional(f + 2) : none,
                .timeAtYPlaneCrossing = crossings ? std::optional(f + 3) : none,
                .timeAtZPlaneCrossing = crossings ? std::optional(f + 4) : none,
                .xPlaneCrossingPoint = crossings ? Vec2{f, -f} : Vec2{},
                .yPlaneCrossingPoint = crossings ? Vec2{f + 1, -f} : Vec2{},
                .zPlaneCrossingPoint = crossings ? Vec2{f + 2, -f} : Vec2{},
                .impactPosition = Vec3{10 + f, 11 + f, 12 + f},
                .impactVelocity = Vec3{-f, 0.25f, f},
                .impactEnergy = f * 0.01f,
                .endOfLife = static_cast<EndOfLife>(id % 4),
                .impactSite = static_cast<ImpactSite>(id % 7),
                .isHittingSensor = id % 2 == 0,
                .weight = 0.5f,
                .jacobian = 1.0f + f / 100,
                .dj = 2,
                .dr = 3,
                .dn = 4});
}

std::shared_ptr<Simulation> sampleSimulation(std::size_t n, platform::Compression method) {
    SimulationParameters p;
    p.title = "Sample";
    p.mass = 40;
    p.hasTurningData = true;
    p.xPlanePosition = 12.5f;
    p.zPlanePosition = -3;
    p.userTofRange = {0, 6.93f};
    p.userTauRange = {0.95f, 1.05f};
    IonArray ions;
    // Ions 0 to 3 cover the four pairings: 0 has crossings, 1 has a turn, 2 has both and 3 has
    // neither. A test that needs each pairing must ask for at least four ions; n of 0 gives an
    // empty array.
    for (std::size_t i = 0; i < n; ++i) ions.append(sampleIon(static_cast<std::int64_t>(i), i % 3 != 0, i % 2 == 0));
    // The recording gave no y plane: its ions have no y crossings.
    ions.mutableColumns().timeAtYPlaneCrossing = OptionalFloatColumn();
    // The points are replaced together with the times, so the two y columns agree that there is no
    // crossing.
    ions.mutableColumns().yPlaneCrossingPoint = Vec2Column();
    return std::make_shared<Simulation>(p, std::move(ions), method);
}

namespace {
// A plain == is false for two NaNs. Other values must match exactly, with no tolerance.
bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }
}  // namespace

void expectSameIon(const Ion& a, const Ion& b, bool withWeights) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.launchVelocity, b.launchVelocity) << "ion " << a.id;
    EXPECT_TRUE(same(a.launchSpeed(), b.launchSpeed())) << "ion " << a.id;
    EXPECT_TRUE(same(a.launchEnergy, b.launchEnergy));
    EXPECT_TRUE(same(a.azimuth, b.azimuth));
    EXPECT_TRUE(same(a.elevation, b.elevation));
    EXPECT_TRUE(same(a.timeOfFlight, b.timeOfFlight));
    EXPECT_EQ(a.timeAtTurn, b.timeAtTurn) << "ion " << a.id;
    EXPECT_EQ(a.positionAtTurn, b.positionAtTurn) << "ion " << a.id;
    EXPECT_EQ(a.timeAtXPlaneCrossing, b.timeAtXPlaneCrossing);
    EXPECT_EQ(a.timeAtYPlaneCrossing, b.timeAtYPlaneCrossing);
    EXPECT_EQ(a.timeAtZPlaneCrossing, b.timeAtZPlaneCrossing);
    EXPECT_EQ(a.xPlaneCrossingPoint, b.xPlaneCrossingPoint) << "ion " << a.id;
    EXPECT_EQ(a.yPlaneCrossingPoint, b.yPlaneCrossingPoint);
    EXPECT_EQ(a.zPlaneCrossingPoint, b.zPlaneCrossingPoint);
    EXPECT_EQ(a.impactPosition, b.impactPosition);
    EXPECT_EQ(a.impactVelocity, b.impactVelocity);
    EXPECT_TRUE(same(a.impactEnergy, b.impactEnergy));
    EXPECT_EQ(a.endOfLife, b.endOfLife);
    EXPECT_EQ(a.impactSite, b.impactSite);
    EXPECT_EQ(a.isHittingSensor(), b.isHittingSensor());
    EXPECT_TRUE(same(a.jacobian(), b.jacobian()));
    // The weight, dj, dr and dn are compared on request; the storage tests pass false when they
    // compare reread ions. The jacobian above is compared either way.
    if (withWeights) {
        EXPECT_EQ(a.weight(), b.weight());
        EXPECT_EQ(a.dj(), b.dj());
        EXPECT_EQ(a.dr(), b.dr());
        EXPECT_EQ(a.dn(), b.dn());
    }
}

// The project is really encoded and parsed again, so the tree holds what a reader of the list
// would find. It is returned as a copy because root ends with this call.
platform::Dictionary projectRecord(const Project& project) {
    const std::vector<std::uint8_t> list = encodeProjectPropertyList(project);
    const platform::Value root = platform::readBinaryPropertyList(list);
    return *root.asDictionary();
}

// Goes the opposite way to projectRecord: the tree is written as a binary property list, which
// then becomes the root data of an archive.
std::vector<std::uint8_t> documentOf(const platform::Dictionary& record) {
    return platform::archiveRootData(platform::writeBinaryPropertyList(platform::Value::dictionary(record)));
}

// The other entries keep their order, and a key that isn't there leaves an equal copy.
platform::Dictionary without(const platform::Dictionary& d, const std::string& key) {
    platform::Dictionary out;
    for (const auto& [k, v] : d)
        if (k != key) out.append(k, v);
    return out;
}

platform::Dictionary with(const platform::Dictionary& d, const std::string& key, platform::Value value) {
    platform::Dictionary out = d;
    out.set(key, std::move(value));
    return out;
}

}  // namespace modeltest
