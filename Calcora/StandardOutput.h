#pragma once

#include <string_view>

#include "platform/StandardOutput.h"

namespace calcora {

// Writes one diagnostic line to the output sink (standard output unless a tool
// or test replaced it, see platform/StandardOutput.h): the way the library's
// routines with a fallback result report a failure. Lines from several threads
// never mix.
inline void printLine(std::string_view text) {
    platform::printLine(text);
}

}  // namespace calcora
