/*
 * Checks which rows a color table number and family key load, and which log lines that load leaves
 * behind. The logging tests open an AppLogCapture before they touch a table, compare rows() with a
 * direct lookup in the built-in family, and pass the captured entries to expectLog. That helper
 * first cuts the expected lines down to those the log's gate admits, then compares one by one in
 * order. The death test goes a layer lower and hands its own family to the internal
 * loadDefaultTable.
 */
#include "app/colortables/PlotColorTable.h"
#include "app/colortables/PlotColorTableInternal.h"
#include "app/common/Log.h"
#include "support/AppLogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using corvelian::LogChannel;
using corvelian::LogMessageLevel;
using corvelian::PlotColorTable;
using corvelian::ReportingLevel;
using testsupport::AppLogCapture;
namespace logging = corvelian::logging;

// An error's text leaves out the "function:line " prefix, because the line number moves with the
// source; errorLine checks that part on its own.
struct Expected {
    std::string type;  // "debug" for verbose lines, "error" for error lines
    std::string text;  // for error lines: the message after "function:line "
};

// The entries that the gate lets through at the current reporting level.
std::vector<Expected> admitted(const std::vector<Expected>& all) {
    std::vector<Expected> out;
    for (const Expected& e : all) {
        // Any type other than "error" is gated as verbose, so a new kind of line needs its own
        // branch here.
        const LogMessageLevel level = e.type == "error" ? LogMessageLevel::error : LogMessageLevel::verbose;
        if (logging::admits(level)) out.push_back(e);
    }
    return out;
}

// The line number of an error line "init(ct:family:):<line> <message>", or -1 when it has another form.
long errorLine(const std::string& text, const std::string& message) {
    // For "init(ct:family:):42 Undefined ..." the prefix takes 17 characters, the first space
    // after it is at 19, and the digits between are "42".
    const std::string prefix = "init(ct:family:):";
    if (text.rfind(prefix, 0) != 0) return -1;
    const std::size_t space = text.find(' ', prefix.size());
    // A space right behind the prefix means that there are no digits, and std::stol would throw on
    // the empty string.
    if (space == std::string::npos || space == prefix.size() || text.substr(space + 1) != message) return -1;
    const std::string digits = text.substr(prefix.size(), space - prefix.size());
    // Refuses signs and letters before std::stol sees them, so that -1 can only mean a line of
    // another form.
    if (digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stol(digits);
}

void expectLog(const std::vector<logging::LogEntry>& entries, const std::vector<Expected>& all) {
    const std::vector<Expected> expected = admitted(all);
    // ASSERT_EQ leaves only this helper, not the test that called it; it keeps the loop from
    // indexing past the shorter list.
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].channel, LogChannel::PlotColorTable);
        EXPECT_EQ(entries[i].type, expected[i].type);
        if (expected[i].type == "error") {
            // Greater than 0 refuses the -1 of a malformed line as well as a line number of 0.
            EXPECT_GT(errorLine(entries[i].text, expected[i].text), 0) << entries[i].text;
        } else {
            EXPECT_EQ(entries[i].text, expected[i].text);
        }
    }
}

// The default table's rows, taken straight from the IDL family instead of from a PlotColorTable,
// to compare loaded tables with.
const corvelian::ColorTableRows& idl13() {
    return *corvelian::findColorTable(corvelian::idlColorTables(), 13);
}

// The family is the key as the constructor takes it, while the message has the spelling used in
// the log: "gmt" loads a table that is logged as "GMT". The tables member is a function, called
// when its case runs.
struct HitCase {
    std::int64_t ct;
    const char* family;
    const corvelian::ColorTableFamily& (*tables)();
    const char* message;
};

// Every table that the plots name, and the IDL tables that none of them names.
TEST(ColorTableLoader, FindsEveryBuiltInTable) {
    using namespace corvelian;
    const HitCase cases[] = {
        {0, "IDL", idlColorTables, "Loaded color table IDL #0"},
        {1, "IDL", idlColorTables, "Loaded color table IDL #1"},
        {2, "IDL", idlColorTables, "Loaded color table IDL #2"},
        {10, "IDL", idlColorTables, "Loaded color table IDL #10"},
        {11, "IDL", idlColorTables, "Loaded color table IDL #11"},
        {12, "IDL", idlColorTables, "Loaded color table IDL #12"},
        {13, "IDL", idlColorTables, "Loaded color table IDL #13"},
        {33, "IDL", idlColorTables, "Loaded color table IDL #33"},
        {38, "IDL", idlColorTables, "Loaded color table IDL #38"},
        {47, "IDL", idlColorTables, "Loaded color table IDL #47"},
        {48, "IDL", idlColorTables, "Loaded color table IDL #48"},
        {7, "gmt", gmtColorTables, "Loaded color table GMT #7"},
        {8, "gmt", gmtColorTables, "Loaded color table GMT #8"},
        {10, "gmt", gmtColorTables, "Loaded color table GMT #10"},
        {12, "gmt", gmtColorTables, "Loaded color table GMT #12"},
        {13, "gmt", gmtColorTables, "Loaded color table GMT #13"},
        {14, "gmt", gmtColorTables, "Loaded color table GMT #14"},
        {21, "gmt", gmtColorTables, "Loaded color table GMT #21"},
        {17, "brewer", brewerColorTables, "Loaded color table Brewer #17"},
        {21, "brewer", brewerColorTables, "Loaded color table Brewer #21"},
        {30, "brewer", brewerColorTables, "Loaded color table Brewer #30"},
        {11, "kwna", kwnaColorTables, "Loaded color table KWNA #11"},
        {16, "qvt", qvtColorTables, "Loaded color table QVT #16"},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.ct));
        // The capture has to exist before the table, since the constructor does the logging; a new
        // one for each case keeps earlier lines out.
        AppLogCapture log(ReportingLevel::verbose);
        const PlotColorTable table(c.ct, c.family);
        EXPECT_EQ(table.rows(), *findColorTable(c.tables(), c.ct));
        EXPECT_EQ(table.colors().size(), 256u);
        expectLog(log.entries(), {{"debug", c.message}});
    }
}

struct MissCase {
    std::int64_t ct;
    std::string family;
    const char* message;
};

// A miss does not fail the construction: the table ends up with the rows of IDL #13, and the log
// has the error first and the default load second.
TEST(ColorTableLoader, MissesLogAnErrorAndGiveTheDefaultTable) {
    // Several numbers exist in another family, such as 17 in brewer and 14 in gmt, so a lookup
    // that ignored the family would find them. Keys are not trimmed either: "gmt " misses, and its
    // space shows in the message, as the empty key leaves two spaces before "#13".
    const MissCase cases[] = {
        {13, "idl", "Undefined color table idl #13 - load default"},        // keys are case-sensitive
        {11, "brewer", "Undefined color table brewer #11 - load default"},  // only KWNA has 11
        {-1, "qvt", "Undefined color table qvt #-1 - load default"},
        {13, "", "Undefined color table  #13 - load default"},
        {9, "gmt", "Undefined color table gmt #9 - load default"},
        {17, "kwna", "Undefined color table kwna #17 - load default"},
        {14, "IDL", "Undefined color table IDL #14 - load default"},
        {16, "QVT", "Undefined color table QVT #16 - load default"},
        {7, "gmt ", "Undefined color table gmt  #7 - load default"},
        {std::numeric_limits<std::int64_t>::min(), "IDL",
         "Undefined color table IDL #-9223372036854775808 - load default"},
    };
    for (const MissCase& c : cases) {
        SCOPED_TRACE(c.family + " " + std::to_string(c.ct));
        AppLogCapture log(ReportingLevel::verbose);
        const PlotColorTable table(c.ct, c.family);
        EXPECT_EQ(table.rows(), idl13());
        EXPECT_EQ(table.colors().size(), 256u);
        expectLog(log.entries(), {{"error", c.message}, {"debug", "Loaded default color table IDL #13"}});
    }
}

TEST(ColorTableLoader, EachKindOfMissLogsFromItsOwnLine) {
    const MissCase cases[] = {
        {1, "gmt", "Undefined color table gmt #1 - load default"},
        {1, "brewer", "Undefined color table brewer #1 - load default"},
        {1, "kwna", "Undefined color table kwna #1 - load default"},
        {1, "qvt", "Undefined color table qvt #1 - load default"},
        {3, "IDL", "Undefined color table IDL #3 - load default"},
        {1, "other", "Undefined color table other #1 - load default"},
    };
    // Holds the line number from each miss; two kinds that logged from the same source line would
    // merge into one member.
    std::set<long> lines;
    for (const MissCase& c : cases) {
        AppLogCapture log(ReportingLevel::verbose);
        const PlotColorTable table(c.ct, c.family);
        const auto entries = log.entries();
        // Guards front(), which must not be called on an empty list.
        ASSERT_FALSE(entries.empty());
        lines.insert(errorLine(entries.front().text, c.message));
    }
    EXPECT_EQ(lines.size(), std::size(cases));
    // The size alone is not enough: five good lines and one malformed one would also give six
    // members, one of them -1.
    EXPECT_EQ(lines.count(-1), 0u);
}

TEST(ColorTableLoader, LoadDefaultTableGivesIdl13) {
    AppLogCapture log(ReportingLevel::verbose);
    PlotColorTable table;
    table.loadDefaultTable();
    EXPECT_EQ(table.rows(), idl13());
    ASSERT_EQ(table.colors().size(), 256u);
    // The last row is pure red, (255, 0, 0), which becomes 1.0, 0.0, 0.0 as fractions of 255.
    EXPECT_EQ(table.colors()[255], (corvelian::TableColor{1.0, 0.0, 0.0, 1.0}));
    expectLog(log.entries(), {{"debug", "Loaded default color table IDL #13"}});
}

TEST(ColorTableLoader, LoadsAreIndependentValues) {
    PlotColorTable first(13, "IDL");
    const PlotColorTable second(13, "IDL");
    // If loads shared their rows, emptying the first table would empty the second too.
    first.applyRows({});
    EXPECT_EQ(second.rows(), idl13());
    EXPECT_EQ(PlotColorTable(7, "gmt").rows(), *corvelian::findColorTable(corvelian::gmtColorTables(), 7));
}

TEST(ColorTableLoaderDeathTest, MissingDefaultTableEndsTheProcess) {
    // In this style the child process runs the test binary anew up to the death statement, which
    // avoids forking with other threads alive.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Has the right rows under the wrong key, so the lookup of 13 fails although the family is not
    // empty.
    const corvelian::ColorTableFamily withoutDefault{{0, idl13()}};
    EXPECT_DEATH(
        {
            PlotColorTable table;
            corvelian::colortabledetail::loadDefaultTable(table, withoutDefault);
        },
        "PlotColorTable\\.loadDefaultTable\\(\\):85 Default color table IDL #13 does not exist!.*"
        "Corvelian/PlotColorTable.*line 85");
}

}  // namespace
