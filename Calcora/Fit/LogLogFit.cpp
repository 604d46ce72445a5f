/*
 * Evaluates and fits a power law and a log-normal curve, and derives the moments of the latter.
 * Every fit checks its start values first and then goes through runFit, which works in double
 * precision. The float power-law fit converts its data on the way in and the result on the way
 * out, while the model overloads compute in the precision of their arguments. The moments need no
 * fit: they follow in closed form from two of the parameters.
 */
#include <cmath>

#include "Calcora/Fit/FitHelpers.h"
#include "Calcora/Log.h"

namespace calcora {
namespace {

constexpr const char* kFile = "Calcora/Fit/LogLogFit";
constexpr const char* kLogLogFit = "logLogFit(x:y:dy:a:verbose:)";

// Has to run before runFit in both logLogFit overloads; the float one indexes a[0] and a[1] on the
// strength of it.
void checkLogLogStart(std::size_t count) {
    if (count == 2) return;
    const std::string text = "logLogFit(): a needs to 2 elements!";
    log::write(log::Error, text, kFile, kLogLogFit, __LINE__);
    throw MPFitError(MPFitError::Case::failedImproperInputParameters, text);
}

// Does not check the number of start values, so callers do that beforehand. The records keep the
// order of a, which makes start value k the model's p[k].
MPFitResult runFit(MPFitFunction model, const std::vector<double>& x, const std::vector<double>& y,
                   const std::vector<double>& dy, const std::vector<double>& a, bool verbose) {
    std::vector<ParameterInfoRef> infos;
    infos.reserve(a.size());
    for (double start : a)
        infos.push_back(ParameterInfo::make(start));
    MPFit fit(std::move(model));
    return fit.fitData(x, y, dy, std::nullopt, infos, std::nullopt, verbose, 1e-10, 1e-10, 1e-10, 1);
}

// Both logLogFit overloads take their model from here, so float data is fitted with the double
// model as well.
MPFitFunction doubleLogLogModel() {
    return [](const std::vector<double>& x, const std::vector<double>& p,
              const std::optional<std::vector<double>>& external) { return logLogModel(x, p, external); };
}

// The mean is exp(mu + s^2 / 2) and the variance (exp(s^2) - 1) exp(2 mu + s^2). For mu = 0 and s
// = 1 that gives about 1.649 and 4.671.
template <class T>
std::vector<T> moments(T mu, T s) {
    return {std::exp(T(0.5) * s * s + mu), (std::exp(s * s) - T(1)) * std::exp(T(2) * mu + s * s)};
}

}  // namespace

// With p = {3, 2}, x = 2 gives 4 * 3 = 12. A negative x yields a number only when the exponent is
// an integer; otherwise std::pow returns NaN.
std::vector<double> logLogModel(const std::vector<double>& x, const std::vector<double>& p,
                                const std::optional<std::vector<double>>&) {
    if (p.size() < 2) return {};
    std::vector<double> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = std::pow(x[i], p[1]) * p[0];
    return out;
}

std::vector<float> logLogModel(const std::vector<float>& x, const std::vector<float>& p,
                               const std::optional<std::vector<float>>&) {
    if (p.size() < 2) return {};
    std::vector<float> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = std::pow(x[i], p[1]) * p[0];
    return out;
}

MPFitResult logLogFit(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& dy,
                      const std::vector<double>& a, bool verbose) {
    checkLogLogStart(a.size());
    // Only an MPFitError gets the extra log record here, and it travels on unchanged.
    try {
        return runFit(doubleLogLogModel(), x, y, dy, a, verbose);
    } catch (const MPFitError&) {
        log::write(log::Error, "logLogFit(): MPFit failed", kFile, kLogLogFit, __LINE__);
        throw;
    }
}

// Calls runFit directly instead of the double overload, so a failure inside the fit reaches the
// caller without the extra log record written there.
FloatFitResult logLogFit(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& dy,
                         const std::vector<float>& a, bool verbose) {
    checkLogLogStart(a.size());
    const MPFitResult result =
        runFit(doubleLogLogModel(), std::vector<double>(x.begin(), x.end()), std::vector<double>(y.begin(), y.end()),
               std::vector<double>(dy.begin(), dy.end()), {double(a[0]), double(a[1])}, verbose);
    FloatFitResult out;
    out.parameters.assign(result.parameters.begin(), result.parameters.end());
    out.errors.assign(result.errors.begin(), result.errors.end());
    return out;
}

// Needs positive x, because both the logarithm and the division use it, and a non-zero p[2]. With
// p = {2, 0, 1} and x = 1, z is 0 and the value is 2.
std::vector<double> logNormalModel(const std::vector<double>& x, const std::vector<double>& p,
                                   const std::optional<std::vector<double>>&) {
    if (p.size() < 3) return {};
    std::vector<double> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double z = (std::log(x[i]) - p[1]) / p[2];
        out[i] = std::exp(-0.5 * z * z) * (p[0] / x[i]);
    }
    return out;
}

std::vector<float> logNormalModel(const std::vector<float>& x, const std::vector<float>& p,
                                  const std::optional<std::vector<float>>&) {
    if (p.size() < 3) return {};
    std::vector<float> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float z = (std::log(x[i]) - p[1]) / p[2];
        out[i] = std::exp(-0.5f * z * z) * (p[0] / x[i]);
    }
    return out;
}

MPFitResult logNormalFit(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& dy,
                         const std::vector<double>& a, bool verbose) {
    // More than three start values pass: each gets a record, but the model reads only the first
    // three parameters. This refusal throws without logging.
    if (a.size() < 3) {
        throw MPFitError(MPFitError::Case::failedImproperInputParameters, "logNormalFit: Need 3 input parameters");
    }
    return runFit([](const std::vector<double>& xs, const std::vector<double>& p,
                     const std::optional<std::vector<double>>& external) { return logNormalModel(xs, p, external); },
                  x, y, dy, a, verbose);
}

std::vector<float> logNormalMoments(const std::vector<float>& p, const std::vector<float>& e) {
    if (p.size() < 3 || e.size() < 3) return {};
    // The amplitude p[0] is left out, since scaling the curve changes neither its mean nor its
    // variance.
    return moments<float>(p[1], p[2]);
}

std::vector<double> logNormalMoments(const std::vector<double>& p, const std::vector<double>& e) {
    if (p.size() < 3 || e.size() < 3) return {};
    return moments<double>(p[1], p[2]);
}

// Both exponentials are evaluated in double and only the finished moments are narrowed. An empty
// result stays empty.
std::vector<float> logNormalMomentsAsFloat(const std::vector<double>& p, const std::vector<double>& e) {
    const auto result = logNormalMoments(p, e);
    return std::vector<float>(result.begin(), result.end());
}

}  // namespace calcora
