/*
 * Builds the ions, simulations and analytic flights that the analysis tests compare against.
 * makeIon is the common base: ionsOf and straightFlights both fill their arrays through it, and
 * simulationOf wraps such an array with fixed parameters. keepBytes and unloadedSimulation bring a
 * simulation into its two packed states, with ions and without. straightFlights also returns the
 * expected outcome of each ion, computed from geometry alone.
 */
#include "AnalysisTestSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace analysistest {

using namespace corvelian;

Ion makeIon(const IonSpec& s) {
    return Ion({.id = s.id,
                .launchVelocity = s.launchVelocity,
                .launchEnergy = s.launchEnergy,
                .azimuth = s.azimuth,
                .elevation = s.elevation,
                .timeOfFlight = s.timeOfFlight,
                .impactPosition = s.impactPosition,
                .impactVelocity = s.impactVelocity,
                .endOfLife = s.endOfLife});
}

IonArray ionsOf(const std::vector<IonSpec>& specs) {
    IonArray ions;
    for (const IonSpec& spec : specs)
        ions.append(makeIon(spec));
    return ions;
}

std::shared_ptr<Simulation> simulationOf(IonArray ions, float energyStep, float azimuthStep, float elevationStep) {
    SimulationParameters p;
    p.title = QStringLiteral("test");
    p.mass = 100;
    p.energyStep = energyStep;
    p.azimuthStep = azimuthStep;
    p.elevationStep = elevationStep;
    p.userTofRange = {0, 6.39f};
    p.userTauRange = {0.9f, 1.1f};
    p.launchPosition = {0, 0, 0};
    return std::make_shared<Simulation>(p, std::move(ions));
}

void keepBytes(Simulation& simulation) {
    simulation.setCompressedData(simulation.compressIons());
}

std::shared_ptr<Simulation> unloadedSimulation() {
    auto simulation = std::make_shared<Simulation>(SimulationParameters{}, IonArray(), platform::Compression::lzfse,
                                                   SharedBytes(std::vector<std::uint8_t>{1, 2, 3, 4}));
    // The exception is swallowed because the state afterwards is what matters. Should the four
    // bytes ever unpack, the check below throws, so a test can't run on a loaded simulation by
    // mistake.
    try {
        simulation->extractIons(true);
    } catch (const std::exception&) {
    }
    if (simulation->isLoaded()) throw std::logic_error("the damaged bytes unpacked");
    return simulation;
}

bool LogCapture::contains(const std::string& text) const {
    // lines() returns a new vector on each call, so it is held once here; begin and end must come
    // from the same vector. The match is on the whole line, not on a part of it.
    const std::vector<std::string> all = lines();
    return std::find(all.begin(), all.end(), text) != all.end();
}

std::vector<std::string> LogCapture::starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& line : lines())
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

std::vector<float> steps(float first, float last, float step) {
    std::vector<float> values;
    // The count is rounded and each value computed from its index, so float errors neither drop
    // the last value nor add up. From −90 to 90 by 5 gives 36 steps and 37 values. If the span is
    // no whole multiple, the end moves: 0 to 10 by 4 rounds 2.5 up to 3 and ends at 12.
    const long count = std::lround((last - first) / step);
    for (long i = 0; i <= count; ++i)
        values.push_back(first + static_cast<float>(i) * step);
    return values;
}

namespace {

using V = std::array<double, 3>;

// The rotation taking (1, 0, 0) onto the unit vector n (about the axis
// (0, −n2, n1); half a turn about y for n = (−1, 0, 0)), applied to v.
V rotateOntoNormal(const V& v, const std::vector<double>& n) {
    // s and n[0] are the sine and cosine of the angle between the x axis and n. With s = 0 the
    // axis k would be a division by zero, hence the early return.
    const double s = std::hypot(n[1], n[2]);
    if (s == 0) return n[0] > 0 ? v : V{-v[0], v[1], -v[2]};
    const V k{0, -n[2] / s, n[1] / s};
    const double c = n[0];
    const V cross{k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    const double dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    // Rodrigues' formula. For v = (1, 0, 0) and n = (0, 1, 0), k is (0, 0, 1), c is 0 and the
    // cross product (0, 1, 0) is the result, which is n.
    V r;
    for (int i = 0; i < 3; ++i)
        r[i] = v[i] * c + cross[i] * s + k[i] * dot * (1 - c);
    return r;
}

std::vector<float> toFloats(const std::vector<double>& v) {
    return {float(v[0]), float(v[1]), float(v[2])};
}

}  // namespace

FlightSet straightFlights(const FlightGrid& grid) {
    constexpr double elementaryCharge = 1.602176634e-19;  // C
    constexpr double atomicMass = 1.66053906660e-27;      // kg
    const std::vector<double>& n = grid.normal;
    const std::vector<double> sensorCentre{grid.distance * n[0], grid.distance * n[1], grid.distance * n[2]};
    FlightSet set{IonArray(),
                  {},
                  DiskElectrode(ElectrodeType::solid, {0, 0, 0}, toFloats(n), 15),
                  DiskElectrode(ElectrodeType::solid, toFloats(sensorCentre),
                                {-float(n[0]), -float(n[1]), -float(n[2])}, grid.sensorRadius)};
    std::int64_t id = 0;
    for (float elevation : grid.elevations) {
        for (float azimuth : grid.azimuths) {
            for (float energy : grid.energies) {
                const double el = elevation * std::numbers::pi / 180, az = azimuth * std::numbers::pi / 180;
                // √(2E/m) is in m/s, and the factor 1e-3 turns it into mm/µs: 0.5 eV at 100 u
                // gives 0.98227.
                const double speed = std::sqrt(2 * energy * elementaryCharge / (grid.mass * atomicMass)) * 1e-3;
                // Here x is the normal. Elevation 90° points along it, and azimuth 0° at elevation
                // 0° points along z.
                const V inFrame{std::sin(el), std::cos(el) * std::sin(az), std::cos(el) * std::cos(az)};
                const V direction = rotateOntoNormal(inFrame, n);
                V velocity;
                for (int i = 0; i < 3; ++i)
                    velocity[i] = speed * direction[i];
                const double along = velocity[0] * n[0] + velocity[1] * n[1] + velocity[2] * n[2];
                Flight flight{float(speed), 0, false, ImpactSite::stopped};
                IonSpec spec;
                spec.id = ++id;
                spec.launchVelocity = Vec3{float(velocity[0]), float(velocity[1]), float(velocity[2])};
                spec.launchEnergy = energy;
                spec.azimuth = azimuth;
                spec.elevation = elevation;
                spec.impactPosition = Vec3{0, 0, 0};
                spec.impactVelocity = spec.launchVelocity;
                // The rotation can leave a tiny normal component on an ion that moves parallel to
                // the target. The threshold relative to the speed keeps it from getting an
                // enormous flight time.
                if (energy > 0 && along > 1e-9 * speed) {
                    const double t = grid.distance / along;
                    V end;
                    double fromCentre = 0;
                    for (int i = 0; i < 3; ++i) {
                        end[i] = velocity[i] * t;
                        fromCentre += (end[i] - sensorCentre[i]) * (end[i] - sensorCentre[i]);
                    }
                    flight.timeOfFlight = float(t);
                    // The edge counts as a hit. At 100 mm, 85° lands 8.75 mm from the centre and
                    // hits a 15 mm sensor, while 80° lands 17.6 mm away and misses.
                    flight.hitsSensor = std::sqrt(fromCentre) <= grid.sensorRadius;
                    flight.site = flight.hitsSensor ? ImpactSite::ionSensor : ImpactSite::ionSensorPlane;
                    spec.timeOfFlight = float(t);
                    spec.impactPosition = Vec3{float(end[0]), float(end[1]), float(end[2])};
                } else if (energy > 0 && along < -1e-9 * speed) {
                    flight.site = ImpactSite::impactTarget;
                } else {
                    spec.endOfLife = EndOfLife::exceededTimeLimit;
                }
                // Both lists grow together, so flights[i] describes ion i, whose id is i + 1.
                // Energy varies fastest, then azimuth, then elevation.
                set.ions.append(makeIon(spec));
                set.flights.push_back(flight);
            }
        }
    }
    return set;
}

}  // namespace analysistest
