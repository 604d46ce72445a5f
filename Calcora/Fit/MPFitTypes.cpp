/*
 * Turns the reason a fit ended, or the case of a fitter error, into fixed English text. The two
 * overloads share no state and are picked by the enum type of the argument.
 * BasicMPFitError::description() passes its stored case to the second one, so that text can differ
 * from the message what() returns.
 */
#include "Calcora/Fit/MPFitTypes.h"

namespace calcora {

std::string description(MPFitStatus status) {
    // The switch has no default label, so a compiler that checks enum switches can point out a
    // newly added status without a text.
    switch (status) {
        case MPFitStatus::unknown:
            return "Improper input parameters.";
        case MPFitStatus::successFTOL:
            return "Both actual and predicted relative reductions in the sum of squares are at most ftol.";
        case MPFitStatus::successXTOL:
            return "Relative error between two consecutive iterates is at most xtol.";
        case MPFitStatus::successFTOLandXTOL:
            return "Both actual and predicted relative reductions in the sum of squares are at mostftol and "
                   "relative error between two consecutive iterates is at most xtol.";
        case MPFitStatus::successGTOL:
            return "The cosine of the angle between fvec and any column of the jacobian is at most gtol in "
                   "absolute value.";
        case MPFitStatus::successMaxIterations:
            return "The number of calls to function has reached or exceeded max. number of iterations.";
        case MPFitStatus::successFTOLtooSmall:
            return "ftol is too small. no further reduction in the sum of squares is possible.";
        case MPFitStatus::successXTOLtooSmall:
            return "xtol is too small. no further improvement in the approximate solution x is possible.";
        case MPFitStatus::successGTOLtooSmall:
            return "gtol is too small. fvec is orthogonal to the columns of the jacobian to machine precision.";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; it gets the same
    // text as unknown.
    return "Improper input parameters.";
}

std::string description(MPFitErrorCase errorCase) {
    switch (errorCase) {
        case MPFitErrorCase::fatal:
            return "Fatal error";
        case MPFitErrorCase::failedInfiniteParameter:
            return "Failed due to infinite parameter";
        case MPFitErrorCase::failedError:
            return "Method failed";
        case MPFitErrorCase::failedImproperInputParameters:
            return "Improper input parameters";
        case MPFitErrorCase::canceled:
            return "Canceled fit";
    }
    // An integer cast to no listed case ends here and reads as fatal.
    return "Fatal error";
}

}  // namespace calcora
