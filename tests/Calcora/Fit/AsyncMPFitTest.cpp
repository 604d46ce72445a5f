/*
 * Checks the fitter that runs on its own executor and hands its result back through a future. It
 * must agree exactly with the plain value fitter, report failures with its own error type through
 * the future, and run fits from several threads one after the other. A stop token and a cancelled
 * progress both end a fit early, but with different errors and different traces in the log and the
 * progress. Most tests fit the same short decay curve through one helper.
 */
#include "Calcora/Fit/AsyncMPFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>

#include "../LogCapture.h"
#include "FitTestSupport.h"

namespace calcora {
namespace {

using calcoratest::LogCapture;
using fittest::records;

const std::vector<double> kX{0, 1, 2, 3, 4, 5};

// The points follow 2 * exp(-0.7 x), shifted by -0.01 at even x and +0.01 at odd x. The first is 2
// - 0.01 = 1.99. The shifts leave a residual that no choice of the two parameters removes.
std::vector<double> decayData() {
    std::vector<double> y;
    for (double x : kX)
        y.push_back(2 * std::exp(-0.7 * x) + (static_cast<int>(x) % 2 ? 0.01 : -0.01));
    return y;
}

// A default stop token has no source behind it, so a fit started without one cannot be stopped
// this way.
std::future<MPFitResult> start(AsyncMPFit& fit, const std::vector<ParameterInfoRef>& infos, std::stop_token stop = {}) {
    return fit.fitData(kX, decayData(), std::nullopt, std::nullopt, infos, std::nullopt, false, 1e-10, 1e-10, 1e-10, 1,
                       stop);
}

TEST(AsyncMPFit, GivesTheValueFittersResultAndStatus) {
    // Called once for each fitter, so both begin from the same start values and limits. The
    // unlimited decay rate would be near 0.7, above the upper limit of 0.5.
    auto makeInfos = [] {
        auto infos = records({1, 0.1});
        infos[1]->setLimited({true, true});
        infos[1]->setLimits({0, 0.5});  // the solution lies beyond: it ends on the limit
        return infos;
    };
    MPFit value(fittest::decay());
    const auto expected = value.fitData(kX, decayData(), std::nullopt, std::nullopt, makeInfos(), std::nullopt, false,
                                        1e-10, 1e-10, 1e-10, 1);
    auto shared = AsyncMPFit::make(fittest::decay());
    const auto result = start(*shared, makeInfos()).get();
    // These comparisons are exact, without tolerance, so both fitters have to do the same
    // arithmetic in the same order.
    EXPECT_EQ(result.parameters, expected.parameters);
    EXPECT_EQ(result.errors, expected.errors);
    EXPECT_EQ(result.covariance, expected.covariance);
    EXPECT_EQ(result.chi2, expected.chi2);
    EXPECT_EQ(static_cast<int>(shared->fitStatus()), static_cast<int>(value.fitStatus));
    EXPECT_EQ(shared->iPeggedUpper(), value.iPeggedUpper);
    EXPECT_EQ(description(shared->fitStatus()), description(value.fitStatus));
}

TEST(AsyncMPFit, AnAlreadyCancelledTaskStopsAtTheFirstCancellationPoint) {
    // The counter is shared through a pointer, so copies of the model callback still count into
    // the number the test reads.
    auto calls = std::make_shared<int>(0);
    auto shared = AsyncMPFit::make([calls](const std::vector<double>& x, const std::vector<double>& p,
                                           const std::optional<std::vector<double>>& e) {
        ++*calls;
        return fittest::decay()(x, p, e);
    });
    // A status set beforehand shows that the cancelled fit leaves it untouched.
    shared->setFitStatus(AsyncMPFit::MPFitStatus::successXTOL);
    std::stop_source source;
    source.request_stop();
    LogCapture log;
    auto future = start(*shared, records({1, 0.1}), source.get_token());
    // The cancellation surfaces when the result is fetched, not when the fit is started.
    EXPECT_THROW(future.get(), AsyncMPFit::CancellationError);
    EXPECT_EQ(*calls, 1);        // the start residuals only
    EXPECT_EQ(shared->x(), kX);  // the set-up ran
    EXPECT_EQ(shared->fitStatus(), AsyncMPFit::MPFitStatus::successXTOL);
    EXPECT_TRUE(log.records.empty());
    // Unlike a fit ended through its progress, this one leaves the progress unfinished.
    EXPECT_NE(shared->progress()->completedUnitCount(), shared->progress()->totalUnitCount());
}

// Cancelling through the progress counts as a fit error: it carries a message, is logged once, and
// still brings the progress to its end.
TEST(AsyncMPFit, ACancelledProgressRaisesItsOwnCanceledError) {
    auto shared = AsyncMPFit::make(fittest::decay());
    shared->progress()->cancel();
    LogCapture log;
    try {
        start(*shared, records({1, 0.1})).get();
        FAIL();
    } catch (const AsyncMPFit::MPFitError& e) {
        EXPECT_EQ(e.errorCase(), MPFitErrorCase::canceled);
        EXPECT_EQ(e.message(), "MPFit.fitData(): Canceled after 1 iterations");
    }
    const auto errors = log.withFlag(log::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].file, "Calcora/Fit/AsyncMPFit");
    EXPECT_EQ(shared->progress()->completedUnitCount(), shared->progress()->totalUnitCount());
}

TEST(AsyncMPFit, SetUpFailuresUseTheObjectsOwnErrorType) {
    auto shared = AsyncMPFit::make(fittest::decay());
    LogCapture log;
    // Six x values against two y values. The call itself returns a future, and the error waits in
    // it until get().
    auto future = shared->fitData(kX, {1, 2}, std::nullopt, std::nullopt, records({1, 0.1}), std::nullopt, false, 1e-10,
                                  1e-10, 1e-10, 1);
    try {
        future.get();
        // This handler comes first on purpose: if the object's error type were derived from the
        // value fitter's, it would be caught here and fail the test.
        FAIL();
    } catch (const MPFitError&) {
        FAIL() << "the value fitter's error type";
    } catch (const AsyncMPFit::MPFitError& e) {
        EXPECT_EQ(e.description(), "Improper input parameters");
    }
    ASSERT_EQ(log.withFlag(log::Error).size(), 1u);
    EXPECT_EQ(log.withFlag(log::Error)[0].file, "Calcora/Fit/AsyncMPFit");
}

TEST(AsyncMPFit, FitsFromTwoThreadsRunOneAfterTheOther) {
    std::mutex mutex;
    std::vector<double> order;  // the fit of every model call, from its external parameter
    auto shared = AsyncMPFit::make(
        [&](const std::vector<double>& x, const std::vector<double>& p, const std::optional<std::vector<double>>& e) {
            {
                std::lock_guard lock(mutex);
                order.push_back((*e)[0]);
            }
            // Gives the other thread a chance to run in the middle of a fit, which would mix the
            // two ids if fits were not kept apart.
            std::this_thread::yield();
            return fittest::decay()(x, p, e);
        });
    auto run = [&](double id) {
        // The id is captured by value because the parameter of run is gone once run returns, while
        // the thread may still need it.
        return std::async(std::launch::async, [&, id] {
            return shared
                ->fitData(kX, decayData(), std::nullopt, std::nullopt, records({1, 0.1}), std::vector<double>{id},
                          false, 1e-10, 1e-10, 1e-10, 1)
                .get();
        });
    };
    auto first = run(1);
    auto second = run(2);
    const auto a = first.get();
    const auto b = second.get();
    EXPECT_EQ(a.parameters, b.parameters);
    ASSERT_FALSE(order.empty());
    // Counts the places where neighbouring calls belong to different fits. An order of 1, 1, 2, 2
    // has one such place, while 1, 2, 1, 2 has three.
    std::size_t switches = 0;
    for (std::size_t i = 1; i < order.size(); ++i)
        switches += order[i] != order[i - 1];
    EXPECT_EQ(switches, 1u);                                                     // one block of calls per fit
    EXPECT_EQ(shared->externalParameters(), std::vector<double>{order.back()});  // the fields the last fit left
}

TEST(AsyncMPFit, TheModelMayUseTheObjectsAccessors) {
    std::shared_ptr<AsyncMPFit> shared;
    std::int64_t seen = 0;
    // The callback captures the pointer by reference because it is still null at this moment. A
    // copy would stay null.
    shared = AsyncMPFit::make(
        [&](const std::vector<double>& x, const std::vector<double>& p, const std::optional<std::vector<double>>& e) {
            seen = shared->maxIterations();  // runs on the executor: no waiting for itself
            return fittest::decay()(x, p, e);
        });
    shared->setMaxIterations(7);
    // The expected 200 below is the factor's starting value of 100, doubled in place.
    shared->modifyFactor([](double& f) { f *= 2; });
    start(*shared, records({1, 0.1})).get();
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(shared->factor(), 200);
}

// The third parameter is tied to the first with factor 3, so the 0 passed for it is replaced by 3
// * 5 = 15. The tie comes from prepareFit, which has to run first.
TEST(AsyncMPFit, StepRoutinesAndFullParametersWithTies) {
    auto shared = AsyncMPFit::make(fittest::polynomial());
    auto infos = records({1, 2, 3});
    infos[2]->setTiedToUUID(infos[0]->uuid());
    infos[2]->setTieFactor(3);
    shared->prepareFit({0, 1, 2}, {1, 1, 1}, std::nullopt, std::nullopt, infos, std::nullopt);
    EXPECT_EQ(shared->fullParameters({5, 6, 0}), (std::vector<double>{5, 6, 15}));  // ties applied
    EXPECT_DOUBLE_EQ(shared->euclideanNorm({3, 4}), 5);
    EXPECT_EQ(shared->iFree(), (std::vector<std::int64_t>{0, 1, 2}));
}

}  // namespace
}  // namespace calcora
