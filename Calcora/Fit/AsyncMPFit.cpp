/*
 * Passes each call on to the fitter core as a task on the object's serial executor, so that two
 * threads are never inside the core at once. A whole fit is handed over as one task and answered
 * by a future, while the single steps block until their task is done. Each step is a task of its
 * own: another caller's work can come between prepareFit and the steps that rely on it, so callers
 * who run the steps by hand must keep others away from the object meanwhile.
 */
#include "Calcora/Fit/AsyncMPFit.h"

#include "Calcora/Fit/MPFitCoreImpl.h"

namespace calcora {

std::string description(AsyncMPFit::MPFitStatus status) {
    // The conversion goes by number, so both enumerations must list their statuses in the same
    // order.
    return description(static_cast<MPFitStatus>(static_cast<int>(status)));
}

namespace detail {
// The one instantiation of the core for these traits; the header declares it extern, so files that
// include it do not build their own.
template class MPFitCore<AsyncMPFit::Traits>;
}  // namespace detail

AsyncMPFit::AsyncMPFit(MPFitFunction function) : core_(std::move(function)) {}

std::future<MPFitResult> AsyncMPFit::fitData(std::vector<double> x, std::vector<double> y,
                                             std::optional<std::vector<double>> errors,
                                             std::optional<std::vector<double>> weights,
                                             std::vector<ParameterInfoRef> parameterInfo,
                                             std::optional<std::vector<double>> externalParameters, bool verbose,
                                             double ftolerance, double xtolerance, double gtolerance,
                                             std::int64_t progressUnitCount, std::stop_token stop) {
    // The call returns before the fit has run, so the task owns its arguments. It holds only a
    // plain pointer to the object, which works because executor_ is destroyed first and finishes
    // its tasks while core_ still exists.
    return executor_.async([this, x = std::move(x), y = std::move(y), errors = std::move(errors),
                            weights = std::move(weights), parameterInfo = std::move(parameterInfo),
                            externalParameters = std::move(externalParameters), verbose, ftolerance, xtolerance,
                            gtolerance, progressUnitCount, stop = std::move(stop)] {
        // The reference is to the task's own copy of the token, which lives as long as the fit. A
        // default token never reports a stop, so such a fit runs on.
        const auto cancellationPoint = [&stop] {
            if (stop.stop_requested()) throw CancellationError();
        };
        return core_.fitData(x, y, errors, weights, parameterInfo, externalParameters, verbose, ftolerance, xtolerance,
                             gtolerance, progressUnitCount, cancellationPoint);
    });
}

void AsyncMPFit::prepareFit(const std::vector<double>& x, const std::vector<double>& y,
                            const std::optional<std::vector<double>>& errors,
                            const std::optional<std::vector<double>>& weights,
                            const std::vector<ParameterInfoRef>& parameterInfo,
                            const std::optional<std::vector<double>>& externalParameters) {
    // Capturing by reference is enough here and in the steps below, because sync returns only
    // after the task has run. Other threads must not change the arguments during the wait.
    executor_.sync([&] { core_.prepareFit(x, y, errors, weights, parameterInfo, externalParameters); });
}

std::vector<double> AsyncMPFit::computeResiduals(std::vector<double>& p) {
    return executor_.sync([&] { return core_.computeResiduals(p); });
}

void AsyncMPFit::applyTies(std::vector<double>& p) {
    executor_.sync([&] { core_.applyTies(p); });
}

std::vector<double> AsyncMPFit::fullParameters(const std::vector<double>& freeValues) {
    // Both core calls share one task, so no other caller can change the ties or the free
    // parameters between them. The ties come second because they work on the full vector.
    return executor_.sync([&] {
        auto p = core_.fullParameters(freeValues);
        core_.applyTies(p);
        return p;
    });
}

void AsyncMPFit::setScaleFromWeights(const std::vector<double>& weights) {
    // Takes its turn like any other task: a fit handed over earlier does not see the new scale.
    executor_.sync([&] { core_.setScaleFromWeights(weights); });
}

void AsyncMPFit::setScaleFromErrors(const std::vector<double>& errors) {
    executor_.sync([&] { core_.setScaleFromErrors(errors); });
}

FitMatrix AsyncMPFit::finiteDifferenceJacobian(const std::vector<double>& xf, const std::vector<double>& fvec,
                                               const std::vector<double>& p) {
    return executor_.sync([&] { return core_.finiteDifferenceJacobian(xf, fvec, p); });
}

double AsyncMPFit::euclideanNorm(const std::vector<double>& v) {
    return executor_.sync([&] { return core_.euclideanNorm(v); });
}

void AsyncMPFit::qrFactorization(FitMatrix& a, std::vector<std::int64_t>& ipvt, std::vector<double>& rdiag,
                                 std::vector<double>& acnorm, bool pivot) {
    // The core works directly on the caller's matrix and vectors, so whatever it writes there is
    // in place when the call returns.
    executor_.sync([&] { core_.qrFactorization(a, ipvt, rdiag, acnorm, pivot); });
}

double AsyncMPFit::lmParameter(FitMatrix& r, const std::vector<std::int64_t>& ipvt, const std::vector<double>& diag,
                               const std::vector<double>& qtb, double delta, std::vector<double>& x,
                               std::vector<double>& sdiag, double par) {
    return executor_.sync([&] { return core_.lmParameter(r, ipvt, diag, qtb, delta, x, sdiag, par); });
}

void AsyncMPFit::qrSolve(FitMatrix& r, const std::vector<std::int64_t>& ipvt, const std::vector<double>& diag,
                         const std::vector<double>& qtb, std::vector<double>& x, std::vector<double>& sdiag) {
    executor_.sync([&] { core_.qrSolve(r, ipvt, diag, qtb, x, sdiag); });
}

MPFitResult AsyncMPFit::terminateFit(const std::vector<double>& p, const FitMatrix& fjac,
                                     const std::vector<std::int64_t>& ipvt, std::int64_t degreesOfFreedom,
                                     double chi2) {
    return executor_.sync([&] { return core_.terminateFit(p, fjac, ipvt, degreesOfFreedom, chi2); });
}

std::optional<FitMatrix> AsyncMPFit::computeCovarianceMatrix(const FitMatrix& r, const std::vector<std::int64_t>& ipvt,
                                                             double tolerance) {
    return executor_.sync([&] { return core_.computeCovarianceMatrix(r, ipvt, tolerance); });
}

void AsyncMPFit::reportStatus(const std::vector<double>& p, std::int64_t iterations, double fnorm,
                              std::int64_t degreesOfFreedom) {
    // Called from another thread during a fit, this waits until the fit has ended, so it cannot
    // show progress midway.
    executor_.sync([&] { core_.reportStatus(p, iterations, fnorm, degreesOfFreedom); });
}

}  // namespace calcora
