#pragma once

// How the case helpers of the Python comparisons pass values: numbers as C
// hexadecimal floats ("0x1.8p+1", "inf", "-nan"), texts as the hexadecimal of
// their bytes ("-" for an empty one), so nothing is rounded on the way.

#include <cstdio>
#include <string>

namespace cases {

inline std::string hexNumber(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

inline std::string hexText(const std::string& bytes) {
    if (bytes.empty()) return "-";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace cases
