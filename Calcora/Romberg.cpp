/*
 * Turns integer codes into rules and gives the limits in the mapped variable t over which the
 * header's Romberg template integrates.
 */
#include "Calcora/Romberg.h"

namespace calcora {

std::optional<ImproperIntegral> improperIntegralFromCode(std::int64_t code) {
    if (code < 0 || code > 9) return std::nullopt;
    return static_cast<ImproperIntegral>(code);
}

namespace detail {

int ruleGroup(ImproperIntegral rule) {
    // Two neighbouring codes share a group: 4 and 5 both give 2.
    return static_cast<int>(rule) / 2;
}

double mappedLower(ImproperIntegral rule, double a, double b) {
    switch (ruleGroup(rule)) {
        case 0:
            return a;
        case 1:
            // Since t = 1/x reverses order, b gives the lower limit.
            return 1.0 / b;
        default:
            return 0.0;
    }
}

double mappedUpper(ImproperIntegral rule, double a, double b) {
    switch (ruleGroup(rule)) {
        case 0:
            return b;
        case 1:
            return 1.0 / a;
        case 2:
        case 3:
            return std::sqrt(b - a);
        default:
            return std::exp(-a);
    }
}

}  // namespace detail

}  // namespace calcora
