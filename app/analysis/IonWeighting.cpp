#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/analysis/AnalysisSupport.h"
#include "app/analysis/ParallelFor.h"
#include "app/analysis/SimulationAnalysis.h"

// The weights of a simulation's ions under the plasma energy distribution.
namespace corvelian {

using namespace analysis;

namespace {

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
            results.read(Column::jacobian, [&](std::span<const float> jacobian) {
                results.write(Column::weight,
                              [&](std::span<float> weight) { std::copy(jacobian.begin(), jacobian.end(), weight.begin()); });
            });
            return;
        }
        case EnergyDistribution::Case::beam: {
            const float constant = std::erf(std::sqrt(step * 0.5f / distribution.temperature()));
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
            const std::vector<float> w = distribution.binWeights(polarEnergies, step);
            results.write(Column::weight, [&](std::span<float> weight) {
                std::fill(weight.begin(), weight.end(), constant);
                for (std::size_t k = 0; k < polar.size(); ++k)
                    weight[polar[k]] = w[k];
            });
            if (!polar.empty()) {
                const std::vector<float> x = impactVelocityX(c, n);
                results.write(Column::dr, [&](std::span<float> dr) {
                    for (std::size_t k = 0; k < polar.size(); ++k)
                        dr[polar[k]] = w[k] * x[polar[k]];
                });
            }
            return;
        }
        case EnergyDistribution::Case::maxwellBoltzman:
        case EnergyDistribution::Case::kappa: {
            // A bin weight depends on its own energy alone, so runs of ions are
            // weighted in separate chunks at the same time: each chunk's bin
            // weights go straight into dn, weight (bin × Jacobian) and dr (bin ×
            // the impact velocity's x).
            const bool complete = isComplete(c.impactVelocity, n);
            results.read(Column::jacobian, [&](std::span<const float> jacobian) {
                results.write(Column::dn, [&](std::span<float> dn) {
                    results.write(Column::weight, [&](std::span<float> weight) {
                        results.write(Column::dr, [&](std::span<float> dr) {
                            parallelFor(n, [&](std::size_t begin, std::size_t end) {
                                const std::vector<float> bin = distribution.binWeights(
                                    std::span<const float>(c.launchEnergy).subspan(begin, end - begin), step);
                                for (std::size_t i = begin; i < end; ++i) {
                                    dn[i] = bin[i - begin];
                                    weight[i] = bin[i - begin] * jacobian[i];
                                }
                                if (complete) {
                                    const float* x = c.impactVelocity.component[0].data();
                                    for (std::size_t i = begin; i < end; ++i)
                                        dr[i] = bin[i - begin] * x[i];
                                } else {
                                    for (std::size_t i = begin; i < end; ++i)
                                        dr[i] = bin[i - begin] * component(c.impactVelocity, i, 0);
                                }
                            });
                        });
                    });
                });
            });
            return;
        }
    }
}

}  // namespace corvelian
