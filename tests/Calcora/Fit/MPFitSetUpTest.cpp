/*
 * Checks what MPFit does before it iterates: it tests the inputs and the records, reports a fault
 * as an MPFitError, and fills its working fields when they pass. The tests of refused and accepted
 * input start from data that are valid as they stand and let each case adjust them through a
 * callback that gets the input and the fitter. Refused cases go through fitData, so that the log
 * entry, the finished progress and the unchanged status are covered too, while accepted cases call
 * prepareFit alone. Other tests read the fields left on the fitter and on the records, which the
 * fitter shares with its caller.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "Calcora/Fit/MPFit.h"
#include "../LogCapture.h"
#include "FitTestSupport.h"

namespace calcora {
namespace {

using calcoratest::LogCapture;
using fittest::records;

// Valid as it stands, with four points, two free records and no scaling, so the outcome of a case
// comes from what it changes.
struct Input {
    std::vector<double> x{0, 1, 2, 3};
    std::vector<double> y{1, 2, 3, 4};
    std::optional<std::vector<double>> errors;
    std::optional<std::vector<double>> weights;
    std::vector<ParameterInfoRef> infos = records({1, 1});
};

struct FailureCase {
    const char* what;
    // Runs before the fit. The fitter is passed as well because some cases change its settings and
    // leave the data alone.
    std::function<void(Input&, MPFit&)> arrange;
    // Compared with the whole message, so the names and numbers in it are part of the check.
    std::string text;
    int offendingRecord;  // index into infos, or -1 for none
};

TEST(MPFitSetUp, FailuresCarryTheirTextAndRecordAndAreLogged) {
    // No records, an empty y and an empty x share one text. Emptiness is tested before the lengths
    // are compared: with y empty, x still holds four values, yet no length message appears.
    const std::vector<FailureCase> cases = {
        {"no records", [](Input& in, MPFit&) { in.infos.clear(); }, "No parameter info provided", -1},
        {"empty y", [](Input& in, MPFit&) { in.y.clear(); }, "No parameter info provided", -1},
        {"empty x", [](Input& in, MPFit&) { in.x.clear(); }, "No parameter info provided", -1},
        {"x longer than y", [](Input& in, MPFit&) { in.x.push_back(4); }, "x and y differ in length (5 and 4)", -1},
        {"weights shorter than y",
         [](Input& in, MPFit&) {
             in.weights = std::vector<double>{1, 1};
         },
         "weights has fewer values than y (2 < 4)", -1},
        {"errors shorter than y",
         [](Input& in, MPFit&) {
             // Three errors for four points are refused; a surplus is not, as the case with five
             // errors in FailuresThatAreNoFailures shows.
             in.errors = std::vector<double>{1, 1, 1};
         },
         "errors has fewer values than y (3 < 4)", -1},
        {"tie to a missing uuid",
         [](Input& in, MPFit&) {
             // Named to make the text predictable, since an unnamed record is given by its random
             // UUID.
             in.infos[1]->setName("width");
             in.infos[1]->setTiedToUUID(randomUuid());
         },
         "tied parameter width does not exist", 1},
        {"tie to a tied parameter",
         [](Input& in, MPFit&) {
             in.infos.push_back(ParameterInfo::make(0));
             in.infos[0]->setName("a");
             in.infos[1]->setName("b");
             in.infos[1]->setTiedToUUID(in.infos[0]->uuid());
             in.infos[2]->setName("c");
             // Ties may go one level deep: c is refused although b exists and b's own tie to a is
             // valid. applyTies makes a single pass, so the result of a longer chain would depend
             // on the order of the records.
             in.infos[2]->setTiedToUUID(in.infos[1]->uuid());
         },
         "parameter c is tied to parameter b, which is tied itself", 2},
        {"tie to itself",
         [](Input& in, MPFit&) {
             in.infos[0]->setName("a");
             // A self-tie meets the same check as a chain, because the target it finds is a tied
             // record: itself.
             in.infos[0]->setTiedToUUID(in.infos[0]->uuid());
         },
         "parameter a is tied to parameter a, which is tied itself", 0},
        {"cycle of ties",
         [](Input& in, MPFit&) {
             in.infos[0]->setName("a");
             in.infos[1]->setName("b");
             // Both records break the rule; the one with the lower index is reported.
             in.infos[0]->setTiedToUUID(in.infos[1]->uuid());
             in.infos[1]->setTiedToUUID(in.infos[0]->uuid());
         },
         "parameter a is tied to parameter b, which is tied itself", 0},
        {"minStep above maxStep",
         [](Input& in, MPFit&) {
             in.infos[0]->setName("width");
             in.infos[0]->setMinStep(0.2);
             in.infos[0]->setMaxStep(0.1);
         },
         "parameter width's minStep is greater than maxStep", 0},
        {"all fixed",
         [](Input& in, MPFit&) {
             for (auto& r : in.infos)
                 r->setFixed(true);
         },
         "Model has no free parameters", -1},
        {"fewer points than free parameters",
         [](Input& in, MPFit&) {
             // One point for two free parameters. x and y shrink together, as otherwise their
             // lengths would differ as well.
             in.x = {0};
             in.y = {1};
         },
         "fewer data points than free parameters (1 < 2)", -1},
        {"equal limits",
         [](Input& in, MPFit&) {
             in.infos[1]->setName("amplitude");
             in.infos[1]->setLimited({true, true});
             // A free record needs its upper limit above its lower one; equal limits are refused
             // like crossed ones.
             in.infos[1]->setLimits({1, 1});
         },
         "amplitude parameter info limits are not consistent -> limit 1 < limit 0 (1.0 < 1.0)", 1},
        {"start below the lower limit",
         [](Input& in, MPFit&) {
             in.infos[1]->setName("amplitude");
             in.infos[1]->setValue(0.5);
             in.infos[1]->setLimited({true, false});
             // The upper limit 0 does not count as crossed, because its flag is off. What fails is
             // the start value 0.5 against the lower limit 1.
             in.infos[1]->setLimits({1, 0});
         },
         "amplitude parameter info limits are not consistent -> start value < limit 0 (0.5 < 1.0)", 1},
        {"start above the upper limit",
         [](Input& in, MPFit&) {
             in.infos[0]->setName("amplitude");
             in.infos[0]->setValue(1.5);
             in.infos[0]->setLimited({true, true});
             // The limits are in order, 0 < 1, so the start value 1.5 is what fails.
             in.infos[0]->setLimits({0, 1});
         },
         "amplitude parameter info limits are not consistent -> start value > limit 1 (1.5 > 1.0)", 0},
        {"factor 0", [](Input&, MPFit& fit) { fit.factor = 0; }, "tolerances are inconsistent", -1},
        {"negative maxIterations", [](Input&, MPFit& fit) { fit.maxIterations = -1; }, "tolerances are inconsistent",
         -1},
    };
    for (const auto& c : cases) {
        Input in;
        MPFit fit(fittest::polynomial());
        c.arrange(in, fit);
        // Created after arrange and just before the fit, so that the entries counted below belong
        // to the fit.
        LogCapture log;
        try {
            // The last argument is the progress unit count. 1 is the lowest accepted value, so it
            // is not the cause of a failure here.
            fit.fitData(in.x, in.y, in.errors, in.weights, in.infos, std::nullopt, false, 1e-10, 1e-10, 1e-10, 1);
            // ADD_FAILURE records the failure and goes on, so a case that is accepted by mistake
            // does not hide the ones after it.
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const MPFitError& error) {
            EXPECT_EQ(error.errorCase(), MPFitError::Case::failedImproperInputParameters) << c.what;
            EXPECT_EQ(error.message(), c.text) << c.what;
            EXPECT_EQ(error.description(), "Improper input parameters") << c.what;
            // Looked up after arrange, which may have added records. The comparison is between
            // references, so a copy with equal contents would not match.
            const ParameterInfoRef expected = c.offendingRecord < 0 ? nullptr : in.infos[c.offendingRecord];
            EXPECT_EQ(error.parameter(), expected) << c.what;
            // The local variable log does not hide the namespace here: a name before :: is looked
            // up among namespaces and types, not variables.
            const auto errors = log.withFlag(log::Error);
            // ASSERT because errors[0] is read next. On a mismatch it leaves the whole test, not
            // just this case.
            ASSERT_EQ(errors.size(), 1u) << c.what;
            EXPECT_EQ(errors[0].message, "MPFit.fitData: " + c.text);
            EXPECT_EQ(errors[0].file, "Calcora/Fit/MPFit");
            EXPECT_EQ(errors[0].function, "prepareFit(x:y:errors:weights:parameterInfo:externalParameters:)");
        }
        // A refused fit must still complete its progress, or an observer would see a task that
        // never ends.
        EXPECT_EQ(fit.progress->completedUnitCount(), fit.progress->totalUnitCount()) << c.what;
        // The exception carries the failure; the status keeps its initial value.
        EXPECT_EQ(fit.fitStatus, MPFitStatus::unknown) << c.what;
    }
}

TEST(MPFitSetUp, FailuresThatAreNoFailures) {
    const std::vector<std::pair<const char*, std::function<void(Input&, MPFit&)>>> cases = {
        {"fixed record with crossed limits and crossed steps",
         [](Input& in, MPFit&) {
             // Limits and steps of a fixed record are not checked: limits 5 and 1, minStep 2 above
             // maxStep 1 and a start value of 9 beyond both limits go through.
             auto fixed = ParameterInfo::make(9);
             fixed->setFixed(true);
             fixed->setLimited({true, true});
             fixed->setLimits({5, 1});
             fixed->setMinStep(2);
             fixed->setMaxStep(1);
             in.infos.push_back(fixed);
         }},
        {"start values on their limits",
         [](Input& in, MPFit&) {
             // Limits are inclusive for the start value: neither 0 < 0 nor 1 > 1 holds.
             in.infos[0]->setValue(0);
             in.infos[0]->setLimited({true, true});
             in.infos[0]->setLimits({0, 1});
             in.infos[1]->setValue(1);
             in.infos[1]->setLimited({true, true});
             in.infos[1]->setLimits({0, 1});
         }},
        {"NaN limit and NaN step bound",
         [](Input& in, MPFit&) {
             in.infos[0]->setLimited({true, false});
             // A comparison with NaN is false, so neither "start value < limit 0" nor "minStep
             // greater than maxStep" finds a fault.
             in.infos[0]->setLimits({std::numeric_limits<double>::quiet_NaN(), 0});
             in.infos[1]->setMinStep(std::numeric_limits<double>::quiet_NaN());
             in.infos[1]->setMaxStep(0.1);
         }},
        {"equal step bounds",
         [](Input& in, MPFit&) {
             // The step check is strict, so 0.1 against 0.1 passes, unlike two equal limits.
             in.infos[0]->setMinStep(0.1);
             in.infos[0]->setMaxStep(0.1);
         }},
        {"every free record tied to a fixed one",
         [](Input& in, MPFit&) {
             auto anchor = ParameterInfo::make(1);
             anchor->setFixed(true);
             // A fixed record is a valid target, and the two records tied to it count as free. The
             // model therefore has two free parameters for four points, although neither can move
             // on its own.
             in.infos = {anchor, ParameterInfo::make(0), ParameterInfo::make(0)};
             in.infos[1]->setTiedToUUID(anchor->uuid());
             in.infos[2]->setTiedToUUID(anchor->uuid());
         }},
        {"maxIterations 0", [](Input&, MPFit& fit) { fit.maxIterations = 0; }},
        {"empty weights", [](Input& in, MPFit&) { in.weights = std::vector<double>{}; }},
        {"longer errors",
         [](Input& in, MPFit&) {
             in.errors = std::vector<double>{1, 1, 1, 1, 1};
         }},
        {"limit flags without their limit",
         [](Input& in, MPFit&) {
             in.infos[0]->setLimited({true, true});
             // Both flags are on while the list of limits is empty, so there is no value to
             // compare with and nothing is reported.
             in.infos[0]->setLimits({});
         }},
    };
    for (const auto& [what, arrange] : cases) {
        Input in;
        MPFit fit(fittest::polynomial());
        arrange(in, fit);
        EXPECT_NO_THROW(fit.prepareFit(in.x, in.y, in.errors, in.weights, in.infos, std::nullopt)) << what;
    }
}

TEST(MPFitSetUp, FillsTheWorkingFields) {
    auto infos = records({1, 2, 3, 4});
    infos[1]->setFixed(true);
    infos[2]->setTiedToUUID(infos[0]->uuid());
    infos[3]->setMaxStep(0.5);
    MPFit fit(fittest::polynomial());
    const std::vector<double> external{7};
    fit.prepareFit({0, 1, 2, 3}, {1, 2, 3, 4}, std::nullopt, std::nullopt, infos, external);
    // Start values as the records hold them: index 2 keeps its own 3, since ties are applied
    // later, in computeResiduals.
    EXPECT_EQ(fit.parameters, (std::vector<double>{1, 2, 3, 4}));
    // The fixed index 1 is left out, while the tied index 2 is still listed as free.
    EXPECT_EQ(fit.iFree, (std::vector<std::int64_t>{0, 2, 3}));
    EXPECT_EQ(fit.numberFreeParameters, 3);
    EXPECT_TRUE(fit.anyTied);
    EXPECT_TRUE(fit.anyLimit);  // a tie switches on the limit handling
    // One maxStep without a minStep is enough.
    EXPECT_TRUE(fit.anyMinMaxSteps);
    // The resolved index is written to the caller's own record.
    EXPECT_EQ(infos[2]->tiedToIndex(), 0);
    EXPECT_EQ(fit.externalParameters, external);
    EXPECT_EQ(fit.parameterInfo[0], infos[0]);  // the same records, not copies
}

TEST(MPFitSetUp, AnyLimitAndAnyMinMaxSteps) {
    struct Case {
        const char* what;
        std::function<void(std::vector<ParameterInfoRef>&)> arrange;
        // Set by a limit flag on a free record or by a tie. Flags on a fixed record do not count.
        bool anyLimit;
        // Set by a minStep or a maxStep on a free record; either one is enough.
        bool anyMinMaxSteps;
    };
    const Case cases[] = {
        {"nothing", [](auto&) {}, false, false},
        {"an upper flag on a free record",
         [](auto& r) {
             r[0]->setLimited({false, true});
             r[0]->setLimits({0, 9});
         },
         true, false},
        {"a tie only", [](auto& r) { r[1]->setTiedToUUID(r[0]->uuid()); }, true, false},
        {"flags and steps on a fixed record only",
         [](auto& r) {
             r[2]->setFixed(true);
             r[2]->setLimited({true, true});
             r[2]->setMaxStep(1);
         },
         false, false},
        {"a minStep alone", [](auto& r) { r[0]->setMinStep(0.1); }, false, true},
    };
    for (const auto& c : cases) {
        auto infos = records({1, 2, 3});
        // Must come before prepareFit, which works out both flags.
        c.arrange(infos);
        MPFit fit(fittest::polynomial());
        fit.prepareFit({0, 1, 2, 3}, {1, 2, 3, 4}, std::nullopt, std::nullopt, infos, std::nullopt);
        EXPECT_EQ(fit.anyLimit, c.anyLimit) << c.what;
        EXPECT_EQ(fit.anyMinMaxSteps, c.anyMinMaxSteps) << c.what;
    }
}

TEST(MPFitSetUp, ResidualScaleFromWeightsOrErrors) {
    MPFit fit(fittest::polynomial());
    const auto infos = records({0});
    // sqrt(4) = 2 and sqrt(9) = 3; the errors alone would have given [1, 1].
    fit.prepareFit({0, 1}, {0, 0}, std::vector<double>{1, 1}, std::vector<double>{4, 9}, infos, std::nullopt);
    EXPECT_EQ(fit.gaussScale, (std::vector<double>{2, 3}));  // weights win
    // 1 / 0.5 = 2 and 1 / |-2| = 0.5, so the sign of an error is dropped.
    fit.prepareFit({0, 1}, {0, 0}, std::vector<double>{0.5, -2}, std::nullopt, infos, std::nullopt);
    EXPECT_EQ(fit.gaussScale, (std::vector<double>{2, 0.5}));
    // A reused fitter given neither starts unscaled.
    fit.prepareFit({0, 1, 2}, {0, 0, 0}, std::nullopt, std::nullopt, infos, std::nullopt);
    EXPECT_FALSE(fit.gaussScale);
}

TEST(MPFitSetUp, EarlierTiesStayResolvedWhenALaterOneFails) {
    auto infos = records({1, 2, 3});
    infos[1]->setTiedToUUID(infos[0]->uuid());
    infos[2]->setTiedToUUID(randomUuid());
    MPFit fit(fittest::polynomial());
    // Ties are resolved in record order and written to each record at once. The throw for index 2
    // does not undo the result for index 1, so after a failure the records may be partly updated.
    EXPECT_THROW(fit.prepareFit({0, 1, 2}, {1, 2, 3}, std::nullopt, std::nullopt, infos, std::nullopt), MPFitError);
    EXPECT_EQ(infos[1]->tiedToIndex(), 0);
    // -1 marks a tie that has no resolved index.
    EXPECT_EQ(infos[2]->tiedToIndex(), -1);
}

TEST(MPFitSetUp, AnUnnamedParameterIsNamedByItsUuid) {
    auto infos = records({0.5, 1});
    infos[0]->setLimited({true, false});
    infos[0]->setLimits({1, 0});
    MPFit fit(fittest::polynomial());
    try {
        fit.prepareFit({0, 1}, {0, 0}, std::nullopt, std::nullopt, infos, std::nullopt);
        FAIL();
    } catch (const MPFitError& e) {
        // The UUID takes the place of the missing name. The upper limit 0 is switched off, so the
        // message is about the start value.
        EXPECT_EQ(e.message(), infos[0]->uuid().text() +
                                   " parameter info limits are not consistent -> start value < limit 0 (0.5 < 1.0)");
    }
}

TEST(MPFitSetUp, AProgressUnitCountBelowOneIsRefused) {
    // 0 is the nearest refused count. The data are valid otherwise, with two points for two
    // parameters.
    for (std::int64_t count : {0, -3}) {
        MPFit fit(fittest::polynomial());
        try {
            fit.fitData({0, 1}, {0, 1}, std::nullopt, std::nullopt, records({0, 1}), std::nullopt, false, 1e-10, 1e-10,
                        1e-10, count);
            FAIL();
        } catch (const MPFitError& e) {
            EXPECT_EQ(e.message(), "progressUnitCount must be at least 1");
        }
    }
}

TEST(MPFitRecord, DefaultsAndTexts) {
    MPFit fit(fittest::polynomial());
    // A fitter that has not run and one whose fit was refused both show this status.
    EXPECT_EQ(fit.fitStatus, MPFitStatus::unknown);
    EXPECT_EQ(description(fit.fitStatus), "Improper input parameters.");
    EXPECT_EQ(fit.progress->totalUnitCount(), -1);
    EXPECT_EQ(fit.ftolerance, 1e-10);
    EXPECT_EQ(fit.factor, 100);
    EXPECT_EQ(fit.maxIterations, 200);
    EXPECT_TRUE(fit.fastNorm);
    EXPECT_FALSE(fit.rescale);
    EXPECT_EQ(fit.progressUnitCount, 1);
    EXPECT_EQ(description(MPFitStatus::successFTOLandXTOL),
              "Both actual and predicted relative reductions in the sum of squares are at mostftol and relative "
              "error between two consecutive iterates is at most xtol.");
    // The description depends on the case alone: the message is the same "x" in both checks.
    EXPECT_EQ(MPFitError(MPFitError::Case::canceled, "x").description(), "Canceled fit");
    EXPECT_EQ(MPFitError(MPFitError::Case::failedError, "x").description(), "Method failed");

    const MPFit copy = fit;
    EXPECT_EQ(copy.progress, fit.progress);  // copies share the progress object
}

}  // namespace
}  // namespace calcora
