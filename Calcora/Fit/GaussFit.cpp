/*
 * Evaluates a Gaussian with an optional polynomial background and fits it through MPFit. Both
 * gaussModel overloads share one template, so each computes in its own precision. The double
 * gaussFit checks the number of start values, turns them into parameter records and hands MPFit a
 * wrapper around the double model. The float gaussFit widens its input, calls the double one and
 * narrows the result, so the checks and logging exist once.
 */
#include <cmath>

#include "Calcora/Fit/FitHelpers.h"
#include "Calcora/Log.h"

namespace calcora {
namespace {

constexpr const char* kFile = "Calcora/Fit/GaussFit";
constexpr const char* kGaussFit = "gaussFit(_:y:dy:a:verbose:)";

// The exponential is passed in so that the arithmetic stays in T throughout. With p = {2, 1, 0.5,
// 1} and x = 1.5, z is 1, g is about 0.607 and the value about 2.213.
template <class T, class Exp>
std::vector<T> gaussValues(const std::vector<T>& x, const std::vector<T>& p, Exp exponential) {
    const std::size_t count = p.size();
    if (count < 3 || count > 6) return {};
    std::vector<T> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const T xi = x[i];
        const T z = (xi - p[1]) / p[2];
        const T g = exponential(T(-0.5) * z * z);
        switch (count) {
            case 3:
                out[i] = p[0] * g;
                break;
            case 4:
                out[i] = p[0] * g + p[3];
                break;
            case 5:
                out[i] = p[4] * xi + (p[0] * g + p[3]);
                break;
            // The size check before the loop leaves only six parameters for this branch.
            default:
                out[i] = (p[5] * xi * xi + (p[4] * xi + p[3])) + p[0] * g;
                break;
        }
    }
    return out;
}

// Logs first and then always throws, so callers can go on as if the count were valid. The caller
// passes its own line so that the record points at the failed check.
void refuse(const std::string& text, long line) {
    log::write(log::Error, text, kFile, kGaussFit, line);
    throw MPFitError(MPFitError::Case::failedImproperInputParameters, text);
}

template <class From, class To>
std::vector<To> converted(const std::vector<From>& values) {
    return std::vector<To>(values.begin(), values.end());
}

}  // namespace

std::vector<double> gaussModel(const std::vector<double>& x, const std::vector<double>& p,
                               const std::optional<std::vector<double>>&) {
    return gaussValues(x, p, [](double v) { return std::exp(v); });
}

std::vector<float> gaussModel(const std::vector<float>& x, const std::vector<float>& p,
                              const std::optional<std::vector<float>>&) {
    return gaussValues(x, p, [](float v) { return std::exp(v); });
}

MPFitResult gaussFit(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& dy,
                     const std::vector<double>& a, bool verbose) {
    if (a.size() < 3) refuse("gaussFit(): a needs to have 3 or more elements!", __LINE__);
    // The model knows backgrounds up to the quadratic term only.
    if (a.size() > 6) refuse("gaussFit(): a must not have more than 6 elements!", __LINE__);
    std::vector<ParameterInfoRef> infos;
    infos.reserve(a.size());
    // Record k carries start value k, and this order decides which p[k] of the model it becomes.
    for (double start : a)
        infos.push_back(ParameterInfo::make(start));
    // The argument types of the lambda select the double overload of gaussModel.
    MPFit fit([](const std::vector<double>& xs, const std::vector<double>& p,
                 const std::optional<std::vector<double>>& external) { return gaussModel(xs, p, external); });
    try {
        return fit.fitData(x, y, dy, std::nullopt, infos, std::nullopt, verbose, 1e-10, 1e-10, 1e-10, 1);
    } catch (const MPFitError&) {
        log::write(log::Error, "gaussFit(): MPFit failed", kFile, kGaussFit, __LINE__);
        // Rethrows the same exception, so the caller still sees the original case and text.
        throw;
    }
}

FloatFitResult gaussFit(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& dy,
                        const std::vector<float>& a, bool verbose) {
    const auto xd = converted<float, double>(x);
    const auto yd = converted<float, double>(y);
    const auto dyd = converted<float, double>(dy);
    const auto ad = converted<float, double>(a);
    const MPFitResult result = gaussFit(xd, yd, dyd, ad, verbose);
    FloatFitResult out;
    for (std::size_t k = 0; k < result.parameters.size(); ++k) {
        out.parameters.push_back(static_cast<float>(result.parameters[k]));
        out.errors.push_back(static_cast<float>(result.errors[k]));
    }
    return out;
}

}  // namespace calcora
