#include "app/analysis/ImportPipeline.h"

#include "app/analysis/SimulationAnalysis.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"

namespace corvelian {

void importFly2Simulation(Simulation& simulation, const std::filesystem::path& path, const ImportContext& context,
                          const Fly2Progress& progress) {
    importFly2(simulation, path, progress);
    try {
        computeIonDirections(simulation, context.target);
    } catch (const SimulationError&) {
        return;
    }
    if (context.project) {
        updateWeights(simulation, context.project->energyDistribution());
        simulation.adoptPlanePositions(context.project.get());
    }
    try {
        verify(simulation);
    } catch (const SimulationError&) {
    }
}

void analyzeImportedSimulation(Simulation& simulation, const DiskElectrode& sensor, const DiskElectrode& target,
                               const EnergyDistribution& distribution) {
    identifyHits(simulation, sensor, target);
    computeZeroEnergyTOF(simulation);
    computeLaunchSpeeds(simulation);
    computeJacobians(simulation);
    updateWeights(simulation, distribution);
}

}  // namespace corvelian
