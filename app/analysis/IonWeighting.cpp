#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/analysis/AnalysisSupport.h"
#include "app/analysis/SimulationAnalysis.h"

// The weights of a simulation's ions under the plasma energy distribution.
namespace corvelian {

using namespace analysis;

namespace {

// The distinct bit patterns of a column in the order of their first occurrence,
// and for every value the number of its pattern (open addressing; runs of one
// value, as a launch grid has them, skip the table).
struct DistinctValues {
    std::vector<float> values;
    std::vector<std::uint32_t> slotOf;

    explicit DistinctValues(std::span<const float> column) : slotOf(column.size()) {
        std::uint32_t lastBits = 0, lastSlot = 0;
        bool haveLast = false;
        for (std::size_t i = 0; i < column.size(); ++i) {
            const auto bits = std::bit_cast<std::uint32_t>(column[i]);
            if (!haveLast || bits != lastBits) {
                lastSlot = find(bits, column[i]);
                lastBits = bits;
                haveLast = true;
            }
            slotOf[i] = lastSlot;
        }
    }

private:
    // An entry holds the pattern in its high half and the slot + 1 in its low
    // half; 0 is an empty entry.
    std::vector<std::uint64_t> table_ = std::vector<std::uint64_t>(1024, 0);
    int shift_ = 64 - 10;

    std::size_t home(std::uint32_t bits) const {
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    std::uint32_t find(std::uint32_t bits, float value) {
        const std::size_t mask = table_.size() - 1;
        for (std::size_t at = home(bits);; at = (at + 1) & mask) {
            const std::uint64_t entry = table_[at];
            if (entry == 0) {
                const auto slot = static_cast<std::uint32_t>(values.size());
                values.push_back(value);
                table_[at] = (static_cast<std::uint64_t>(bits) << 32) | (slot + 1u);
                if (values.size() * 2 > table_.size()) grow();
                return slot;
            }
            if (static_cast<std::uint32_t>(entry >> 32) == bits) return static_cast<std::uint32_t>(entry) - 1;
        }
    }
    void grow() {
        std::vector<std::uint64_t> old(table_.size() * 2, 0);
        old.swap(table_);
        --shift_;
        const std::size_t mask = table_.size() - 1;
        for (std::uint64_t entry : old) {
            if (entry == 0) continue;
            std::size_t at = home(static_cast<std::uint32_t>(entry >> 32));
            while (table_[at] != 0)
                at = (at + 1) & mask;
            table_[at] = entry;
        }
    }
};

// The distribution's bin weight of every energy. The weight of an energy depends
// on that energy alone, so each distinct value is weighted once.
std::vector<float> binWeightsOf(const EnergyDistribution& distribution, std::span<const float> energies, float step) {
    const DistinctValues distinct(energies);
    const std::vector<float> weightOfDistinct = distribution.binWeights(distinct.values, step);
    std::vector<float> weights(energies.size());
    for (std::size_t i = 0; i < energies.size(); ++i)
        weights[i] = weightOfDistinct[distinct.slotOf[i]];
    return weights;
}

// The first component of every ion's impact velocity; an ion without one (its
// flight never ended in the recording) counts 0.
std::vector<float> impactVelocityX(const IonColumns& c, std::size_t n) {
    if (c.impactVelocity.size.empty()) return std::vector<float>(n, 0.0f);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = component(c.impactVelocity, i, 0);
    return x;
}

}  // namespace

void updateWeights(Simulation& simulation, const EnergyDistribution& distribution) {
    if (!simulation.isLoaded()) return;
    const IonArray ions = simulation.ions();
    const IonColumns& c = ions.columns();
    const std::size_t n = ions.size();
    const float step = simulation.energyStep();
    IonResults& results = ions.results();
    using Column = IonResults::Column;

    switch (distribution.kind()) {
        case EnergyDistribution::Case::uniform: {
            results.write(Column::dn, [](std::span<float> dn) { std::fill(dn.begin(), dn.end(), 1.0f); });
            results.setColumn(Column::weight, results.column(Column::jacobian));
            return;
        }
        case EnergyDistribution::Case::beam: {
            const float constant = std::erf(std::sqrt(step * 0.5f / distribution.temperature()));
            std::vector<float> weight(n, constant);
            // Polar ions here are those whose elevation is exactly ±1.5707963:
            // angles from the launch-direction computation (±1.5707964) are not.
            std::vector<std::size_t> polar;
            std::vector<float> polarEnergies;
            for (std::size_t i = 0; i < n; ++i) {
                const float e = c.elevation[i];
                if (e == kHalfPi || e == -kHalfPi) {
                    polar.push_back(i);
                    polarEnergies.push_back(c.launchEnergy[i]);
                }
            }
            if (!polar.empty()) {
                const std::vector<float> w = distribution.binWeights(polarEnergies, step);
                const std::vector<float> x = impactVelocityX(c, n);
                results.write(Column::dr, [&](std::span<float> dr) {
                    for (std::size_t k = 0; k < polar.size(); ++k)
                        dr[polar[k]] = w[k] * x[polar[k]];
                });
                for (std::size_t k = 0; k < polar.size(); ++k)
                    weight[polar[k]] = w[k];
            }
            results.setColumn(Column::weight, weight);
            return;
        }
        case EnergyDistribution::Case::maxwellBoltzman:
        case EnergyDistribution::Case::kappa: {
            const std::vector<float> dn = binWeightsOf(distribution, c.launchEnergy, step);
            std::vector<float> weight(n), dr(n);
            results.read(Column::jacobian, [&](std::span<const float> jacobian) {
                for (std::size_t i = 0; i < n; ++i)
                    weight[i] = dn[i] * jacobian[i];
            });
            if (isComplete(c.impactVelocity, n)) {
                const float* x = c.impactVelocity.component[0].data();
                for (std::size_t i = 0; i < n; ++i)
                    dr[i] = dn[i] * x[i];
            } else {
                for (std::size_t i = 0; i < n; ++i)
                    dr[i] = dn[i] * component(c.impactVelocity, i, 0);
            }
            results.setColumn(Column::dn, dn);
            results.setColumn(Column::weight, weight);
            results.setColumn(Column::dr, dr);
            return;
        }
    }
}

}  // namespace corvelian
