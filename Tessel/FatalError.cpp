/*
 * Writes the message to stderr and aborts, so no destructors or exit handlers run.
 */
#include "Tessel/FatalError.h"

#include <cstdio>
#include <cstdlib>

namespace tessel {

void fatalError(const std::string& message, const char* sourceFile, int line) {
    std::fprintf(stderr, "Fatal error: %s: file %s, line %d\n", message.c_str(), sourceFile, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace tessel
