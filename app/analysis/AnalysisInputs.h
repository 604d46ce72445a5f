#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Calcora/Filter/DenoisingFilter.h"
#include "app/model/EnergyDistribution.h"
#include "app/model/Geometry.h"
#include "app/model/Ion.h"

// What the plot computations (mass line, colour bars, temperature dependence,
// energy distribution, ion-beam maps) read of a project and a simulation,
// copied once on the thread that owns them (the GUI thread in the application)
// so that the computation can run anywhere while the user edits the project.
// A snapshot is a plain value: nothing in it changes after it is taken.
namespace corvelian {

class Project;
class Simulation;

// The project's settings the computations read (the values of a new project
// when default-made).
struct ProjectInputs {
    std::vector<float> tofRange{0, 6.39f};     // µs
    std::vector<float> tauRange{0.9f, 1.1f};   // factors of the reference time
    std::vector<float> energyRange{0.5f, 10};  // eV
    std::int64_t tofBins = 100;
    std::int64_t energyBins = 10;
    std::int64_t mapBins = 50;
    EnergyDistribution energyDistribution = EnergyDistribution::maxwellBoltzman(1.0f);
    calcora::DenoisingFilter processingFilter = calcora::DenoisingFilter::none();
    DiskElectrode target{ElectrodeType::solid, {1, 0, 0}, {1, 0, 0}, 15};
    DiskElectrode ionSensor{ElectrodeType::solid, {1, 0, 0}, {1, 0, 0}, 15};
    Boundary xCrossingRange = defaultBoundary();
    Boundary yCrossingRange = defaultBoundary();
    Boundary zCrossingRange = defaultBoundary();
    float xPlanePosition = 0;  // mm
    float yPlanePosition = 0;
    float zPlanePosition = 0;
};

// The simulation's values and its ions: the plain columns (shared with the
// simulation's array, never written through the snapshot) and the result
// columns the computations read, each taken under its column lock as it was
// then (a later write to the simulation's column goes to a copy).
struct SimulationInputs {
    float mass = 100;               // u
    float energyStep = 0;           // eV
    float timeOfFlightOf0eV = 0;    // µs
    float timeAtPeak = 0;           // µs, as the last mass line stored it
    IonArray ions;                  // the plain columns: ions.columns()
    SharedColumn<std::uint8_t> isHittingSensor;  // one per ion
    SharedColumn<float> weight;                  // one per ion
    SharedColumn<float> jacobian;                // one per ion

    const IonColumns& columns() const { return ions.columns(); }
    std::size_t size() const { return ions.size(); }
};

struct AnalysisInputs {
    ProjectInputs project;
    SimulationInputs simulation;
};

ProjectInputs projectInputs(const Project& project);
// The simulation's values, its ions as one copy and their hit flags, weights
// and Jacobians, each column read under its lock.
SimulationInputs simulationInputs(const Simulation& simulation);
// The same into `into`, writing over what it held.
void fillSimulationInputs(SimulationInputs& into, const Simulation& simulation);
AnalysisInputs analysisInputs(const Project& project, const Simulation& simulation);

// A snapshot of ions given as columns (tests, tools): the result columns are
// taken from the array's result block.
SimulationInputs simulationInputs(IonArray ions, float mass, float energyStep, float timeOfFlightOf0eV,
                                  float timeAtPeak);

}  // namespace corvelian
