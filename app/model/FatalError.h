#pragma once

#include <string>

namespace corvelian {

// Ends the process after writing the message with the name of the source file and
// the line (programmer errors and impossible states).
[[noreturn]] void fatalError(const std::string& message, const char* sourceFile, int line);

}  // namespace corvelian
