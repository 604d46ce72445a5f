#pragma once

#include <array>
#include <compare>
#include <optional>
#include <string_view>

namespace corvelian {

// How much the application writes to its log, chosen by the user in the settings
// and kept in the preferences as its integer code.
enum class ReportingLevel : int {
    verbose = 0,
    debug = 1,
    info = 2,
    warning = 3,
    error = 4,
    none = 5,
};

// The level of an integer code 0 to 5; no level for any other integer.
std::optional<ReportingLevel> reportingLevelFromCode(long long code);

constexpr int code(ReportingLevel level) {
    return static_cast<int>(level);
}

// The printable label the settings picker shows: "All", "Debug", "Informational",
// "Warning", "Error", "None".
std::string_view description(ReportingLevel level);

// The ordering key: rises with verbosity from error (0) to verbose (4); none is 5.
int rank(ReportingLevel level);

// Levels are ordered by rank, not by code: error < warning < info < debug < verbose < none.
// Equality and hashing go by the code (the enumeration's own).
bool operator<(ReportingLevel a, ReportingLevel b);
bool operator<=(ReportingLevel a, ReportingLevel b);
bool operator>(ReportingLevel a, ReportingLevel b);
bool operator>=(ReportingLevel a, ReportingLevel b);
std::strong_ordering operator<=>(ReportingLevel a, ReportingLevel b);

// All levels in code order.
inline constexpr std::array<ReportingLevel, 6> allReportingLevels = {
    ReportingLevel::verbose, ReportingLevel::debug, ReportingLevel::info,
    ReportingLevel::warning, ReportingLevel::error, ReportingLevel::none,
};

// All levels in ascending rank, the order of the settings picker.
inline constexpr std::array<ReportingLevel, 6> sortedReportingLevels = {
    ReportingLevel::error, ReportingLevel::warning, ReportingLevel::info,
    ReportingLevel::debug, ReportingLevel::verbose, ReportingLevel::none,
};

}  // namespace corvelian
