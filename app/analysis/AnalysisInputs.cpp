#include "app/analysis/AnalysisInputs.h"

#include "app/model/Project.h"
#include "app/model/Simulation.h"

namespace corvelian {

ProjectInputs projectInputs(const Project& project) {
    ProjectInputs p;
    p.tofRange = project.tofRange();
    p.tauRange = project.tauRange();
    p.energyRange = project.energyRange();
    p.tofBins = project.tofBins();
    p.energyBins = project.energyBins();
    p.mapBins = project.mapBins();
    p.energyDistribution = project.energyDistribution();
    p.processingFilter = project.processingFilter;
    p.target = project.target();
    p.ionSensor = project.ionSensor();
    p.xCrossingRange = project.xCrossingRange();
    p.yCrossingRange = project.yCrossingRange();
    p.zCrossingRange = project.zCrossingRange();
    p.xPlanePosition = project.xPlanePosition();
    p.yPlanePosition = project.yPlanePosition();
    p.zPlanePosition = project.zPlanePosition();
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
