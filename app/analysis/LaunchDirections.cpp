#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/analysis/AnalysisSupport.h"
#include "app/analysis/SimulationAnalysis.h"

// Launch speeds, launch directions relative to the target, and the Jacobians of
// the launch grid.
namespace corvelian {

using namespace analysis;

namespace {

// The elevation of a velocity w of speed s: the angle between w and the disc's
// plane in tenths of a degree, rounded half away from zero, in radians.
float elevationOf(float w0, float s) {
    float c = w0 / s;
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    const float e = std::round((kHalfPi - std::acos(c)) * kDegreesPerRadian * 10);
    return e == 1800 ? kHalfTurn : e / 10 * kRadiansPerDegree;
}

// The azimuth of the in-plane part (w1, w2): atan2(w1, w2) in tenths of a
// degree, 180.0° stored as −180°; 0 without an in-plane part.
float azimuthOf(float w1, float w2) {
    const float r = std::sqrt(w1 * w1 + w2 * w2);
    if (!(r > 0)) return 0;
    const float a = std::round(std::atan2(w1 / r, w2 / r) * kDegreesPerRadian * 10);
    return a == 1800 ? kHalfTurn : a / 10 * kRadiansPerDegree;
}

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
// the ions of index k. An ion whose index has no integer value (a step of 0, a
// non-finite energy) takes no part. When the indices spread over far more
// values than there are ions, only the indices that hold ions get a line.
void logWeightsPerEnergy(const IonArray& ions, float step) {
    const std::vector<float>& energy = ions.columns().launchEnergy;
    const std::size_t n = energy.size();
    if (n == 0) return;
    constexpr float kLimit = 4.0e18f;  // well inside the 64-bit integers
    std::vector<std::int64_t> index(n);
    std::vector<std::uint8_t> valid(n);
    std::int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (std::size_t i = 0; i < n; ++i) {
        const float k = std::round(energy[i] / step);
        valid[i] = std::fabs(k) < kLimit;
        index[i] = valid[i] ? static_cast<std::int64_t>(k) : 0;
        if (valid[i]) {
            lo = std::min(lo, index[i]);
            hi = std::max(hi, index[i]);
        }
    }
    if (lo > hi) return;
    ions.results().read(IonResults::Column::weight, [&](std::span<const float> weight) {
        const auto span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
        auto line = [&](std::int64_t k, float sum) {
            logMessage(oneDecimal(static_cast<float>(k) * step) + "eV: " + text(sum), "computeJacobians()", __LINE__);
        };
        if (span <= 2 * static_cast<std::uint64_t>(n) + 1024) {
            std::vector<float> sums(span + 1, 0.0f);
            for (std::size_t i = 0; i < n; ++i)
                if (valid[i]) sums[static_cast<std::uint64_t>(index[i]) - static_cast<std::uint64_t>(lo)] += weight[i];
            for (std::uint64_t k = 0; k < span; ++k)
                line(lo + static_cast<std::int64_t>(k), sums[k]);
        } else {
            std::map<std::int64_t, float> sums;
            for (std::size_t i = 0; i < n; ++i)
                if (valid[i]) sums[index[i]] += weight[i];
            for (const auto& [k, sum] : sums)
                if (k != hi) line(k, sum);
        }
    });
}

}  // namespace

std::vector<float> computeLaunchSpeeds(Simulation& simulation) {
    if (!simulation.isLoaded()) return {};
    const IonArray ions = simulation.ions();
    const Vec3Column& v = ions.columns().launchVelocity;
    const std::size_t n = ions.size();
    std::vector<float> speeds(n);
    if (isComplete(v, n)) {
        const float* x = v.component[0].data();
        const float* y = v.component[1].data();
        const float* z = v.component[2].data();
        for (std::size_t i = 0; i < n; ++i)
            speeds[i] = std::sqrt(x[i] * x[i] + y[i] * y[i] + z[i] * z[i]);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            float sum = 0;
            for (std::size_t k = 0; k < 3; ++k)
                sum += component(v, i, k) * component(v, i, k);
            speeds[i] = std::sqrt(sum);
        }
    }
    ions.results().setColumn(IonResults::Column::launchSpeed, speeds);
    return speeds;
}

void computeIonDirections(Simulation& simulation, const DiskElectrode& target) {
    if (!simulation.isLoaded()) return;
    const std::vector<float> speeds = computeLaunchSpeeds(simulation);
    const bool laboratory = isLaboratoryFrame(target);
    const DiscRotation rotation(target);
    const bool verbose = admits(LogMessageLevel::verbose);
    simulation.modifyIons([&](IonArray& ions) {
        const std::size_t n = std::min(ions.size(), speeds.size());
        IonColumns& c = ions.mutableColumns();
        const Vec3Column& v = c.launchVelocity;
        const bool complete = isComplete(v, n);
        for (std::size_t i = 0; i < n; ++i) {
            if (!(c.launchEnergy[i] > 0)) continue;
            float w[3];
            const float v0 = complete ? v.component[0][i] : component(v, i, 0);
            const float v1 = complete ? v.component[1][i] : component(v, i, 1);
            const float v2 = complete ? v.component[2][i] : component(v, i, 2);
            if (laboratory) {
                w[0] = v0, w[1] = v1, w[2] = v2;
            } else {
                rotation.rotate(v0, v1, v2, w);
            }
            const float elevation = elevationOf(w[0], speeds[i]);
            if (verbose) logAngle("elevation", c.elevation[i], elevation);
            c.elevation[i] = elevation;
            if (!laboratory && std::isnan(elevation)) {
                logError("elevation is NaN: " + ionText(c.id[i]), "computeIonDirections(for:)", __LINE__);
                throw SimulationError(SimulationError::Kind::invalidElevation,
                                      QString::fromStdString(ionText(c.id[i])));
            }
            const float azimuth = azimuthOf(w[1], w[2]);
            if (verbose) logAngle("azimuth", c.azimuth[i], azimuth);
            c.azimuth[i] = azimuth;
            if (!laboratory && std::isnan(azimuth)) {
                logError("azimuth is NaN: " + ionText(c.id[i]), "computeIonDirections(for:)", __LINE__);
                throw SimulationError(SimulationError::Kind::invalidAzimuth, QString::fromStdString(ionText(c.id[i])));
            }
        }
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
        // energy, the back index at one that is not; the two are swapped.
        std::vector<std::size_t> order;
        {
            const std::vector<float>& energy = ions.columns().launchEnergy;
            std::size_t lo = 0, hi = n;
            bool swapped = false;
            order.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                order[i] = i;
            for (;;) {
                while (lo != hi && !(energy[order[lo]] > 0))
                    ++lo;
                if (lo == hi) break;
                do {
                    --hi;
                } while (lo != hi && energy[order[hi]] > 0);
                if (lo == hi) break;
                std::swap(order[lo], order[hi]);
                swapped = true;
                ++lo;
            }
            if (swapped) {
                ions = ions.selecting(order);
            }
            order.clear();
            order.shrink_to_fit();
            const std::size_t p = lo;

            const float dT = elevationStep * kRadiansPerDegree;
            const float dP = azimuthStep * kRadiansPerDegree;
            const float h = std::sin(dT * 0.5f);
            const float quarter = std::sin(dT * 0.25f);
            const float cap = ((quarter * quarter) * 4) * kPi;
            const std::vector<float>& elevation = ions.columns().elevation;
            ions.results().write(IonResults::Column::jacobian, [&](std::span<float> jacobian) {
                for (std::size_t i = p; i < n; ++i) {
                    const float e = elevation[i];
                    const float j = std::fabs(wholeDegrees(e)) == 90 ? cap : (dP * 2) * (std::sin(kHalfPi - e) * h);
                    jacobian[i] = j / kFullSphere;
                }
            });
        }
    });
    if (admits(LogMessageLevel::debug)) logWeightsPerEnergy(simulation.ions(), energyStep);
}

}  // namespace corvelian
