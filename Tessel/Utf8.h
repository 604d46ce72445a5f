#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessel {

// Whether the bytes are strict UTF-8: no overlong forms, no surrogates, nothing
// above U+10FFFF. NUL bytes are valid.
bool isValidUtf8(const std::uint8_t* bytes, std::size_t length);
inline bool isValidUtf8(std::string_view text) {
    return isValidUtf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace tessel
