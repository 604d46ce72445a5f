/*
 * Turns numbers into text in two stages: std::to_chars supplies the fewest digits that restore the
 * value, then format() lays them out in exponential or positional form. The sign and the special
 * values are settled first, so the digit code sees only positive finite numbers. The float and
 * double overloads differ in type and in the limit for exponential form.
 */
#include "Tessel/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tessel {
namespace {

// Splits the shortest round-trip scientific form "d.ddde±x" into its digits and
// the exponent of the first digit.
template <typename F>
void shortestDigits(F value, std::string& digits, int& exponent) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string text(buffer, result.ptr);
    const auto e = text.find('e');
    // The exponent's sign is parsed too: "1.2e+03" gives the digits 12 and the exponent 3.
    exponent = std::atoi(text.c_str() + e + 1);
    digits.clear();
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] >= '0' && text[i] <= '9') digits += text[i];
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

template <typename F>
std::string format(F value, F exponentialAbove) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // signbit also catches -0.0, for which value < 0 is false.
    const bool negative = std::signbit(value);
    std::string out = negative ? "-" : "";
    if (value == 0) return out + "0.0";

    std::string digits;
    int exponent = 0;  // value = d.ddd × 10^exponent
    shortestDigits(std::fabs(value), digits, exponent);

    // Both ends are exclusive: 0.0001 has exponent -4 and stays positional, as does a value equal
    // to the limit.
    if (exponent < -4 || std::fabs(value) > exponentialAbove) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
        return out;
    }
    if (exponent < 0) {
        out += "0.";
        // 0.0015 has the digits 15 and exponent -3, so two zeros go before them.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    // 1200 has the digits 12 and exponent 3: four integer digits, so two zeros are appended.
    if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, integerDigits);
        out += '.';
        out.append(digits, integerDigits, std::string::npos);
    }
    return out;
}

}  // namespace

std::string shortestText(double value) { return format(value, 0x1.0p54); }
std::string shortestText(float value) { return format(value, 0x1.0p25f); }

std::string integerText(std::int64_t value) { return std::to_string(value); }
std::string integerText(std::uint64_t value) { return std::to_string(value); }

}  // namespace tessel
