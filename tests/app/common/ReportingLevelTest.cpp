/*
 * Pins how the reporting levels convert between integer codes, enum values and labels, and how
 * they compare. Codes and ranks are two separate orders: allReportingLevels runs by code from 0 to
 * 5, while sortedReportingLevels and the comparison operators go by rank from error up to none.
 * The tests cover both, so renumbering a level or changing its rank shows up here.
 */
#include "app/common/ReportingLevel.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

using corvelian::ReportingLevel;

TEST(ReportingLevel, CodesAndLabels) {
    struct Case {
        long long code;
        ReportingLevel level;
        const char* label;
    };
    const Case cases[] = {
        {0, ReportingLevel::verbose, "All"},        {1, ReportingLevel::debug, "Debug"},
        {2, ReportingLevel::info, "Informational"}, {3, ReportingLevel::warning, "Warning"},
        {4, ReportingLevel::error, "Error"},        {5, ReportingLevel::none, "None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(corvelian::reportingLevelFromCode(c.code), c.level);
        EXPECT_EQ(corvelian::code(c.level), c.code);
        EXPECT_EQ(corvelian::description(c.level), c.label);
    }
    // 1 << 40 has 32 zero low bits: cut down to a 32-bit int before the range check, it would pass
    // as code 0 and come back as verbose.
    for (long long bad : {-1LL, 6LL, 1LL << 40}) {
        EXPECT_EQ(corvelian::reportingLevelFromCode(bad), std::nullopt) << bad;
    }
}

// The order goes by verbosity, not by code: error < warning < info < debug < verbose < none.
TEST(ReportingLevel, OrderGoesByRank) {
    const std::vector<ReportingLevel> ascending = {ReportingLevel::error,   ReportingLevel::warning,
                                                   ReportingLevel::info,    ReportingLevel::debug,
                                                   ReportingLevel::verbose, ReportingLevel::none};
    // Compares each level with all six, itself included. For i = 0 and j = 4 error must be less
    // than verbose, although its code 4 is the greater one.
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            const ReportingLevel a = ascending[i];
            const ReportingLevel b = ascending[j];
            SCOPED_TRACE(std::to_string(i) + " vs " + std::to_string(j));
            EXPECT_EQ(a < b, i < j);
            EXPECT_EQ(a <= b, i <= j);
            EXPECT_EQ(a > b, i > j);
            EXPECT_EQ(a >= b, i >= j);
            EXPECT_EQ((a <=> b) < 0, i < j);
            EXPECT_EQ(a == b, i == j);
        }
    }
    // Starts in code order with verbose first, so the sort has to move elements to reach the
    // expected order.
    std::vector<ReportingLevel> sorted(corvelian::allReportingLevels.begin(), corvelian::allReportingLevels.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, ascending);
}

TEST(ReportingLevel, PickerListsLevelsByRank) {
    std::vector<std::string> labels;
    for (ReportingLevel level : corvelian::sortedReportingLevels) {
        labels.emplace_back(corvelian::description(level));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Error", "Warning", "Informational", "Debug", "All", "None"}));

    std::vector<int> codes;
    for (ReportingLevel level : corvelian::allReportingLevels)
        codes.push_back(corvelian::code(level));
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}
