#pragma once

#include <string_view>

namespace calcora {

// Writes one diagnostic line to standard output: the way the library's routines
// with a fallback result report a failure. Lines from several threads never mix.
void printLine(std::string_view text);

}  // namespace calcora
