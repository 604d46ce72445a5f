/*
 * Exercises the steps a fit is built from by calling them directly: the finite-difference
 * Jacobian, the residuals, the ties and the placing of free values in the full parameter list. The
 * Jacobian tests run prepareFit first, because it fills the working fields from the records, then
 * pass a copy of fit.parameters through computeResiduals and hand the residuals and that copy to
 * finiteDifferenceJacobian. A model that logs its arguments shows at which points the Jacobian was
 * evaluated, so a step is checked directly and not just through the quotient.
 */
#include <gtest/gtest.h>

#include "Calcora/Fit/MPFit.h"
#include "FitTestSupport.h"

namespace calcora {
namespace {

using fittest::records;
using Side = ParameterInfo::Side;

// 2^-26, the square root of the double machine epsilon 2^-52. With no step set, the expected step
// is this times |value|, or this itself at value 0.
constexpr double kEps = 1.4901161193847656e-8;

// A model that remembers every parameter vector it is called with: f = p0 + p1 x + ...
struct RecordingModel {
    // Shared, because the closure made by function() holds its own copy of the pointer: calls made
    // inside the fitter land in the log the test reads.
    std::shared_ptr<std::vector<std::vector<double>>> calls = std::make_shared<std::vector<std::vector<double>>>();
    MPFitFunction function() const {
        return [calls = calls](const std::vector<double>& x, const std::vector<double>& p,
                               const std::optional<std::vector<double>>& e) {
            calls->push_back(p);
            return fittest::polynomial()(x, p, e);
        };
    }
};

struct StepCase {
    const char* what;
    double value;
    std::optional<double> relStep;
    std::optional<double> step;
    Side side;
    std::optional<double> upper;
    double expectedStep;  // signed, of the first evaluation
};

TEST(MPFitJacobian, StepSizeAndDirection) {
    // relStep is multiplied by |value| and goes before step: 0.5 * 2 gives 1.0 although step is 7.
    // A size that comes out as 0 becomes plain kEps, so step 0 at value 3 gives kEps and not 3 *
    // kEps. Side::left negates the signed step, turning -0.25 into 0.25. Near the upper limit 1 -
    // 1e-12 + 0.001 would pass 1, so the step becomes -0.001, even for Side::right.
    const StepCase cases[] = {
        {"value 0, no settings", 0, {}, {}, Side::automatic, {}, kEps},
        {"relStep at value 0", 0, 0.01, {}, Side::automatic, {}, kEps},
        {"step 0", 3, {}, 0.0, Side::automatic, {}, kEps},
        {"value 1000", 1000, {}, {}, Side::automatic, {}, 1000 * kEps},
        {"relStep 0.01 at -3", -3, 0.01, {}, Side::automatic, {}, 0.03},
        {"relStep goes before step", 2, 0.5, 7.0, Side::automatic, {}, 1.0},
        {"absolute step", 2, {}, 0.25, Side::right, {}, 0.25},
        {"negative step, side 0", 2, {}, -0.25, Side::automatic, {}, -0.25},
        {"negative step, side -1", 2, {}, -0.25, Side::left, {}, 0.25},
        {"side -1 is backward", 2, {}, 0.25, Side::left, {}, -0.25},
        {"near the upper limit, side 0", 1 - 1e-12, {}, 0.001, Side::automatic, 1.0, -0.001},
        {"near the upper limit, side 1", 1 - 1e-12, {}, 0.001, Side::right, 1.0, -0.001},
        {"near the upper limit, side 2", 1 - 1e-12, {}, 0.001, Side::twoSided, 1.0, -0.001},
        {"far from the upper limit", 0.5, {}, 0.001, Side::automatic, 1.0, 0.001},
    };
    for (const auto& c : cases) {
        RecordingModel model;
        MPFit fit(model.function());
        auto infos = records({c.value});
        infos[0]->setRelStep(c.relStep);
        infos[0]->setStep(c.step);
        infos[0]->setSide(c.side);
        if (c.upper) {
            // The lower flag is off, so the 0 in the first slot has no effect.
            infos[0]->setLimited({false, true});
            infos[0]->setLimits({0, *c.upper});
        }
        fit.prepareFit({1, 2}, {0, 0}, std::nullopt, std::nullopt, infos, std::nullopt);
        std::vector<double> p = fit.parameters;
        const auto fvec = fit.computeResiduals(p);
        // computeResiduals has called the model too; clearing the log makes entry 0 the Jacobian's
        // first evaluation.
        model.calls->clear();
        const auto jac = fit.finiteDifferenceJacobian({c.value}, fvec, p);
        ASSERT_FALSE(model.calls->empty()) << c.what;
        // (value + h) - value: exact up to the rounding of the sum
        EXPECT_NEAR((*model.calls)[0][0] - c.value, c.expectedStep, 1e-15 * std::max(1.0, std::fabs(c.value)))
            << c.what;
        // f = p0 for every x: the residual falls by one per unit of p0.
        EXPECT_NEAR(jac[0][0], -1.0, 1e-6) << c.what;
        // A one-sided quotient reuses fvec as its base point; a two-sided one needs two
        // evaluations, also next to a limit.
        EXPECT_EQ(model.calls->size(), c.side == Side::twoSided ? 2u : 1u) << c.what;
    }
}

TEST(MPFitJacobian, TwoSidedIsCentralAndOneSidedIsNot) {
    // r = -p0^2 at x = 0: the central quotient is exact for a quadratic, the forward one is off by h.
    const MPFitFunction square = [](const std::vector<double>& x, const std::vector<double>& p,
                                    const std::optional<std::vector<double>>&) {
        return std::vector<double>(x.size(), p[0] * p[0]);
    };
    for (Side side : {Side::automatic, Side::left, Side::twoSided}) {
        MPFit fit(square);
        auto infos = records({3});
        infos[0]->setStep(0.5);
        infos[0]->setSide(side);
        fit.prepareFit({0}, {0}, std::nullopt, std::nullopt, infos, std::nullopt);
        std::vector<double> p = fit.parameters;
        const auto fvec = fit.computeResiduals(p);
        const auto jac = fit.finiteDifferenceJacobian({3}, fvec, p);
        // With r = -9 at 3 and h = 0.5: forward (-12.25 + 9) / 0.5 = -6.5, backward (-6.25 + 9) /
        // -0.5 = -5.5, central (-12.25 + 6.25) / 1 = -6.
        const double expected = side == Side::twoSided ? -6.0 : side == Side::left ? -5.5 : -6.5;
        EXPECT_DOUBLE_EQ(jac[0][0], expected);
    }
}

TEST(MPFitResiduals, ScaledByWeightsOrErrors) {
    struct Case {
        std::optional<std::vector<double>> errors;
        std::optional<std::vector<double>> weights;
        // Weights scale by their square root: [2 * 2, 4 * 3] = [4, 12]. Errors scale by 1 /
        // |error|: 0.5 gives 2 and -2 gives 0.5, hence [4, 2]. An empty vector counts as none
        // given.
        std::vector<double> expected;
    };
    // y = [3, 5], model = p0 = 1: y - f = [2, 4]
    const Case cases[] = {
        {{}, {}, {2, 4}},
        {{}, std::vector<double>{4, 9}, {4, 12}},
        {std::vector<double>{0.5, -2}, {}, {4, 2}},
        {std::vector<double>{}, {}, {2, 4}},
        {{}, std::vector<double>{}, {2, 4}},
    };
    for (const auto& c : cases) {
        MPFit fit(fittest::polynomial());
        fit.prepareFit({0, 1}, {3, 5}, c.errors, c.weights, records({1}), std::nullopt);
        std::vector<double> p{1};
        EXPECT_EQ(fit.computeResiduals(p), c.expected);
    }
}

// The residuals keep one entry per data point: the first is 3 - 1 = 2, and points without a model
// value get NaN.
TEST(MPFitResiduals, AModelWithTooFewValuesGivesNaNResiduals) {
    MPFit fit([](const std::vector<double>&, const std::vector<double>&, const std::optional<std::vector<double>>&) {
        return std::vector<double>{1.0};
    });
    fit.prepareFit({0, 1, 2}, {3, 5, 7}, std::nullopt, std::nullopt, records({1}), std::nullopt);
    std::vector<double> p{1};
    const auto r = fit.computeResiduals(p);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], 2);
    EXPECT_TRUE(std::isnan(r[1]) && std::isnan(r[2]));
}

// Ties set on the record directly, as a set-up would leave them (chains included).
void tie(MPFit& fit, std::size_t from, std::size_t to, double factor) {
    fit.parameterInfo[from]->setTiedToUUID(fit.parameterInfo[to]->uuid());
    // prepareFit would resolve the UUID to this index, but it refuses chains, so the index and the
    // flag are set by hand.
    fit.parameterInfo[from]->setTiedToIndex(static_cast<std::int64_t>(to));
    fit.parameterInfo[from]->setTieFactor(factor);
    fit.anyTied = true;
}

TEST(MPFitTies, OneAscendingPass) {
    struct Case {
        const char* what;
        std::vector<double> p;
        std::vector<std::tuple<std::size_t, std::size_t, double>> ties;
        std::vector<double> expected;
    };
    // Parameters are visited from index 0 up, and each reads its target's current value. Target
    // earlier: p1 = 2 * 3 = 6 is already new when p2 = 6 * 0.5 = 3 reads it. Target later: p0 = 5
    // * 2 = 10 uses the old p1, which then becomes 7 * 3 = 21, and p0 is not corrected.
    const Case cases[] = {
        {"target earlier", {2, 5, 0}, {{1, 0, 3}, {2, 1, 0.5}}, {2, 6, 3}},
        {"target later", {2, 5, 7}, {{0, 1, 2}, {1, 2, 3}}, {10, 21, 7}},
        {"factor 0", {2, 5}, {{1, 0, 0}}, {2, 0}},
        {"tied to itself", {2, 5}, {{1, 1, 3}}, {2, 15}},
    };
    for (const auto& c : cases) {
        MPFit fit(fittest::polynomial());
        fit.parameterInfo = records(std::vector<double>(c.p.size(), 0.0));
        for (const auto& [from, to, factor] : c.ties)
            tie(fit, from, to, factor);
        std::vector<double> p = c.p;
        fit.applyTies(p);
        EXPECT_EQ(p, c.expected) << c.what;
        fit.anyTied = false;  // the flag switches the ties off
        p = c.p;
        fit.applyTies(p);
        EXPECT_EQ(p, c.p) << c.what;
    }
}

TEST(MPFitTies, TiedParametersMoveWithTheirTargetInTheJacobian) {
    RecordingModel model;
    MPFit fit(model.function());
    auto infos = records({2, 0, 1});
    infos[1]->setTiedToUUID(infos[0]->uuid());
    infos[1]->setTieFactor(-2);
    infos[0]->setStep(0.5);
    fit.prepareFit({0, 1, 2}, {0, 0, 0}, std::nullopt, std::nullopt, infos, std::nullopt);
    std::vector<double> p = fit.parameters;
    const auto fvec = fit.computeResiduals(p);
    // computeResiduals writes the ties into p itself: slot 1 came in as 0 and is now -2 * 2 = -4.
    EXPECT_EQ(p, (std::vector<double>{2, -4, 1}));
    model.calls->clear();
    const auto jac = fit.finiteDifferenceJacobian({2, -4, 1}, fvec, p);
    // A tied parameter still counts as free, so it has a column and an evaluation of its own.
    ASSERT_EQ(model.calls->size(), 3u);
    EXPECT_EQ((*model.calls)[0], (std::vector<double>{2.5, -5, 1}));  // the tie follows the perturbed target
    EXPECT_EQ((*model.calls)[1][1], -4);                              // the tie overwrites its own perturbation
    for (const auto& row : jac)
        EXPECT_EQ(row[1], 0.0);
    // f = p0 + p1 x + p2 x^2 with p1 = -2 p0: d r / d p0 = -(1 - 2x)
    EXPECT_NEAR(jac[2][0], 3.0, 1e-9);
}

TEST(MPFitTies, FullParametersPlacesFreeValuesWithoutTies) {
    MPFit fit(fittest::polynomial());
    auto infos = records({1, 2, 3});
    infos[1]->setFixed(true);
    infos[2]->setTiedToUUID(infos[0]->uuid());
    fit.prepareFit({0, 1}, {0, 0}, std::nullopt, std::nullopt, infos, std::nullopt);
    // Slots 0 and 2 are free, the tied one included, and take 7 and 8; the fixed slot 1 keeps its
    // start value 2. A caller that needs the tie in slot 2 must apply it afterwards.
    EXPECT_EQ(fit.fullParameters({7, 8}), (std::vector<double>{7, 2, 8}));
}

}  // namespace
}  // namespace calcora
