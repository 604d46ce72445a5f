#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/model/Geometry.h"
#include "app/model/Ion.h"
#include "app/model/Simulation.h"
#include "app/common/Log.h"
#include "app/common/ReportingLevel.h"
#include "support/AppLogCapture.h"

// Small fixtures of the analysis tests.
namespace analysistest {

// The fields of an ion that the analysis reads; the rest as an importer makes them.
struct IonSpec {
    std::int64_t id = 0;
    corvelian::Vec3 launchVelocity{1, 0, 0};
    float launchEnergy = 1;
    float azimuth = 0;
    float elevation = 0;
    float timeOfFlight = 0;
    corvelian::Vec3 impactPosition{0, 0, 0};
    corvelian::Vec3 impactVelocity{0, 0, 0};
    corvelian::EndOfLife endOfLife = corvelian::EndOfLife::hitElectrode;
};
corvelian::Ion makeIon(const IonSpec& spec);
corvelian::IonArray ionsOf(const std::vector<IonSpec>& specs);

// A simulation of the given ions with the three grid steps (eV, degrees).
std::shared_ptr<corvelian::Simulation> simulationOf(corvelian::IonArray ions, float energyStep = 1,
                                                    float azimuthStep = 5, float elevationStep = 5);
// Gives the simulation kept compressed bytes (its ions packed), as after opening.
void keepBytes(corvelian::Simulation& simulation);
// A simulation whose kept bytes failed to unpack: it keeps them and has no ions.
std::shared_ptr<corvelian::Simulation> unloadedSimulation();

// Collects the simulation channel's lines at a reporting level; restores
// the previous sink and level when it ends.
class LogCapture {
public:
    explicit LogCapture(corvelian::ReportingLevel level = corvelian::ReportingLevel::debug) : capture_(level) {}
    std::vector<std::string> lines() const { return capture_.texts(corvelian::LogChannel::Simulation); }
    bool contains(const std::string& text) const;
    // The lines that begin with prefix.
    std::vector<std::string> starting(const std::string& prefix) const;

private:
    testsupport::AppLogCapture capture_;
};

// Straight field-free flights from a target disc at the origin to a sensor disc
// facing it: every ion of a launch grid (energies × elevations × azimuths, the
// angles relative to the target's normal, in degrees as a recording gives them)
// flies along its launch velocity. Ions that reach the sensor's plane end there
// (on the sensor or beside it), ions launched into the target end on it at once,
// ions moving parallel to it or without energy run out of time.
struct FlightGrid {
    std::vector<float> energies;          // eV
    std::vector<float> elevations;        // degrees above the target's plane
    std::vector<float> azimuths;          // degrees, atan2 of the in-plane components
    float mass = 100;                     // u
    double distance = 100;                // target to sensor, mm
    float sensorRadius = 15;              // mm
    std::vector<double> normal{1, 0, 0};  // the target's direction (unit)
};
struct Flight {
    float speed;         // mm/µs
    float timeOfFlight;  // µs; 0 when the ion never reaches the sensor plane
    bool hitsSensor;
    corvelian::ImpactSite site;  // where the ion ends, as the analytic flight says
};
struct FlightSet {
    corvelian::IonArray ions;
    std::vector<Flight> flights;  // per ion, in ion order
    corvelian::DiskElectrode target;
    corvelian::DiskElectrode sensor;
};
FlightSet straightFlights(const FlightGrid& grid);
// Values from first to last (included) in steps.
std::vector<float> steps(float first, float last, float step);

}  // namespace analysistest
