/*
 * Runs whole fits through MPFit::fitData and checks where they end, how many model calls they
 * take, and what they log and report as progress. Most tests build exact data from known
 * parameters, fit it through the fit() helper and then read both the returned result and the state
 * left on the fitter, such as fitStatus, the pegging flags and progress. Counted records the
 * parameter vector of each model call, so a test can pick out the first trial point by its
 * position. LogCapture must exist before the fit or report whose lines are to be read. The report
 * test calls reportStatus directly, without a fit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "Calcora/Fit/MPFit.h"
#include "../LogCapture.h"
#include "FitTestSupport.h"

namespace calcora {
namespace {

using calcoratest::LogCapture;
using fittest::records;

// Six points give six residuals, so a fit with two free parameters has 6 - 2 = 4 degrees of
// freedom.
const std::vector<double> kX{0, 1, 2, 3, 4, 5};

// Uses the same expression as fittest::decay(), so the model at the true parameters reproduces the
// data bit for bit and the residuals are exactly 0. The exact-start test relies on this.
std::vector<double> decayData(double amplitude, double rate) {
    std::vector<double> y;
    for (double x : kX)
        y.push_back(amplitude * std::exp(-rate * x));
    return y;
}

// The model counted and wrapped.
struct Counted {
    // Held by shared pointer so that copies of the wrapped function and the test itself see one
    // list. A plain vector captured by value would leave the test looking at an empty one.
    std::shared_ptr<std::vector<std::vector<double>>> calls = std::make_shared<std::vector<std::vector<double>>>();
    MPFitFunction wrap(MPFitFunction inner) const {
        return [calls = calls, inner](const std::vector<double>& x, const std::vector<double>& p,
                                      const std::optional<std::vector<double>>& e) {
            // The order of the list is the order of evaluation. With two free parameters, entry 0
            // is the start, entries 1 and 2 are the Jacobian columns and entry 3 is the first
            // trial point.
            calls->push_back(p);
            return inner(x, p, e);
        };
    }
};

// One tolerance serves both the chi-square test and the step test, while the gradient tolerance
// stays at 1e-10. The final 1 is the progress unit count, so progress moves with each iteration.
MPFitResult fit(MPFit& fitter, const std::vector<double>& y, const std::vector<ParameterInfoRef>& infos,
                double tolerance = 1e-10) {
    return fitter.fitData(kX, y, std::nullopt, std::nullopt, infos, std::nullopt, false, tolerance, tolerance, 1e-10,
                          1);
}

// The iteration numbers of the per-iteration reports.
std::vector<long> reportedIterations(const LogCapture& log) {
    // Keeps only the header line of each report; the indented parameter lines fail the prefix
    // test. The prefix is 17 characters long, and stol stops at the blank after the number, so
    // "MPFit Iteration: 3 Chi Square: ..." yields 3.
    std::vector<long> out;
    for (const auto& r : log.withFlag(log::Verbose)) {
        if (r.message.rfind("MPFit Iteration: ", 0) == 0) out.push_back(std::stol(r.message.substr(17)));
    }
    return out;
}

TEST(MPFitIteration, RecoversADecay) {
    MPFit fitter(fittest::decay());
    const auto result = fit(fitter, decayData(2, 0.7), records({1, 0.1}));
    EXPECT_NEAR(result.parameters[0], 2, 1e-8);
    EXPECT_NEAR(result.parameters[1], 0.7, 1e-8);
    EXPECT_EQ(result.degreesOfFreedom, 4);
    EXPECT_LT(result.chi2, 1e-15);
    EXPECT_NE(fitter.fitStatus, MPFitStatus::unknown);
    EXPECT_EQ(fitter.progress->totalUnitCount(), 200);
    // Progress is filled up to its total when the fit ends, whichever iteration that was.
    EXPECT_EQ(fitter.progress->completedUnitCount(), 200);
}

TEST(MPFitIteration, AnExactStartEndsInTheGradientTestAfterOneJacobian) {
    Counted counted;
    MPFit fitter(counted.wrap(fittest::decay()));
    // The start equals the parameters behind the data, so the residuals vanish and the gradient is
    // 0. The fit can stop before trying a step, which leaves the start values and chi2 comparable
    // with ==.
    const auto result = fit(fitter, decayData(2, 0.7), records({2, 0.7}));
    EXPECT_EQ(fitter.fitStatus, MPFitStatus::successGTOL);
    EXPECT_EQ(counted.calls->size(), 3u);  // the start residuals and one column per free parameter
    EXPECT_EQ(result.parameters, (std::vector<double>{2, 0.7}));
    EXPECT_EQ(result.chi2, 0.0);
}

TEST(MPFitIteration, ZeroAndOneIterations) {
    {
        Counted counted;
        MPFit fitter(counted.wrap(fittest::decay()));
        // Even a limit of 0 evaluates the start and the Jacobian, 1 + 2 calls, before the limit
        // ends the fit.
        fitter.maxIterations = 0;
        const auto result = fit(fitter, decayData(2, 0.7), records({1, 0.1}));
        EXPECT_EQ(fitter.fitStatus, MPFitStatus::successMaxIterations);
        EXPECT_EQ(counted.calls->size(), 3u);  // no step was tried
        EXPECT_EQ(result.parameters, (std::vector<double>{1, 0.1}));
        EXPECT_EQ(fitter.progress->totalUnitCount(), 0);
    }
    {
        Counted counted;
        MPFit fitter(counted.wrap(fittest::decay()));
        fitter.maxIterations = 1;
        LogCapture log;
        fit(fitter, decayData(2, 0.7), records({1, 0.1}));
        EXPECT_EQ(fitter.fitStatus, MPFitStatus::successMaxIterations);
        EXPECT_EQ(counted.calls->size(), 4u);           // one trial point
        EXPECT_EQ(reportedIterations(log).size(), 2u);  // top of the outer iteration and the end
    }
}

TEST(MPFitIteration, TheLimitCountsSuccessfulStepsPlusOne) {
    MPFit fitter(fittest::decay());
    fitter.maxIterations = 4;
    LogCapture log;
    // The iteration number starts at 1 and rises with each successful step, so a limit of 4 is
    // reached after 4 - 1 = 3 of them. The start rate of 3 is far enough from 0.7 that the limit
    // comes before convergence.
    fit(fitter, decayData(2, 0.7), records({1, 3}));
    EXPECT_EQ(fitter.fitStatus, MPFitStatus::successMaxIterations);
    const auto iterations = reportedIterations(log);
    ASSERT_FALSE(iterations.empty());
    EXPECT_EQ(iterations.back(), 4);  // three successful steps
}

TEST(MPFitIteration, BothReductionTestsTogether) {
    MPFit fitter(fittest::decay());
    std::vector<double> y = decayData(2, 0.7);
    // Odd points move up and even points down by 0.01, so no decay fits exactly and chi2 settles
    // at a value above 0. With exact data chi2 would keep falling towards 0, and its relative
    // reduction could stay large while the steps were already small.
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] += i % 2 ? 0.01 : -0.01;
    fit(fitter, y, records({1, 0.1}), 1e-3);
    EXPECT_EQ(fitter.fitStatus, MPFitStatus::successFTOLandXTOL);
}

// Both vectors are ordered lower, then upper. A limit counts only when its flag is true: in the
// second case the upper entry is 0 but unflagged, and the fit still reaches 1.
struct LimitCase {
    const char* what;
    double start;
    std::vector<bool> limited;
    std::vector<double> limits;
    double dataLevel;  // y = dataLevel everywhere; the model is a constant p0
    double expected;
    bool peggedLower, peggedUpper;
};

// With a single coefficient the polynomial is a constant, so the unconstrained solution is
// dataLevel itself and the expected value is dataLevel clamped to the flagged limits. For example,
// starting at 0.5 with data at 3 and an upper limit of 1, the step of 2.5 is cut to 0.5 and ends
// on 1.
TEST(MPFitIteration, LimitsAndPegging) {
    const LimitCase cases[] = {
        {"on the lower limit, pushed below", 0, {true, false}, {0, 0}, -1, 0, true, false},
        {"on the lower limit, pulled inside", 0, {true, false}, {0, 0}, 1, 1, false, false},
        {"on the upper limit, pushed above", 2, {false, true}, {0, 2}, 5, 2, false, true},
        {"a step across the upper limit ends on it", 0.5, {true, true}, {0, 1}, 3, 1, false, true},
        {"a step across the lower limit ends on it", 0.5, {true, true}, {-1, 1}, -4, -1, true, false},
        {"a solution inside the limits", 0.5, {true, true}, {0, 1}, 0.25, 0.25, false, false},
    };
    for (const auto& c : cases) {
        MPFit fitter(fittest::polynomial());
        auto infos = records({c.start});
        infos[0]->setLimited(c.limited);
        infos[0]->setLimits(c.limits);
        const auto result = fit(fitter, std::vector<double>(kX.size(), c.dataLevel), infos);
        EXPECT_EQ(result.parameters[0], c.expected) << c.what;  // exactly: snapped onto the limit
        EXPECT_EQ(fitter.peggedLower, c.peggedLower) << c.what;
        EXPECT_EQ(fitter.peggedUpper, c.peggedUpper) << c.what;
        // The index list must agree with the flag: one entry when the only parameter sits on its
        // lower limit, otherwise none.
        EXPECT_EQ(fitter.iPeggedLower.size(), c.peggedLower ? 1u : 0u) << c.what;
    }
}

// The step is shortened as a whole so that its direction is kept. From (0, 0) the fraction that
// fits is (1 - 0) / 2 = 0.5, which turns (2, 4) into (1, 2).
TEST(MPFitIteration, ALimitShortensTheStepOfEveryParameter) {
    Counted counted;
    MPFit fitter(counted.wrap(fittest::polynomial()));
    auto infos = records({0, 0});
    infos[0]->setLimited({false, true});
    infos[0]->setLimits({0, 1});
    // y = 2 + 4 x: the Gauss-Newton step (2, 4) crosses p0 <= 1 halfway.
    std::vector<double> y;
    for (double x : kX)
        y.push_back(2 + 4 * x);
    fit(fitter, y, infos);
    // Stops the test before index 3 is read if no trial point was evaluated.
    ASSERT_GE(counted.calls->size(), 4u);
    const auto& trial = (*counted.calls)[3];
    // The limited parameter is compared exactly because it is set onto the limit; the other one
    // carries the rounding of the Jacobian and the solve.
    EXPECT_EQ(trial[0], 1.0);          // on the limit
    EXPECT_NEAR(trial[1], 2.0, 1e-6);  // the other step halved too
}

TEST(MPFitIteration, MaxStepScalesTheWholeStep) {
    Counted counted;
    MPFit fitter(counted.wrap(fittest::polynomial()));
    auto infos = records({0, 0});
    // Bounds the change of p0 in one step, not its distance from the start. Going from 0 to 2 in
    // steps of at most 0.5 takes at least four steps, and the fit still reaches the full solution.
    infos[0]->setMaxStep(0.5);
    std::vector<double> y;
    for (double x : kX)
        y.push_back(2 + 4 * x);
    const auto result = fit(fitter, y, infos);
    ASSERT_GE(counted.calls->size(), 4u);
    const auto& trial = (*counted.calls)[3];
    EXPECT_NEAR(trial[0], 0.5, 1e-12);  // the step of 2 is scaled by 0.25 ...
    EXPECT_NEAR(trial[1], 1.0, 1e-12);  // ... and so is the other parameter's
    EXPECT_NEAR(result.parameters[0], 2, 1e-8);
    EXPECT_NEAR(result.parameters[1], 4, 1e-8);
}

TEST(MPFitIteration, TiedParametersFollowTheirTarget) {
    MPFit fitter(fittest::polynomial());
    auto infos = records({1, 0, 0});
    // The tie names its target by UUID, not by position. With p1 = 2 p0 the model is p0 + 2 p0 x,
    // which matches 3 + 6 x at p0 = 3.
    infos[1]->setTiedToUUID(infos[0]->uuid());
    infos[1]->setTieFactor(2);
    infos[2]->setFixed(true);
    std::vector<double> y;
    for (double x : kX)
        y.push_back(3 + 6 * x);
    const auto result = fit(fitter, y, infos);
    EXPECT_NEAR(result.parameters[0], 3, 1e-8);
    // Exact equality holds because the tied value is computed from the final p0 and is not fitted
    // separately. Its error follows the same way, as the factor times the target's error.
    EXPECT_EQ(result.parameters[1], 2 * result.parameters[0]);
    EXPECT_EQ(result.parameters[2], 0);
    EXPECT_EQ(result.errors[2], 0);
    EXPECT_NEAR(result.errors[1], 2 * result.errors[0], 1e-12);
    EXPECT_EQ(infos[0]->value(), 1);     // fitted values are not written back
    EXPECT_EQ(fitter.parameters[1], 2);  // the start values, ties applied once
}

TEST(MPFitIteration, ANaNTrialPointIsAnUnsuccessfulStep) {
    // A shared counter, so that copies of the lambda go on counting together.
    auto calls = std::make_shared<int>(0);
    MPFit fitter([calls](const std::vector<double>& x, const std::vector<double>& p,
                         const std::optional<std::vector<double>>& e) {
        auto f = fittest::decay()(x, p, e);
        // Calls 1 to 3 are the start and the two Jacobian columns. Only call 4 is spoiled, so the
        // fitter has to reject that point, try another step and still converge.
        if (++*calls == 4) f.assign(f.size(), std::numeric_limits<double>::quiet_NaN());  // the first trial point
        return f;
    });
    const auto result = fit(fitter, decayData(2, 0.7), records({1, 0.1}));
    EXPECT_NEAR(result.parameters[1], 0.7, 1e-8);
}

TEST(MPFitIteration, FailuresAreLoggedAndCompleteTheProgress) {
    struct Case {
        const char* what;
        std::function<void(MPFit&)> arrange;
        MPFitFunction model;
        MPFitError::Case expectedCase;
        std::string message;
    };
    // Returns finite residuals while p0 is exactly 1, the start value, and infinity once p0 is
    // shifted for its derivative. The failure therefore appears in the Jacobian and not in the
    // start residuals.
    const MPFitFunction infinite = [](const std::vector<double>& x, const std::vector<double>& p,
                                      const std::optional<std::vector<double>>&) {
        return std::vector<double>(x.size(), p[0] == 1 ? 0.0 : std::numeric_limits<double>::infinity());
    };
    // The two expected messages differ in wording and punctuation, and both are compared as whole
    // strings, so they must not be merged into one constant.
    const std::vector<Case> cases = {
        {"an infinite Jacobian", [](MPFit&) {}, infinite, MPFitError::Case::failedError,
         "Parameter or function value(s) have become infinite check model function for over- and underflow"},
        {"a NaN step bound", [](MPFit& f) { f.factor = std::numeric_limits<double>::quiet_NaN(); }, fittest::decay(),
         MPFitError::Case::failedInfiniteParameter,
         "parameter or function value(s) have become infinite; check model function for over- and underflow"},
    };
    for (const auto& c : cases) {
        MPFit fitter(c.model);
        c.arrange(fitter);
        // Set beforehand to a value this fit does not reach, so that the last check can show that
        // a failed fit leaves the earlier status alone.
        fitter.fitStatus = MPFitStatus::successXTOL;
        LogCapture log;
        try {
            fit(fitter, decayData(2, 0.7), records({1, 0.1}));
            // Reached only when the fit does not throw.
            ADD_FAILURE() << c.what;
        } catch (const MPFitError& e) {
            EXPECT_EQ(e.errorCase(), c.expectedCase) << c.what;
            EXPECT_EQ(e.message(), c.message) << c.what;
        }
        const auto errors = log.withFlag(log::Error);
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0].message, "MPFit.fitData(): " + c.message);
        EXPECT_EQ(errors[0].function,
                  "fitData(x:y:errors:weights:parameterInfo:externalParameters:verbose:ftolerance:xtolerance:"
                  "gtolerance:progressUnitCount:)");
        EXPECT_EQ(fitter.progress->completedUnitCount(), fitter.progress->totalUnitCount()) << c.what;
        EXPECT_EQ(fitter.fitStatus, MPFitStatus::successXTOL) << c.what;  // kept
    }
}

// The two flags make the moment of cancellation certain: the first model call blocks until the
// other thread has cancelled. The fit then sees the cancellation at its first report, before any
// step, hence "after 1 iterations".
TEST(MPFitIteration, CancellationFromAnotherThread) {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, cancelled = false;
    // Shared by the fitter and the cancelling thread; cancelling acts on this object and not on
    // the fitter.
    auto progress = std::make_shared<Progress>();
    MPFit fitter(
        [&](const std::vector<double>& x, const std::vector<double>& p, const std::optional<std::vector<double>>& e) {
            std::unique_lock lock(mutex);
            if (!started) {
                started = true;
                changed.notify_all();
                // Waiting releases the mutex, which lets the other thread in. The predicates cover
                // spurious wake-ups and also the case where the other thread starts late and
                // misses the notification.
                changed.wait(lock, [&] { return cancelled; });
            }
            return fittest::decay()(x, p, e);
        });
    fitter.progress = progress;
    std::thread canceller([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started; });
        // Cancel comes before the flag is set, so the model cannot return while the progress is
        // still uncancelled.
        progress->cancel();
        cancelled = true;
        changed.notify_all();
    });
    LogCapture log;
    try {
        fit(fitter, decayData(2, 0.7), records({1, 0.1}));
        ADD_FAILURE() << "no cancellation";
    } catch (const MPFitError& e) {
        EXPECT_EQ(e.errorCase(), MPFitError::Case::canceled);
        EXPECT_EQ(e.message(), "MPFit.fitData(): Canceled after 1 iterations");
        EXPECT_EQ(e.description(), "Canceled fit");
    }
    // The join comes before the locals that the thread captured by reference go out of scope.
    canceller.join();
    EXPECT_EQ(progress->completedUnitCount(), progress->totalUnitCount());
    const auto errors = log.withFlag(log::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "MPFit.fitData(): Canceled after 1 iterations");
    const auto debug = log.withFlag(log::Debug);
    ASSERT_EQ(debug.size(), 1u);  // the report at the top of the outer iteration noticed it
    EXPECT_EQ(debug[0].message, "MPFit.reportStatus: Fit got canceled");
}

TEST(MPFitReport, ProgressAndLogLines) {
    MPFit fitter(fittest::polynomial());
    fitter.progress->setTotalUnitCount(40);
    fitter.progressUnitCount = 5;
    // Completed units are the iteration number divided by progressUnitCount, rounded down: 4 / 5
    // gives 0, 5 / 5 gives 1 and 10 / 5 gives 2.
    const std::vector<long> expected{0, 0, 0, 0, 1, 1, 1, 1, 1, 2};
    for (long i = 1; i <= 10; ++i) {
        fitter.reportStatus({1, 2}, i, 1, 1);
        EXPECT_EQ(fitter.progress->completedUnitCount(), expected[static_cast<std::size_t>(i - 1)]) << i;
    }

    LogCapture log;
    fitter.progressUnitCount = 1;
    fitter.verbose = false;  // plays no part
    // Takes the norm, not chi square, and prints its square: 0.5 becomes 0.25. Five parameters
    // make 1 + 5 = 6 lines.
    fitter.reportStatus({1, 0.25, -3, 1e-5, 2}, 3, 0.5, 97);
    const auto lines = log.withFlag(log::Verbose);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].message, "MPFit Iteration: 3 Chi Square: 0.25 DOF: 97");
    EXPECT_EQ(lines[1].message, "  p[0] = 1.0");
    EXPECT_EQ(lines[4].message, "  p[3] = 1e-05");
    EXPECT_EQ(lines[0].function, "reportStatus(_:iterations:fnorm:degreesOfFreedom:)");
    EXPECT_EQ(lines[0].file, "Calcora/Fit/MPFit");
    // Without parameters the header is the only line, so back() finds it.
    fitter.reportStatus({}, 4, 3.0, 1);
    EXPECT_EQ(log.withFlag(log::Verbose).back().message, "MPFit Iteration: 4 Chi Square: 9.0 DOF: 1");

    log.records.clear();
    log::setLevel(log::Error | log::Debug);
    // The progress is set from the iteration number and not incremented: the last report was for
    // iteration 4, and this one for 6 leaves it at 6.
    fitter.reportStatus({1}, 6, 1, 1);
    EXPECT_TRUE(log.records.empty());
    EXPECT_EQ(fitter.progress->completedUnitCount(), 6);  // the progress moves all the same

    fitter.progress->cancel();
    // Once cancelled, a report writes the debug line in place of the status lines and leaves the
    // progress at 6.
    fitter.reportStatus({1}, 7, 1, 1);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].message, "MPFit.reportStatus: Fit got canceled");
    EXPECT_EQ(fitter.progress->completedUnitCount(), 6);
    // With the debug level off too, the cancellation line is dropped, so the count stays at 1.
    log::setLevel(log::Error);
    fitter.reportStatus({1}, 8, 1, 1);
    EXPECT_EQ(log.records.size(), 1u);
}

TEST(MPFitIteration, SettingsOnTheRecordAndSettingsFromTheArguments) {
    MPFit fitter(fittest::decay());
    // Tolerances come from the call, while maxIterations is not an argument of fitData and is
    // taken from the fitter. Had 0.5 stayed in force, the chi-square test could have ended the fit
    // before the limit of 3.
    fitter.ftolerance = 0.5;  // overwritten by the fit's argument
    fitter.maxIterations = 3;
    fitter.rescale = true;
    fitter.fastNorm = false;
    fit(fitter, decayData(2, 0.7), records({1, 3}));
    EXPECT_EQ(fitter.ftolerance, 1e-10);
    EXPECT_EQ(fitter.fitStatus, MPFitStatus::successMaxIterations);
}

}  // namespace
}  // namespace calcora
