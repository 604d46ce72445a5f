/*
 * Copies what the plot computations need out of a project and a simulation into plain structs.
 * projectInputs() gathers settings and geometry, while both ways of making a simulation snapshot
 * end in fill(), which takes the result columns through takeColumn() so that each has one entry
 * per ion. Computations can therefore index the hit flags, weights and Jacobians by ion without
 * checking lengths.
 */
#include "app/analysis/AnalysisInputs.h"

#include "app/model/Project.h"
#include "app/model/Simulation.h"

#include <algorithm>
#include <span>

namespace corvelian {

ProjectInputs projectInputs(const Project& project) {
    const InstrumentGeometry& geometry = project.geometry();
    const AnalysisSettings& settings = project.analysisSettings();
    // Starts with a new project's values, so a field added to ProjectInputs but not assigned here
    // would silently keep its default.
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

// The column as taken when it holds n values; otherwise its first n values,
// zeros past its end.
template <class T>
SharedColumn<T> takeColumn(SharedColumn<T> column, std::size_t n) {
    // A column of the right length is passed on without building a new one. Otherwise, for n = 5,
    // three values gain two zeros and eight values lose the last three.
    if (column.size() == n) return column;
    std::vector<T> values(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(std::min(n, column.size())));
    values.resize(n, T{});
    return SharedColumn<T>(std::move(values));
}

// Assigns every field of s, so a reused snapshot keeps nothing from its previous simulation.
void fill(SimulationInputs& s, IonArray ions, float mass, float energyStep, float timeOfFlightOf0eV,
          float timeAtPeak) {
    s.mass = mass;
    s.energyStep = energyStep;
    s.timeOfFlightOf0eV = timeOfFlightOf0eV;
    s.timeAtPeak = timeAtPeak;
    const IonResults& results = ions.results();
    // A block made without hit flags reads as no hits.
    const std::size_t n = ions.size();
    s.isHittingSensor = takeColumn(results.sharedHittingSensor(), n);
    s.weight = takeColumn(results.shared(IonResults::Column::weight), n);
    s.jacobian = takeColumn(results.shared(IonResults::Column::jacobian), n);
    // Moved last, because the size and the result columns above are still taken from ions.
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
    // Asks for the ions once, so the plain columns and the result columns come from the same
    // array.
    fill(into, simulation.ions(), simulation.mass, simulation.energyStep(), simulation.timeOfFlightOf0eV,
         simulation.timeAtPeak);
}

AnalysisInputs analysisInputs(const Project& project, const Simulation& simulation) {
    return AnalysisInputs{projectInputs(project), simulationInputs(simulation)};
}

}  // namespace corvelian
