/*
 * Checks, on large inputs, that the analysis passes which split their work over threads give what
 * a plain sequential calculation gives. One test runs the passes on a simulation of random ions
 * and recomputes each ion's values from its spec. Another compares `uniqueValues` with `uniqued`,
 * and the last checks the page and column helpers. Floats are compared by their bits where the
 * order of rounding, signed zeros or NaN matter. The random seed is fixed, so a failure can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

#include "AnalysisTestSupport.h"
#include "app/analysis/LaunchAngles.h"
#include "app/analysis/ParallelFor.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/analysis/Uniqued.h"

using namespace corvelian;
using namespace analysistest;

namespace {

// Comparing bits tells -0 from 0 and lets a NaN equal an identical NaN; `==` does neither.
std::uint32_t bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

}  // namespace

TEST(SplitPasses, ALargeSimulationGetsTheResultsOfTheIonByIonDefinitions) {
    // Enough ions for every pass to be split over several threads: speeds,
    // angles, hits, sites and weights equal, bit for bit, what the definitions
    // give ion by ion.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> any(-3, 3), energy(0, 20), offPlane(-0.1f, 0.1f), anywhere(-30, 130);
    const std::size_t n = 100000;
    std::vector<IonSpec> specs;
    specs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Two ions in three end within 0.1 of the sensor's plane at x = 100; the rest end anywhere
        // from -30 to 130, so that the other impact sites are reached too.
        const float x = i % 3 ? 100 + offPlane(random) : anywhere(random);
        specs.push_back({.id = std::int64_t(i),
                         .launchVelocity = Vec3{any(random), any(random), any(random)},
                         .launchEnergy = i % 17 == 0 ? 0.0f : std::round(energy(random)),
                         .timeOfFlight = energy(random),
                         .impactPosition = Vec3{x, any(random) * 6, any(random) * 6},
                         .impactVelocity = Vec3{any(random), any(random), any(random)},
                         .endOfLife = i % 11 == 0 ? EndOfLife::exceededTimeLimit : EndOfLife::hitElectrode});
    }
    const DiskElectrode sensor(ElectrodeType::solid, {100, 0, 0}, {-1, 0, 0}, 15);
    const DiskElectrode target(ElectrodeType::solid, {0, 0, 0}, {0, 0.6f, 0.8f}, 15);
    auto simulation = simulationOf(ionsOf(specs), 1, 1, 1);

    computeIonDirections(*simulation, target);
    identifyHits(*simulation, sensor, target);
    const IonArray ions = simulation->ions();
    const IonColumns& c = ions.columns();
    std::size_t hits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<float> v = specs[i].launchVelocity.toVector();
        // Kept in single precision with the squares added in the order x, y, z; another order may
        // round differently and break the bitwise match.
        const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        ASSERT_EQ(bits(ions[i].launchSpeed()), bits(speed)) << i;
        // Angles are compared only for ions with launch energy. Besides every seventeenth ion,
        // draws below 0.5 also round to 0 and are skipped.
        if (specs[i].launchEnergy > 0) {
            const std::vector<float> w = target.transform().rotate(v);
            ASSERT_EQ(bits(c.elevation[i]), bits(analysis::elevationOf(w[0], speed))) << i;
            ASSERT_EQ(bits(c.azimuth[i]), bits(analysis::azimuthOf(w[1], w[2]))) << i;
        }
        const std::vector<float> p = specs[i].impactPosition.toVector(), u = specs[i].impactVelocity.toVector();
        const bool ended = specs[i].endOfLife == EndOfLife::hitElectrode;
        const bool hit = ended && sensor.isHit(p, u);
        // The order of the cases decides ties: an ion that did not end on an electrode is
        // `stopped` wherever it is, and a point on both planes counts for the sensor's.
        const ImpactSite site = !ended                        ? ImpactSite::stopped
                                : hit                         ? ImpactSite::ionSensor
                                : sensor.isHittingPlane(p, u) ? ImpactSite::ionSensorPlane
                                : target.isHittingPlane(p, u) ? ImpactSite::impactTarget
                                                              : ImpactSite::unidentified;
        ASSERT_EQ(ions[i].isHittingSensor(), hit) << i;
        ASSERT_EQ(c.impactSite[i], site) << i;
        hits += hit;
    }
    // Keeps the comparison from passing on ions that nearly all miss: more than 10000 must hit.
    EXPECT_GT(hits, n / 10);

    // Must come before the weighting, which multiplies by the Jacobians.
    computeJacobians(*simulation);
    for (const EnergyDistribution& distribution :
         {EnergyDistribution::maxwellBoltzman(2), EnergyDistribution::kappa(2, 4)}) {
        updateWeights(*simulation, distribution);
        const IonArray weighted = simulation->ions();
        const std::vector<float> expected = ionWeights(weighted, distribution, 1);
        const std::vector<float> weight = weighted.results().column(IonResults::Column::weight);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(bits(weight[i]), bits(expected[i])) << distribution.description().toStdString() << " " << i;
    }
}

TEST(SplitPasses, DistinctValuesOfManyChunksComeInTheOrderOfTheirFirstOccurrence) {
    // Values that first appear deep inside later chunks, zeros of both signs far
    // apart, NaNs everywhere: the split pass keeps exactly what one pass keeps.
    const float nan = std::nanf("");
    std::vector<float> values(300000);
    // The modulus grows by one every 1000 elements, so the value k first turns up between k·1000
    // and k·1000 + 999; 299, for example, not before element 299000.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>((i * 7919) % (1 + i / 1000));
    values[100] = -0.0f;
    values[250000] = 0.0f;
    values[70000] = 123456.5f;
    values[200000] = 123456.5f;
    for (std::size_t i = 1000; i < values.size(); i += 65521)
        values[i] = nan;
    const std::vector<float> split = uniqueValues(values);
    const std::vector<float> whole = uniqued(values);
    ASSERT_EQ(split.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(bits(split[i]), bits(whole[i])) << i;
}

TEST(SplitPasses, FaultingInPagesKeepsWhatTheyHold) {
    std::vector<std::uint32_t> data(3 << 20);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint32_t>(i * 2654435761u);
    // The range starts four bytes into the vector, so its start is not on a page boundary.
    analysis::faultInPages(data.data() + 1, (data.size() - 1) * sizeof(std::uint32_t));
    for (std::size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(data[i], static_cast<std::uint32_t>(i * 2654435761u)) << i;
    const std::vector<float> ones = analysis::filledColumn(data.size(), 1.0f);
    EXPECT_EQ(std::count(ones.begin(), ones.end(), 1.0f), static_cast<std::ptrdiff_t>(data.size()));
}
