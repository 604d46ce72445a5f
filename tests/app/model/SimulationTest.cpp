/*
 * Checks how a Simulation is built, changed and compared, how it makes an edit copy, and how it
 * derives the sensor and target discs. Tests build ions with a small helper and pass them in with
 * a SimulationParameters value. Parameters left unset make the simulation work out the sensor from
 * its ions, so the order, angles and hit flags of those ions decide the result. The last test
 * covers the text of SimulationError.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/model/Simulation.h"

using namespace corvelian;

namespace {

// The defaults give easy directions: launch velocity {0, 3, 4} has length 5, so its unit vector is
// {0, 0.6, 0.8}, and impact velocity {-2, 0, 0} lies along one axis.
Ion ion(std::int64_t id, float azimuth, float elevation, float energy, bool hits, Vec3 impactPosition = {0, 0, 0},
        Vec3 impactVelocity = {-2, 0, 0}, Vec3 launchVelocity = {0, 3, 4}) {
    return Ion({.id = id,
                .launchVelocity = launchVelocity,
                .launchEnergy = energy,
                .azimuth = azimuth,
                .elevation = elevation,
                .timeOfFlight = 1,
                .impactPosition = impactPosition,
                .impactVelocity = impactVelocity,
                .endOfLife = EndOfLife::hitElectrode,
                .isHittingSensor = hits});
}

}  // namespace

TEST(Simulation, NewSimulationGetsAnIdAndCountsItsIons) {
    Simulation s({}, IonArray{ion(1, 0, 0, 1, false), ion(2, 0, 0, 1, false)});
    EXPECT_FALSE(s.id.isNull());
    EXPECT_EQ(s.numberOfIons(), 2);
    s.modifyIons([](IonArray& ions) { ions.append(ions[0]); });
    EXPECT_EQ(s.numberOfIons(), 3);
    // The exception must reach the caller, and the count must still be 3 afterwards.
    EXPECT_THROW(s.modifyIons([](IonArray&) { throw std::runtime_error("abandoned"); }), std::runtime_error);
    EXPECT_EQ(s.numberOfIons(), 3);
}

TEST(Simulation, EqualityLeavesOutTheStorageAndGeometryFields) {
    SimulationParameters p;
    p.id = QUuid::createUuid();
    p.title = "A";
    Simulation a(p, IonArray{ion(1, 0, 0, 1, false)});
    // These changes, the different ion and the other compression must not affect isEqual, while
    // the title set below must.
    p.position = 4;
    p.xPlanePosition = 3;
    p.userTurningRange = Boundary{0, 0, 1, 1};
    Simulation b(p, IonArray{ion(9, 1, 1, 5, true)}, platform::Compression::zlib);
    EXPECT_TRUE(a.isEqual(b));
    b.setTitle("B");
    EXPECT_FALSE(a.isEqual(b));
    // NaN compares unequal to itself, so a simulation with a NaN mass is not even equal to itself.
    p.mass = NAN;
    Simulation nan(p);
    EXPECT_FALSE(nan.isEqual(nan));
}

TEST(Simulation, EditCopyKeepsTheEditableValuesOnly) {
    SimulationParameters p;
    p.title = "A";
    p.mass = 40;
    p.accelerationVoltage = 2500;
    p.reflectronVoltage = 2600;
    p.energyStep = 0.2f;
    p.azimuthStep = 5;
    p.elevationStep = 6;
    p.userTofRange = {0, 6.93f};
    p.userTauRange = {0.95f, 1.05f};
    Simulation s(p, IonArray{ion(1, 0, 0, 1, false)});
    // The copy keeps the id and the voltages, steps and ranges, but title, mass and position
    // return to defaults: mass becomes 100 instead of 40, and no ions come along.
    const auto copy = s.editCopy();
    EXPECT_EQ(copy->id, s.id);
    EXPECT_EQ(copy->title(), "");
    EXPECT_EQ(copy->mass, 100);
    EXPECT_EQ(copy->numberOfIons(), 0);
    EXPECT_EQ(copy->accelerationVoltage(), 2500);
    EXPECT_EQ(copy->reflectronVoltage(), 2600);
    EXPECT_EQ(copy->elevationStep(), 6);
    EXPECT_EQ(copy->userTauRange, p.userTauRange);
    EXPECT_FALSE(copy->hasEnergyGrid || copy->hasAzimuthGrid || copy->hasElevationGrid);
    EXPECT_EQ(copy->position, -1);
    EXPECT_EQ(copy->compression, platform::Compression::lzfse);
}

TEST(Simulation, SensorDefinition) {
    SimulationParameters recorded;
    recorded.normalSensorDirection = {0, 0, 1};
    recorded.normalSensorPosition = {1, 2, 3};
    // The ion hits at {0, 0, 0}, yet the disc must lie at the recorded {1, 2, 3}: a recorded
    // position and direction win over the ions.
    Simulation withRecord(recorded, IonArray{ion(1, 0, 0, 1, true)});
    const auto disc = withRecord.sensorDefinition();
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->location, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(disc->direction, (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(disc->radius, 15);

    // Hits exist: the first hitting ion at (or below) zero angles.
    Simulation hits({}, IonArray{ion(1, 0, 0, 1, false, {9, 9, 9}), ion(2, 1, 0, 1, true),
                                 ion(3, -1, -1, 1, true, {5, 0, 0}, {-4, 0, 0})});
    // Ion 1 misses and ion 2 has a positive azimuth, so ion 3 is chosen. The disc faces against
    // its flight: {-4, 0, 0} negated and normalised is {1, -0, -0}.
    const auto fromHit = hits.sensorDefinition();
    ASSERT_TRUE(fromHit);
    EXPECT_EQ(fromHit->location, (std::vector<float>{5, 0, 0}));
    EXPECT_EQ(fromHit->direction, (std::vector<float>{1, -0.0f, -0.0f}));

    // No hits: the first ion at zero angles; none when all angles are positive.
    Simulation noHits({}, IonArray{ion(1, 1, 0, 1, false), ion(2, 0, 0, 1, false, {7, 0, 0})});
    EXPECT_EQ(noHits.sensorDefinition()->location, (std::vector<float>{7, 0, 0}));
    // One positive angle is enough to rule an ion out, be it azimuth or elevation.
    Simulation none({}, IonArray{ion(1, 1, 0, 1, false), ion(2, 0, 1, 1, false)});
    EXPECT_FALSE(none.sensorDefinition().has_value());
}

TEST(Simulation, TargetDefinition) {
    SimulationParameters p;
    p.launchPosition = {0, 1, 2};
    Simulation zeroEnergy(p, IonArray{ion(1, 0, 0, 0, false)});
    EXPECT_FALSE(zeroEnergy.targetDefinition().has_value());
    // The ion with zero launch energy gives no direction, so the second one supplies it, while the
    // location comes from launchPosition.
    Simulation launched(p, IonArray{ion(1, 0, 0, 0, false), ion(2, 0, 0, 2, false)});
    const auto disc = launched.targetDefinition();
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->location, (std::vector<float>{0, 1, 2}));
    EXPECT_FLOAT_EQ(disc->direction[1], 0.6f);
    EXPECT_FLOAT_EQ(disc->direction[2], 0.8f);
}

TEST(SimulationError, DescriptionIsThePrefixAndTheText) {
    EXPECT_EQ(SimulationError(SimulationError::Kind::invalidElevation, "Ion ID 7").description(),
              "Computed elevation is invalid: Ion ID 7");
    EXPECT_EQ(SimulationError(SimulationError::Kind::wrongEnergyStep, "x").description(), "Wrong energy step: x");
}
