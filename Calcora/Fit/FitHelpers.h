#pragma once

#include <optional>
#include <vector>

#include "Calcora/Fit/MPFit.h"

// Fits of common curve shapes. Each fit builds one parameter record per start
// value (every other setting at its default), runs MPFit once with the
// caller's dy as errors, no weights, tolerances of 1e-10 and one iteration per
// progress unit, and returns MPFit's result; the single-precision forms fit in
// double precision and return the parameters and errors as Float. Errors of
// the fit reach the caller as MPFitError.
namespace calcora {

// Fitted parameters and their errors in single precision.
struct FloatFitResult {
    std::vector<float> parameters;
    std::vector<float> errors;
};

// A Gaussian with an optional polynomial background: with z = (x - p1) / p2
// and g = exp(-0.5 z^2): 3 parameters p0 g; 4: p0 g + p3; 5: p4 x + (p0 g + p3);
// 6: (p5 x x + (p4 x + p3)) + p0 g. Any other number of parameters gives an
// empty result. The external parameters are ignored.
std::vector<double> gaussModel(const std::vector<double>& x, const std::vector<double>& p,
                               const std::optional<std::vector<double>>& external = std::nullopt);
std::vector<float> gaussModel(const std::vector<float>& x, const std::vector<float>& p,
                              const std::optional<std::vector<float>>& external = std::nullopt);

// Fits gaussModel with 3 to 6 start values; other counts are refused with
// failedImproperInputParameters.
MPFitResult gaussFit(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& dy,
                     const std::vector<double>& a, bool verbose);
FloatFitResult gaussFit(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& dy,
                        const std::vector<float>& a, bool verbose);

// A power law p0 x^p1 (empty for fewer than two parameters), fitted on the data
// themselves with exactly two start values.
std::vector<double> logLogModel(const std::vector<double>& x, const std::vector<double>& p,
                                const std::optional<std::vector<double>>& external = std::nullopt);
std::vector<float> logLogModel(const std::vector<float>& x, const std::vector<float>& p,
                               const std::optional<std::vector<float>>& external = std::nullopt);
MPFitResult logLogFit(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& dy,
                      const std::vector<double>& a, bool verbose);
FloatFitResult logLogFit(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& dy,
                         const std::vector<float>& a, bool verbose);

// A log-normal curve (p0 / x) exp(-0.5 ((ln x - p1) / p2)^2) (empty for fewer
// than three parameters), fitted with at least three start values.
std::vector<double> logNormalModel(const std::vector<double>& x, const std::vector<double>& p,
                                   const std::optional<std::vector<double>>& external = std::nullopt);
std::vector<float> logNormalModel(const std::vector<float>& x, const std::vector<float>& p,
                                  const std::optional<std::vector<float>>& external = std::nullopt);
MPFitResult logNormalFit(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& dy,
                         const std::vector<double>& a, bool verbose);

// [mean, variance] of a log-normal curve with mu = p[1] and s = p[2]; empty
// when p or e has fewer than three entries (of e only the length counts).
std::vector<float> logNormalMoments(const std::vector<float>& p, const std::vector<float>& e);
std::vector<double> logNormalMoments(const std::vector<double>& p, const std::vector<double>& e);
// Computed in double precision, stored as Float.
std::vector<float> logNormalMomentsAsFloat(const std::vector<double>& p, const std::vector<double>& e);

// The weighted least-squares straight line y = a + b x (sig empty: unweighted).
// parameters = [a, b], errors = [sigma a, sigma b]; q is the goodness of fit,
// always computed in single precision. Points are paired by index; arrays of
// different lengths use the points all of them have.
template <class T>
struct LinearFitResult {
    std::vector<T> parameters;
    std::vector<T> errors;
    T chi2;
    T q;
};
LinearFitResult<float> linearFit(const std::vector<float>& x, const std::vector<float>& y,
                                 const std::vector<float>& sig);
LinearFitResult<double> linearFit(const std::vector<double>& x, const std::vector<double>& y,
                                  const std::vector<double>& sig);

}  // namespace calcora
