/*
 * Fits a model to data by Levenberg-Marquardt least squares. fitData checks and stores the input
 * through prepareFit, then alternates outerStep, which differentiates the residuals and factors
 * the Jacobian, with trialSteps, which tries damped steps until one is accepted or a Status ends
 * the fit. terminateFit turns the last factor into a covariance and parameter errors. FitState
 * carries the iteration's values and reuses its work vectors for several quantities, so the order
 * of the steps within an iteration matters. Member fields hold the data, the free parameter
 * positions and the pegged lists that the steps share.
 */
#pragma once

// The definitions of MPFitCore, included by the two source files that
// instantiate it (MPFit.cpp and AsyncMPFit.cpp).

#include <algorithm>
#include <cmath>
#include <limits>

#include "Calcora/Fit/MPFitCore.h"
#include "Calcora/Log.h"
#include "Tessel/NumberText.h"

namespace calcora::detail {

namespace fitconst {
// The spacing of doubles just above 1. It serves as the rank threshold in lmParameter, the limit
// rounding in trialStep and the floor of the last tests in convergence.
inline constexpr double kMachineEpsilon = 2.220446049250313e-16;    // 2^-52
inline constexpr double kSmallestNormal = 2.2250738585072014e-308;  // smallest positive normal
// euclideanNorm compares the largest magnitude with these two bounds, adjusted by the vector
// length, to decide whether plain squares could underflow or overflow.
inline constexpr double kRdwarf = 1.8269129119256895e-153;          // 10 sqrt(1.5 smallest normal)
inline constexpr double kRgiant = 1.3407807929942596e153;           // 0.1 sqrt(largest finite)
// The square root of kMachineEpsilon. For a forward difference this balances the truncation error,
// which grows with the step, against the rounding error, which grows as the step shrinks.
inline constexpr double kDerivativeStep = 1.4901161193847656e-8;    // 2^-26
// Relative to the first diagonal element of R. Pivoting puts the column of largest norm first, so
// a diagonal element far below it marks a direction that the data do not determine.
inline constexpr double kCovarianceTolerance = 1e-14;

// These strings name the reporting method in log entries. They are plain text, so a renamed method
// needs its string changed by hand.
inline constexpr const char* kFitData =
    "fitData(x:y:errors:weights:parameterInfo:externalParameters:verbose:ftolerance:xtolerance:gtolerance:"
    "progressUnitCount:)";
inline constexpr const char* kPrepareFit = "prepareFit(x:y:errors:weights:parameterInfo:externalParameters:)";
inline constexpr const char* kReportStatus = "reportStatus(_:iterations:fnorm:degreesOfFreedom:)";
inline constexpr const char* kTerminateFit = "terminateFit(p:fjac:ipvt:degreesOfFreedom:chi2:)";
inline constexpr const char* kCovariance = "computeCovarianceMatrix(_:ipvt:tolerance:)";
}  // namespace fitconst

// fitData replaces this initial total once the iteration limit and the unit count are known.
template <class Traits>
MPFitCore<Traits>::MPFitCore(MPFitFunction model)
    : progress(std::make_shared<Progress>(-1)), function(std::move(model)) {}

// Names a parameter in error messages: its own name if it has one, otherwise the text of its uuid,
// so that a message can still be traced to one record.
template <class Traits>
std::string MPFitCore<Traits>::label(const ParameterInfo& info) {
    if (auto name = info.name()) return *name;
    return info.uuid().text();
}

// ---------------------------------------------------------------- set-up

template <class Traits>
void MPFitCore<Traits>::failSetUp(const std::string& text, ParameterInfoRef record, long line) {
    // The admits test comes first so that the message is only assembled when it will be written.
    if (log::admits(log::Error)) {
        log::write(log::Error, "MPFit.fitData: " + text, Traits::kSourceFile, fitconst::kPrepareFit, line);
    }
    // Completed before the throw, so that whoever watches the progress does not wait for a fit
    // that never started. This method does not return, and its callers rely on that: they go on as
    // if the tested condition held.
    progress->complete();
    throw Error(Error::Case::failedImproperInputParameters, text, std::move(record));
}

// Validates the input and loads it into the members. The order matters: null records are refused
// before anything dereferences them, resolveTies sets anyTied before chooseFreeParameters reads
// it, and chooseFreeParameters fills iFree before checkLimits walks it. A failure part way leaves
// the members partly replaced, so they are only usable after a call that returns.
template <class Traits>
void MPFitCore<Traits>::prepareFit(const std::vector<double>& xIn, const std::vector<double>& yIn,
                                   const std::optional<std::vector<double>>& errors,
                                   const std::optional<std::vector<double>>& weights,
                                   const std::vector<ParameterInfoRef>& infos,
                                   const std::optional<std::vector<double>>& external) {
    const bool missingRecord = std::any_of(infos.begin(), infos.end(), [](const auto& r) { return !r; });
    // Empty x or y is refused here too, under the same message as a missing record.
    if (infos.empty() || missingRecord || xIn.empty() || yIn.empty()) {
        failSetUp("No parameter info provided", nullptr, __LINE__);
    }
    takeData(xIn, yIn, errors, weights);

    parameterInfo = infos;
    // The start values, one per record and in record order, fixed and tied parameters included.
    // The positions in iFree and the tie indices refer to this order.
    parameters.clear();
    parameters.reserve(infos.size());
    for (const auto& info : infos)
        parameters.push_back(info->value());

    resolveTies(infos);
    chooseFreeParameters(infos);
    checkLimits(infos);

    externalParameters = external;

    // The tolerances were stored by fitData just before this call. They must be positive: with
    // gtolerance above 0, a perfect start (fnorm 0, so gnorm 0) ends in outerStep before
    // evaluateTrial would divide by fnorm.
    if (ftolerance <= 0 || xtolerance <= 0 || gtolerance <= 0 || maxIterations < 0 || factor <= 0) {
        failSetUp("tolerances are inconsistent", nullptr, __LINE__);
    }
    // The progress total is maxIterations / progressUnitCount.
    if (progressUnitCount < 1) failSetUp("progressUnitCount must be at least 1", nullptr, __LINE__);
}

// Stores the data and turns weights or errors into one factor per residual. Weights win when both
// are given, and the errors are then not looked at, even if the weights vector is empty. Vectors
// longer than y are accepted and their extra values go unused.
template <class Traits>
void MPFitCore<Traits>::takeData(const std::vector<double>& xIn, const std::vector<double>& yIn,
                                 const std::optional<std::vector<double>>& errors,
                                 const std::optional<std::vector<double>>& weights) {
    using tessel::integerText;
    // The residuals pair x and y by index: their lengths must agree.
    if (xIn.size() != yIn.size()) {
        failSetUp("x and y differ in length (" + integerText(std::uint64_t(xIn.size())) + " and " +
                      integerText(std::uint64_t(yIn.size())) + ")",
                  nullptr, __LINE__);
    }
    x = xIn;
    y = yIn;

    // Weighting; one weight or error per data point. Without either the
    // residuals are unscaled (a reused fitter does not keep an old scale).
    if (weights) {
        if (!weights->empty() && weights->size() < y.size()) {
            failSetUp("weights has fewer values than y (" + integerText(std::uint64_t(weights->size())) + " < " +
                          integerText(std::uint64_t(y.size())) + ")",
                      nullptr, __LINE__);
        }
        setScaleFromWeights(*weights);
    } else if (errors) {
        if (!errors->empty() && errors->size() < y.size()) {
            failSetUp("errors has fewer values than y (" + integerText(std::uint64_t(errors->size())) + " < " +
                          integerText(std::uint64_t(y.size())) + ")",
                      nullptr, __LINE__);
        }
        setScaleFromErrors(*errors);
    } else {
        gaussScale.reset();
    }
}

// Turns each tie from a uuid into a position in the parameter list, so that applyTies needs no
// search on each model evaluation. The position is written into the record itself, so the records
// that the caller passed in are changed.
template <class Traits>
void MPFitCore<Traits>::resolveTies(const std::vector<ParameterInfoRef>& infos) {
    anyTied = false;
    for (const auto& info : infos) {
        if (info->tiedToUUID()) {
            anyTied = true;
            break;
        }
    }

    // Resolve each target uuid to a position. A target that is tied itself
    // (which includes a parameter tied to itself and every cycle) is refused:
    // one pass of applyTies could not give the tied values.
    for (const auto& info : infos) {
        const auto target = info->tiedToUUID();
        if (!target) continue;
        Index found = -1;
        // The first record with the wanted uuid wins if several share it.
        for (std::size_t k = 0; k < infos.size(); ++k) {
            if (infos[k]->uuid() == *target) {
                found = static_cast<Index>(k);
                break;
            }
        }
        if (found < 0) failSetUp("tied parameter " + label(*info) + " does not exist", info, __LINE__);
        const auto& targetInfo = infos[static_cast<std::size_t>(found)];
        // With a chain such as a tied to b and b tied to c, one pass in list order would compute a
        // from the old b. Refusing chains makes the result independent of the order of the
        // records.
        if (targetInfo->tiedToUUID()) {
            failSetUp(
                "parameter " + label(*info) + " is tied to parameter " + label(*targetInfo) + ", which is tied itself",
                info, __LINE__);
        }
        info->setTiedToIndex(found);
    }
}

// Sets the flags that choose the step handling in trialStep and collects the positions of the
// parameters to vary. Fixed parameters are passed over throughout, so their limits and step bounds
// have no effect on the fit.
template <class Traits>
void MPFitCore<Traits>::chooseFreeParameters(const std::vector<ParameterInfoRef>& infos) {
    using tessel::integerText;
    // A tie alone also selects the longer path through trialStep and the call of
    // handlePeggedParameters.
    anyLimit = anyTied;
    for (const auto& info : infos) {
        if (info->fixed()) continue;
        const auto flags = info->limited();
        if ((flags.size() > 0 && flags[0]) || (flags.size() > 1 && flags[1])) {
            anyLimit = true;
            break;
        }
    }

    anyMinMaxSteps = false;
    for (const auto& info : infos) {
        if (info->fixed()) continue;
        if (info->minStep() || info->maxStep()) {
            anyMinMaxSteps = true;
            break;
        }
    }

    for (const auto& info : infos) {
        if (info->fixed()) continue;
        const auto minStep = info->minStep();
        const auto maxStep = info->maxStep();
        if (minStep && maxStep && *minStep > *maxStep) {
            failSetUp("parameter " + label(*info) + "'s minStep is greater than maxStep", info, __LINE__);
        }
    }

    // Ascending positions in the full list. Index j of the free vectors, such as FitState's xv,
    // stands for parameter iFree[j]; with the second of three parameters fixed, iFree is {0, 2}.
    iFree.clear();
    for (std::size_t k = 0; k < infos.size(); ++k) {
        if (!infos[k]->fixed()) iFree.push_back(static_cast<Index>(k));
    }
    if (iFree.empty()) failSetUp("Model has no free parameters", nullptr, __LINE__);
    numberFreeParameters = static_cast<Index>(iFree.size());
    // The triangular factor has one row per free parameter.
    if (y.size() < iFree.size()) {
        failSetUp("fewer data points than free parameters (" + integerText(std::uint64_t(y.size())) + " < " +
                      integerText(std::uint64_t(iFree.size())) + ")",
                  nullptr, __LINE__);
    }
}

// Refuses start values outside their limits and empty or single-point ranges, for free parameters
// only. The fit relies on starting inside: trialStep shortens steps to stay within the limits and
// assumes that the current value already does.
template <class Traits>
void MPFitCore<Traits>::checkLimits(const std::vector<ParameterInfoRef>& infos) {
    using tessel::shortestText;
    for (Index k : iFree) {
        const auto& info = infos[static_cast<std::size_t>(k)];
        const auto flags = info->limited();
        const auto limits = info->limits();
        const bool lowerOn = flags.size() > 0 && flags[0] && limits.size() > 0;
        const bool upperOn = flags.size() > 1 && flags[1] && limits.size() > 1;
        // Equal limits are refused as well, since they leave no room to move; such a parameter has
        // to be marked fixed instead.
        if (lowerOn && upperOn && limits[0] >= limits[1]) {
            failSetUp(label(*info) + " parameter info limits are not consistent -> limit 1 < limit 0 (" +
                          shortestText(limits[1]) + " < " + shortestText(limits[0]) + ")",
                      info, __LINE__);
        }
        if (lowerOn) {
            const double start = info->value();
            // A start value exactly on a limit is allowed. handlePeggedParameters then decides
            // from the gradient whether it may move.
            if (limits[0] > start) {
                failSetUp(label(*info) + " parameter info limits are not consistent -> start value < limit 0 (" +
                              shortestText(start) + " < " + shortestText(limits[0]) + ")",
                          info, __LINE__);
            }
        }
        if (upperOn) {
            const double start = info->value();
            if (start > limits[1]) {
                failSetUp(label(*info) + " parameter info limits are not consistent -> start value > limit 1 (" +
                              shortestText(start) + " > " + shortestText(limits[1]) + ")",
                          info, __LINE__);
            }
        }
    }
}

// ---------------------------------------------------------------- model evaluation

template <class Traits>
std::vector<double> MPFitCore<Traits>::fullParameters(const std::vector<double>& freeValues) const {
    std::vector<double> p = parameters;
    const std::size_t n = std::min(iFree.size(), freeValues.size());
    for (std::size_t k = 0; k < n; ++k) {
        const auto position = static_cast<std::size_t>(iFree[k]);
        if (position < p.size()) p[position] = freeValues[k];
    }
    return p;
}

// Overwrites each tied entry with tieFactor times its target, in place; a factor of 2 and a target
// of 3 give 6. One pass is enough because resolveTies refuses targets that are tied themselves.
// terminateFit also uses it on the error list.
template <class Traits>
void MPFitCore<Traits>::applyTies(std::vector<double>& p) const {
    if (!anyTied) return;
    const std::size_t count = std::min(p.size(), parameterInfo.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& info = parameterInfo[i];
        if (!info || !info->tiedToUUID()) continue;
        const double tieFactor = info->tieFactor();
        const Index target = info->tiedToIndex();
        // An unresolved tie leaves the value alone.
        if (target < 0 || static_cast<std::size_t>(target) >= p.size()) continue;
        p[i] = tieFactor * p[static_cast<std::size_t>(target)];
    }
}

// Calls the model and returns (y - f) times the scale, always with one entry per data point. The
// argument is changed: its tied entries are updated first, so the model sees consistent values and
// the caller gets them back. The sign, data minus model, is why trialStep negates the solution of
// the linear problem.
template <class Traits>
std::vector<double> MPFitCore<Traits>::computeResiduals(std::vector<double>& p) const {
    applyTies(p);
    // An unset model gives no values, so every residual becomes NaN instead of the call failing.
    const std::vector<double> f = function ? function(x, p, externalParameters) : std::vector<double>{};
    const std::size_t m = y.size();
    std::vector<double> r(m);
    // A model that gives fewer values than data points, or a scale shorter
    // than the data, gives NaN residuals where values are missing.
    constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
    const std::size_t modelCount = std::min(f.size(), m);
    if (gaussScale) {
        const auto& s = *gaussScale;
        const std::size_t common = std::min(modelCount, s.size());
        for (std::size_t i = 0; i < common; ++i)
            r[i] = (y[i] - f[i]) * s[i];
        for (std::size_t i = common; i < m; ++i)
            r[i] = kMissing;
    } else {
        for (std::size_t i = 0; i < modelCount; ++i)
            r[i] = y[i] - f[i];
        for (std::size_t i = modelCount; i < m; ++i)
            r[i] = kMissing;
    }
    return r;
}

// The factor is the square root of the weight because the residuals are squared later: a weight of
// 4 gives a factor of 2, which adds 4 times the squared difference to chi square. A weight of 0
// removes the influence of its point, though the point still counts in the degrees of freedom.
template <class Traits>
void MPFitCore<Traits>::setScaleFromWeights(const std::vector<double>& weights) {
    if (weights.empty()) {
        gaussScale.reset();
        return;
    }
    std::vector<double> scale(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        scale[i] = std::sqrt(std::fabs(weights[i]));
    gaussScale = std::move(scale);
}

// The factor is the reciprocal of the error, so an error of 0.5 doubles its residual, the same as
// a weight of 4. The sign of an error is ignored.
template <class Traits>
void MPFitCore<Traits>::setScaleFromErrors(const std::vector<double>& errors) {
    if (errors.empty()) {
        gaussScale.reset();
        return;
    }
    std::vector<double> scale(errors.size());
    for (std::size_t i = 0; i < errors.size(); ++i)
        scale[i] = 1.0 / std::fabs(errors[i]);
    gaussScale = std::move(scale);
}

// Differentiates the residuals, not the model, with respect to each free parameter; rows are data
// points and columns follow iFree. The cost is one model call per one-sided column and two per
// two-sided one. Because computeResiduals applies the ties, a column includes the effect of
// everything tied to its parameter, and a free parameter that is itself tied gets a column of
// zeros.
template <class Traits>
FitMatrix MPFitCore<Traits>::finiteDifferenceJacobian(const std::vector<double>& xf, const std::vector<double>& fvec,
                                                      const std::vector<double>& p) const {
    const std::size_t n = std::min(xf.size(), iFree.size());
    const std::size_t m = fvec.size();
    FitMatrix jac(m, std::vector<double>(xf.size(), 0.0));
    std::vector<double> steps(n);
    std::vector<ParameterInfo::Side> sides(n);

    for (std::size_t j = 0; j < n; ++j) {
        const auto& info = parameterInfo[static_cast<std::size_t>(iFree[j])];
        const double value = xf[j];
        double h;
        // A relative step takes precedence over an absolute one, and the default is relative too:
        // a value of 2 gives a step of about 3e-8.
        if (const auto relStep = info->relStep()) {
            h = *relStep * std::fabs(value);
        } else if (const auto step = info->step()) {
            h = *step;
        } else {
            h = std::fabs(value) * fitconst::kDerivativeStep;
        }
        // A relative step vanishes when the parameter is 0. Without this fallback the quotients
        // below would divide by zero.
        if (h == 0.0) h = fitconst::kDerivativeStep;
        steps[j] = h;
    }
    for (std::size_t j = 0; j < n; ++j) {
        const auto& info = parameterInfo[static_cast<std::size_t>(iFree[j])];
        const auto side = info->side();
        sides[j] = side;
        // A left-sided derivative steps backwards, and so does one whose forward
        // step would pass the upper limit.
        const auto passesUpperLimit = [&] {
            const auto upper = info->upperLimit();
            // With a value of 9.95, an upper limit of 10 and a step of 0.1, 9.95 exceeds 9.9, so
            // the step becomes -0.1 and the model is evaluated at 9.85.
            return upper && xf[j] > *upper - steps[j];
        };
        if (side == ParameterInfo::Side::left || passesUpperLimit()) steps[j] = -steps[j];
    }
    for (std::size_t j = 0; j < n; ++j) {
        const auto position = static_cast<std::size_t>(iFree[j]);
        if (position >= p.size()) continue;
        const double h = steps[j];
        // A fresh copy for each column, so that neither the shift nor the tied values derived from
        // it leak into the next column.
        std::vector<double> moved = p;
        moved[position] = p[position] + h;
        const std::vector<double> wa = computeResiduals(moved);
        const std::size_t rows = std::min(m, wa.size());
        if (sides[j] != ParameterInfo::Side::twoSided) {
            // h keeps its sign, so a backward step divides a negative change by a negative step
            // and the derivative comes out with the right sign.
            for (std::size_t i = 0; i < rows; ++i)
                jac[i][j] = (wa[i] - fvec[i]) / h;
        } else {
            // The second point mirrors the first around the current value, so the sign of h does
            // not matter for a two-sided derivative. The difference spans two steps, hence the
            // divisor h + h.
            moved[position] = p[position] - h;
            const std::vector<double> wb = computeResiduals(moved);
            const std::size_t both = std::min(rows, wb.size());
            for (std::size_t i = 0; i < both; ++i)
                jac[i][j] = (wa[i] - wb[i]) / (h + h);
        }
    }
    return jac;
}

// ---------------------------------------------------------------- linear algebra

template <class Traits>
double MPFitCore<Traits>::euclideanNorm(const std::vector<double>& v) const {
    if (v.empty()) return 0.0;
    if (fastNorm) {
        double sum = 0.0;
        for (double e : v)
            sum += e * e;
        return std::sqrt(sum);
    }
    // The largest magnitude is the larger of the two extremes in absolute value, which needs only
    // one pass with comparisons.
    double largest = v[0];
    double smallest = v[0];
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (v[i] > largest) largest = v[i];
        if (v[i] < smallest) smallest = v[i];
    }
    const double mx = std::max(std::fabs(largest), std::fabs(smallest));
    // Returned early because the scaled branch would otherwise compute 0 / 0.
    if (mx == 0.0) return 0.0;
    const double count = static_cast<double>(v.size());
    double sum = 0.0;
    // The bounds tighten with the length, as more squares add up. For 100 values the scaled sum is
    // used above about 1.3e151 and below about 1.8e-151. Dividing by mx keeps each square at 1 or
    // less.
    if (mx > fitconst::kRgiant / count || mx < fitconst::kRdwarf * count) {
        for (double e : v) {
            const double scaled = e / mx;
            sum += scaled * scaled;
        }
        return mx * std::sqrt(sum);
    }
    for (double e : v)
        sum += e * e;
    return std::sqrt(sum);
}

// Householder factorisation with column pivoting. Columns are never moved: ipvt[j] tells which
// stored column is the j-th of the factor, and each access goes through it. On return, stored
// column ipvt[j] holds R above row j and the Householder vector from row j down, rdiag holds the
// diagonal of R in factor order, and acnorm holds the original column norms in stored order.
// formQtfAndPackR depends on exactly this layout.
template <class Traits>
void MPFitCore<Traits>::qrFactorization(FitMatrix& a, std::vector<Index>& ipvt, std::vector<double>& rdiag,
                                        std::vector<double>& acnorm, bool pivot) const {
    const std::size_t m = a.size();
    if (m == 0) return;
    const std::size_t n = a[0].size();
    for (const auto& row : a) {
        if (row.size() < n) return;  // not a matrix
    }
    if (ipvt.size() < n) ipvt.resize(n);
    if (rdiag.size() < n) rdiag.resize(n);
    if (acnorm.size() < n) acnorm.resize(n);
    std::vector<double> wa(n);
    for (std::size_t k = 0; k < n; ++k) {
        double sum = 0.0;
        for (std::size_t i = 0; i < m; ++i)
            sum += a[i][k] * a[i][k];
        const double norm = std::sqrt(sum);
        // Three copies of the norm: acnorm stays as it is, rdiag is reduced as rows are
        // eliminated, and wa remembers the last value computed in full, to judge how much rdiag
        // has lost.
        acnorm[k] = norm;
        rdiag[k] = norm;
        wa[k] = norm;
        ipvt[k] = static_cast<Index>(k);
    }
    const std::size_t steps = std::min(m, n);
    for (std::size_t j = 0; j < steps; ++j) {
        if (pivot) {
            // The value n means that no remaining column has a positive norm, in which case the
            // order stays as it is. The strict comparison keeps the earliest of equal columns.
            std::size_t kmax = n;
            double best = 0.0;
            for (std::size_t k = j; k < n; ++k) {
                if (rdiag[k] > best) {
                    best = rdiag[k];
                    kmax = k;
                }
            }
            if (kmax != n && kmax != j) {
                std::swap(ipvt[j], ipvt[kmax]);
                // Slot j is not filled from kmax: rdiag[j] is set at the end of this step and
                // wa[j] is not read again.
                rdiag[kmax] = rdiag[j];
                wa[kmax] = wa[j];
            }
        }
        const auto lj = static_cast<std::size_t>(ipvt[j]);
        double ajnorm = 0.0;
        for (std::size_t i = j; i < m; ++i)
            ajnorm += a[i][lj] * a[i][lj];
        ajnorm = std::sqrt(ajnorm);
        // A zero column needs no reflection. Its diagonal entry in the matrix stays 0, which
        // formQtfAndPackR takes as the sign to skip it.
        if (ajnorm == 0.0) {
            rdiag[j] = -ajnorm;
            continue;
        }
        // The norm takes the sign of the leading element, so the division makes that element
        // non-negative and adding 1 below cannot cancel. v0 therefore lies between 1 and 2, and
        // dividing by it is harmless.
        if (a[j][lj] < 0) ajnorm = -ajnorm;
        for (std::size_t i = j; i < m; ++i)
            a[i][lj] /= ajnorm;
        a[j][lj] += 1.0;
        const double v0 = a[j][lj];
        for (std::size_t k = j + 1; k < n; ++k) {
            const auto lk = static_cast<std::size_t>(ipvt[k]);
            double s = 0.0;
            for (std::size_t i = j; i < m; ++i)
                s += a[i][lk] * a[i][lj];
            for (std::size_t i = j; i < m; ++i)
                a[i][lk] = a[i][lk] - (a[i][lj] * s) / v0;
            // Removes the contribution of row j from the column norm without summing the column
            // again. With a norm of 5 and an element of 3 in row j, t is 0.6 and the rest is 5 *
            // sqrt(1 - 0.36) = 4. Rounding can push 1 - t * t below zero, hence the clamp.
            if (pivot && rdiag[k] != 0.0) {
                const double t = a[j][lk] / rdiag[k];
                const double rest = 1.0 - t * t;
                rdiag[k] = rdiag[k] * std::sqrt(rest > 0.0 ? rest : 0.0);
                const double ratio = rdiag[k] / wa[k];
                // After heavy cancellation, when the norm has dropped to about 2e-8 of the last
                // full value, the updated number is mostly rounding error. It is then summed
                // afresh, since a wrong norm would spoil the choice of pivots.
                if (0.5 * ratio * ratio <= fitconst::kMachineEpsilon) {
                    double sum = 0.0;
                    for (std::size_t i = j + 1; i < m; ++i)
                        sum += a[i][lk] * a[i][lk];
                    rdiag[k] = std::sqrt(sum);
                    wa[k] = rdiag[k];
                }
            }
        }
        rdiag[j] = -ajnorm;
    }
}

// The sizes that the triangular routines need: r at least n x n with n the
// length of its first row, and ipvt, diag and qtb of n entries with ipvt a
// permutation of 0 ... n-1.
inline bool triangularSizesFit(const FitMatrix& r, const std::vector<std::int64_t>& ipvt,
                               const std::vector<double>& diag, const std::vector<double>& qtb, std::size_t n) {
    if (r.size() < n || ipvt.size() < n || diag.size() < n || qtb.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (r[i].size() < n) return false;
        if (ipvt[i] < 0 || static_cast<std::size_t>(ipvt[i]) >= n) return false;
    }
    return true;
}

// Solves the least-squares problem J x = b together with the extra equations D x = 0, starting
// from the R of J. Each row of D is rotated into R by Givens rotations, which gives a triangular S
// with S^T S = P^T (J^T J + D D) P. The upper triangle of r is preserved; its strict lower part
// receives S transposed and sdiag the diagonal of S, and lmParameter reads both afterwards.
template <class Traits>
void MPFitCore<Traits>::qrSolve(FitMatrix& r, const std::vector<Index>& ipvt, const std::vector<double>& diag,
                                const std::vector<double>& qtb, std::vector<double>& xOut,
                                std::vector<double>& sdiag) const {
    const std::size_t n = r.empty() ? 0 : r[0].size();
    // Unusable sizes give a zero solution instead of an access out of range.
    if (!triangularSizesFit(r, ipvt, diag, qtb, n)) {
        xOut.assign(n, 0.0);
        sdiag.assign(n, 0.0);
        return;
    }
    sdiag.assign(n, 0.0);
    std::vector<double> xv(n);
    // The rotations work on this transposed copy below the diagonal. The diagonal is shared by
    // both triangles, so xv keeps it for restoring later.
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t k = j; k < n; ++k)
            r[k][j] = r[j][k];
        xv[j] = r[j][j];
    }
    std::vector<double> wa(qtb.begin(), qtb.begin() + static_cast<std::ptrdiff_t>(n));

    for (std::size_t j = 0; j < n; ++j) {
        const auto l = static_cast<std::size_t>(ipvt[j]);
        // A zero in D adds no equation, so there is nothing to rotate in. diag is in parameter
        // order, hence the index through ipvt.
        if (diag[l] != 0.0) {
            for (std::size_t k = j; k < n; ++k)
                sdiag[k] = 0.0;
            sdiag[j] = diag[l];
            // The right-hand side of the added row, which starts at 0 because D x is to equal 0.
            double extra = 0.0;
            for (std::size_t k = j; k < n; ++k) {
                if (sdiag[k] == 0.0) continue;
                double sine, cosine;
                // Dividing the smaller by the larger of the two keeps the quotient at 1 or below.
                // For r 3 and sdiag 4, cotan is 0.75, sine 0.8 and cosine 0.6; the new diagonal is
                // 0.6 * 3 + 0.8 * 4 = 5 and the element of D is eliminated.
                if (std::fabs(r[k][k]) < std::fabs(sdiag[k])) {
                    const double cotan = r[k][k] / sdiag[k];
                    sine = 0.5 / std::sqrt(0.25 * cotan * cotan + 0.25);
                    cosine = cotan * sine;
                } else {
                    const double tangent = sdiag[k] / r[k][k];
                    cosine = 0.5 / std::sqrt(0.25 * tangent * tangent + 0.25);
                    sine = tangent * cosine;
                }
                r[k][k] = cosine * r[k][k] + sine * sdiag[k];
                const double temp = cosine * wa[k] + sine * extra;
                extra = cosine * extra - sine * wa[k];
                wa[k] = temp;
                for (std::size_t i = k + 1; i < n; ++i) {
                    const double t = cosine * r[i][k] + sine * sdiag[i];
                    sdiag[i] = cosine * sdiag[i] - sine * r[i][k];
                    r[i][k] = t;
                }
            }
        }
        // The diagonal of S moves out to sdiag and the diagonal of R goes back into r, so the next
        // call with another D starts from the same R.
        sdiag[j] = r[j][j];
        r[j][j] = xv[j];
    }

    // From the first zero on the diagonal of S onwards the solution components are set to 0, which
    // avoids a division by zero and still gives a least-squares solution.
    std::size_t nsing = n;
    for (std::size_t j = 0; j < n; ++j) {
        if (sdiag[j] == 0.0) {
            nsing = j;
            break;
        }
    }
    for (std::size_t j = nsing; j < n; ++j)
        wa[j] = 0.0;
    for (std::size_t jj = nsing; jj-- > 0;) {
        double sum = 0.0;
        for (std::size_t i = jj + 1; i < nsing; ++i)
            sum += r[i][jj] * wa[i];
        wa[jj] = (wa[jj] - sum) / sdiag[jj];
    }
    // Undoes the pivoting: component j of the triangular system belongs to parameter ipvt[j].
    xOut.assign(n, 0.0);
    for (std::size_t j = 0; j < n; ++j)
        xOut[static_cast<std::size_t>(ipvt[j])] = wa[j];
}

// Finds the damping par for which the step x has a scaled length |D x| within 10 percent of delta,
// and leaves that step in xOut. If the undamped step is short enough, par is 0. Otherwise a Newton
// iteration runs between a lower bound parl and an upper bound paru. The incoming par is only a
// first guess, taken from the previous trial.
template <class Traits>
double MPFitCore<Traits>::lmParameter(FitMatrix& r, const std::vector<Index>& ipvt, const std::vector<double>& diag,
                                      const std::vector<double>& qtb, double delta, std::vector<double>& xOut,
                                      std::vector<double>& sdiag, double par) const {
    const std::size_t n = r.empty() ? 0 : r[0].size();
    if (!triangularSizesFit(r, ipvt, diag, qtb, n)) {
        xOut.assign(n, 0.0);
        return 0.0;
    }
    using fitconst::kMachineEpsilon;
    using fitconst::kSmallestNormal;

    double dmax = 0.0;
    for (std::size_t j = 0; j < n; ++j)
        dmax = std::max(dmax, std::fabs(r[j][j]));
    std::size_t nsing = n;
    for (std::size_t j = 0; j < n; ++j) {
        // Treats R as rank deficient from the first diagonal element that is negligible next to
        // the largest. The components from there on are set to 0 in the undamped step.
        if (std::fabs(r[j][j]) < kMachineEpsilon * dmax) {
            nsing = j;
            break;
        }
    }

    std::vector<double> wa1(qtb.begin(), qtb.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<double> wa2(n);
    for (std::size_t j = nsing; j < n; ++j)
        wa1[j] = 0.0;
    for (std::size_t j = nsing; j-- > 0;) {
        wa1[j] = wa1[j] / r[j][j];
        const double temp = wa1[j];
        for (std::size_t i = 0; i < j; ++i)
            wa1[i] -= r[i][j] * temp;
    }
    xOut.assign(ipvt.size(), 0.0);
    for (std::size_t j = 0; j < n; ++j)
        xOut[static_cast<std::size_t>(ipvt[j])] = wa1[j];

    for (std::size_t j = 0; j < n; ++j)
        wa2[j] = diag[j] * xOut[j];
    double dxnorm = euclideanNorm(wa2);
    double fp = dxnorm - delta;
    // fp is the excess of the step length over delta. With delta 1, a step of length 1.05 gives
    // 0.05, which is within the margin, so the full Gauss-Newton step is taken and sdiag is left
    // untouched.
    if (fp <= 0.1 * delta) return 0.0;

    double parl = 0.0;
    // The Newton step from par = 0 gives a lower bound only for an R of full rank, as it solves
    // with R transposed. Otherwise the bound stays 0.
    if (nsing == n) {
        for (std::size_t j = 0; j < n; ++j) {
            const auto l = static_cast<std::size_t>(ipvt[j]);
            wa1[j] = diag[l] * wa2[l] / dxnorm;
        }
        wa1[0] = wa1[0] / r[0][0];
        for (std::size_t j = 1; j < n; ++j) {
            double sum = 0.0;
            for (std::size_t i = 0; i < j; ++i)
                sum += r[i][j] * wa1[i];
            wa1[j] = (wa1[j] - sum) / r[j][j];
        }
        const double temp = euclideanNorm(wa1);
        parl = ((fp / delta) / temp) / temp;
    }

    // The scaled gradient length divided by delta bounds par from above. diag is looked up through
    // ipvt because the columns of r are in pivot order.
    for (std::size_t j = 0; j < n; ++j) {
        double sum = 0.0;
        for (std::size_t i = 0; i <= j; ++i)
            sum += r[i][j] * qtb[i];
        wa1[j] = sum / diag[static_cast<std::size_t>(ipvt[j])];
    }
    const double gnorm = euclideanNorm(wa1);
    double paru = gnorm / delta;
    if (paru == 0.0) paru = kSmallestNormal / std::min(0.1, delta);

    par = std::max(par, parl);
    par = std::min(par, paru);
    if (par == 0.0) par = gnorm / dxnorm;

    for (int evaluation = 1;; ++evaluation) {
        // A zero par would bring back the undamped system that was already found too long, so a
        // small positive value replaces it.
        if (par == 0.0) par = std::max(0.001 * paru, kSmallestNormal);
        const double root = std::sqrt(par);
        // Damping by par * D * D means appending rows sqrt(par) * D, which is the form that
        // qrSolve takes.
        for (std::size_t j = 0; j < n; ++j)
            wa1[j] = root * diag[j];
        qrSolve(r, ipvt, wa1, qtb, xOut, sdiag);
        for (std::size_t j = 0; j < n; ++j)
            wa2[j] = diag[j] * xOut[j];
        dxnorm = euclideanNorm(wa2);
        const double previous = fp;
        fp = dxnorm - delta;
        // Stops when the length fits, after ten evaluations, or, when there is no lower bound,
        // once the step is already too short and is not getting longer. The last par is returned
        // even if the length does not fit exactly; the trial is judged by its actual result
        // anyway.
        if (std::fabs(fp) <= 0.1 * delta || (parl == 0.0 && fp <= previous && previous < 0.0) || evaluation == 10) {
            return par;
        }
        for (std::size_t j = 0; j < n; ++j) {
            const auto l = static_cast<std::size_t>(ipvt[j]);
            wa1[j] = diag[l] * wa2[l] / dxnorm;
        }
        // Forward substitution with S transposed, which qrSolve left below the diagonal of r with
        // its diagonal in sdiag.
        for (std::size_t j = 0; j < n; ++j) {
            wa1[j] = wa1[j] / sdiag[j];
            const double temp = wa1[j];
            for (std::size_t i = j + 1; i < n; ++i)
                wa1[i] -= r[i][j] * temp;
        }
        const double temp = euclideanNorm(wa1);
        const double parc = ((fp / delta) / temp) / temp;
        // A step that is too long means that par must grow, so the current value becomes the lower
        // bound; one that is too short makes it the upper bound.
        if (fp > 0) parl = std::max(parl, par);
        if (fp < 0) paru = std::min(paru, par);
        par = std::max(parl, par + parc);
    }
}

// ---------------------------------------------------------------- termination

template <class Traits>
std::optional<FitMatrix> MPFitCore<Traits>::computeCovarianceMatrix(const FitMatrix& r,
                                                                    const std::vector<Index>& ipvtIn,
                                                                    double tolerance) const {
    const std::size_t n = r.size();
    bool square = n > 0 && r[0].size() == n;
    for (std::size_t i = 0; square && i < n; ++i)
        square = r[i].size() >= n;
    if (!square) {
        if (log::admits(log::Error)) {
            log::write(log::Error, "MPFit.computeCovarianceMatrix(): r must be a square matrix", Traits::kSourceFile,
                       fitconst::kCovariance, __LINE__);
        }
        return std::nullopt;
    }
    std::vector<std::size_t> ipvt(n);
    if (ipvtIn.empty()) {
        for (std::size_t j = 0; j < n; ++j)
            ipvt[j] = j;
    } else {
        // Anything but a full pivot order has no covariance.
        if (ipvtIn.size() < n) return std::nullopt;
        for (std::size_t j = 0; j < n; ++j) {
            if (ipvtIn[j] < 0 || static_cast<std::size_t>(ipvtIn[j]) >= n) return std::nullopt;
            ipvt[j] = static_cast<std::size_t>(ipvtIn[j]);
        }
    }

    // Everything below works in this copy, so r stays intact and may have rows longer than n.
    FitMatrix c(n, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i)
        std::copy(r[i].begin(), r[i].begin() + static_cast<std::ptrdiff_t>(n), c[i].begin());
    const double tolr = tolerance * std::fabs(c[0][0]);

    // The index of the last column that could be inverted. The loop inverts R in place in the
    // upper triangle and stops at the first diagonal element below the tolerance.
    std::ptrdiff_t l = -1;
    for (std::size_t k = 0; k < n; ++k) {
        if (std::fabs(c[k][k]) < tolr) break;
        c[k][k] = 1.0 / c[k][k];
        for (std::size_t j = 0; j < k; ++j) {
            const double temp = c[k][k] * c[j][k];
            c[j][k] = 0.0;
            for (std::size_t i = 0; i <= j; ++i)
                c[i][k] = c[i][k] - c[i][j] * temp;
        }
        l = static_cast<std::ptrdiff_t>(k);
    }
    // Multiplies the inverse of R by its own transpose, again within the upper triangle. For a
    // single parameter with R = 2 this gives 0.5 * 0.5 = 0.25.
    if (l >= 0) {
        const auto last = static_cast<std::size_t>(l);
        for (std::size_t k = 0; k <= last; ++k) {
            for (std::size_t j = 0; j < k; ++j) {
                const double temp = c[j][k];
                for (std::size_t i = 0; i <= j; ++i)
                    c[i][j] = c[i][j] + c[i][k] * temp;
            }
            const double temp = c[k][k];
            for (std::size_t i = 0; i <= k; ++i)
                c[i][k] = c[i][k] * temp;
        }
    }

    std::vector<double> wa(n, c[0][0]);
    // Moves the upper triangle into the lower one in parameter order. Columns past l become zero
    // rows and columns. The diagonal goes to wa first, since writing it in place could overwrite
    // elements that are still to be read.
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t jj = ipvt[j];
        const bool singular = static_cast<std::ptrdiff_t>(j) > l;
        for (std::size_t i = 0; i <= j; ++i) {
            if (singular) c[i][j] = 0.0;
            const std::size_t ii = ipvt[i];
            if (ii > jj) c[ii][jj] = c[i][j];
            if (ii < jj) c[jj][ii] = c[i][j];
        }
        wa[jj] = c[j][j];
    }
    // Mirrors the finished lower triangle upwards, so that callers can read the matrix from either
    // side.
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i <= j; ++i)
            c[i][j] = c[j][i];
        c[j][j] = wa[j];
    }
    return c;
}

// Builds the result from the free values and the R of the last outer step. No Jacobian is computed
// at the final point: after a last accepted step, the covariance still describes the point before
// it.
template <class Traits>
MPFitResult MPFitCore<Traits>::terminateFit(const std::vector<double>& p, const FitMatrix& fjac,
                                            const std::vector<Index>& ipvt, Index degreesOfFreedom, double chi2) const {
    MPFitResult result;
    result.parameters = fullParameters(p);
    applyTies(result.parameters);
    if (log::admits(log::Debug)) {
        log::write(log::Debug, "MPFit succeeded: " + description(fitStatus), Traits::kSourceFile,
                   fitconst::kTerminateFit, __LINE__);
    }
    progress->complete();

    const std::size_t count = parameters.size();
    // Parameters that did not take part in the fit keep an error of 0, and so do all of them when
    // there is no covariance.
    result.errors.assign(count, 0.0);
    if (auto cov = computeCovarianceMatrix(fjac, ipvt, fitconst::kCovarianceTolerance)) {
        FitMatrix full(count, std::vector<double>(count, 0.0));
        const std::size_t n = std::min(iFree.size(), cov->size());
        // The covariance covers free parameters only; iFree spreads it over the full matrix, and
        // the rows of fixed parameters stay 0. A variance of 0.25 gives an error of 0.5.
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t k = 0; k < n; ++k) {
                full[static_cast<std::size_t>(iFree[i])][static_cast<std::size_t>(iFree[k])] = (*cov)[i][k];
            }
        }
        for (std::size_t i = 0; i < count; ++i)
            result.errors[i] = std::sqrt(full[i][i]);
        result.covariance = std::move(full);
    }
    // A tied parameter's error is |tieFactor| times its target's error.
    applyTies(result.errors);
    // A negative tieFactor would leave a negative error after applyTies.
    if (anyTied) {
        for (std::size_t i = 0; i < std::min(count, parameterInfo.size()); ++i) {
            if (parameterInfo[i] && parameterInfo[i]->tiedToUUID()) result.errors[i] = std::fabs(result.errors[i]);
        }
    }
    result.chi2 = chi2;
    result.degreesOfFreedom = degreesOfFreedom;
    return result;
}

// ---------------------------------------------------------------- reports

template <class Traits>
void MPFitCore<Traits>::reportStatus(const std::vector<double>& p, Index iterations, double fnorm,
                                     Index degreesOfFreedom) const {
    using tessel::integerText;
    using tessel::shortestText;
    if (progress->isCancelled()) {
        if (log::admits(log::Debug)) {
            log::write(log::Debug, "MPFit.reportStatus: Fit got canceled", Traits::kSourceFile, fitconst::kReportStatus,
                       __LINE__);
        }
        return;
    }
    // Progress counts groups of iterations. With progressUnitCount 10, iteration 30 sets the count
    // to 3 and iteration 31 changes nothing.
    if (progressUnitCount >= 1 && iterations % progressUnitCount == 0) {
        progress->setCompletedUnitCount(iterations / progressUnitCount);
    }
    if (log::admits(log::Verbose)) {
        log::write(log::Verbose,
                   "MPFit Iteration: " + integerText(iterations) + " Chi Square: " + shortestText(fnorm * fnorm) +
                       " DOF: " + integerText(degreesOfFreedom),
                   Traits::kSourceFile, fitconst::kReportStatus, __LINE__);
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (log::admits(log::Verbose)) {
            log::write(log::Verbose, "  p[" + integerText(std::uint64_t(i)) + "] = " + shortestText(p[i]),
                       Traits::kSourceFile, fitconst::kReportStatus, __LINE__);
        }
    }
}

// ---------------------------------------------------------------- the iteration

template <class Traits>
void MPFitCore<Traits>::failFit(typename Error::Case errorCase, const std::string& message, const std::string& logged,
                                long line) {
    if (log::admits(log::Error)) log::write(log::Error, logged, Traits::kSourceFile, fitconst::kFitData, line);
    progress->complete();
    throw Error(errorCase, message);
}

// Runs one fit from start to end. Settings, data and pegged lists are members that each call
// overwrites, so two fits must not run on the same object at the same time.
template <class Traits>
MPFitResult MPFitCore<Traits>::fitData(const std::vector<double>& xIn, const std::vector<double>& yIn,
                                       const std::optional<std::vector<double>>& errors,
                                       const std::optional<std::vector<double>>& weights,
                                       const std::vector<ParameterInfoRef>& infos,
                                       const std::optional<std::vector<double>>& external, bool verboseIn, double ftol,
                                       double xtol, double gtol, Index unitCount,
                                       const CancellationPoint& cancellationPoint) {
    progressUnitCount = unitCount;
    // The test avoids a division by zero; prepareFit refuses such a unit count right afterwards.
    if (unitCount >= 1) progress->setTotalUnitCount(maxIterations / unitCount);
    verbose = verboseIn;
    ftolerance = ftol;
    xtolerance = xtol;
    gtolerance = gtol;

    prepareFit(xIn, yIn, errors, weights, infos, external);

    FitState s = startFit();
    std::optional<Status> status;
    // Each round computes one Jacobian, then tries steps with it. A status from either half ends
    // the loop, while a failure leaves it by an exception.
    while (!status) {
        status = outerStep(s, cancellationPoint);
        if (!status) status = trialSteps(s, cancellationPoint);
    }

    fitStatus = *status;
    // reportStatus wants the full list with ties applied, whereas terminateFit takes the free
    // values and expands them itself.
    std::vector<double> p = fullParameters(s.xv);
    applyTies(p);
    reportStatus(p, s.iter, s.fnorm, s.dof);
    return terminateFit(s.xv, s.fjac, s.ipvt, s.dof, s.fnorm * s.fnorm);
}

// Sizes the work vectors and evaluates the model at the start values.
template <class Traits>
typename MPFitCore<Traits>::FitState MPFitCore<Traits>::startFit() {
    FitState s;
    s.m = x.size();
    s.n = static_cast<std::size_t>(numberFreeParameters);
    const std::size_t n = s.n;
    s.wa1.resize(n);
    s.wa2.resize(n);
    s.wa3.resize(n);
    s.qtf.resize(n);
    s.wa4.resize(s.m);
    s.ipvt.resize(n);

    // This call also writes the tied values into parameters, so it has to come before xv is filled
    // from there.
    s.fvec = computeResiduals(parameters);
    s.fnorm = euclideanNorm(s.fvec);

    s.free.resize(n);
    s.xv.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
        const auto position = static_cast<std::size_t>(iFree[j]);
        s.free[j] = parameterInfo[position];
        s.xv[j] = parameters[position];
    }
    return s;
}

template <class Traits>
auto MPFitCore<Traits>::outerStep(FitState& s, const CancellationPoint& cancellationPoint) -> std::optional<Status> {
    const std::size_t n = s.n;
    std::vector<double> p = fullParameters(s.xv);
    applyTies(p);
    // Ten points and three free parameters give 7. With as many parameters as points the result is
    // 1 instead of 0, so a caller can divide by it.
    s.dof = std::max<Index>(1, static_cast<Index>(s.fvec.size()) - static_cast<Index>(n));
    if (cancellationPoint) cancellationPoint();
    reportStatus(p, s.iter, s.fnorm, s.dof);

    s.fjac = finiteDifferenceJacobian(s.xv, s.fvec, p);
    // Must precede the factorisation, because it works by zeroing columns of the Jacobian.
    if (anyLimit) handlePeggedParameters(s);

    qrFactorization(s.fjac, s.ipvt, s.wa1, s.wa2, true);

    // On the first iteration: scale by the column norms, and the first trust region.
    if (s.iter == 1) {
        s.diag.assign(n, 0.0);
        for (std::size_t j = 0; j < n; ++j) {
            // A zero column would give a zero scale, and lmParameter divides by diag; 1 stands in
            // for it.
            s.diag[j] = s.wa2[j] == 0.0 ? 1.0 : s.wa2[j];
            s.wa3[j] = s.diag[j] * s.xv[j];
        }
        s.xnorm = euclideanNorm(s.wa3);
        s.delta = factor * s.xnorm;
        // With all free values at 0 the norm is 0, and a region of that radius would allow no step
        // at all.
        if (s.delta == 0.0) s.delta = factor;
    }

    formQtfAndPackR(s);

    // The norm of the scaled gradient.
    s.gnorm = 0.0;
    // For each column, the absolute cosine of the angle between it and the residuals; the largest
    // one counts. At a minimum the residuals are orthogonal to all columns. Zero columns are
    // skipped, so a parameter held at a limit does not prevent convergence.
    if (s.fnorm != 0.0) {
        for (std::size_t j = 0; j < n; ++j) {
            const auto l = static_cast<std::size_t>(s.ipvt[j]);
            if (s.wa2[l] == 0.0) continue;
            double sum = 0.0;
            for (std::size_t i = 0; i <= j; ++i)
                sum += s.fjac[i][j] * s.qtf[i];
            s.gnorm = std::max(s.gnorm, std::fabs(sum / (s.wa2[l] * s.fnorm)));
        }
    }
    if (s.gnorm <= gtolerance) return Status::successGTOL;
    // With no iterations allowed, the start values come back along with errors taken from the
    // Jacobian at that point.
    if (maxIterations == 0) return Status::successMaxIterations;
    // The scale only ever grows, so a column that becomes small for a while does not suddenly
    // permit large steps in its parameter.
    if (!rescale) {
        for (std::size_t j = 0; j < n; ++j)
            s.diag[j] = std::max(s.diag[j], s.wa2[j]);
    }
    return std::nullopt;
}

// Finds free parameters that sit exactly on a limit and takes those that would move outwards out
// of this iteration. The exact comparison works because trialStep sets values near a limit to the
// limit itself. The lists are rebuilt at each outer step, and trialStep uses them to block outward
// moves.
template <class Traits>
void MPFitCore<Traits>::handlePeggedParameters(FitState& s) {
    iPeggedLower.clear();
    iPeggedUpper.clear();
    peggedLower = false;
    peggedUpper = false;
    for (std::size_t j = 0; j < s.n; ++j) {
        const auto lower = s.free[j]->lowerLimit();
        const auto upper = s.free[j]->upperLimit();
        const bool atLower = lower && s.xv[j] == *lower;
        const bool atUpper = upper && s.xv[j] == *upper;
        if (atLower) {
            iPeggedLower.push_back(static_cast<Index>(j));
            peggedLower = true;
        }
        if (atUpper) {
            iPeggedUpper.push_back(static_cast<Index>(j));
            peggedUpper = true;
        }
        if (atLower || atUpper) {
            double sum = 0.0;
            for (std::size_t i = 0; i < s.m; ++i)
                sum += s.fvec[i] * s.fjac[i][j];
            // sum is the derivative of half of chi square. A positive value at the lower limit
            // means that chi square falls as the parameter decreases, which the limit forbids, so
            // its column is zeroed. With the opposite sign the parameter is free to move back
            // inside.
            if ((atLower && sum > 0) || (atUpper && sum < 0)) {
                for (std::size_t i = 0; i < s.m; ++i)
                    s.fjac[i][j] = 0.0;
            }
        }
    }
}

// Applies the stored Householder vectors to the residuals, which gives the first n elements of Q^T
// f in qtf, then copies R in pivot order into an n x n matrix that replaces the Jacobian.
template <class Traits>
void MPFitCore<Traits>::formQtfAndPackR(FitState& s) {
    const std::size_t n = s.n;
    s.wa4 = s.fvec;
    for (std::size_t j = 0; j < n; ++j) {
        const auto c = static_cast<std::size_t>(s.ipvt[j]);
        // The leading element of the Householder vector, which is also the divisor of the
        // reflection. It occupies the place of R's diagonal, so it has to be used before wa1[j] is
        // stored there.
        const double t = s.fjac[j][c];
        if (t != 0.0) {
            double sum = 0.0;
            for (std::size_t i = j; i < s.m; ++i)
                sum += s.fjac[i][c] * s.wa4[i];
            for (std::size_t i = j; i < s.m; ++i)
                s.wa4[i] = s.wa4[i] - s.fjac[i][c] * sum / t;
        }
        s.fjac[j][c] = s.wa1[j];
        s.qtf[j] = s.wa4[j];
    }

    // Below the diagonal the copy still contains parts of the Householder vectors. The later
    // routines read only the upper triangle or overwrite the lower part first.
    FitMatrix packed(n, std::vector<double>(n));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j)
            packed[i][j] = s.fjac[i][static_cast<std::size_t>(s.ipvt[j])];
    }
    s.fjac = std::move(packed);
    // Catches NaN and infinity from the model before they reach the step computation, where
    // comparisons with NaN would silently steer the branches.
    for (const auto& row : s.fjac) {
        for (double e : row) {
            if (!std::isfinite(e)) {
                const std::string text =
                    "Parameter or function value(s) have become infinite check model function for over- and "
                    "underflow";
                failFit(Error::Case::failedError, text, "MPFit.fitData(): " + text, __LINE__);
            }
        }
    }
}

// Repeats trials with the same Jacobian until one is accepted or the fit ends. A rejected trial
// changes only delta, par and work vectors; qrSolve keeps the upper triangle of s.fjac, so the
// next trial solves from the same R.
template <class Traits>
auto MPFitCore<Traits>::trialSteps(FitState& s, const CancellationPoint& cancellationPoint) -> std::optional<Status> {
    for (;;) {
        if (cancellationPoint) cancellationPoint();
        // Tested before each trial, so a cancelled fit stops without another model call.
        if (progress->isCancelled()) {
            const std::string text = "MPFit.fitData(): Canceled after " + tessel::integerText(s.iter) + " iterations";
            failFit(Error::Case::canceled, text, text, __LINE__);
        }
        const double alpha = trialStep(s);
        const TrialOutcome trial = evaluateTrial(s, alpha);
        // Comes before the rejection test so that a fit whose trust region has shrunk to nothing
        // ends here instead of trying forever.
        if (auto status = convergence(s, trial)) return status;
        // The same threshold as in evaluateTrial, and the two must stay equal: below it the point
        // has not moved, so a new Jacobian would bring nothing. A NaN ratio passes this line and
        // is caught by the finite test.
        if (trial.ratio < 1e-4) continue;
        const auto finite = [](const std::vector<double>& v) {
            return std::all_of(v.begin(), v.end(), [](double e) { return std::isfinite(e); });
        };
        if (!finite(s.wa1) || !finite(s.wa2) || !finite(s.xv) || !std::isfinite(trial.ratio)) {
            const std::string text =
                "parameter or function value(s) have become infinite; check model function for over- and "
                "underflow";
            failFit(Error::Case::failedInfiniteParameter, text, "MPFit.fitData(): " + text, __LINE__);
        }
        return std::nullopt;  // the next outer iteration
    }
}

// Computes the step into wa1 and the trial point into wa2, and returns alpha, the fraction of the
// step that limits and maximum steps leave. lmParameter uses wa2 for sdiag first, and that content
// is replaced here.
template <class Traits>
double MPFitCore<Traits>::trialStep(FitState& s) {
    using fitconst::kMachineEpsilon;
    const std::size_t n = s.n;
    s.par = lmParameter(s.fjac, s.ipvt, s.diag, s.qtf, s.delta, s.wa1, s.wa2, s.par);
    // lmParameter solves J x = f, while the step has to reduce f, so the sign is reversed.
    for (auto& e : s.wa1)
        e = -e;

    double alpha = 1.0;
    if (!anyLimit && !anyMinMaxSteps) {
        for (std::size_t j = 0; j < n; ++j)
            s.wa2[j] = s.xv[j] + s.wa1[j];
        return alpha;
    }
    if (anyLimit) {
        // A pegged parameter does not move further out; the step stops at the first limit.
        if (peggedLower) {
            for (Index j : iPeggedLower) {
                if (s.wa1[static_cast<std::size_t>(j)] < 0) s.wa1[static_cast<std::size_t>(j)] = 0.0;
            }
        }
        if (peggedUpper) {
            for (Index j : iPeggedUpper) {
                if (s.wa1[static_cast<std::size_t>(j)] > 0) s.wa1[static_cast<std::size_t>(j)] = 0.0;
            }
        }
        for (std::size_t j = 0; j < n; ++j) {
            // Steps this small are left out of the limit test. The negated comparison leaves out
            // NaN as well.
            if (!(std::fabs(s.wa1[j]) > kMachineEpsilon)) continue;
            if (const auto lower = s.free[j]->lowerLimit(); lower && s.xv[j] + s.wa1[j] < *lower) {
                // With a value of 1, a step of -4 and a lower limit of 0, alpha becomes 0.25 and
                // the parameter stops on the limit. One alpha for all parameters shortens the step
                // but keeps its direction.
                alpha = std::min(alpha, (*lower - s.xv[j]) / s.wa1[j]);
            }
            if (const auto upper = s.free[j]->upperLimit(); upper && s.xv[j] + s.wa1[j] > *upper) {
                alpha = std::min(alpha, (*upper - s.xv[j]) / s.wa1[j]);
            }
        }
    }
    if (anyMinMaxSteps) {
        double largest = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const auto maxStep = s.free[j]->maxStep();
            // Measures the step after shortening by the limits. A step of 6 with maxStep 2 gives
            // 3, and the whole step is divided by 3.
            if (maxStep && *maxStep > 0) largest = std::max(largest, std::fabs(s.wa1[j] * alpha / *maxStep));
        }
        if (largest > 1.0) alpha = alpha / largest;
    }
    for (std::size_t j = 0; j < n; ++j) {
        s.wa1[j] = s.wa1[j] * alpha;
        s.wa2[j] = s.xv[j] + s.wa1[j];
    }
    // A trial value within a rounding error of a limit lands on it.
    for (std::size_t j = 0; j < n; ++j) {
        if (const auto upper = s.free[j]->upperLimit()) {
            const double u = *upper;
            const double sign = u > 0 ? 1.0 : -1.0;
            const double u1 = u * (1.0 - sign * kMachineEpsilon) - (u == 0.0 ? kMachineEpsilon : 0.0);
            if (s.wa2[j] >= u1) s.wa2[j] = u;
        }
        if (const auto lower = s.free[j]->lowerLimit()) {
            const double l = *lower;
            const double sign = l > 0 ? 1.0 : -1.0;
            const double l1 = l * (1.0 + sign * kMachineEpsilon) + (l == 0.0 ? kMachineEpsilon : 0.0);
            if (s.wa2[j] <= l1) s.wa2[j] = l;
        }
    }
    return alpha;
}

// Evaluates the model at the trial point, compares the actual with the predicted reduction, adapts
// the trust region and moves the point if the step was good enough.
template <class Traits>
auto MPFitCore<Traits>::evaluateTrial(FitState& s, double alpha) -> TrialOutcome {
    const std::size_t n = s.n;
    for (std::size_t j = 0; j < n; ++j)
        s.wa3[j] = s.diag[j] * s.wa1[j];
    const double pnorm = euclideanNorm(s.wa3);
    // The first region was only a guess from the start values, so it is cut down to the length of
    // the first step.
    if (s.iter == 1) s.delta = std::min(s.delta, pnorm);

    std::vector<double> trial = fullParameters(s.wa2);
    s.wa4 = computeResiduals(trial);
    const double fnorm1 = euclideanNorm(s.wa4);

    TrialOutcome outcome;
    // Stays at -1 when the norm grew tenfold or more, which also keeps the square below from
    // overflowing. A NaN norm fails the test too, so such a trial counts as a bad step. A norm
    // falling from 10 to 8 gives 1 - 0.64 = 0.36.
    outcome.actred = -1.0;
    if (0.1 * fnorm1 < s.fnorm) {
        const double q = fnorm1 / s.fnorm;
        outcome.actred = 1.0 - q * q;
    }

    // The predicted reduction and the directional derivative.
    for (std::size_t j = 0; j < n; ++j) {
        s.wa3[j] = 0.0;
        // Columns of s.fjac are in pivot order and wa1 is in parameter order, so the step is read
        // through ipvt to form R P^T p.
        const double t = s.wa1[static_cast<std::size_t>(s.ipvt[j])];
        for (std::size_t i = 0; i <= j; ++i)
            s.wa3[i] += s.fjac[i][j] * t;
    }
    const double temp1 = euclideanNorm(s.wa3) * alpha / s.fnorm;
    const double temp2 = std::sqrt(alpha * s.par) * pnorm / s.fnorm;
    outcome.prered = temp1 * temp1 + 2.0 * temp2 * temp2;
    const double dirder = -(temp1 * temp1 + temp2 * temp2);
    outcome.ratio = outcome.prered != 0.0 ? outcome.actred / outcome.prered : 0.0;

    // The trust region follows the ratio.
    if (outcome.ratio <= 0.25) {
        // Shrinks by half if the norm still fell, otherwise by the minimum of a parabola through
        // the known values: dirder -0.5 and actred -1 give 0.25. The factor is kept at 0.1 or
        // more, and par grows by its inverse so that the next guess fits the smaller region.
        double temp = outcome.actred >= 0 ? 0.5 : 0.5 * dirder / (dirder + 0.5 * outcome.actred);
        if (0.1 * fnorm1 >= s.fnorm || temp < 0.1) temp = 0.1;
        s.delta = temp * std::min(s.delta, pnorm / 0.1);
        s.par = s.par / temp;
    } else if (s.par == 0.0 || outcome.ratio >= 0.75) {
        s.delta = 2.0 * pnorm;
        s.par = 0.5 * s.par;
    }

    // A successful step moves the free values.
    if (outcome.ratio >= 1e-4) {
        s.xv = s.wa2;
        for (std::size_t j = 0; j < n; ++j)
            s.wa2[j] = s.diag[j] * s.xv[j];
        s.fvec = s.wa4;
        s.xnorm = euclideanNorm(s.wa2);
        s.fnorm = fnorm1;
        ++s.iter;
    }
    return outcome;
}

// Judges the state that evaluateTrial has just updated, whether or not the trial was accepted. The
// user's tolerances come first, then the iteration limit, then the limits of double precision.
template <class Traits>
auto MPFitCore<Traits>::convergence(const FitState& s, const TrialOutcome& trial) const -> std::optional<Status> {
    using fitconst::kMachineEpsilon;
    const double actred = trial.actred, prered = trial.prered, ratio = trial.ratio;
    // The actual and predicted reductions must both be small, and the ratio at most 2, so that a
    // step which did much better than predicted is not taken for convergence.
    const bool reduction = std::fabs(actred) <= ftolerance && prered <= ftolerance && 0.5 * ratio <= 1.0;
    const bool stepBound = s.delta <= xtolerance * s.xnorm;
    if (reduction || stepBound) {
        return reduction && stepBound ? Status::successFTOLandXTOL
               : reduction            ? Status::successFTOL
                                      : Status::successXTOL;
    }
    // Reaching the limit counts as a success with its own status and does not throw, so the caller
    // has to look at the status to tell it from convergence.
    if (s.iter >= maxIterations) return Status::successMaxIterations;
    // This and the next two tests only matter when the matching tolerance is set below machine
    // precision; a larger tolerance would have ended the fit already. They stop a fit that can no
    // longer improve.
    if (std::fabs(actred) <= kMachineEpsilon && prered <= kMachineEpsilon && 0.5 * ratio <= 1.0) {
        return Status::successFTOLtooSmall;
    }
    if (s.delta <= kMachineEpsilon * s.xnorm) return Status::successXTOLtooSmall;
    if (s.gnorm <= kMachineEpsilon) return Status::successGTOLtooSmall;
    return std::nullopt;
}

}  // namespace calcora::detail
