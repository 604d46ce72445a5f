#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>

#include "Calcora/Fit/MPFitCore.h"
#include "Calcora/Fit/SerialExecutor.h"

namespace calcora {

struct AsyncMPFitErrorTag {};

// The serialised twin of MPFit: a shared object whose whole state lives on its
// own serial executor, so that one object can serve concurrent callers. It has
// MPFit's fields, defaults, algorithms, statuses and errors (as its own nested
// types). Every member waits for the executor; a fit occupies it to its end,
// and the model function runs on it (it may use the object's accessors).
//
// A running fit stops when the stop token given to fitData is triggered (at
// the next outer or inner iteration, with CancellationError: no log record,
// progress untouched, fitStatus unchanged) or when `progress` is cancelled (at
// the next inner iteration, with MPFitError canceled, as MPFit does).
class AsyncMPFit {
public:
    enum class MPFitStatus {
        unknown,
        successFTOL,
        successXTOL,
        successFTOLandXTOL,
        successGTOL,
        successMaxIterations,
        successFTOLtooSmall,
        successXTOLtooSmall,
        successGTOLtooSmall,
    };
    using MPFitError = BasicMPFitError<AsyncMPFitErrorTag>;

    // The task that ran the fit was cancelled.
    class CancellationError : public std::exception {
    public:
        const char* what() const noexcept override { return "The fit's task was cancelled"; }
    };

    explicit AsyncMPFit(MPFitFunction function);
    static std::shared_ptr<AsyncMPFit> make(MPFitFunction function) {
        return std::make_shared<AsyncMPFit>(std::move(function));
    }
    AsyncMPFit(const AsyncMPFit&) = delete;
    AsyncMPFit& operator=(const AsyncMPFit&) = delete;

    // The fit, run on the executor after the work handed over before it. The
    // future gives the result, or MPFitError, or CancellationError.
    std::future<MPFitResult> fitData(std::vector<double> x, std::vector<double> y,
                                     std::optional<std::vector<double>> errors,
                                     std::optional<std::vector<double>> weights,
                                     std::vector<ParameterInfoRef> parameterInfo,
                                     std::optional<std::vector<double>> externalParameters, bool verbose,
                                     double ftolerance, double xtolerance, double gtolerance,
                                     std::int64_t progressUnitCount, std::stop_token stop = {});

    // --- fields: get, set and modify in place (on the executor); name is a
    // member of the core, so it takes no parentheses.
    // NOLINTBEGIN(bugprone-macro-parentheses)
#define CALCORA_ASYNC_MPFIT_FIELD(Type, name, Name)                        \
    Type name() const {                                                    \
        return executor_.sync([this] { return core_.name; });              \
    }                                                                      \
    void set##Name(Type value) {                                           \
        executor_.sync([this, &value] { core_.name = std::move(value); }); \
    }                                                                      \
    void modify##Name(const std::function<void(Type&)>& change) {          \
        executor_.sync([this, &change] { change(core_.name); });           \
    }
    // NOLINTEND(bugprone-macro-parentheses)
    CALCORA_ASYNC_MPFIT_FIELD(std::shared_ptr<Progress>, progress, Progress)
    CALCORA_ASYNC_MPFIT_FIELD(double, ftolerance, Ftolerance)
    CALCORA_ASYNC_MPFIT_FIELD(double, xtolerance, Xtolerance)
    CALCORA_ASYNC_MPFIT_FIELD(double, gtolerance, Gtolerance)
    CALCORA_ASYNC_MPFIT_FIELD(double, factor, Factor)
    CALCORA_ASYNC_MPFIT_FIELD(std::int64_t, maxIterations, MaxIterations)
    CALCORA_ASYNC_MPFIT_FIELD(bool, automaticDerivatives, AutomaticDerivatives)
    CALCORA_ASYNC_MPFIT_FIELD(bool, fastNorm, FastNorm)
    CALCORA_ASYNC_MPFIT_FIELD(bool, rescale, Rescale)
    CALCORA_ASYNC_MPFIT_FIELD(MPFitStatus, fitStatus, FitStatus)
    CALCORA_ASYNC_MPFIT_FIELD(bool, verbose, Verbose)
    CALCORA_ASYNC_MPFIT_FIELD(std::vector<double>, x, X)
    CALCORA_ASYNC_MPFIT_FIELD(std::vector<double>, y, Y)
    CALCORA_ASYNC_MPFIT_FIELD(std::vector<ParameterInfoRef>, parameterInfo, ParameterInfo)
    CALCORA_ASYNC_MPFIT_FIELD(std::optional<std::vector<double>>, gaussScale, GaussScale)
    CALCORA_ASYNC_MPFIT_FIELD(std::vector<double>, parameters, Parameters)
    CALCORA_ASYNC_MPFIT_FIELD(bool, anyLimit, AnyLimit)
    CALCORA_ASYNC_MPFIT_FIELD(bool, anyTied, AnyTied)
    CALCORA_ASYNC_MPFIT_FIELD(bool, anyMinMaxSteps, AnyMinMaxSteps)
    CALCORA_ASYNC_MPFIT_FIELD(std::int64_t, numberFreeParameters, NumberFreeParameters)
    CALCORA_ASYNC_MPFIT_FIELD(std::vector<std::int64_t>, iFree, IFree)
    CALCORA_ASYNC_MPFIT_FIELD(bool, peggedLower, PeggedLower)
    CALCORA_ASYNC_MPFIT_FIELD(bool, peggedUpper, PeggedUpper)
    CALCORA_ASYNC_MPFIT_FIELD(std::vector<std::int64_t>, iPeggedLower, IPeggedLower)
    CALCORA_ASYNC_MPFIT_FIELD(std::vector<std::int64_t>, iPeggedUpper, IPeggedUpper)
    CALCORA_ASYNC_MPFIT_FIELD(std::int64_t, progressUnitCount, ProgressUnitCount)
    CALCORA_ASYNC_MPFIT_FIELD(std::optional<std::vector<double>>, externalParameters, ExternalParameters)
    CALCORA_ASYNC_MPFIT_FIELD(MPFitFunction, function, Function)
#undef CALCORA_ASYNC_MPFIT_FIELD

    // --- the steps of a fit, each run on the executor with MPFit's behaviour
    void prepareFit(const std::vector<double>& x, const std::vector<double>& y,
                    const std::optional<std::vector<double>>& errors, const std::optional<std::vector<double>>& weights,
                    const std::vector<ParameterInfoRef>& parameterInfo,
                    const std::optional<std::vector<double>>& externalParameters);
    std::vector<double> computeResiduals(std::vector<double>& p);
    void applyTies(std::vector<double>& p);
    // The full parameter vector of the free values, ties applied.
    std::vector<double> fullParameters(const std::vector<double>& freeValues);
    void setScaleFromWeights(const std::vector<double>& weights);
    void setScaleFromErrors(const std::vector<double>& errors);
    FitMatrix finiteDifferenceJacobian(const std::vector<double>& xf, const std::vector<double>& fvec,
                                       const std::vector<double>& p);
    double euclideanNorm(const std::vector<double>& v);
    void qrFactorization(FitMatrix& a, std::vector<std::int64_t>& ipvt, std::vector<double>& rdiag,
                         std::vector<double>& acnorm, bool pivot);
    double lmParameter(FitMatrix& r, const std::vector<std::int64_t>& ipvt, const std::vector<double>& diag,
                       const std::vector<double>& qtb, double delta, std::vector<double>& x, std::vector<double>& sdiag,
                       double par);
    void qrSolve(FitMatrix& r, const std::vector<std::int64_t>& ipvt, const std::vector<double>& diag,
                 const std::vector<double>& qtb, std::vector<double>& x, std::vector<double>& sdiag);
    MPFitResult terminateFit(const std::vector<double>& p, const FitMatrix& fjac, const std::vector<std::int64_t>& ipvt,
                             std::int64_t degreesOfFreedom, double chi2);
    std::optional<FitMatrix> computeCovarianceMatrix(const FitMatrix& r, const std::vector<std::int64_t>& ipvt,
                                                     double tolerance);
    void reportStatus(const std::vector<double>& p, std::int64_t iterations, double fnorm,
                      std::int64_t degreesOfFreedom);

    // Traits of the shared fitter core (public for its instantiation only).
    struct Traits {
        using Status = MPFitStatus;
        using Error = MPFitError;
        static constexpr const char* kSourceFile = "Calcora/Fit/AsyncMPFit";
    };

private:
    detail::MPFitCore<Traits> core_;
    mutable SerialExecutor executor_;  // last: it finishes the work handed over before the fields go
};

std::string description(AsyncMPFit::MPFitStatus status);

namespace detail {
extern template class MPFitCore<AsyncMPFit::Traits>;
}  // namespace detail

}  // namespace calcora
