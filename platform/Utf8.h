#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

// Whether no byte has its high bit set: the bytes are or-ed eight at a time
// (no early exit, so the loop runs at memory speed on long texts).
inline bool isAscii(std::string_view text) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        any |= word;
    }
    for (; i < text.size(); ++i)
        any |= static_cast<unsigned char>(text[i]);
    return (any & 0x8080808080808080ull) == 0;
}

// Whether the bytes are strict UTF-8: no overlong forms, no surrogates, nothing
// above U+10FFFF. NUL bytes are valid.
bool isValidUtf8(const std::uint8_t* bytes, std::size_t length);
inline bool isValidUtf8(std::string_view text) {
    return isValidUtf8(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Appends the UTF-8 bytes of a code point (at most U+10FFFF, no surrogate).
void appendUtf8(std::string& out, char32_t code);

}  // namespace platform
