/*
 * Turns launch energies into statistical weights under an assumed distribution. A distribution is
 * a small value, a case with up to two floats, built through the static factories or fromIndex;
 * binWeights evaluates it for a list of energies, and ionWeights combines the result with what it
 * reads from an IonArray. binWeights asks neither temperatureHasShape nor kappaHasShape, so a
 * caller that needs finite weights has to ask them first. No state is kept between calls, and the
 * weights come back in new vectors.
 */
#include "app/model/EnergyDistribution.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "app/model/FatalError.h"
#include "app/model/Ion.h"

namespace corvelian {

namespace {

// One decimal, C locale (the process locale never matters).
QString oneDecimal(float value) {
    // The largest float has 39 digits before the point, so 64 characters also hold the sign, the
    // point and the decimal. to_chars writes no terminating zero, hence the explicit length in the
    // return.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

// x is energy over temperature. No normalising factor is applied, so the weights are relative: the
// curve starts at 0, peaks at x = 1/3 with about 0.35 and falls off from there.
float maxwellBoltzmannShape(float x) { return std::sqrt(x) * std::exp(-1.5f * x); }

// At kappa = 3 the divisor is 0.6666667·3 − 1 = 1, so x = 1 gives 1·2^−4 = 0.0625. The divisor
// reaches 0 at kappa = 1.5, the limit that kappaHasShape tests.
float kappaShape(float x, float kappa) {
    return std::sqrt(x) * std::pow(1.0f + x / (0.6666667f * kappa - 1.0f), -(kappa + 1.0f));
}

// The shape at the centre of each energy's bin: k = E/step rounded half away from
// zero, x = k·step/T. Evaluated per energy rather than over a table of every bin
// between the lowest and the highest, which gives the same values and cannot grow
// without bound for outlying energies.
template <typename Shape>
std::vector<float> binnedShape(std::span<const float> energies, float step, float temperature, Shape shape) {
    std::vector<float> weights(energies.size());
    for (std::size_t i = 0; i < energies.size(); ++i) {
        // The bin index is a whole number: adding +0 turns the −0 of an energy
        // just below or at −0 into the index 0, whose weight is +0.
        const float k = std::round(energies[i] / step) + 0.0f;
        // With a step of 10 and a temperature of 50, an energy of 27 falls in bin 3, whose centre
        // 30 gives x = 0.6. An energy of 25 rounds up into the same bin.
        weights[i] = shape(k * step / temperature);
    }
    return weights;
}

}  // namespace

EnergyDistribution EnergyDistribution::fromIndex(std::int64_t index, float a, float b) {
    switch (index) {
        case 0: return uniform();
        case 1: return beam(a);
        case 2: return maxwellBoltzman(a);
        case 3: return kappa(a, b);
        default: fatalError("Invalid index " + std::to_string(index), "EnergyDistribution", __LINE__);
    }
}

EnergyDistribution EnergyDistribution::withTemperature(float temperature) const {
    // Uniform carries no temperature, so it keeps its stored 0 whatever is passed in.
    if (case_ == Case::uniform) return *this;
    return EnergyDistribution(case_, temperature, kappa_);
}

bool EnergyDistribution::temperatureHasShape() const {
    if (case_ != Case::maxwellBoltzman && case_ != Case::kappa) return true;
    // The finite test is needed for infinity, which would pass the comparison with 0.
    return std::isfinite(temperature_) && temperature_ > 0;
}

bool EnergyDistribution::kappaHasShape() const {
    return case_ != Case::kappa || (std::isfinite(kappa_) && kappa_ > kKappaLimit);
}

QString EnergyDistribution::description() const {
    switch (case_) {
        case Case::uniform: return QStringLiteral("Uniform Distribution");
        case Case::beam: return QStringLiteral("Beam (%1 eV)").arg(oneDecimal(temperature_));
        case Case::maxwellBoltzman:
            return QStringLiteral("Maxwell-Bolzmann Distribution (%1 eV)").arg(oneDecimal(temperature_));
        case Case::kappa:
            return QStringLiteral("Kappa Distribution (%1 eV, %2)").arg(oneDecimal(temperature_), oneDecimal(kappa_));
    }
    return {};
}

std::vector<float> EnergyDistribution::binWeights(std::span<const float> energies, float step) const {
    switch (case_) {
        case Case::uniform: return std::vector<float>(energies.size(), 1.0f);
        case Case::beam: {
            // The lower edge of a bin is clamped at 0, so an energy below half a
            // step integrates from 0 instead of taking the root of a negative number.
            std::vector<float> lower(energies.size());
            std::vector<float> upper(energies.size());
            for (std::size_t i = 0; i < energies.size(); ++i)
                lower[i] = std::max(energies[i] - step / 2, 0.0f) / temperature_;
            for (std::size_t i = 0; i < energies.size(); ++i) upper[i] = (energies[i] + step / 2) / temperature_;
            // For an energy of 2, a step of 4 and a temperature of 4 the edges are 0 and 1, and
            // the weight is 0.5·(erf(1) − erf(0)), about 0.42.
            return erfBinIntegral(squareRoots(lower), squareRoots(upper));
        }
        case Case::maxwellBoltzman: return binnedShape(energies, step, temperature_, maxwellBoltzmannShape);
        case Case::kappa: {
            const float kappa = kappa_;
            return binnedShape(energies, step, temperature_, [kappa](float x) { return kappaShape(x, kappa); });
        }
    }
    return {};
}

bool operator==(const EnergyDistribution& a, const EnergyDistribution& b) {
    if (a.case_ != b.case_) return false;
    switch (a.case_) {
        case EnergyDistribution::Case::uniform: return true;
        case EnergyDistribution::Case::beam:
        case EnergyDistribution::Case::maxwellBoltzman: return a.temperature_ == b.temperature_;
        case EnergyDistribution::Case::kappa: return a.temperature_ == b.temperature_ && a.kappa_ == b.kappa_;
    }
    return false;
}

std::size_t EnergyDistribution::hashValue() const {
    auto combine = [](std::size_t seed, std::size_t value) {
        return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    };
    // Equal distributions must hash alike, and −0 equals +0 although their bits differ.
    auto floatHash = [](float v) { return std::hash<float>{}(v == 0 ? 0.0f : v); };
    // The case goes in first, so beam(5) and maxwellBoltzman(5) continue from different seeds.
    std::size_t h = combine(0, static_cast<std::size_t>(case_));
    if (case_ != Case::uniform) h = combine(h, floatHash(temperature_));
    if (case_ == Case::kappa) h = combine(h, floatHash(kappa_));
    return h;
}

std::vector<float> ionWeights(const IonArray& ions, const EnergyDistribution& distribution, float step) {
    const std::size_t n = ions.size();
    if (n == 0) return {};
    const IonColumns& columns = ions.columns();
    // This is a copy taken under the column's lock, so multiplying with it or returning it leaves
    // the ions' own Jacobians alone.
    std::vector<float> jacobian = ions.results().column(IonResults::Column::jacobian);
    switch (distribution.kind()) {
        case EnergyDistribution::Case::uniform: return jacobian;
        case EnergyDistribution::Case::maxwellBoltzman:
        case EnergyDistribution::Case::kappa: {
            std::vector<float> weights = distribution.binWeights(columns.launchEnergy, step);
            for (std::size_t i = 0; i < n; ++i) weights[i] *= jacobian[i];
            return weights;
        }
        case EnergyDistribution::Case::beam: {
            const std::vector<float> bin = distribution.binWeights(columns.launchEnergy, step);
            // A step of 2 at a temperature of 100 gives erf(√0.01) = erf(0.1), about 0.112. No
            // Jacobian enters the beam weights.
            const float constant = std::erf(std::sqrt(0.5f * step / distribution.temperature()));
            std::vector<float> weights(n);
            for (std::size_t i = 0; i < n; ++i) {
                const float e = columns.elevation[i];
                // The comparison is exact: an elevation that differs in its last bit takes the
                // constant.
                weights[i] = (e == 1.5707963f || e == -1.5707963f) ? bin[i] : constant;
            }
            return weights;
        }
    }
    return {};
}

std::vector<float> erfBinIntegral(std::span<const float> lower, std::span<const float> upper) {
    const std::size_t n = std::min(lower.size(), upper.size());
    std::vector<float> result(n);
    // Both arguments are roots already. The erf of a root lies between 0 and 1, so a bin gets at
    // most 0.5, the value for the range from 0 to infinity.
    for (std::size_t i = 0; i < n; ++i) result[i] = 0.5f * (std::erf(upper[i]) - std::erf(lower[i]));
    return result;
}

std::vector<float> squareRoots(std::span<const float> values) {
    std::vector<float> result(values.size());
    // A negative element gives NaN, so callers clamp beforehand where that can happen.
    for (std::size_t i = 0; i < values.size(); ++i) result[i] = std::sqrt(values[i]);
    return result;
}

std::optional<std::pair<float, float>> minMax(std::span<const float> values) {
    // A value that is not a number (a damaged ion) takes no part, wherever it stands:
    // starting from it would make every comparison false and the extremes not numbers.
    std::optional<std::pair<float, float>> extremes;
    for (float v : values) {
        if (std::isnan(v)) continue;
        // The first number becomes both extremes, so a later one can pass at most one of the two
        // bounds. For {NaN, 3, 1} the pair goes from (3, 3) to (1, 3).
        if (!extremes)
            extremes.emplace(v, v);
        else if (v < extremes->first)
            extremes->first = v;
        else if (extremes->second < v)
            extremes->second = v;
    }
    return extremes;
}

std::optional<std::pair<std::int64_t, std::int64_t>> minMax(std::span<const std::int64_t> values) {
    // For an empty range minmax_element returns the end, which must not be dereferenced.
    if (values.empty()) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return std::make_pair(*lo, *hi);
}

}  // namespace corvelian
