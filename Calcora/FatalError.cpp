/*
 * Prints the message with an explicit length, since a string_view need not be null-terminated,
 * then flushes and aborts.
 */
#include "Calcora/FatalError.h"

#include <cstdio>
#include <cstdlib>

namespace calcora {

void fatalError(std::string_view message, const char* file, long line) {
    std::fprintf(stderr, "Fatal error: %.*s: file %s, line %ld\n", static_cast<int>(message.size()), message.data(),
                 file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace calcora
