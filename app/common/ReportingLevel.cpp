/*
 * Turns a stored integer into a logging level and gives each level its label and its place in the
 * order; the comparison operators all go through rank(), so a change there moves them together.
 */
#include "app/common/ReportingLevel.h"

namespace corvelian {

std::optional<ReportingLevel> reportingLevelFromCode(long long code) {
    // The range is checked before the cast, which by itself would let any int through: 5 becomes a
    // level, 6 and -1 do not.
    if (code < 0 || code > 5) return std::nullopt;
    return static_cast<ReportingLevel>(code);
}

std::string_view description(ReportingLevel level) {
    switch (level) {
        case ReportingLevel::verbose:
            return "All";
        case ReportingLevel::debug:
            return "Debug";
        case ReportingLevel::info:
            return "Informational";
        case ReportingLevel::warning:
            return "Warning";
        case ReportingLevel::error:
            return "Error";
        case ReportingLevel::none:
            return "None";
    }
    return "";
}

int rank(ReportingLevel level) {
    switch (level) {
        case ReportingLevel::verbose:
            return 4;
        case ReportingLevel::debug:
            return 3;
        case ReportingLevel::info:
            return 2;
        case ReportingLevel::warning:
            return 1;
        case ReportingLevel::error:
            return 0;
        case ReportingLevel::none:
            return 5;
    }
    // Reached only by a value that is none of the enumerators; it then ranks with error.
    return 0;
}

bool operator<(ReportingLevel a, ReportingLevel b) {
    return rank(a) < rank(b);
}
bool operator<=(ReportingLevel a, ReportingLevel b) {
    return rank(a) <= rank(b);
}
bool operator>(ReportingLevel a, ReportingLevel b) {
    return rank(a) > rank(b);
}
bool operator>=(ReportingLevel a, ReportingLevel b) {
    return rank(a) >= rank(b);
}
// No two levels share a rank, so equal means the same level. Verbose against error compares 4 with
// 0 and is greater, although their codes are 0 and 4.
std::strong_ordering operator<=>(ReportingLevel a, ReportingLevel b) {
    return rank(a) <=> rank(b);
}

}  // namespace corvelian
