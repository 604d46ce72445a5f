#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace corvelian {

class IonArray;

// The plasma energy distribution of a project: the assumed distribution of the
// ions' launch energies, which turns each simulated ion into a weight.
class EnergyDistribution {
public:
    enum class Case : int { uniform = 0, beam = 1, maxwellBoltzman = 2, kappa = 3 };

    // The kappa distribution has a shape only for kappa values above 3/2: at
    // and below it the weights of the ions are infinite or not numbers.
    static constexpr float kKappaLimit = 1.5f;

    static EnergyDistribution uniform() { return EnergyDistribution(Case::uniform, 0, 0); }
    static EnergyDistribution beam(float temperature) { return EnergyDistribution(Case::beam, temperature, 0); }
    static EnergyDistribution maxwellBoltzman(float temperature) {
        return EnergyDistribution(Case::maxwellBoltzman, temperature, 0);
    }
    static EnergyDistribution kappa(float temperature, float kappa) {
        return EnergyDistribution(Case::kappa, temperature, kappa);
    }
    // The project dialog's picker: 0 uniform, 1 beam(a), 2 maxwellBoltzman(a),
    // 3 kappa(a, b). Any other index ends the process.
    static EnergyDistribution fromIndex(std::int64_t index, float a, float b);

    Case kind() const { return case_; }
    // The carried values: the temperature (or beam energy) of every case but
    // uniform, the kappa value of kappa.
    float temperature() const { return temperature_; }
    float kappaValue() const { return kappa_; }
    // Whether the Maxwell-Boltzmann or kappa distribution has a shape at its
    // plasma temperature (one above 0); the other cases take none from it.
    bool temperatureHasShape() const;
    // Whether the kappa distribution has a shape at its kappa (one above
    // kKappaLimit); the other cases take no kappa.
    bool kappaHasShape() const;
    // The same case with another first value, the others kept.
    EnergyDistribution withTemperature(float temperature) const;

    QString description() const;

    // One weight per energy, in the order of the energies.
    std::vector<float> binWeights(std::span<const float> energies, float step) const;

    // Same case and equal carried values (a NaN value is never equal).
    friend bool operator==(const EnergyDistribution& a, const EnergyDistribution& b);
    // The case number, then the carried values in order (−0 as +0).
    std::size_t hashValue() const;

private:
    EnergyDistribution(Case c, float temperature, float kappa) : case_(c), temperature_(temperature), kappa_(kappa) {}

    Case case_;
    float temperature_;
    float kappa_;
};

// One weight per ion of the array, in array order; writes nothing into the ions.
// uniform gives each ion's Jacobian; maxwellBoltzman and kappa the bin weight of
// its launch energy times its Jacobian; beam the constant erf(√(0.5·step/T)),
// except for ions whose elevation is exactly ±1.5707963, which take their bin weight.
std::vector<float> ionWeights(const IonArray& ions, const EnergyDistribution& distribution, float step);

// 0.5·(erf(upper[i]) − erf(lower[i])) up to the shorter length, in single precision.
std::vector<float> erfBinIntegral(std::span<const float> lower, std::span<const float> upper);
// Element-wise square root into a new array.
std::vector<float> squareRoots(std::span<const float> values);
// The smallest and the largest element that is a number, or nothing when there is none.
std::optional<std::pair<float, float>> minMax(std::span<const float> values);
std::optional<std::pair<std::int64_t, std::int64_t>> minMax(std::span<const std::int64_t> values);

}  // namespace corvelian

template <>
struct std::hash<corvelian::EnergyDistribution> {
    std::size_t operator()(const corvelian::EnergyDistribution& d) const noexcept { return d.hashValue(); }
};
