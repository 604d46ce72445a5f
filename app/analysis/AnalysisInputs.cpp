#include "app/analysis/AnalysisInputs.h"

#include "app/model/Project.h"
#include "app/model/Simulation.h"

namespace corvelian {

ProjectInputs projectInputs(const Project& project) {
    const InstrumentGeometry& geometry = project.geometry();
    const AnalysisSettings& settings = project.analysisSettings();
    ProjectInputs p;
    p.tofRange = settings.tofRange;
    p.tauRange = settings.tauRange;
    p.energyRange = settings.energyRange;
    p.tofBins = settings.tofBins;
    p.energyBins = settings.energyBins;
    p.mapBins = project.mapBins();
    p.energyDistribution = project.energyDistribution();
    p.processingFilter = project.processingFilter;
    p.target = geometry.target;
    p.ionSensor = geometry.ionSensor;
    p.xCrossingRange = settings.xCrossingRange;
    p.yCrossingRange = settings.yCrossingRange;
    p.zCrossingRange = settings.zCrossingRange;
    p.xPlanePosition = geometry.xPlanePosition;
    p.yPlanePosition = geometry.yPlanePosition;
    p.zPlanePosition = geometry.zPlanePosition;
    return p;
}

SimulationInputs simulationInputs(IonArray ions, float mass, float energyStep, float timeOfFlightOf0eV,
                                  float timeAtPeak) {
    SimulationInputs s;
    s.mass = mass;
    s.energyStep = energyStep;
    s.timeOfFlightOf0eV = timeOfFlightOf0eV;
    s.timeAtPeak = timeAtPeak;
    const IonResults& results = ions.results();
    s.isHittingSensor = results.hittingSensorColumn();
    s.weight = results.column(IonResults::Column::weight);
    s.jacobian = results.column(IonResults::Column::jacobian);
    // A block made without hit flags reads as no hits.
    const std::size_t n = ions.size();
    s.isHittingSensor.resize(n, 0);
    s.weight.resize(n, 0.0f);
    s.jacobian.resize(n, 0.0f);
    s.ions = std::move(ions);
    return s;
}

SimulationInputs simulationInputs(const Simulation& simulation) {
    return simulationInputs(simulation.ions(), simulation.mass, simulation.energyStep(), simulation.timeOfFlightOf0eV,
                            simulation.timeAtPeak);
}

AnalysisInputs analysisInputs(const Project& project, const Simulation& simulation) {
    return AnalysisInputs{projectInputs(project), simulationInputs(simulation)};
}

}  // namespace corvelian
