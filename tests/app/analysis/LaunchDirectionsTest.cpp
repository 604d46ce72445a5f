/*
 * Checks how launch velocities become launch speeds and launch angles relative to a disc target. A
 * typical test builds a simulation from a few ion specs, runs computeIonDirections against a disc
 * and reads the angle columns back in radians. The remaining tests cover what surrounds that path:
 * the speed column, the kept compressed bytes, the state left behind by an error, the verbose log
 * and the rotation used for the target frame. Angles given to the ions beforehand act as markers,
 * so a value that was left alone can be told from one that was computed.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "AnalysisTestSupport.h"
#include "app/analysis/AnalysisSupport.h"
#include "app/analysis/SimulationAnalysis.h"

using namespace corvelian;
using namespace analysistest;

namespace {

// Only the direction differs between the discs of these tests; position and size stay fixed.
DiskElectrode disc(std::vector<float> direction) {
    return DiskElectrode(ElectrodeType::solid, {0, 0, 0}, std::move(direction), 15);
}

// Serves both as a bad input and, in the table of expected angles, as the mark for an azimuth that
// is not to be checked.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(LaunchSpeeds, LengthOfTheLaunchVelocityStored) {
    // A velocity with fewer components: the missing ones count as 0.
    auto simulation = simulationOf(ionsOf({{.id = 1, .launchVelocity = {3, 4, 0}},
                                           {.id = 2, .launchVelocity = {1, 2, 2}},
                                           {.id = 3, .launchVelocity = {3, 4}},
                                           {.id = 4, .launchVelocity = {}}}));
    computeLaunchSpeeds(*simulation);
    // Exact comparison works because the lengths are whole numbers, for example sqrt(1 + 4 + 4) =
    // 3 for the second ion.
    EXPECT_EQ(simulation->ions().results().column(IonResults::Column::launchSpeed), (std::vector<float>{5, 3, 5, 0}));
}

TEST(LaunchDirections, AnglesInTheTargetFrame) {
    struct Case {
        std::vector<float> target;
        Vec3 velocity;
        float elevation, azimuth;
    };
    // For the target facing x, the x part of the unit velocity is the sine of the elevation, and
    // the azimuth is the angle of (y, z) measured from z towards y. So {0, 1, 0} gives 90° and {0,
    // 0, 2} gives 0 whatever its length.
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, 0}, 1.5707964f, 0},    // along the normal: 90°
        {{1, 0, 0}, {0, 1, 0}, 0, 1.5707964f},    // azimuth 90°
        {{1, 0, 0}, {0, 0, -1}, 0, -3.1415925f},  // exactly 180.0° becomes −180°
        {{1, 0, 0}, {0, 0, 2}, 0, 0},             // azimuth 0
        {{1, 0, 0}, {-1, 0, 0}, -1.5707964f, 0},  // into the target: −90°, no in-plane part
        {{0, 0, 1}, {0, 1, 0}, 0, 1.5707964f},    // a target facing z
        // Along a rotated normal the in-plane part is rounding noise: its azimuth
        // is whatever that noise gives, and not checked.
        {{0, 0, 1}, {0, 0, 3}, 1.5707964f, kNaN},
        {{0, 1, 0}, {0, 1, 0}, 1.5707964f, kNaN},
        {{-1, 0, 0}, {-2, 0, 0}, 1.5707964f, 0},  // a target facing −x (half a turn)
    };
    for (const Case& c : cases) {
        // The old angles 33 and 44 match no expected result, so an ion that was skipped would fail
        // the checks.
        auto simulation =
            simulationOf(ionsOf({{.id = 1, .launchVelocity = c.velocity, .azimuth = 33, .elevation = 44}}));
        computeIonDirections(*simulation, disc(c.target));
        const IonColumns& ions = simulation->ions().columns();
        EXPECT_EQ(ions.elevation[0], c.elevation) << c.velocity[0] << " " << c.velocity[1] << " " << c.velocity[2];
        // NaN compares unequal even to itself, so the mark has to be found with isnan.
        if (!std::isnan(c.azimuth)) {
            EXPECT_EQ(ions.azimuth[0], c.azimuth) << c.velocity[0] << " " << c.velocity[1] << " " << c.velocity[2];
        }
    }
}

TEST(LaunchDirections, TenthsOfADegreeRoundHalfAwayFromZero) {
    // (sin, cos) of the angle in single precision; 30.05° lands on 300.5 tenths.
    struct Case {
        Vec3 velocity;
        float elevation;
    };
    // The first component is the sine of the elevation. 30.05° is 300.5 tenths, which rounds to
    // 301, or 0.52534413 in radians; its negative has to give -301, where rounding halves upwards
    // would give -300.
    const Case cases[] = {
        {{0.50060445f, 0.8656761f, 0}, 0.5235988f},     // 30.04° -> 30.0°
        {{0.50075555f, 0.8655887f, 0}, 0.52534413f},    // 30.05° -> 30.1°
        {{-0.50075555f, 0.8655887f, 0}, -0.52534413f},  // -30.05° -> -30.1°
    };
    for (const Case& c : cases) {
        auto simulation = simulationOf(ionsOf({{.id = 1, .launchVelocity = c.velocity}}));
        computeIonDirections(*simulation, disc({1, 0, 0}));
        EXPECT_EQ(simulation->ions().columns().elevation[0], c.elevation) << c.velocity[0];
    }
}

TEST(LaunchDirections, ZeroEnergyIonsPointAlongTheNormalOthersWithoutEnergyKeepTheirAngles) {
    // The first target needs no turning and the second does; the outcome has to be the same for
    // both. The first ion's velocity lies across the x normal and would give elevation 0 there if
    // its energy were not 0.
    for (const auto& target : {std::vector<float>{1, 0, 0}, std::vector<float>{0, 0.6f, 0.8f}}) {
        auto simulation = simulationOf(
            ionsOf({{.id = 1, .launchVelocity = {0, 1, 0}, .launchEnergy = 0, .azimuth = 10, .elevation = 20},
                    {.id = 2, .launchEnergy = -1, .azimuth = 10, .elevation = 20},
                    {.id = 3, .launchEnergy = kNaN, .azimuth = 10, .elevation = 20}}));
        computeIonDirections(*simulation, disc(target));
        const IonColumns& ions = simulation->ions().columns();
        EXPECT_EQ(ions.elevation, (std::vector<float>{1.5707964f, 20, 20}));
        EXPECT_EQ(ions.azimuth, (std::vector<float>{0, 10, 10}));
    }
}

TEST(LaunchDirections, SuccessDropsTheKeptBytes) {
    auto simulation = simulationOf(ionsOf({{.id = 1}}));
    keepBytes(*simulation);
    // Without bytes to begin with, the check after the call would pass without proving anything.
    ASSERT_TRUE(simulation->compressedData());
    computeIonDirections(*simulation, disc({0, 0, 1}));
    EXPECT_FALSE(simulation->compressedData());
}

TEST(LaunchDirections, ATargetWithoutAFrameFailsAtTheFirstIonWithEnergy) {
    // The zero direction gives the target a NaN transform.
    auto simulation = simulationOf(ionsOf({{.id = 3, .launchEnergy = 0, .elevation = 7},
                                           {.id = 7, .launchVelocity = {1, 1, 0}, .elevation = 7},
                                           {.id = 8, .launchVelocity = {1, 0, 0}, .elevation = 7}}));
    keepBytes(*simulation);
    try {
        computeIonDirections(*simulation, disc({0, 0, 0}));
        FAIL() << "no error";
    } catch (const SimulationError& error) {
        EXPECT_EQ(error.kind(), SimulationError::Kind::invalidElevation);
        // The message carries the ion's id, not its index, and names ion 7 although ion 8 would
        // fail as well.
        EXPECT_EQ(error.description(), QStringLiteral("Computed elevation is invalid: Ion ID 7"));
    }
    const IonColumns& ions = simulation->ions().columns();
    EXPECT_EQ(ions.elevation[0], 7);  // the zero-energy pass never ran
    // The NaN is stored before the error is thrown, so the failing ion does not get its old
    // elevation back.
    EXPECT_TRUE(std::isnan(ions.elevation[1]));
    EXPECT_EQ(ions.elevation[2], 7);
    // Unlike a successful run, a failed one keeps the compressed bytes, even though a column has
    // already changed.
    EXPECT_TRUE(simulation->compressedData());
}

TEST(LaunchDirections, AFailureDeepInALargeSimulationLeavesTheIonsAfterItAlone) {
    // 200,000 ions, worked on in many pieces side by side; one velocity with a
    // NaN component in the middle fails against a tilted target. Every ion with
    // energy before it gets its new angles, every one after it keeps its old ones.
    constexpr std::size_t kIons = 200000, kFailing = 123457;
    std::vector<IonSpec> specs(kIons);
    for (std::size_t i = 0; i < kIons; ++i)
        specs[i] = {.id = static_cast<std::int64_t>(i + 1), .launchVelocity = {0, 0, 1}, .azimuth = 7,
                    .elevation = 7};
    specs[kFailing].launchVelocity = {kNaN, 0, 1};
    auto simulation = simulationOf(ionsOf(specs));
    try {
        computeIonDirections(*simulation, disc({0, 0, 1}));
        FAIL() << "no error";
    } catch (const SimulationError& error) {
        // Ids count from 1, so index 123457 is ion 123458.
        EXPECT_EQ(error.description(), QStringLiteral("Computed elevation is invalid: Ion ID 123458"));
    }
    const IonColumns& ions = simulation->ions().columns();
    // Counting keeps a failure down to one line of output instead of up to 200,000.
    std::size_t turned = 0, kept = 0;
    for (std::size_t i = 0; i < kIons; ++i) {
        // The azimuth is left out here: these ions fly along a rotated normal, where it is only
        // rounding noise.
        if (i < kFailing) turned += ions.elevation[i] == 1.5707964f;
        if (i > kFailing) kept += ions.elevation[i] == 7 && ions.azimuth[i] == 7;
    }
    EXPECT_EQ(turned, kFailing);
    EXPECT_EQ(kept, kIons - kFailing - 1);
    EXPECT_TRUE(std::isnan(ions.elevation[kFailing]));
}

// Dividing by the zero length yields the NaN. With a target that has to be rotated, a NaN
// elevation raises an error instead.
TEST(LaunchDirections, TheLaboratoryFrameMakesNoNaNTest) {
    // A velocity without length gives NaN angles, stored without an error.
    auto simulation = simulationOf(ionsOf({{.id = 1, .launchVelocity = {0, 0, 0}}}));
    EXPECT_NO_THROW(computeIonDirections(*simulation, disc({1, 0, 0})));
    EXPECT_TRUE(std::isnan(simulation->ions().columns().elevation[0]));
}

TEST(LaunchDirections, VerboseLinesOnlyWhenTheGateAdmitsThem) {
    const IonArray ions = ionsOf({{.id = 1, .launchVelocity = {1, 0, 0}, .azimuth = 12.5f, .elevation = 45},
                                  {.id = 2, .launchEnergy = 0, .azimuth = 3, .elevation = 4}});
    {
        LogCapture log(ReportingLevel::verbose);
        computeIonDirections(*simulationOf(ions), disc({1, 0, 0}));
        // New values print differently by origin: computed angles appear as 90.00001 and 0.0, the
        // fixed ones of the zero-energy ion as 90 and 0.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"elevation: 45.0 <- 90.00001", "azimuth: 12.5 <- 0.0",
                                                         "elevation: 4.0 <- 90", "azimuth: 3.0 <- 0"}));
    }
    LogCapture log(ReportingLevel::debug);
    computeIonDirections(*simulationOf(ions), disc({1, 0, 0}));
    EXPECT_TRUE(log.lines().empty());
}

TEST(LaunchDirections, ASimulationThatFailedToUnpackIsLeftAlone) {
    auto simulation = unloadedSimulation();
    const auto bytes = simulation->compressedData();
    computeIonDirections(*simulation, disc({1, 0, 0}));
    computeJacobians(*simulation);
    computeLaunchSpeeds(*simulation);
    // Dropped bytes are the sign of a successful run, so unchanged ones show that none of the
    // three calls treated this simulation as computed.
    EXPECT_EQ(simulation->compressedData(), bytes);
}

TEST(LaunchDirections, ColumnRotationIsTheTransformsRotation) {
    // Bit for bit, signed zeros included, for discs of several directions.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> uniform(-3, 3);
    const std::vector<std::vector<float>> directions = {
        {0, 0, 1}, {0, 1, 0}, {0.6f, 0, 0.8f}, {-0.48f, 0.6f, 0.64f}, {0, -0.6f, -0.8f}, {-1, 0, 0}, {0, 0, 0}};
    for (const auto& direction : directions) {
        const DiskElectrode d = disc(direction);
        const analysis::DiscRotation rotation(d);
        for (int i = 0; i < 200; ++i) {
            std::vector<float> v{uniform(random), uniform(random), uniform(random)};
            // Puts a zero into one component of every tenth vector, its sign alternating: i = 0
            // sets v[0] to +0, i = 10 sets v[1] to -0.
            if (i % 10 == 0) v[i % 3] = (i % 20 == 0) ? 0.0f : -0.0f;
            if (i % 30 == 0) v = {-0.0f, -0.0f, 0.0f};
            const std::vector<float> expected = d.transform().rotate(v);
            float got[3];
            rotation.rotate(v[0], v[1], v[2], got);
            // Bits are compared because == would accept -0 for +0 and would reject equal NaNs,
            // which the zero direction produces.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got[k]), std::bit_cast<std::uint32_t>(expected[k]));
        }
    }
}

TEST(LaunchDirections, RecoverTheGridAnglesOfATiltedTarget) {
    // Straight launches on a 5° grid relative to a tilted target come back as the
    // grid's angles (tenths of a degree), in radians.
    FlightGrid grid;
    grid.energies = {0, 1, 2};
    // Stopping at 85° avoids the poles, where the azimuth is undefined. The azimuths end at 175°
    // because 180° comes back as -180° and would repeat the first one.
    grid.elevations = steps(-85, 85, 5);
    grid.azimuths = steps(-180, 175, 5);
    grid.normal = {0.48, -0.6, 0.64};
    FlightSet set = straightFlights(grid);
    auto simulation = simulationOf(set.ions);
    computeIonDirections(*simulation, set.target);
    const IonColumns& ions = simulation->ions().columns();
    // The index runs along with the loops, so their nesting has to match the order of the ions in
    // the set: energy changes fastest, elevation slowest.
    std::size_t i = 0;
    for (float elevation : grid.elevations)
        for (float azimuth : grid.azimuths)
            for (float energy : grid.energies) {
                const float expectedElevation = energy == 0 ? 90 : elevation;
                const float expectedAzimuth = energy == 0 ? 0 : azimuth;
                EXPECT_EQ(analysis::wholeDegrees(ions.elevation[i]), expectedElevation) << i;
                EXPECT_EQ(analysis::wholeDegrees(ions.azimuth[i]), expectedAzimuth) << i;
                // computeLaunchSpeeds is not called in this test, so the column has to be filled
                // by the time computeIonDirections returns. The tolerance is relative to the
                // speed.
                EXPECT_NEAR(simulation->ions().results().get(IonResults::Column::launchSpeed, i), set.flights[i].speed,
                            1e-5f * set.flights[i].speed);
                ++i;
            }
}
