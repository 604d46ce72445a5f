/*
 * Exercises the check of a simulation's launch grid against its stated steps, the removal of
 * repeated ions launched at the poles, and the search for distinct values. Small tables of ions
 * become simulations through gridOf. verifyError turns what verify throws into a value to compare,
 * while captures record what is printed and logged; a capture has to exist before the call it
 * observes. The larger tests build the expected listing by a plain scan over the same grid.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AnalysisTestSupport.h"
#include "app/analysis/SimulationAnalysis.h"
#include "support/OutputCapture.h"

using namespace corvelian;
using namespace analysistest;

namespace {

constexpr float kDegree = 0.017453292f;

struct GridIon {
    float energy, azimuthDegrees, elevationDegrees;
};

// Builds a simulation with one ion per entry, in the order given. The angles are converted from
// degrees to radians, but the three steps are passed on as they are, so a 5° grid goes with a step
// of 5.
std::shared_ptr<Simulation> gridOf(const std::vector<GridIon>& grid, float energyStep = 1, float azimuthStep = 5,
                                   float elevationStep = 5) {
    std::vector<IonSpec> specs;
    // The id is the position plus one, because the size is read before the ion is appended. The
    // RemoveDuplicates tests rely on this when they look for ids.
    for (const GridIon& g : grid)
        specs.push_back({.id = std::int64_t(specs.size() + 1),
                         .launchEnergy = g.energy,
                         .azimuth = g.azimuthDegrees * kDegree,
                         .elevation = g.elevationDegrees * kDegree});
    return simulationOf(ionsOf(specs), energyStep, azimuthStep, elevationStep);
}

// The error verify throws, as (kind, description); nothing when it passes.
std::optional<std::pair<SimulationError::Kind, std::string>> verifyError(const Simulation& simulation) {
    // Exceptions of other types pass through and fail the test, so they can't be taken for a grid
    // error.
    try {
        verify(simulation);
    } catch (const SimulationError& error) {
        return std::make_pair(error.kind(), error.description().toStdString());
    }
    return std::nullopt;
}

}  // namespace

// The step of a grid is the difference between its two smallest distinct values, compared with the
// stated step in whole hundredths. Energies 1, 2 and 3 give 100; a stated 1.006 gives 101 and is
// refused.
TEST(Verify, StepsAgreeToTwoDecimals) {
    using K = SimulationError::Kind;
    struct Case {
        std::vector<GridIon> grid;
        float energyStep, azimuthStep, elevationStep;
        std::optional<std::pair<K, std::string>> error;
    };
    // The energies are 1 apart and both angles 5 apart, so changing one stated step at a time
    // brings out the error of that axis alone.
    const std::vector<GridIon> threeEnergies{{1, 0, 0}, {2, 5, 0}, {3, 0, 5}};
    // An axis with fewer than two distinct values has no step to compare: one ion passes even
    // against a NaN step, and so does an empty grid. Where the energy error wins, the azimuths 0,
    // 7, 20 and elevations 0, 3, 90 disagree with their stated 1 as well, which fixes the energy
    // as the first axis to be reported.
    const Case cases[] = {
        {threeEnergies, 1, 5, 5, std::nullopt},
        {threeEnergies, 1.004f, 5, 5, std::nullopt},  // 100.4 and 100 both give 100
        {threeEnergies, 1.006f, 5, 5,
         std::pair{K::wrongEnergyStep, "Wrong energy step: Fly2 energy step of 1.0eV does not match 1.006eV"}},
        {{{1.0f, 0, 0}, {1.2f, 0, 0}}, 0.2f, 5, 5, std::nullopt},  // 0.20000005 rounds as 0.2 does
        {threeEnergies, 1, 5, 2,
         std::pair{K::wrongElevationStep, "Wrong elevation step: Fly2 elevation step of 5.0º does not match 2.0º"}},
        {threeEnergies, 1, 2.5f, 5,
         std::pair{K::wrongAzimuthStep, "Wrong azimuth step: Fly2 azimuth step of 5.0º does not match 2.5º"}},
        // One elevation: no elevation check, but the azimuth step is checked.
        {{{1, 0, 10}, {2, 5, 10}}, 1, 5, 99, std::nullopt},
        {{{1, 0, 10}, {2, 10, 10}},
         1,
         5,
         99,
         std::pair{K::wrongAzimuthStep, "Wrong azimuth step: Fly2 azimuth step of 10.0º does not match 5.0º"}},
        // The energy step is found first; only the two smallest values count.
        {{{1, 0, 0}, {3, 7, 3}, {2, 20, 90}},
         2,
         1,
         1,
         std::pair{K::wrongEnergyStep, "Wrong energy step: Fly2 energy step of 1.0eV does not match 2.0eV"}},
        {{{1, 0, 0}, {2, 5, 5}, {3, 7, 11}}, 1, 5, 5, std::nullopt},
        {{{1, 0, 0}, {std::nanf(""), 0, 0}},
         1,
         5,
         5,  // a NaN sorts last and agrees with no step
         std::pair{K::wrongEnergyStep, "Wrong energy step: Fly2 energy step of naneV does not match 1.0eV"}},
        {{{1, 0, 0}}, std::nanf(""), 5, 5, std::nullopt},
        {{{1, 0, 0}, {2, 0, 0}},
         std::nanf(""),
         5,
         5,
         std::pair{K::wrongEnergyStep, "Wrong energy step: Fly2 energy step of 1.0eV does not match naneV"}},
        {{}, 1, 5, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        // One case has an ion at 90° elevation, which verify may list, so the output is captured
        // for each call.
        const testsupport::OutputCapture listing;
        auto error = verifyError(*gridOf(c.grid, c.energyStep, c.azimuthStep, c.elevationStep));
        EXPECT_EQ(error, c.error) << c.energyStep << " " << c.azimuthStep << " " << c.elevationStep;
    }
}

TEST(Verify, ListsThePolarIonsAndLogsTheAngles) {
    // Polar ions by energy (stable), north first; an elevation of 89.6° counts
    // as polar, 89.4° does not. The azimuth mismatch comes after the listing.
    auto simulation = gridOf(
        {{3, 10, 90}, {1, 20, -89.6f}, {2, 30, 90}, {1, -5, 89.6f}, {2, 15, 89.4f}, {2, 45, 90}, {3, 0, 0}}, 1, 7, 90);
    LogCapture log;
    const testsupport::OutputCapture listing;
    const auto error = verifyError(*simulation);
    const std::string out = listing.text();
    // South comes after north even at a lower energy. The two 2 eV ions keep their recording
    // order, 30 before 45, and the ions at 89.4° and 0° are absent.
    EXPECT_EQ(out,
              "e: 90 phi: -5.0 energy: 1.0\n"
              "e: 90 phi: 30.0 energy: 2.0\n"
              "e: 90 phi: 45.0 energy: 2.0\n"
              "e: 90 phi: 10.0 energy: 3.0\n"
              "e: -90 phi: 20.0 energy: 1.0\n");
    ASSERT_TRUE(error);
    // The two lowest azimuths, -5 and 0, are 5 apart while 7 is stated. The energies agree, so the
    // azimuth is the first axis to fail.
    EXPECT_EQ(error->first, SimulationError::Kind::wrongAzimuthStep);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].substr(0, 9), "verify():");
    // The text up to the first space is a prefix and is cut off before comparing.
    EXPECT_EQ(log.lines()[0].substr(log.lines()[0].find(' ') + 1),
              "azimuths: [-5.0, 0.0, 10.0, 15.0, 20.0, 30.0, 45.0]");
    // The elevations are logged in whole degrees: 89.4 becomes 89.0, while 89.6 and 90 share one
    // entry.
    EXPECT_EQ(log.lines()[1].substr(log.lines()[1].find(' ') + 1), "elevations: [-90.0, 0.0, 89.0, 90.0]");
}

TEST(Verify, ListsThousandsOfPolarIonsInTheOrderOfTheirEnergies) {
    // 9,000 north-polar ions, several thousand lines apart for each energy: the
    // listing is one line per ion by energy, in recording order within one.
    std::vector<GridIon> grid;
    // The energies fall 3, 2, 1 over and over, the reverse of the listing's order, and each has
    // 3,000 ions with equal sort keys. A sort that isn't stable would mix up their azimuths.
    for (int i = 0; i < 9000; ++i)
        grid.push_back({static_cast<float>(3 - i % 3), static_cast<float>(5 * (i % 72) - 180), 90});
    // This ion isn't polar and adds no line. Its elevation of 0 gives the grid a second value, so
    // the stated step of 90 is really compared.
    grid.push_back({1, 0, 0});
    std::string expected;
    for (int energy = 1; energy <= 3; ++energy)
        for (int i = 0; i < 9000; ++i)
            if (3 - i % 3 == energy)
                expected += "e: 90 phi: " + std::to_string(5 * (i % 72) - 180) + ".0 energy: " +
                            std::to_string(energy) + ".0\n";
    const testsupport::OutputCapture listing;
    EXPECT_EQ(verifyError(*gridOf(grid, 1, 5, 90)), std::nullopt);
    EXPECT_EQ(listing.text(), expected);
}

TEST(RemoveDuplicates, KeepsTheLastIonPerEnergyAtEachPole) {
    // Three north-polar ions of 5 eV at positions 10, 20 and 30; two south-polar
    // ions of 5 eV; single polar ions of other energies; 89.4° is not polar.
    std::vector<GridIon> grid(40, GridIon{5, 0, 10});
    for (std::size_t i : {10, 20, 30})
        grid[i] = {5, float(i), 90};
    for (std::size_t i : {12, 25})
        grid[i] = {5, float(i), -90};
    grid[15] = {6, 0, 90};
    grid[16] = {6, 0, -90};
    grid[33] = {5, 5, 89.4f};
    grid[34] = {5, 5, 89.6f};
    auto simulation = gridOf(grid);
    // Gives the simulation compressed data, so that the last check can see a removal discard it.
    keepBytes(*simulation);
    LogCapture log(ReportingLevel::info);
    removeDuplicates(*simulation);
    // North loses positions 10, 20 and 30, since the ion at 34 with 89.6° is the last polar one of
    // 5 eV. South loses 12 and keeps 25.
    EXPECT_EQ(simulation->numberOfIons(), 40 - 3 - 1);
    const auto& ids = simulation->ions().columns().id;
    for (std::int64_t gone : {11, 21, 31, 13})  // ids are positions + 1
        EXPECT_EQ(std::count(ids.begin(), ids.end(), gone), 0) << gone;
    for (std::int64_t kept : {26, 35, 16, 17, 34})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), kept), 1) << kept;
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // There is one line per pole and energy that lost ions, so the single 6 eV ions leave none.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"remove 3 degenerated north polar 5.0eV ions",
                                                     "remove 1 degenerated south polar 5.0eV ions"}));
    EXPECT_FALSE(simulation->compressedData());
}

TEST(RemoveDuplicates, NothingToRemoveKeepsTheIonsAndTheBytes) {
    // The 1 eV ions lie at opposite poles and aren't duplicates of each other. Neither are the two
    // NaN energies, since a NaN equals nothing.
    for (auto simulation :
         {gridOf({{1, 0, 90}, {2, 5, 90}, {1, 0, -90}, {std::nanf(""), 0, 90}, {std::nanf(""), 5, 90}}), gridOf({})}) {
        keepBytes(*simulation);
        const auto before = simulation->ions().columns().id;
        LogCapture log(ReportingLevel::info);
        removeDuplicates(*simulation);
        EXPECT_EQ(simulation->ions().columns().id, before);
        EXPECT_TRUE(simulation->compressedData());
        EXPECT_TRUE(log.lines().empty());
    }
    auto unloaded = unloadedSimulation();
    removeDuplicates(*unloaded);
    EXPECT_TRUE(unloaded->compressedData());
}

TEST(UniqueValues, FirstOccurrencesInOrder) {
    const float nan = std::nanf("");
    const std::vector<float> unique = uniqueValues(std::vector<float>{3, 1, 3, -0.0f, 0.0f, nan, 1, nan, 2});
    ASSERT_EQ(unique.size(), 6u);
    EXPECT_EQ(unique[0], 3);
    EXPECT_EQ(unique[1], 1);
    EXPECT_TRUE(std::signbit(unique[2]));  // -0 came first; 0 equals it
    EXPECT_TRUE(std::isnan(unique[3]));
    EXPECT_TRUE(std::isnan(unique[4]));  // a NaN equals nothing, not even another NaN
    EXPECT_EQ(unique[5], 2);
}

TEST(Verify, FindsTheGridAndThePolarIonsAcrossTheWholeRecording) {
    // 150,000 ions, so the check runs over several pieces: the values that decide
    // each step and the polar ions at both poles lie far apart.
    constexpr int kIons = 150000;
    auto gridWith = [&](float lastEnergy) {
        std::vector<GridIon> grid(kIons, GridIon{5, 0, 0});
        // Every 500th ion is polar, north and south in turn, and the energy changes between 2 and
        // 3 after each such pair. The two single ions set below lie at indices that aren't
        // multiples of 500, so they replace only filler.
        for (int i = 0; i < kIons; i += 500) {
            const float energy = static_cast<float>(2 + (i / 1000) % 2);
            grid[i] = {energy, static_cast<float>(5 * ((i / 500) % 72) - 180), i % 1000 == 0 ? 90.0f : -90.0f};
        }
        grid[70001] = {5, 5, 45};              // the only 45° elevation and 5° azimuth
        grid[kIons - 1] = {lastEnergy, 0, 0};  // the lowest energy, last of all
        return grid;
    };
    std::string expected;
    // The loops nest in the listing's order: pole, then energy, then position in the recording.
    for (const char* pole : {"90", "-90"})
        for (int energy = 2; energy <= 3; ++energy)
            for (int i = 0; i < kIons; i += 500)
                if ((i % 1000 == 0) == (pole[0] == '9') && 2 + (i / 1000) % 2 == energy)
                    expected += std::string("e: ") + pole + " phi: " + std::to_string(5 * ((i / 500) % 72) - 180) +
                                ".0 energy: " + std::to_string(energy) + ".0\n";
    {
        // The inner scope ends these captures before the second run starts its own.
        LogCapture log;
        const testsupport::OutputCapture listing;
        EXPECT_EQ(verifyError(*gridOf(gridWith(1), 1, 5, 90)), std::nullopt);
        EXPECT_EQ(listing.text(), expected);
        ASSERT_EQ(log.lines().size(), 2u);
        // The step comes from the two lowest elevations, -90 and 0, so 45 appears in the log
        // without upsetting the stated 90.
        EXPECT_EQ(log.lines()[1].substr(log.lines()[1].find(' ') + 1), "elevations: [-90.0, 0.0, 45.0, 90.0]");
    }
    const testsupport::OutputCapture quiet;
    // Only the very last ion has 1.5 eV, which makes the step 2 - 1.5 = 0.5. If it were missed, 2
    // and 3 would give 1 and the check would pass.
    const auto error = verifyError(*gridOf(gridWith(1.5f), 1, 5, 90));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->first, SimulationError::Kind::wrongEnergyStep);
    EXPECT_EQ(error->second, "Wrong energy step: Fly2 energy step of 0.5eV does not match 1.0eV");
}
