#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace tessel {

// The platform's shortest text form of a number, used wherever a message or a
// description prints one: the fewest digits that read back to the same value,
// a whole number with one decimal place ("2.0"), exponential form below 1e-4
// and above 2^54 (2^25 for Float) with a signed two-digit exponent ("1e-05",
// "1.5e+20"), and "inf", "-inf", "nan", "-0.0". Independent of the locale.
std::string shortestText(double value);
std::string shortestText(float value);

// Integers in decimal.
std::string integerText(std::int64_t value);
std::string integerText(std::uint64_t value);

// A list in the platform's array form: "[12, 10, 9]", "[1.0, 2.5]", "[]".
template <typename T>
std::string arrayText(const std::vector<T>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        if constexpr (std::is_floating_point_v<T>) {
            out += shortestText(values[i]);
        } else if constexpr (std::is_signed_v<T>) {
            out += integerText(static_cast<std::int64_t>(values[i]));
        } else {
            out += integerText(static_cast<std::uint64_t>(values[i]));
        }
    }
    out += "]";
    return out;
}

}  // namespace tessel
