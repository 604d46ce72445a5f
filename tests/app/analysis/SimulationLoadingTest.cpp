#include <gtest/gtest.h>

#include "AnalysisTestSupport.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/model/CorvelianDocument.h"

using namespace corvelian;
using namespace analysistest;

TEST(SimulationLoading, AReopenedDocumentWeighsItsIonsAsBeforeSaving) {
    // Directions, Jacobians, hits and weights on straight flights; after saving and
    // opening again, the set-up's weighting step gives the same weights from the
    // stored Jacobians, and the stored angles, hits and sites come back as they were.
    FlightGrid grid;
    grid.energies = {0, 0.5f, 1, 1.5f};
    grid.elevations = steps(-90, 90, 10);
    grid.azimuths = steps(-180, 170, 10);
    grid.normal = {0, 0.6, 0.8};
    FlightSet set = straightFlights(grid);
    CorvelianDocument document{PreferenceManager::shared()};
    Project& project = document.project();
    project.modifyGeometry([&](InstrumentGeometry& g) {
        g.target = set.target;
        g.ionSensor = set.sensor;
    });
    project.setEnergyDistribution(EnergyDistribution::kappa(1.5f, 4));
    auto simulation = simulationOf(set.ions, 0.5f, 10, 10);
    project.setSimulations({simulation});
    computeIonDirections(*simulation, set.target);
    computeJacobians(*simulation);
    identifyHits(*simulation, set.sensor, set.target);
    computeZeroEnergyTOF(*simulation);
    updateWeights(*simulation, project.energyDistribution());
    const std::vector<std::uint8_t> bytes = document.write();

    const auto reopened = CorvelianDocument::read(std::span<const std::uint8_t>(bytes), PreferenceManager::shared());
    EXPECT_TRUE(reopened->project().setupProject(true, &updateWeights).empty());
    const Simulation& loaded = *reopened->project().simulations().at(0);
    const IonArray before = simulation->ions(), after = loaded.ions();
    using Column = IonResults::Column;
    EXPECT_EQ(after.results().column(Column::weight), before.results().column(Column::weight));
    EXPECT_EQ(after.results().column(Column::dn), before.results().column(Column::dn));
    EXPECT_EQ(after.results().hittingSensorColumn(), before.results().hittingSensorColumn());
    EXPECT_EQ(after.columns().elevation, before.columns().elevation);
    EXPECT_EQ(after.columns().impactSite, before.columns().impactSite);
    EXPECT_EQ(loaded.timeOfFlightOf0eV, simulation->timeOfFlightOf0eV);
}

TEST(SimulationLoading, TheSensorDefinitionNeedsAnImpactVelocity) {
    // The chosen ion (no hits: the first along the launch normal) has no impact
    // velocity, or one of length 0: no disc instead of one with NaN in it.
    for (const Vec3& velocity : {Vec3{}, Vec3{0, 0, 0}, Vec3{1, 2}}) {
        IonArray ions = ionsOf({{.id = 1, .azimuth = 0, .elevation = 0, .impactVelocity = velocity},
                                {.id = 2, .azimuth = 0, .elevation = 0, .impactVelocity = {-2, 0, 0}}});
        EXPECT_FALSE(simulationOf(ions)->sensorDefinition().has_value()) << velocity.size();
    }
    const auto sensor = simulationOf(ionsOf({{.id = 1, .impactPosition = {100, 1, 2}, .impactVelocity = {2, 0, 0}}}))
                            ->sensorDefinition();
    ASSERT_TRUE(sensor.has_value());
    EXPECT_EQ(sensor->direction, (std::vector<float>{-1, 0, 0}));
    EXPECT_EQ(sensor->location, (std::vector<float>{100, 1, 2}));
}
