#include "app/analysis/AnalysisInputs.h"

#include "app/model/Project.h"
#include "app/model/Simulation.h"

#include <algorithm>
#include <span>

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

namespace {

// The column's first n values into target (its memory kept), zeros past the column's end.
template <class T>
void copyColumn(std::vector<T>& target, std::span<const T> column, std::size_t n) {
    const std::size_t taken = std::min(n, column.size());
    target.assign(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(taken));
    target.resize(n, T{});
}

void fill(SimulationInputs& s, IonArray ions, float mass, float energyStep, float timeOfFlightOf0eV,
          float timeAtPeak) {
    s.mass = mass;
    s.energyStep = energyStep;
    s.timeOfFlightOf0eV = timeOfFlightOf0eV;
    s.timeAtPeak = timeAtPeak;
    const IonResults& results = ions.results();
    // A block made without hit flags reads as no hits.
    const std::size_t n = ions.size();
    results.readHittingSensor([&](std::span<const std::uint8_t> hits) { copyColumn(s.isHittingSensor, hits, n); });
    results.read(IonResults::Column::weight, [&](std::span<const float> values) { copyColumn(s.weight, values, n); });
    results.read(IonResults::Column::jacobian,
                 [&](std::span<const float> values) { copyColumn(s.jacobian, values, n); });
    s.ions = std::move(ions);
}

}  // namespace

SimulationInputs simulationInputs(IonArray ions, float mass, float energyStep, float timeOfFlightOf0eV,
                                  float timeAtPeak) {
    SimulationInputs s;
    fill(s, std::move(ions), mass, energyStep, timeOfFlightOf0eV, timeAtPeak);
    return s;
}

SimulationInputs simulationInputs(const Simulation& simulation) {
    SimulationInputs s;
    fillSimulationInputs(s, simulation);
    return s;
}

void fillSimulationInputs(SimulationInputs& into, const Simulation& simulation) {
    fill(into, simulation.ions(), simulation.mass, simulation.energyStep(), simulation.timeOfFlightOf0eV,
         simulation.timeAtPeak);
}

AnalysisInputs analysisInputs(const Project& project, const Simulation& simulation) {
    return AnalysisInputs{projectInputs(project), simulationInputs(simulation)};
}

}  // namespace corvelian
