#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

// The UTF-16 big-endian bytes of well-formed UTF-8 text; absent for malformed
// UTF-8 (overlong forms, surrogates, truncated sequences, values above U+10FFFF).
std::optional<std::string> utf8ToUtf16BigEndian(std::string_view utf8);

// UTF-8 of `units` UTF-16 code units read big-endian from `bytes`; absent when
// a surrogate is unpaired.
std::optional<std::string> utf16BigEndianToUtf8(const std::uint8_t* bytes, std::size_t units);

}  // namespace platform::detail
