/*
 * Walks the text with one index, token by token, and stops at the first token it cannot use,
 * handing back the reason and no values; text without tokens gives an empty list.
 */
#include "SplineLassoValues.h"

#include "ShownText.h"

#include <charconv>
#include <cmath>

namespace tool {

namespace {

std::string quoted(std::string_view token) { return shownText(token, 64, "\"", "…"); }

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
        // std::from_chars takes a leading '-' but no '+', so the plus is stepped over.
        if (!token.empty() && token[0] == '+') ++first;
        const auto [ptr, ec] = std::from_chars(first, token.data() + token.size(), value);
        // The whole token must be used up: "1.5x" stops at the x and is refused.
        if (ec != std::errc() || ptr != token.data() + token.size()) {
            error = "value " + std::to_string(values.size() + 1) + " is no number: " + quoted(token);
            return std::nullopt;
        }
        // std::from_chars also reads "inf" and "nan", which end here.
        if (!std::isfinite(value)) {
            error = "value " + std::to_string(values.size() + 1) + " is not finite: " + quoted(token);
            return std::nullopt;
        }
        // Tested before the push, so exactly kMostSplineLassoValues values still pass.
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
