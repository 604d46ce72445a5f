/*
 * Instantiates the fitter core for MPFitTraits once, for all users of the header.
 */
#include "Calcora/Fit/MPFit.h"

#include "Calcora/Fit/MPFitCoreImpl.h"

namespace calcora::detail {
template class MPFitCore<MPFitTraits>;
}  // namespace calcora::detail
