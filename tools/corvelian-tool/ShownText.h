#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tool {

// The start of a value from a file, for an error message: at most `shown`
// bytes between `quote`s, `more` marking a cut. Control bytes (an escape
// would reach the terminal, a NUL cut the message short) are shown as \xNN.
inline std::string shownText(std::string_view text, std::size_t shown, std::string_view quote,
                             std::string_view more) {
    std::string out(quote);
    for (const char c : text.substr(0, shown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else {
            constexpr char digits[] = "0123456789abcdef";
            out += {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
        }
    }
    if (text.size() > shown) out += more;
    out += quote;
    return out;
}

}  // namespace tool
