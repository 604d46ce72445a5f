#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/analysis/AnalysisSupport.h"
#include "app/analysis/LaunchAngles.h"
#include "app/analysis/ParallelFor.h"
#include "app/analysis/SimulationAnalysis.h"

// Launch speeds, launch directions relative to the target, and the Jacobians of
// the launch grid.
namespace corvelian {

using namespace analysis;

namespace {

bool isLaboratoryFrame(const DiskElectrode& target) {
    const auto& d = target.direction;
    return d.size() == 3 && d[0] == 1 && d[1] == 0 && d[2] == 0;
}

std::string ionText(std::int64_t id) {
    return "Ion ID " + std::to_string(id);
}

void logAngle(const char* name, float old, float now) {
    logVerbose(std::string(name) + ": " + text(old) + " <- " + text(now * kDegreesPerRadian));
}

// "%.1f" of a float.
std::string oneDecimal(float value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

// The debug lines of the Jacobian computation: for every energy index k from the
// smallest up to the largest (excluded), k·step and the sum of the weights of
// the ions of index k, added in ion order. An ion whose index has no integer
// value (a step of 0, a non-finite energy) takes no part. When the indices
// spread over far more values than there are ions, only the indices that hold
// ions get a line.
void logWeightsPerEnergy(const IonArray& ions, float step) {
    const std::vector<float>& energy = ions.columns().launchEnergy;
    const std::size_t n = energy.size();
    if (n == 0) return;
    // The smallest and largest index per chunk; each pass below works the
    // indices out again the same way instead of keeping a column of them.
    constexpr float kLimit = 4.0e18f;  // well inside the 64-bit integers
    auto indexOf = [&](std::size_t i) { return std::round(energy[i] / step); };
    auto valid = [](float k) { return std::fabs(k) < kLimit; };
    std::mutex rangeLock;
    float lo = kLimit, hi = -kLimit;
    parallelFor(n, [&](std::size_t begin, std::size_t end) {
        float chunkLo = kLimit, chunkHi = -kLimit;
        for (std::size_t i = begin; i < end; ++i) {
            const float k = indexOf(i);
            if (valid(k)) {
                chunkLo = std::min(chunkLo, k);
                chunkHi = std::max(chunkHi, k);
            }
        }
        std::lock_guard guard(rangeLock);
        lo = std::min(lo, chunkLo);
        hi = std::max(hi, chunkHi);
    });
    if (lo > hi) return;
    const auto first = static_cast<std::int64_t>(lo), last = static_cast<std::int64_t>(hi);
    auto line = [&](std::int64_t k, float sum) {
        logMessage(oneDecimal(static_cast<float>(k) * step) + "eV: " + text(sum), "computeJacobians()", __LINE__);
    };
    const auto span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first);
    if (span <= 2 * static_cast<std::uint64_t>(n) + 1024) {
        std::vector<float> sums(span + 1, 0.0f);
        ions.results().read(IonResults::Column::weight, [&](std::span<const float> weight) {
            for (std::size_t i = 0; i < n; ++i)
                if (const float k = indexOf(i); valid(k))
                    sums[static_cast<std::uint64_t>(static_cast<std::int64_t>(k) - first)] += weight[i];
        });
        for (std::uint64_t k = 0; k < span; ++k)
            line(first + static_cast<std::int64_t>(k), sums[k]);
    } else {
        std::map<std::int64_t, float> sums;
        ions.results().read(IonResults::Column::weight, [&](std::span<const float> weight) {
            for (std::size_t i = 0; i < n; ++i)
                if (const float k = indexOf(i); valid(k)) sums[static_cast<std::int64_t>(k)] += weight[i];
        });
        for (const auto& [k, sum] : sums)
            if (k != last) line(k, sum);
    }
}

}  // namespace

void computeLaunchSpeeds(Simulation& simulation) {
    if (!simulation.isLoaded()) return;
    const IonArray ions = simulation.ions();
    const Vec3Column& v = ions.columns().launchVelocity;
    const std::size_t n = ions.size();
    const bool complete = isComplete(v, n);
    // Written straight into the result column: every value is written.
    ions.results().write(IonResults::Column::launchSpeed, [&](std::span<float> speeds) {
        parallelFor(n, [&](std::size_t begin, std::size_t end) {
            if (complete) {
                const float* x = v.component[0].data();
                const float* y = v.component[1].data();
                const float* z = v.component[2].data();
                for (std::size_t i = begin; i < end; ++i)
                    speeds[i] = std::sqrt(x[i] * x[i] + y[i] * y[i] + z[i] * z[i]);
            } else {
                for (std::size_t i = begin; i < end; ++i) {
                    float sum = 0;
                    for (std::size_t k = 0; k < 3; ++k)
                        sum += component(v, i, k) * component(v, i, k);
                    speeds[i] = std::sqrt(sum);
                }
            }
        });
    });
}

void computeIonDirections(Simulation& simulation, const DiskElectrode& target) {
    if (!simulation.isLoaded()) return;
    computeLaunchSpeeds(simulation);
    const bool laboratory = isLaboratoryFrame(target);
    const DiscRotation rotation(target);
    const bool verbose = admits(LogMessageLevel::verbose);
    simulation.modifyIons([&](IonArray& ions) {
        const std::size_t n = ions.size();
        IonColumns& c = ions.mutableColumns();
        const Vec3Column& v = c.launchVelocity;
        const bool complete = isComplete(v, n);
        ions.results().read(IonResults::Column::launchSpeed, [&](std::span<const float> speeds) {
            // The angles of ion i (one with energy), computed alike in every pass.
            struct Angles {
                float elevation, azimuth;
                bool failed() const { return std::isnan(elevation) || std::isnan(azimuth); }
            };
            auto anglesOf = [&](std::size_t i) {
                const float v0 = complete ? v.component[0][i] : component(v, i, 0);
                const float v1 = complete ? v.component[1][i] : component(v, i, 1);
                const float v2 = complete ? v.component[2][i] : component(v, i, 2);
                float w[3] = {v0, v1, v2};
                if (!laboratory) rotation.rotate(v0, v1, v2, w);
                return Angles{elevationOf(w[0], speeds[i]), fastAzimuthOf(w[1], w[2])};
            };
            // Only the rotated path fails, at its first NaN angle in ion order (n:
            // none); it is found before anything is written, so the ions after it
            // keep their angles.
            std::size_t failure = n;
            if (!laboratory) {
                std::atomic<std::size_t> firstFailure{n};
                parallelFor(n, [&](std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end && i < firstFailure.load(std::memory_order_relaxed); ++i) {
                        if (!(c.launchEnergy[i] > 0) || !anglesOf(i).failed()) continue;
                        std::size_t seen = firstFailure.load();
                        while (i < seen && !firstFailure.compare_exchange_weak(seen, i)) {
                        }
                        return;  // nothing after it in this chunk counts
                    }
                });
                failure = firstFailure.load();
            }
            auto store = [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    if (!(c.launchEnergy[i] > 0)) continue;
                    const Angles a = anglesOf(i);
                    if (verbose) logAngle("elevation", c.elevation[i], a.elevation);
                    c.elevation[i] = a.elevation;
                    if (verbose) logAngle("azimuth", c.azimuth[i], a.azimuth);
                    c.azimuth[i] = a.azimuth;
                }
            };
            if (verbose) {
                store(0, failure);
            } else {
                parallelFor(failure, store);
            }
            if (failure < n) {
                const Angles a = anglesOf(failure);
                const std::string ion = ionText(c.id[failure]);
                if (verbose) logAngle("elevation", c.elevation[failure], a.elevation);
                c.elevation[failure] = a.elevation;
                if (std::isnan(a.elevation)) {
                    logError("elevation is NaN: " + ion, "computeIonDirections(for:)", __LINE__);
                    throw SimulationError(SimulationError::Kind::invalidElevation, QString::fromStdString(ion));
                }
                if (verbose) logAngle("azimuth", c.azimuth[failure], a.azimuth);
                c.azimuth[failure] = a.azimuth;
                logError("azimuth is NaN: " + ion, "computeIonDirections(for:)", __LINE__);
                throw SimulationError(SimulationError::Kind::invalidAzimuth, QString::fromStdString(ion));
            }
        });
        for (std::size_t i = 0; i < n; ++i) {
            if (c.launchEnergy[i] != 0) continue;
            if (verbose) {
                logVerbose("elevation: " + text(c.elevation[i]) + " <- 90");
                logVerbose("azimuth: " + text(c.azimuth[i]) + " <- 0");
            }
            c.elevation[i] = kRightAngle;
            c.azimuth[i] = 0;
        }
    });
    simulation.dropCompressedData();
}

void computeJacobians(Simulation& simulation) {
    if (!simulation.isLoaded()) return;
    const float elevationStep = simulation.elevationStep();
    const float azimuthStep = simulation.azimuthStep();
    const float energyStep = simulation.energyStep();
    simulation.modifyIons([&](IonArray& ions) {
        const std::size_t n = ions.size();
        // The exchange partition: the front index stops at an ion of positive
        // energy, the back index at one that is not; the two are exchanged.
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
        std::size_t p = 0;
        {
            const std::vector<float>& energy = ions.columns().launchEnergy;
            std::size_t lo = 0, hi = n;
            for (;;) {
                while (lo != hi && !(energy[lo] > 0))
                    ++lo;
                if (lo == hi) break;
                do {
                    --hi;
                } while (lo != hi && energy[hi] > 0);
                if (lo == hi) break;
                pairs.emplace_back(lo, hi);
                ++lo;
            }
            p = lo;
        }
        ions.exchange(pairs);
        {
            const float dT = elevationStep * kRadiansPerDegree;
            const float dP = azimuthStep * kRadiansPerDegree;
            const float h = std::sin(dT * 0.5f);
            const float quarter = std::sin(dT * 0.25f);
            const float cap = ((quarter * quarter) * 4) * kPi;
            const std::vector<float>& elevation = ions.columns().elevation;
            ions.results().write(IonResults::Column::jacobian, [&](std::span<float> jacobian) {
                parallelFor(n - p, [&](std::size_t begin, std::size_t end) {
                    for (std::size_t i = p + begin; i < p + end; ++i) {
                        const float e = elevation[i];
                        const float j = std::fabs(wholeDegrees(e)) == 90 ? cap : (dP * 2) * (std::sin(kHalfPi - e) * h);
                        jacobian[i] = j / kFullSphere;
                    }
                });
            });
        }
    });
    if (admits(LogMessageLevel::debug)) logWeightsPerEnergy(simulation.ions(), energyStep);
}

}  // namespace corvelian
