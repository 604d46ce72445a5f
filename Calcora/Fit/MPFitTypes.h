#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Calcora/Fit/ParameterInfo.h"

namespace calcora {

// A matrix as an array of rows.
using FitMatrix = std::vector<std::vector<double>>;

// The model of a fit: (abscissae, full parameter vector with ties applied,
// external parameters) -> one model value per data point. It must not throw.
using MPFitFunction =
    std::function<std::vector<double>(const std::vector<double>& x, const std::vector<double>& parameters,
                                      const std::optional<std::vector<double>>& externalParameters)>;

// What a fit returns: the full parameter list (ties applied), the parameter
// errors, the covariance matrix (one row and column per parameter) or none,
// chi-square and the degrees of freedom.
struct MPFitResult {
    std::vector<double> parameters;
    std::vector<double> errors;
    std::optional<FitMatrix> covariance;
    double chi2 = 0.0;
    std::int64_t degreesOfFreedom = 0;
};

// Why a fit ended, in case order.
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
std::string description(MPFitStatus status);

// The cases of the fitter's errors, in case order.
enum class MPFitErrorCase {
    fatal,
    failedInfiniteParameter,
    failedError,
    failedImproperInputParameters,
    canceled,
};
// The text of a case alone ("Improper input parameters", ...).
std::string description(MPFitErrorCase errorCase);

// An error of a fitter: its case, its message and, for
// failedImproperInputParameters, the offending parameter or none. what()
// gives the message; description() the text of the case alone. The tag keeps
// the errors of the two fitters apart as types.
template <class Tag>
class BasicMPFitError : public std::runtime_error {
public:
    using Case = MPFitErrorCase;

    BasicMPFitError(Case errorCase, std::string message, ParameterInfoRef parameter = nullptr)
        : std::runtime_error(message),
          case_(errorCase),
          message_(std::move(message)),
          parameter_(std::move(parameter)) {}

    Case errorCase() const { return case_; }
    const std::string& message() const { return message_; }
    const ParameterInfoRef& parameter() const { return parameter_; }
    std::string description() const { return calcora::description(case_); }

private:
    Case case_;
    std::string message_;
    ParameterInfoRef parameter_;
};

struct MPFitErrorTag {};
using MPFitError = BasicMPFitError<MPFitErrorTag>;

}  // namespace calcora
