#pragma once

#include <string_view>

namespace calcora {

// Ends the process after writing "Fatal error: <message>: file <file>, line
// <line>" to standard error: the library's answer to a programming error that
// it cannot turn into a result.
[[noreturn]] void fatalError(std::string_view message, const char* file, long line);

}  // namespace calcora
