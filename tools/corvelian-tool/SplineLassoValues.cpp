#include "SplineLassoValues.h"

#include <charconv>
#include <cmath>

namespace tool {

namespace {

// The start of a bad value for the message; control bytes (an escape would
// reach the terminal, a NUL cut the message short) are shown as \xNN.
std::string quoted(std::string_view token) {
    constexpr std::size_t kShown = 64;
    std::string shown = "\"";
    for (const char c : token.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
        } else {
            constexpr char digits[] = "0123456789abcdef";
            shown += {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
        }
    }
    return shown + (token.size() > kShown ? "…" : "") + "\"";
}

}  // namespace

std::optional<std::vector<float>> readSplineLassoValues(std::string_view text, std::string& error) {
    std::vector<float> values;
    std::size_t i = 0;
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; };
    while (i < text.size()) {
        if (separator(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !separator(text[end]))
            ++end;
        const std::string_view token = text.substr(i, end - i);
        float value = 0.0f;
        const char* first = token.data();
        if (!token.empty() && token[0] == '+') ++first;
        const auto [ptr, ec] = std::from_chars(first, token.data() + token.size(), value);
        if (ec != std::errc() || ptr != token.data() + token.size()) {
            error = "value " + std::to_string(values.size() + 1) + " is no number: " + quoted(token);
            return std::nullopt;
        }
        if (!std::isfinite(value)) {
            error = "value " + std::to_string(values.size() + 1) + " is not finite: " + quoted(token);
            return std::nullopt;
        }
        if (values.size() == kMostSplineLassoValues) {
            error = "more than " + std::to_string(kMostSplineLassoValues) + " values";
            return std::nullopt;
        }
        values.push_back(value);
        i = end;
    }
    return values;
}

}  // namespace tool
