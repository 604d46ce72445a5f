/*
 * Checks how launch energies become weights under four distribution shapes: uniform, beam, Maxwell
 * and kappa. A list of energies and a bin width go into binWeights, and one weight per energy
 * comes back; ionWeights starts from whole ions, which ionsWith builds. Further tests cover texts,
 * equality, hashing and the array helpers, with NaN, infinities and empty input among the cases.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/model/EnergyDistribution.h"
#include "app/model/Ion.h"

using namespace corvelian;

namespace {

// The loop runs over energies and reads the other two lists at the same index, so they must be at
// least as long.
IonArray ionsWith(std::vector<float> energies, std::vector<float> elevations, std::vector<float> jacobians) {
    IonArray ions;
    for (std::size_t i = 0; i < energies.size(); ++i)
        ions.append(Ion({.id = static_cast<std::int64_t>(i),
                         .launchVelocity = Vec3{1, 0, 0},
                         .launchEnergy = energies[i],
                         .elevation = elevations[i],
                         .impactPosition = Vec3{0, 0, 0},
                         .impactVelocity = Vec3{1, 0, 0},
                         .jacobian = jacobians[i]}));
    return ions;
}

}  // namespace

TEST(EnergyDistribution, BinWeightsOfTheShapes) {
    struct Case {
        EnergyDistribution distribution;
        std::vector<float> energies;
        std::vector<float> expected;
    };
    // The Maxwell figures follow √n·exp(−1.5n) for bin index n: n = 2 gives 1.41421 × 0.049787 =
    // 0.07041. The kappa row is √n/(1+n)⁴, so n = 2 gives 1.41421/81 = 0.01746. Leaving out the
    // leading 0 in the second Maxwell row must not change the other weights.
    const Case cases[] = {
        {EnergyDistribution::uniform(), {}, {}},
        {EnergyDistribution::beam(1), {}, {}},
        {EnergyDistribution::kappa(1, 3), {}, {}},
        {EnergyDistribution::uniform(), {3, 0, -1}, {1, 1, 1}},
        {EnergyDistribution::maxwellBoltzman(1), {0, 1, 2, 3}, {0, 0.22313017f, 0.07040954f, 0.019241346f}},
        {EnergyDistribution::maxwellBoltzman(1), {1, 2, 3}, {0.22313017f, 0.07040954f, 0.019241346f}},
        {EnergyDistribution::kappa(1, 3), {0, 1, 2}, {0, 0.0625f, 0.017459426f}},
        // 2.5 steps is bin 3, 2.49 bin 2.
        {EnergyDistribution::maxwellBoltzman(1), {2.5f, 2.49f}, {0.019241346f, 0.07040954f}},
    };
    for (const Case& c : cases) {
        const std::vector<float> w = c.distribution.binWeights(c.energies, 1.0f);
        ASSERT_EQ(w.size(), c.expected.size()) << c.distribution.description().toStdString();
        for (std::size_t i = 0; i < w.size(); ++i)
            EXPECT_FLOAT_EQ(w[i], c.expected[i]) << c.distribution.description().toStdString() << " #" << i;
    }
}

TEST(EnergyDistribution, TheBinOfIndexZeroWeighsPlusZero) {
    // Energies that fall into bin 0 from below or as −0: the index is the
    // integer 0, so the weight is +0, not −0.
    for (const EnergyDistribution& distribution :
         {EnergyDistribution::maxwellBoltzman(1), EnergyDistribution::kappa(1, 3)}) {
        const std::vector<float> energies{-0.0f, -0.3f, -0.5f + 1e-7f, 0.0f, 0.3f};
        const std::vector<float> w = distribution.binWeights(energies, 1.0f);
        ASSERT_EQ(w.size(), energies.size());
        for (std::size_t i = 0; i < w.size(); ++i) {
            EXPECT_EQ(w[i], 0.0f) << distribution.description().toStdString() << " " << energies[i];
            // −0 compares equal to +0, so the check above passes for both; the sign bit tells them
            // apart.
            EXPECT_FALSE(std::signbit(w[i])) << distribution.description().toStdString() << " " << energies[i];
        }
    }
}

TEST(EnergyDistribution, BeamWeightIntegratesTheBinAndNeverGivesNaN) {
    const auto beam = EnergyDistribution::beam(1);
    // The bin runs from 0.5 to 1.5 and the weight is (erf(√1.5) − erf(√0.5))/2 = (0.916735 −
    // 0.682689)/2 = 0.117023.
    EXPECT_NEAR(beam.binWeights(std::vector<float>{1}, 1)[0], 0.117023, 1e-6);
    // The lower edge of the bin lies below 0: the integral starts at 0.
    const float low = beam.binWeights(std::vector<float>{0.2f}, 1)[0];
    // The bin runs from −0.3 to 0.7, and the square root of −0.3 would be NaN.
    EXPECT_FALSE(std::isnan(low));
    EXPECT_NEAR(low, 0.5 * std::erf(std::sqrt(0.7)), 1e-6);
}

TEST(EnergyDistribution, OutlyingEnergiesNeitherAllocateNorCrash) {
    // A table sized by the highest bin index could not be allocated for 1e30. The infinite and NaN
    // entries only have to keep their places in the result.
    const auto w = EnergyDistribution::maxwellBoltzman(1).binWeights(std::vector<float>{0, 1e30f, INFINITY, NAN}, 1);
    EXPECT_EQ(w.size(), 4u);
    EXPECT_EQ(w[1], 0);
}

TEST(EnergyDistribution, IonWeights) {
    const IonArray ions = ionsWith({1, 2, 3}, {0, 1.5707963f, -1.5707964f}, {2, 3, 4});
    EXPECT_EQ(ionWeights(ions, EnergyDistribution::uniform(), 1), (std::vector<float>{2, 3, 4}));
    const auto beam = ionWeights(ions, EnergyDistribution::beam(1), 1);
    EXPECT_NEAR(beam[0], 0.682689, 1e-6);
    // This ion has jacobian 3, yet its beam weight equals the bare bin weight for energy 2. The
    // Maxwell weight below does include the jacobian: 0.22313 × 2.
    EXPECT_FLOAT_EQ(beam[1], EnergyDistribution::beam(1).binWeights(std::vector<float>{2}, 1)[0]);
    EXPECT_NEAR(beam[2], 0.682689, 1e-6);
    const auto mb = ionWeights(ions, EnergyDistribution::maxwellBoltzman(1), 1);
    EXPECT_FLOAT_EQ(mb[0], 0.22313017f * 2);
    EXPECT_TRUE(ionWeights(IonArray(), EnergyDistribution::beam(1), 1).empty());
}

TEST(EnergyDistribution, TextsEqualityAndHashing) {
    EXPECT_EQ(EnergyDistribution::maxwellBoltzman(1).description(), "Maxwell-Bolzmann Distribution (1.0 eV)");
    const auto k = EnergyDistribution::fromIndex(3, 2, 5);
    EXPECT_TRUE(k == EnergyDistribution::kappa(2, 5));
    EXPECT_EQ(k.description(), "Kappa Distribution (2.0 eV, 5.0)");
    EXPECT_EQ(EnergyDistribution::beam(0.25f).description(), "Beam (0.2 eV)");
    EXPECT_EQ(EnergyDistribution::uniform().description(), "Uniform Distribution");
    EXPECT_FALSE(EnergyDistribution::kappa(1, 2) == EnergyDistribution::kappa(1, 3));
    EXPECT_FALSE(EnergyDistribution::beam(1) == EnergyDistribution::maxwellBoltzman(1));
    EXPECT_NE(EnergyDistribution::beam(1).hashValue(), EnergyDistribution::maxwellBoltzman(1).hashValue());
    EXPECT_FALSE(EnergyDistribution::beam(NAN) == EnergyDistribution::beam(NAN));
    // Equal values need equal hashes, and 0.0f equals −0.0f although their bits differ, so hashing
    // the raw bits would break this.
    EXPECT_EQ(EnergyDistribution::beam(0.0f).hashValue(), EnergyDistribution::beam(-0.0f).hashValue());
}

TEST(EnergyDistributionDeathTest, InvalidIndexEndsTheProcess) {
    EXPECT_DEATH(EnergyDistribution::fromIndex(4, 1, 1), "Invalid index 4");
}

TEST(EnergyDistribution, ArrayHelpers) {
    EXPECT_FALSE(minMax(std::span<const float>()).has_value());
    const std::vector<float> f{3, -1, 2};
    EXPECT_EQ(minMax(f), std::make_pair(-1.0f, 3.0f));
    const std::vector<std::int64_t> n{4, 9, -2};
    EXPECT_EQ(minMax(n), (std::pair<std::int64_t, std::int64_t>(-2, 9)));
    EXPECT_EQ(erfBinIntegral(std::vector<float>{0, 0}, std::vector<float>{INFINITY}).size(), 1u);
}

// Comparisons with NaN are false, so a scan that started from a leading NaN would never replace
// it. Infinities still count as values, and a list of nothing but NaN gives no result, like an
// empty one.
TEST(EnergyDistribution, ExtremesPassOverValuesThatAreNotNumbers) {
    // A damaged ion's NaN, first, in the middle or last, leaves the extremes of the others.
    const std::vector<std::vector<float>> cases{
        {NAN, 3, -1, 2}, {3, NAN, -1, 2}, {3, -1, 2, NAN}, {NAN, NAN, 2, 3, -1, NAN}};
    for (const auto& values : cases)
        EXPECT_EQ(minMax(values), std::make_pair(-1.0f, 3.0f));
    EXPECT_EQ(minMax(std::vector<float>{NAN, -INFINITY, 5}), std::make_pair(-INFINITY, 5.0f));
    EXPECT_FALSE(minMax(std::vector<float>{NAN, NAN}).has_value());
}
