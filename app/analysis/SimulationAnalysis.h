#pragma once

#include <span>
#include <stop_token>
#include <vector>

#include "app/model/EnergyDistribution.h"
#include "app/model/Geometry.h"
#include "app/model/Simulation.h"

// The analysis steps of a simulation: launch speeds, directions and Jacobians,
// hit identification and the zero-energy time of flight, ion weighting, the
// launch-grid check and the removal of duplicate polar ions.
//
// Every step works on the simulation's ion columns, one pass per step, and
// writes the per-ion results through their column locks. A simulation whose
// compressed ions failed to unpack (isLoaded() false) is left alone by every
// step: it has no ions to analyse and keeps its bytes.
//
// Each step runs in its caller's thread; at any time only one task runs steps
// on one simulation.
namespace corvelian {

// The length of every ion's launch velocity (missing components count as 0),
// stored as its launch speed.
void computeLaunchSpeeds(Simulation& simulation);

// Launch speeds, then each ion's launch azimuth and elevation relative to the
// target disc, in radians rounded to tenths of a degree; zero-energy ions get
// elevation 1.5707964 and azimuth 0. Drops the kept compressed bytes on success.
// Throws SimulationError (invalidElevation, invalidAzimuth) for a NaN angle when
// the target is not the laboratory frame; the ions before the failing one keep
// their new angles and the bytes stay.
void computeIonDirections(Simulation& simulation, const DiskElectrode& target);

// Moves every ion with positive launch energy behind the others (two-index
// exchange), then gives each of them the solid angle of its launch-grid cell
// as a fraction of the full sphere. Writes the per-energy sums of the weights
// to the debug log.
void computeJacobians(Simulation& simulation);

// Decides for every ion whether it hit the ion sensor and where else it ended;
// drops the kept compressed bytes.
void identifyHits(Simulation& simulation, const DiskElectrode& sensor, const DiskElectrode& target);

// The time of flight of the lowest-energy ion on the sensor (0 when none hits),
// stored as timeOfFlightOf0eV; a time outside userTofRange re-centres the range
// on it through userTauRange. Returns the time.
float computeZeroEnergyTOF(Simulation& simulation);

// Every ion's weight (and dn, dr) under the distribution. Matches WeightingStep,
// so it can be handed to Simulation::load and Project::setupProject.
void updateWeights(Simulation& simulation, const EnergyDistribution& distribution);

// The distinct values in the order of their first occurrence (equal by ==, so
// 0 and -0 are one value and every NaN is a value of its own).
std::vector<float> uniqueValues(std::span<const float> values);

// Checks the energy, elevation and azimuth steps found among the ions against
// the simulation's steps and lists the polar ions through platform::printLines
// (standard output unless a sink replaces it). Throws SimulationError
// (wrongEnergyStep, wrongElevationStep, wrongAzimuthStep).
void verify(const Simulation& simulation);

// Keeps one ion per launch energy at each pole (the last in ion order), removes
// the others and drops the kept compressed bytes when it removed any. A stop
// asked for before the ions are replaced leaves the simulation as it was and
// returns false (looked at once per block of ions).
bool removeDuplicates(Simulation& simulation, const std::stop_token& stop = {});

}  // namespace corvelian
