#pragma once

#include "Calcora/Fit/MPFitCore.h"

namespace calcora {

namespace detail {
struct MPFitTraits {
    using Status = MPFitStatus;
    using Error = MPFitError;
    static constexpr const char* kSourceFile = "Calcora/Fit/MPFit";
};
extern template class MPFitCore<MPFitTraits>;
}  // namespace detail

// The Levenberg-Marquardt least-squares fitter, a value type. One value holds
// the settings of a fit, the model function, the working state that a fit's
// set-up prepares and the status of the last fit; every field is public.
// Copies share the progress object, the parameter records and the model.
//
//   MPFit fit(model);
//   auto result = fit.fitData(x, y, errors, std::nullopt, infos, std::nullopt,
//                             false, 1e-10, 1e-10, 1e-10, 1);
//
// A fit runs entirely on the caller's thread and calls the model there;
// another thread stops it by cancelling `progress`. Failures throw MPFitError
// (logged at the error flag first; the progress object shows completion).
class MPFit : public detail::MPFitCore<detail::MPFitTraits> {
public:
    using MPFitStatus = calcora::MPFitStatus;
    using MPFitError = calcora::MPFitError;

    explicit MPFit(MPFitFunction function) : MPFitCore(std::move(function)) {}

    using MPFitCore::fitData;
    // The fit with its tolerances and unit count at the values the fit
    // helpers use (1e-10 each, one iteration per progress unit).
    MPFitResult fitData(const std::vector<double>& x, const std::vector<double>& y,
                        const std::optional<std::vector<double>>& errors,
                        const std::optional<std::vector<double>>& weights,
                        const std::vector<ParameterInfoRef>& parameterInfo) {
        return MPFitCore::fitData(x, y, errors, weights, parameterInfo, std::nullopt, false, 1e-10, 1e-10, 1e-10, 1);
    }
};

}  // namespace calcora
