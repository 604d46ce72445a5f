#pragma once

#include <string>

namespace tessel {

// Ends the process after writing the message with the name of the source file
// and the line: for failures that correct code cannot cause.
[[noreturn]] void fatalError(const std::string& message, const char* sourceFile, int line);

}  // namespace tessel
