/*
 * Composes the generic text once, at construction, so what() only hands out a pointer into the
 * object.
 */
#include "Calcora/NumericsError.h"

namespace calcora {

NumericsError::NumericsError(Code code, std::string message)
    : code_(code),
      message_(std::move(message)),
      what_("The operation couldn\u2019t be completed. (" + std::string(kDomain) + " error " +
            std::to_string(static_cast<int>(code)) + ".)") {}

}  // namespace calcora
