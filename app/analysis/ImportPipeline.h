#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

#include "app/analysis/Fly2Reader.h"
#include "app/model/EnergyDistribution.h"
#include "app/model/Geometry.h"

// The work of a Fly2 import on its new simulation, off the GUI thread: what the
// import sheet's task does, and what the data model does before it adds the
// simulation to the project.
namespace corvelian {

class Project;
class Simulation;

// What the import task reads of the project: the project itself (its energy
// distribution, and the receiver of the plane positions) and its target as it
// was when the import started.
struct ImportContext {
    std::shared_ptr<Project> project;
    DiskElectrode target;
};

// Reads the recording into the simulation and computes the launch speeds and
// directions against the target. When they could be computed: weights the ions under the
// project's energy distribution, hands the recorded plane positions to the
// project (on its thread) and checks the launch grid (which lists the polar ions
// through platform::printLines). A failure of the directions or of the grid check is
// dropped. Throws the reader's Fly2ImportError. Once stop is asked for, the
// steps after the reading are left out (the reading itself ends through the
// progress, which may throw).
void importFly2Simulation(Simulation& simulation, const std::filesystem::path& path, const ImportContext& context,
                          const Fly2Progress& progress = {}, const Fly2Pieces& pieces = {},
                          const std::stop_token& stop = {});

// Identifies the hits on the sensor, computes the zero-energy time of flight
// and the Jacobians, and then weights the ions under the distribution again,
// now with their Jacobians (the import weighted them while every Jacobian was
// 1). The launch speeds are the ones importFly2Simulation computed with the
// directions: they follow from the launch velocities alone, which no step
// changes. The steps left once stop is asked for are left out.
void analyzeImportedSimulation(Simulation& simulation, const DiskElectrode& sensor, const DiskElectrode& target,
                               const EnergyDistribution& distribution, const std::stop_token& stop = {});

}  // namespace corvelian
