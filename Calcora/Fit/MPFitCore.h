#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Calcora/Fit/MPFitTypes.h"
#include "Calcora/Fit/Progress.h"

namespace calcora::detail {

// The Levenberg-Marquardt least-squares fitter: MINPACK-1's lmdif in the form
// of the MPFIT translation, with parameter limits, pegging at the limits,
// maximum steps and ties between parameters. One core serves both the value
// type MPFit and the serialised AsyncMPFit; Traits gives the status and error
// types and the source file named in log records:
//
//   struct Traits {
//       using Status = ...;  // the nine cases of MPFitStatus
//       using Error = ...;   // a BasicMPFitError
//       static constexpr const char* kSourceFile = "Calcora/Fit/...";
//   };
//
// The fields are the fitter's record; every one is plain to read and write.
template <class Traits>
class MPFitCore {
public:
    using Status = typename Traits::Status;
    using Error = typename Traits::Error;
    using Index = std::int64_t;
    // Called at the fit's extra cancellation points (top of every outer
    // iteration, before the status report, and top of every inner iteration);
    // it ends the fit by throwing.
    using CancellationPoint = std::function<void()>;

    explicit MPFitCore(MPFitFunction function);

    // --- the record, in order
    std::shared_ptr<Progress> progress;  // shared by copies
    double ftolerance = 1e-10;
    double xtolerance = 1e-10;
    double gtolerance = 1e-10;
    double factor = 100.0;
    Index maxIterations = 200;
    bool automaticDerivatives = true;  // stored only: derivatives are always finite differences
    bool fastNorm = true;
    bool rescale = false;
    Status fitStatus = Status::unknown;
    bool verbose = true;  // stored only
    std::vector<double> x;
    std::vector<double> y;
    std::vector<ParameterInfoRef> parameterInfo;
    std::optional<std::vector<double>> gaussScale;
    std::vector<double> parameters;
    bool anyLimit = false;
    bool anyTied = false;
    bool anyMinMaxSteps = false;
    Index numberFreeParameters = 0;
    std::vector<Index> iFree;
    bool peggedLower = false;
    bool peggedUpper = false;
    std::vector<Index> iPeggedLower;
    std::vector<Index> iPeggedUpper;
    Index progressUnitCount = 1;
    std::optional<std::vector<double>> externalParameters;
    MPFitFunction function;

    // --- the fit
    MPFitResult fitData(const std::vector<double>& x, const std::vector<double>& y,
                        const std::optional<std::vector<double>>& errors,
                        const std::optional<std::vector<double>>& weights,
                        const std::vector<ParameterInfoRef>& parameterInfo,
                        const std::optional<std::vector<double>>& externalParameters, bool verbose, double ftolerance,
                        double xtolerance, double gtolerance, Index progressUnitCount,
                        const CancellationPoint& cancellationPoint = {});

    // --- set-up: checks the input, resolves ties, chooses the free parameters
    void prepareFit(const std::vector<double>& x, const std::vector<double>& y,
                    const std::optional<std::vector<double>>& errors, const std::optional<std::vector<double>>& weights,
                    const std::vector<ParameterInfoRef>& parameterInfo,
                    const std::optional<std::vector<double>>& externalParameters);

    // --- model evaluation
    // `parameters` with free value k at position iFree[k]; ties not applied.
    std::vector<double> fullParameters(const std::vector<double>& freeValues) const;
    // Sets every tied parameter to tieFactor times its target, in one ascending pass.
    void applyTies(std::vector<double>& p) const;
    // Applies the ties to p, calls the model and returns (y - f) * scale, one per y.
    std::vector<double> computeResiduals(std::vector<double>& p) const;
    void setScaleFromWeights(const std::vector<double>& weights);
    void setScaleFromErrors(const std::vector<double>& errors);
    // Jacobian of the residuals by finite differences: one row per residual,
    // one column per free parameter. p is the full vector at xf, ties applied.
    FitMatrix finiteDifferenceJacobian(const std::vector<double>& xf, const std::vector<double>& fvec,
                                       const std::vector<double>& p) const;

    // --- linear algebra
    double euclideanNorm(const std::vector<double>& v) const;
    // Householder QR with column pivoting; columns stay in place, the pivot
    // order lives in ipvt alone.
    void qrFactorization(FitMatrix& a, std::vector<Index>& ipvt, std::vector<double>& rdiag,
                         std::vector<double>& acnorm, bool pivot) const;
    // Solves R z = Q^T b together with D x = 0 in the least-squares sense.
    void qrSolve(FitMatrix& r, const std::vector<Index>& ipvt, const std::vector<double>& diag,
                 const std::vector<double>& qtb, std::vector<double>& x, std::vector<double>& sdiag) const;
    // The Levenberg-Marquardt parameter of one trust-region step; x gets the step.
    double lmParameter(FitMatrix& r, const std::vector<Index>& ipvt, const std::vector<double>& diag,
                       const std::vector<double>& qtb, double delta, std::vector<double>& x, std::vector<double>& sdiag,
                       double par) const;

    // --- termination
    MPFitResult terminateFit(const std::vector<double>& p, const FitMatrix& fjac, const std::vector<Index>& ipvt,
                             Index degreesOfFreedom, double chi2) const;
    // (R^T R)^-1 in parameter order, with a rank cut-off; none when r is not square.
    std::optional<FitMatrix> computeCovarianceMatrix(const FitMatrix& r, const std::vector<Index>& ipvt,
                                                     double tolerance) const;

    // --- reports: progress and the per-iteration log lines
    void reportStatus(const std::vector<double>& p, Index iterations, double fnorm, Index degreesOfFreedom) const;

    // A parameter's name, or its uuid text when it has none.
    static std::string label(const ParameterInfo& info);

private:
    // The steps of prepareFit, in its order: the data and their scale, the
    // ties, the free parameters with the flags of limits and steps, the limits.
    void takeData(const std::vector<double>& x, const std::vector<double>& y,
                  const std::optional<std::vector<double>>& errors, const std::optional<std::vector<double>>& weights);
    void resolveTies(const std::vector<ParameterInfoRef>& infos);
    void chooseFreeParameters(const std::vector<ParameterInfoRef>& infos);
    void checkLimits(const std::vector<ParameterInfoRef>& infos);

    // The working state of one fit, in the names of MINPACK's lmdif: the free
    // values xv, the residuals fvec and their norm, the scaled Jacobian fjac
    // (the packed R after each outer step), the pivots, Q^T fvec in qtf, the
    // scales diag and the trust region delta with its Levenberg-Marquardt
    // parameter par; wa1 to wa4 are work vectors.
    struct FitState {
        std::size_t m = 0;  // residuals
        std::size_t n = 0;  // free parameters
        std::vector<ParameterInfoRef> free;
        std::vector<double> xv;
        std::vector<double> fvec;
        double fnorm = 0.0;
        FitMatrix fjac;
        std::vector<Index> ipvt;
        std::vector<double> diag;
        std::vector<double> qtf;
        std::vector<double> wa1, wa2, wa3, wa4;
        Index iter = 1;
        double delta = 0.0;
        double par = 0.0;
        double xnorm = 0.0;
        double gnorm = 0.0;
        Index dof = 1;
    };
    // What one trial step achieved: the actual and predicted reductions of the
    // sum of squares and their ratio.
    struct TrialOutcome {
        double actred = 0.0;
        double prered = 0.0;
        double ratio = 0.0;
    };

    // The state after the set-up: residuals and norm at the start values.
    FitState startFit();
    // One outer iteration up to the trial steps: status report, Jacobian,
    // pegging, QR factorisation, Q^T fvec and the scaled gradient. A status
    // when the gradient test (or a zero iteration limit) ends the fit.
    std::optional<Status> outerStep(FitState& s, const CancellationPoint& cancellationPoint);
    // Zeroes the Jacobian columns of parameters pegged at a limit whose
    // gradient points out of the allowed range, and notes the pegged ones.
    void handlePeggedParameters(FitState& s);
    // Applies the Householder reflections to fvec (giving qtf) and packs R into
    // the leading n x n of fjac; fails on a value that is not finite.
    void formQtfAndPackR(FitState& s);
    // The inner iterations: trial steps until one is accepted (the next outer
    // iteration, no status) or a convergence test ends the fit (its status).
    std::optional<Status> trialSteps(FitState& s, const CancellationPoint& cancellationPoint);
    // The Levenberg-Marquardt step in wa1 and the trial values in wa2, held
    // within the limits and maximum steps; returns the step's scale alpha.
    double trialStep(FitState& s);
    // Evaluates the trial values, adjusts the trust region and accepts them
    // when they reduce the sum of squares enough.
    TrialOutcome evaluateTrial(FitState& s, double alpha);
    // The convergence tests after a trial, in MINPACK's order.
    std::optional<Status> convergence(const FitState& s, const TrialOutcome& trial) const;

    [[noreturn]] void failSetUp(const std::string& text, ParameterInfoRef record, long line);
    [[noreturn]] void failFit(typename Error::Case errorCase, const std::string& message, const std::string& logged,
                              long line);
};

}  // namespace calcora::detail
