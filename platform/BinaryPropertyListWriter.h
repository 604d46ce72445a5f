#pragma once

#include "platform/PropertyList.h"

#include <cstdint>
#include <vector>

namespace platform {

// Writes a value tree as a binary property list the way the platform's writer
// does: objects in pre-order, equal strings, numbers, dates and data written
// once, `true` and `false` shared, integers in their smallest width (negative
// ones in 8 bytes), reals in the width they were made with, strings in ASCII
// when they can be and in UTF-16 otherwise, and the smallest of 1, 2, 4 and 8
// bytes for references and offsets. Throws EncodingError for text that is not
// valid UTF-8, for nesting deeper than 512 levels, and for lists too large to write.
std::vector<std::uint8_t> writeBinaryPropertyList(const Value& root);

}  // namespace platform
