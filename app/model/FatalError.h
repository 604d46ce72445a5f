#pragma once

#include "Tessel/FatalError.h"

namespace corvelian {

// Ends the process after writing the message with the name of the source file and
// the line (programmer errors and impossible states).
using tessel::fatalError;

}  // namespace corvelian
