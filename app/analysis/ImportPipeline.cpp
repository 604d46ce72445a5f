/*
 * Runs the steps that turn a recording into an analysed simulation, in an order where later steps
 * use what earlier ones wrote. The stop token is looked at between steps, so a request does not
 * cut short a step through it.
 */
#include "app/analysis/ImportPipeline.h"

#include "app/analysis/SimulationAnalysis.h"

#include <functional>
#include "app/model/Project.h"
#include "app/model/Simulation.h"

namespace corvelian {

void importFly2Simulation(Simulation& simulation, const std::filesystem::path& path, const ImportContext& context,
                          const Fly2Progress& progress, const Fly2Pieces& pieces, const std::stop_token& stop) {
    importFly2(simulation, path, progress, pieces);
    if (stop.stop_requested()) return;
    // The reading stays outside the try blocks so that its errors reach the caller.
    try {
        computeIonDirections(simulation, context.target);
    } catch (const SimulationError&) {
        return;
    }
    if (stop.stop_requested()) return;
    // Without a project the grid check below still runs.
    if (context.project) {
        updateWeights(simulation, context.project->energyDistribution());
        simulation.adoptPlanePositions(context.project.get());
    }
    if (stop.stop_requested()) return;
    try {
        verify(simulation);
    } catch (const SimulationError&) {
    }
}

void analyzeImportedSimulation(Simulation& simulation, const DiskElectrode& sensor, const DiskElectrode& target,
                               const EnergyDistribution& distribution, const std::stop_token& stop) {
    // identifyHits comes first because computeZeroEnergyTOF reads the hit flags it writes.
    const std::function<void()> steps[] = {
        [&] { identifyHits(simulation, sensor, target); },
        [&] { computeZeroEnergyTOF(simulation); },
        [&] { computeJacobians(simulation); },
        [&] { updateWeights(simulation, distribution); },
    };
    for (const auto& step : steps) {
        if (stop.stop_requested()) return;
        step();
    }
}

}  // namespace corvelian
