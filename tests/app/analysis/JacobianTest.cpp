#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "AnalysisTestSupport.h"
#include "app/analysis/SimulationAnalysis.h"

using namespace corvelian;
using namespace analysistest;

namespace {

std::vector<std::int64_t> idsOf(const Simulation& simulation) {
    return simulation.ions().columns().id;
}

}  // namespace

TEST(Jacobians, CellsOfAOneDegreeGrid) {
    // Reference: numpy float32, dP·2·(sin(1.5707963 − e)·sin(dT/2)) / 12.56637 and
    // the cap (sin(dT/4)²·4)·3.1415925 / 12.56637 with dT = dP = 0.017453292.
    auto simulation = simulationOf(ionsOf({{.id = 1, .elevation = 0},
                                           {.id = 2, .elevation = 1.5707964f},
                                           {.id = 3, .elevation = -1.5707964f},
                                           {.id = 4, .elevation = 1.5620697f}}),  // 89.5° counts as the pole
                                   1, 1, 1);
    computeJacobians(*simulation);
    const auto jacobian = simulation->ions().results().column(IonResults::Column::jacobian);
    EXPECT_FLOAT_EQ(jacobian[0], 2.4240377e-05f);
    EXPECT_FLOAT_EQ(jacobian[1], 1.9038467e-05f);
    EXPECT_EQ(jacobian[2], jacobian[1]);
    EXPECT_EQ(jacobian[3], jacobian[1]);
}

TEST(Jacobians, TheExchangeMovesIonsWithEnergyBehindTheOthers) {
    struct Case {
        std::vector<float> energies;
        std::vector<std::int64_t> order;  // ids after the exchange (ids count from 1)
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {{0, 5, 0, 5}, {1, 3, 2, 4}},  // the first 5 and the last 0 exchanged
        {{5, 5, 0, 0}, {4, 3, 2, 1}},
        {{5, -1, nan, 0, 5}, {4, 2, 3, 1, 5}},
        {{5, 0}, {2, 1}},
        {{0, 0, 0}, {1, 2, 3}},
        {{1, 2, 3}, {1, 2, 3}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<IonSpec> specs;
        for (std::size_t i = 0; i < c.energies.size(); ++i)
            specs.push_back({.id = std::int64_t(i + 1), .launchEnergy = c.energies[i], .elevation = 0.5f});
        auto simulation = simulationOf(ionsOf(specs));
        computeJacobians(*simulation);
        EXPECT_EQ(idsOf(*simulation), c.order);
        EXPECT_EQ(simulation->numberOfIons(), std::int64_t(c.order.size()));
        // Only the ions with positive energy get a Jacobian; the others keep 1.
        const IonArray ions = simulation->ions();
        for (std::size_t i = 0; i < ions.size(); ++i)
            EXPECT_EQ(ions[i].jacobian() != 1, ions[i].launchEnergy > 0) << i;
    }
}

TEST(Jacobians, AnArrayHeldElsewhereKeepsItsOrderAndResults) {
    // A view's copy of the ions, taken before, is not reordered under it, and
    // the new Jacobians are not written into its results.
    auto simulation = simulationOf(ionsOf({{.id = 1, .launchEnergy = 5, .elevation = 0.5f},
                                           {.id = 2, .launchEnergy = 0},
                                           {.id = 3, .launchEnergy = 5, .elevation = 0.2f}}));
    const IonArray held = simulation->ions();
    computeJacobians(*simulation);
    EXPECT_EQ(idsOf(*simulation), (std::vector<std::int64_t>{2, 1, 3}));
    EXPECT_EQ(held.columns().id, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(held.results().column(IonResults::Column::jacobian), (std::vector<float>{1, 1, 1}));
    EXPECT_NE(simulation->ions()[1].jacobian(), 1);
}

TEST(Jacobians, PerEnergyLinesSumTheWeightsUpToTheLargestEnergyExcluded) {
    std::vector<IonSpec> specs;
    const float energies[] = {1, 2, 3, 2, 1, 1};
    for (std::size_t i = 0; i < 6; ++i)
        specs.push_back({.id = std::int64_t(i + 1), .launchEnergy = energies[i]});
    auto simulation = simulationOf(ionsOf(specs), 1);
    const IonArray ions = simulation->ions();
    for (std::size_t i = 0; i < ions.size(); ++i)
        ions[i].setWeight(0.25f * float(i + 1));
    LogCapture log;
    computeJacobians(*simulation);
    // 1 eV: 0.25 + 1.25 + 1.5; 2 eV: 0.5 + 1.0; nothing for 3 eV.
    std::vector<std::string> texts;
    for (const auto& line : log.starting("computeJacobians()"))
        texts.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(texts, (std::vector<std::string>{"1.0eV: 3.0", "2.0eV: 1.5"}));
}

TEST(Jacobians, IndicesWithoutAnIntegerValueOrFarApartNeitherHangNorCrash) {
    struct Case {
        float energyStep;
        std::vector<float> energies;
        std::size_t lines;
    };
    const Case cases[] = {
        {0, {0, 1, 2}, 0},                     // a step of 0: no index has an integer value
        {0.2f, {1, std::nanf(""), 1e30f}, 0},  // one valid index only
        {0.2f, {0.2f, 0.4f, 1e12f}, 2},        // far apart: only the occupied indices below the largest
        {-1, {1, 2, 3}, 2},                    // a negative step counts down
    };
    for (const Case& c : cases) {
        std::vector<IonSpec> specs;
        for (std::size_t i = 0; i < c.energies.size(); ++i)
            specs.push_back({.id = std::int64_t(i + 1), .launchEnergy = c.energies[i]});
        auto simulation = simulationOf(ionsOf(specs), c.energyStep);
        LogCapture log;
        computeJacobians(*simulation);
        EXPECT_EQ(log.starting("computeJacobians()").size(), c.lines) << c.energyStep;
    }
}

TEST(Jacobians, AFullSphereGridSumsToOnePerEnergy) {
    // Once the duplicates at the poles are gone, the cells of a full-sphere grid
    // tile the sphere: their Jacobians add up to 4π / 4π per launch energy.
    for (float step : {5.0f, 2.0f}) {
        FlightGrid grid;
        grid.energies = {0, 1, 2.5f};
        grid.elevations = steps(-90, 90, step);
        grid.azimuths = steps(-180, 180 - step, step);
        grid.normal = {0, 0.6, 0.8};
        FlightSet set = straightFlights(grid);
        auto simulation = simulationOf(set.ions, 1, step, step);
        computeIonDirections(*simulation, set.target);
        removeDuplicates(*simulation);
        computeJacobians(*simulation);
        std::map<float, double> sums;
        const IonArray ions = simulation->ions();
        for (std::size_t i = 0; i < ions.size(); ++i)
            if (ions[i].launchEnergy > 0) sums[ions[i].launchEnergy] += ions[i].jacobian();
        ASSERT_EQ(sums.size(), 2u);
        for (const auto& [energy, sum] : sums)
            EXPECT_NEAR(sum, 1.0, 2e-5) << step << " " << energy;
    }
}
