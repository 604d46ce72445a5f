/*
 * Sorts the ions by where they ended, then takes a reference time of flight from those that
 * reached the sensor. identifyHits writes a hit flag and an impact site for each ion, working on
 * ranges of ions in parallel. computeZeroEnergyTOF reads those flags, so identifyHits must have
 * run on the same simulation first. It stores the time it finds and, when the user's time window
 * does not contain it, builds a new window from the tau factors.
 */
#include <atomic>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "app/analysis/AnalysisSupport.h"
#include "app/analysis/ParallelFor.h"
#include "app/analysis/SimulationAnalysis.h"

// Which ions reach the ion sensor and where the others ended; the time of flight
// of a zero-energy ion.
namespace corvelian {

using namespace analysis;

namespace {

// The two tests of a disc (isHit and isHittingPlane) for ions whose end point
// and velocity have three components, with the disc's arithmetic: both share
// the distance travelled to the disc's plane.
class DiscTest {
public:
    // Copies the vectors into fixed arrays for test. If either vector has another length, both
    // arrays stay zero and test must not be called, which is why identifyHits asks usable() first.
    explicit DiscTest(const DiskElectrode& disc)
        : usable_(disc.direction.size() == 3 && disc.location.size() == 3), radiusSquared_(disc.radius * disc.radius) {
        for (std::size_t k = 0; k < 3 && usable_; ++k) {
            n_[k] = disc.direction[k];
            l_[k] = disc.location[k];
        }
    }
    // Whether the disc's vectors have three components (else use the disc's own tests).
    bool usable() const { return usable_; }

    struct Result {
        bool hit;
        bool plane;
    };
    // Follows the velocity in a straight line to the plane. With normal (1, 0, 0), centre at the
    // origin, p = (0.1, 3, 0) and v = (-2, 0, 0), d is -2, t is 0.05 and the squared step 0.01, so
    // the ion is on the plane. It meets the plane at (0, 3, 0), which is a hit for a radius of 5
    // but not for 2.
    Result test(const float p[3], const float v[3]) const {
        float d = 0;
        for (int k = 0; k < 3; ++k)
            d += v[k] * n_[k];
        // Only motion against the normal counts. An ion at rest or moving parallel to the plane
        // has d = 0, so this also prevents a division by zero below.
        if (d >= 0) return {false, false};
        float along = 0;
        for (int k = 0; k < 3; ++k)
            along += (l_[k] - p[k]) * n_[k];
        const float t = along / d;
        float step = 0;
        for (int k = 0; k < 3; ++k)
            step += (t * v[k]) * (t * v[k]);
        // The limit is 0.15 squared. Because the step is squared, an ion that ended just behind
        // the plane (negative t) counts like one just before it.
        const bool plane = step < 0.0225f;
        if (step > 0.0225f) return {false, plane};
        float distance = 0;
        for (int k = 0; k < 3; ++k) {
            const float q = p[k] + t * v[k];
            const float r = q - l_[k];
            distance += r * r;
        }
        return {distance <= radiusSquared_, plane};
    }

private:
    bool usable_;
    float radiusSquared_;
    float n_[3] = {};
    float l_[3] = {};
};

std::string integerText(float rounded) {
    char buffer[64];
    // Adding 0.0f turns a negative zero into a positive one, so it prints as 0 and not -0. The
    // largest float has 39 digits, which fit the buffer.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(rounded + 0.0f), std::chars_format::fixed, 0);
    return std::string(buffer, result.ptr);
}

}  // namespace

void identifyHits(Simulation& simulation, const DiskElectrode& sensor, const DiskElectrode& target) {
    if (!simulation.isLoaded()) return;
    const DiscTest sensorTest(sensor), targetTest(target);
    // Shared by the ranges that run in parallel; each adds its own total once at its end, which
    // keeps atomic operations out of the inner loop.
    std::atomic<std::size_t> count{0};
    std::size_t n = 0;
    simulation.modifyIons([&](IonArray& ions) {
        n = ions.size();
        IonColumns& c = ions.mutableColumns();
        // The direct path reads three components for every ion, so one incomplete column or one
        // disc with other vectors sends all ions through the discs' own tests.
        const bool complete = isComplete(c.impactPosition, n) && isComplete(c.impactVelocity, n) &&
                              sensorTest.usable() && targetTest.usable();
        ions.results().writeHittingSensor([&](std::span<std::uint8_t> hits) {
            parallelFor(n, [&](std::size_t begin, std::size_t end) {
                std::size_t chunkCount = 0;
                for (std::size_t i = begin; i < end; ++i) {
                    // Only an ion that ended on an electrode can be a hit. The others still get a
                    // flag and a site, so that no result of an earlier run remains.
                    if (c.endOfLife[i] != EndOfLife::hitElectrode) {
                        hits[i] = 0;
                        c.impactSite[i] = ImpactSite::stopped;
                        continue;
                    }
                    bool hit, sensorPlane, targetPlane;
                    if (complete) {
                        const float p[3] = {c.impactPosition.component[0][i], c.impactPosition.component[1][i],
                                            c.impactPosition.component[2][i]};
                        const float v[3] = {c.impactVelocity.component[0][i], c.impactVelocity.component[1][i],
                                            c.impactVelocity.component[2][i]};
                        const auto s = sensorTest.test(p, v);
                        hit = s.hit;
                        sensorPlane = s.plane;
                        // The sensor takes precedence: the target is tested only for an ion that
                        // neither hit the sensor nor ended on its plane.
                        targetPlane = !hit && !sensorPlane && targetTest.test(p, v).plane;
                    } else {
                        const std::vector<float> p = c.impactPosition.at(i).toVector();
                        const std::vector<float> v = c.impactVelocity.at(i).toVector();
                        hit = sensor.isHit(p, v);
                        sensorPlane = !hit && sensor.isHittingPlane(p, v);
                        targetPlane = !hit && !sensorPlane && target.isHittingPlane(p, v);
                    }
                    hits[i] = hit;
                    chunkCount += hit;
                    c.impactSite[i] = hit           ? ImpactSite::ionSensor
                                      : sensorPlane ? ImpactSite::ionSensorPlane
                                      : targetPlane ? ImpactSite::impactTarget
                                                    : ImpactSite::unidentified;
                }
                count += chunkCount;
            });
        });
        if (admits(LogMessageLevel::verbose)) {
            for (std::size_t i = 0; i < n; ++i) {
                if (c.impactSite[i] != ImpactSite::unidentified) continue;
                logVerbose("tof: " + text(c.timeOfFlight[i]) + " site: " + description(c.impactSite[i]).toStdString() +
                           " eof: " + description(c.endOfLife[i]).toStdString() +
                           " elevation: " + text(wholeDegrees(c.elevation[i])) + " energy: " + text(c.launchEnergy[i]) +
                           " hit: " + tessel::arrayText(c.impactPosition.at(i).toVector()));
            }
        }
    });
    simulation.dropCompressedData();
    const float share = std::round(static_cast<float>(count.load()) / static_cast<float>(n) * 100);
    logMessage(text(share) + "% of the ions hit sensor", "identifyHits(on:target:)", __LINE__);
}

float computeZeroEnergyTOF(Simulation& simulation) {
    if (!simulation.isLoaded()) return simulation.timeOfFlightOf0eV;
    const IonArray ions = simulation.ions();
    const IonColumns& c = ions.columns();
    std::ptrdiff_t chosen = -1;
    ions.results().readHittingSensor([&](std::span<const std::uint8_t> hits) {
        // Finds the hit with the lowest launch energy. The strict comparison keeps the first of
        // equal ones: energies 2, 0, 0 that all hit give index 1.
        for (std::size_t i = 0; i < hits.size(); ++i)
            if (hits[i] && (chosen < 0 || c.launchEnergy[i] < c.launchEnergy[static_cast<std::size_t>(chosen)]))
                chosen = static_cast<std::ptrdiff_t>(i);
    });
    float t0 = 0;
    if (chosen < 0) {
        logWarning("no ion hit the sensor", "computeZeroEnergyTOF()", __LINE__);
    } else {
        const auto i = static_cast<std::size_t>(chosen);
        t0 = c.timeOfFlight[i];
        // A lowest energy other than 0 is reported, but that ion's time is still used as t0.
        if (c.launchEnergy[i] != 0) {
            logWarning("0eV ion did not hit the sensor", "computeZeroEnergyTOF()", __LINE__);
        } else if (admits(LogMessageLevel::debug)) {
            // t0 in µs and the mass in u give ns per square root of u. A mass that
            // is not positive gives no finite value, which is written as such.
            const float a = std::round(t0 * 1e-6f / std::sqrt(simulation.mass) * 1e9f);
            const std::string value = std::isfinite(a) ? integerText(a) : text(a);
            logMessage("Stretch parameter: " + value + "ns", "computeZeroEnergyTOF()", __LINE__);
        }
    }
    simulation.timeOfFlightOf0eV = t0;
    std::vector<float>& window = simulation.userTofRange;
    const std::vector<float>& tau = simulation.userTauRange;
    // A window without its two bounds cannot hold t0; a tau range without its two
    // factors cannot make a new one.
    const bool outside = window.size() < 2 || t0 < window[0] || t0 > window[1];
    // Both bounds belong to the window, so a t0 equal to one of them leaves it alone. With window
    // [1, 2], tau factors [0.9, 1.1] and t0 = 5 the new window is [4.5, 5.5].
    if (outside && !std::isnan(t0) && tau.size() >= 2) {
        std::vector<float> updated;
        updated.reserve(tau.size());
        for (float factor : tau)
            updated.push_back(factor * t0);
        window = updated;
        logMessage("updated tof range to " + tessel::arrayText(window), "computeZeroEnergyTOF()", __LINE__);
    }
    return t0;
}

}  // namespace corvelian
