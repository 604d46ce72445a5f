/*
 * Checks the weight, `dn` and `dr` columns that `updateWeights` writes for each kind of energy
 * distribution. Small simulations with known energies, Jacobians and impact velocities are
 * compared with values worked out by hand or with the distribution's own `binWeights`; a large
 * mixed one is compared with `ionWeights`. Jacobians have to be set before the update, and the
 * columns are read again after it. A simulation without unpacked ions must come through unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "AnalysisTestSupport.h"
#include "app/analysis/SimulationAnalysis.h"

using namespace corvelian;
using namespace analysistest;

namespace {

using Column = IonResults::Column;

// Asks the simulation for its ions on each call, so the result shows the state after the latest
// update.
std::vector<float> column(const Simulation& simulation, Column c) {
    return simulation.ions().results().column(c);
}

// Four ions of energies 1 to 4 with Jacobians 0.5, 1, 1.5, 2 and impact velocity (3, 0, 0).
std::shared_ptr<Simulation> fourIons(std::vector<float> elevations = {0, 0, 0, 0}) {
    std::vector<IonSpec> specs;
    for (std::size_t i = 0; i < 4; ++i)
        specs.push_back({.id = std::int64_t(i + 1),
                         .launchEnergy = float(i + 1),
                         .elevation = elevations[i],
                         .impactVelocity = {3, 0, 0}});
    // The 1 is the energy step, matching the spacing of the ions' energies; the tests pass the
    // same step to `binWeights`.
    auto simulation = simulationOf(ionsOf(specs), 1);
    const IonArray ions = simulation->ions();
    // Writing through this array reaches the simulation's own results, which is why
    // `updateWeights` sees the Jacobians although the array is a local variable.
    for (std::size_t i = 0; i < 4; ++i)
        ions[i].setJacobian(0.5f * float(i + 1));
    return simulation;
}

}  // namespace

TEST(Weighting, UniformWeightsAreTheJacobians) {
    auto simulation = fourIons();
    const IonArray ions = simulation->ions();
    // Values other than the initial 1 show which columns a uniform update writes: `dn` goes from 7
    // back to 1, while `dr` keeps its 8.
    ions[3].setDn(7);
    ions[3].setDr(8);
    updateWeights(*simulation, EnergyDistribution::uniform());
    EXPECT_EQ(column(*simulation, Column::weight), (std::vector<float>{0.5f, 1, 1.5f, 2}));
    EXPECT_EQ(column(*simulation, Column::dn), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(column(*simulation, Column::dr), (std::vector<float>{1, 1, 1, 8}));  // not written

    // An ion whose Jacobian was never computed keeps the 1 it was made with.
    auto fresh = simulationOf(ionsOf({{.id = 1, .launchEnergy = 0}}));
    updateWeights(*fresh, EnergyDistribution::uniform());
    EXPECT_EQ(column(*fresh, Column::weight), (std::vector<float>{1}));
}

TEST(Weighting, BeamWeightsAreOneConstantExceptForPolarIons) {
    // erf(√(1·0.5/2)) = erf(0.5) in single precision (numpy float32: 0.5204999).
    auto simulation = fourIons({0, 1.5707964f, -0.3f, 1.5707964f});
    // 1.5707964f and 1.5707963f are neighbouring floats, about 1.57079637 and 1.57079625. Only the
    // second marks an ion as polar, so here all four get the constant, whatever their Jacobians of
    // 0.5 to 2.
    updateWeights(*simulation, EnergyDistribution::beam(2));
    for (float w : column(*simulation, Column::weight))
        EXPECT_FLOAT_EQ(w, 0.5204999f);
    EXPECT_EQ(column(*simulation, Column::dr), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(column(*simulation, Column::dn), (std::vector<float>{1, 1, 1, 1}));

    // The second and fourth ions at exactly 1.5707963 take the first and second
    // polar bin weights, and dr = that weight times the impact velocity's x.
    auto polar = fourIons({0, 1.5707963f, 0, -1.5707963f});
    const EnergyDistribution beam = EnergyDistribution::beam(2);
    updateWeights(*polar, beam);
    // Only the polar ions' energies go in, so the bins are counted by polar ion and not by
    // position in the array. The Jacobian stays out: the fourth ion has Jacobian 2, yet its weight
    // is `bins[1]` itself.
    const std::vector<float> bins = beam.binWeights(std::vector<float>{2, 4}, 1);
    const std::vector<float> weight = column(*polar, Column::weight);
    EXPECT_EQ(weight[1], bins[0]);
    EXPECT_EQ(weight[3], bins[1]);
    EXPECT_FLOAT_EQ(weight[0], 0.5204999f);
    EXPECT_EQ(column(*polar, Column::dr), (std::vector<float>{1, bins[0] * 3, 1, bins[1] * 3}));
}

TEST(Weighting, ShapesWeightTheEnergyBinTimesTheJacobian) {
    for (const EnergyDistribution& distribution :
         {EnergyDistribution::maxwellBoltzman(1), EnergyDistribution::kappa(1, 3)}) {
        auto simulation = fourIons();
        // One ion whose flight never ended has no impact velocity: its dr is 0.
        simulation->modifyIons(
            [](IonArray& ions) { ions.append(makeIon({.id = 5, .launchEnergy = 2, .impactVelocity = {}})); });
        updateWeights(*simulation, distribution);
        // One entry per ion in array order, with the appended ion's energy 2 repeated at the end;
        // the result has to line up with the five rows of `dn`.
        const std::vector<float> bins = distribution.binWeights(std::vector<float>{1, 2, 3, 4, 2}, 1);
        const std::vector<float> jacobian = column(*simulation, Column::jacobian);
        std::vector<float> weight, dr;
        for (std::size_t i = 0; i < 5; ++i) {
            weight.push_back(bins[i] * jacobian[i]);
            dr.push_back(i < 4 ? bins[i] * 3 : 0);
        }
        EXPECT_EQ(column(*simulation, Column::dn), bins);
        EXPECT_EQ(column(*simulation, Column::weight), weight);
        EXPECT_EQ(column(*simulation, Column::dr), dr);

        // Back to uniform: dr stays.
        updateWeights(*simulation, EnergyDistribution::uniform());
        // The uniform update rewrites the weights but leaves `dr` from the previous distribution
        // in place.
        EXPECT_EQ(column(*simulation, Column::dr), dr);
    }
}

TEST(Weighting, AgreesWithTheDistributionsIonWeights) {
    // Many ions of a few hundred distinct energies (runs and repeats, ±0, NaN).
    std::mt19937 random(3);
    std::uniform_int_distribution<int> bin(0, 300);
    std::vector<IonSpec> specs;
    for (int i = 0; i < 20000; ++i) {
        float energy = 0.2f * float(bin(random));
        if (i % 997 == 0) energy = -0.0f;
        // Placed after the -0 case, so ion group 0, which meets both conditions, gets NaN.
        if (i % 1999 == 0) energy = std::nanf("");
        // Groups of one to five equal energies follow each other, about 60000 ions in all. Groups
        // divisible by 50 have a single ion, which gives 400 polar ions.
        const int copies = i % 5;
        for (int k = 0; k <= copies; ++k)
            specs.push_back({.id = std::int64_t(specs.size()),
                             .launchEnergy = energy,
                             .elevation = i % 50 == 0 ? 1.5707963f : 0.1f,
                             .impactVelocity = {2, 0, 0}});
    }
    auto simulation = simulationOf(ionsOf(specs), 0.2f);
    const IonArray ions = simulation->ions();
    // The Jacobians repeat every 13 ions, so neighbours of equal energy differ in weight; what may
    // be shared within a run is the bin's value, not the finished weight.
    for (std::size_t i = 0; i < ions.size(); ++i)
        ions[i].setJacobian(1e-4f * float(i % 13 + 1));
    for (const EnergyDistribution& distribution :
         {EnergyDistribution::uniform(), EnergyDistribution::beam(1.5f), EnergyDistribution::maxwellBoltzman(2),
          EnergyDistribution::kappa(3, 4)}) {
        updateWeights(*simulation, distribution);
        const std::vector<float> expected = ionWeights(simulation->ions(), distribution, 0.2f);
        const std::vector<float> weight = column(*simulation, Column::weight);
        ASSERT_EQ(weight.size(), expected.size());
        // A NaN energy may lead to a NaN weight, which `==` would reject even when both sides
        // agree.
        for (std::size_t i = 0; i < weight.size(); ++i)
            ASSERT_TRUE(weight[i] == expected[i] || (std::isnan(weight[i]) && std::isnan(expected[i])))
                << distribution.description().toStdString() << " " << i;
    }
}

TEST(Weighting, ASimulationThatFailedToUnpackIsLeftAlone) {
    auto simulation = unloadedSimulation();
    updateWeights(*simulation, EnergyDistribution::maxwellBoltzman(1));
    // The update must neither drop the packed data nor create ions.
    EXPECT_TRUE(simulation->compressedData());
    EXPECT_EQ(simulation->numberOfIons(), 0);
}
