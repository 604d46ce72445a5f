/*
 * Checks the built-in colour tables, which are grouped in families and looked up by number. The
 * first tests cover what the families have in common: their numbers, 256 whole-valued rows per
 * table, shared storage and first use from several threads. Then single rows are compared with
 * stated colours, and further tests check the shape between them: ramps, constant zones, slices
 * and straight blends. Most go through `table` to reach the rows and through `text` to compare
 * them, so a failure prints both colours.
 */
#include "app/colortables/ColorTableFamilies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using corvelian::ColorRow;
using corvelian::ColorTableFamily;
using corvelian::ColorTableRows;

// One family and the table numbers it must hold. `tables` is a pointer to the accessor, so listing
// a family here does not yet ask for its tables; `key` serves only the failure messages.
struct FamilyCase {
    const char* key;
    const ColorTableFamily& (*tables)();
    std::set<std::int64_t> numbers;
};

const std::vector<FamilyCase>& families() {
    static const std::vector<FamilyCase> all{
        {"IDL", corvelian::idlColorTables, {0, 1, 2, 10, 11, 12, 13, 33, 38, 47, 48}},
        {"gmt", corvelian::gmtColorTables, {7, 8, 10, 12, 13, 14, 21}},
        {"brewer", corvelian::brewerColorTables, {17, 21, 30}},
        {"kwna", corvelian::kwnaColorTables, {11}},
        {"qvt", corvelian::qvtColorTables, {16}},
    };
    return all;
}

// Throws for an unknown number, so a missing table fails the test with its number instead of
// dereferencing null. The reference points to the family's stored rows, not to a copy.
const ColorTableRows& table(const ColorTableFamily& (*tables)(), std::int64_t number) {
    const ColorTableRows* rows = corvelian::findColorTable(tables(), number);
    if (rows == nullptr) throw std::runtime_error("no table " + std::to_string(number));
    return *rows;
}

// The explicit conversions are needed because braces do not allow an int variable to narrow to
// double.
ColorRow rgb(int r, int g, int b) {
    return {double(r), double(g), double(b)};
}

// Cuts each channel to an int: 114.5 would print as 114 and equal a true 114. Comparisons by text
// therefore rely on the test that every table holds whole values.
std::string text(const ColorRow& row) {
    return "(" + std::to_string(int(row[0])) + ", " + std::to_string(int(row[1])) + ", " + std::to_string(int(row[2])) +
           ")";
}

TEST(ColorTableFamilies, HoldExactlyTheirNumbers) {
    for (const FamilyCase& family : families()) {
        // Comparing whole sets catches a surplus table as well as a missing one.
        std::set<std::int64_t> numbers;
        for (const auto& entry : family.tables())
            numbers.insert(entry.first);
        EXPECT_EQ(numbers, family.numbers) << family.key;
    }
    // Covers gaps between the numbers, a negative one and one past 255; a lookup must answer null
    // for them and not a neighbouring table.
    for (std::int64_t missing : {3, 14, 37, -1, 256}) {
        EXPECT_EQ(corvelian::findColorTable(corvelian::idlColorTables(), missing), nullptr) << missing;
    }
    EXPECT_EQ(corvelian::findColorTable(corvelian::gmtColorTables(), 9), nullptr);
}

TEST(ColorTableFamilies, EveryTableHas256RowsOfWholeValuesFrom0To255) {
    for (const FamilyCase& family : families()) {
        for (const auto& [number, rows] : family.tables()) {
            // A wrong size ends the test here, before rows are read; NaN in a channel would fail
            // the range check below.
            ASSERT_EQ(rows.size(), 256u) << family.key << " " << number;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                for (double c : rows[i]) {
                    ASSERT_TRUE(c >= 0 && c <= 255 && c == std::floor(c))
                        << family.key << " " << number << " row " << i << " " << text(rows[i]);
                }
            }
        }
    }
}

TEST(ColorTableFamilies, LookupsShareTheStoredRows) {
    EXPECT_EQ(corvelian::findColorTable(corvelian::idlColorTables(), 13),
              corvelian::findColorTable(corvelian::idlColorTables(), 13));
    // Compares addresses: repeated calls must return the same object, so that references to its
    // rows stay usable.
    EXPECT_EQ(&corvelian::gmtColorTables(), &corvelian::gmtColorTables());
}

TEST(ColorTableFamilies, ConcurrentFirstUsesSeeOneFamily) {
    // Threads race to the first use of each family; all must see the same, complete dictionary.
    std::vector<std::thread> threads;
    // One slot per thread and family, 16 · 5 = 80 in all. Thread t writes only slots 5t to 5t + 4
    // (thread 3 and family 2 use slot 17), so no lock is needed as long as the vector is not
    // resized. Calling `families()` here also builds the list before the threads start, without
    // calling an accessor.
    std::vector<const ColorTableFamily*> seen(16 * families().size());
    for (std::size_t t = 0; t < 16; ++t) {
        // `t` is captured by value because the loop changes it while the threads run; the rest
        // outlives them and is captured by reference.
        threads.emplace_back([&, t] {
            for (std::size_t f = 0; f < families().size(); ++f)
                seen[t * families().size() + f] = &families()[f].tables();
        });
    }
    // Joining comes before the slots are read; it makes the threads' writes visible here.
    for (auto& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < 16; ++t) {
        for (std::size_t f = 0; f < families().size(); ++f) {
            EXPECT_EQ(seen[t * families().size() + f], &families()[f].tables());
            // The size is read through the pointer a thread saw, so a family handed out half
            // filled and then replaced would show.
            EXPECT_EQ(seen[t * families().size() + f]->size(), families()[f].numbers.size());
        }
    }
}

// Rows that the tables' definitions state outright.
struct RowCase {
    const ColorTableFamily& (*tables)();
    std::int64_t number;
    int row;
    ColorRow expected;
};

TEST(ColorTableFamilies, StatedRows) {
    using corvelian::brewerColorTables;
    using corvelian::gmtColorTables;
    using corvelian::idlColorTables;
    using corvelian::kwnaColorTables;
    using corvelian::qvtColorTables;
    // Many rows sit at or next to the ends of a ramp, where a different rounding or a shift by one
    // row shows first. In GMT 8 the stated blues fit (row - 192) · 255 / 63 rounded down: row 212
    // gives 80.95 and so 80, where rounding to nearest would give 81, and row 213 gives exactly
    // 85. When a table's rounding is changed, these rows tell which way it went.
    const RowCase cases[] = {
        // IDL 13, the default table: edge rows and every sixteenth row.
        {idlColorTables, 13, 0, rgb(0, 0, 0)},
        {idlColorTables, 13, 29, rgb(88, 0, 132)},
        {idlColorTables, 13, 60, rgb(4, 0, 255)},
        {idlColorTables, 13, 61, rgb(0, 0, 255)},
        {idlColorTables, 13, 16, rgb(68, 0, 72)},
        {idlColorTables, 13, 32, rgb(87, 0, 145)},
        {idlColorTables, 13, 48, rgb(58, 0, 218)},
        {idlColorTables, 13, 64, rgb(0, 16, 255)},
        {idlColorTables, 13, 80, rgb(0, 97, 255)},
        {idlColorTables, 13, 96, rgb(0, 182, 255)},
        {idlColorTables, 13, 112, rgb(0, 255, 242)},
        {idlColorTables, 13, 128, rgb(0, 255, 157)},
        {idlColorTables, 13, 144, rgb(0, 255, 76)},
        {idlColorTables, 13, 160, rgb(8, 255, 0)},
        {idlColorTables, 13, 176, rgb(93, 255, 0)},
        {idlColorTables, 13, 192, rgb(178, 255, 0)},
        {idlColorTables, 13, 208, rgb(255, 250, 0)},
        {idlColorTables, 13, 224, rgb(255, 165, 0)},
        {idlColorTables, 13, 240, rgb(255, 80, 0)},
        {idlColorTables, 13, 255, rgb(255, 0, 0)},
        // IDL 1: red and green rounded up, blue down.
        {idlColorTables, 1, 97, rgb(0, 2, 131)},
        {idlColorTables, 1, 193, rgb(5, 156, 255)},
        // IDL 11: rounded toward the segment's start (the falling green rounds up).
        {idlColorTables, 11, 2, rgb(0, 2, 2)},
        {idlColorTables, 11, 100, rgb(0, 110, 255)},
        // IDL 12 and 38: runs.
        {idlColorTables, 12, 0, rgb(0, 0, 0)},
        {idlColorTables, 12, 1, rgb(0, 84, 0)},
        {idlColorTables, 12, 15, rgb(0, 84, 0)},
        {idlColorTables, 12, 212, rgb(220, 190, 190)},
        {idlColorTables, 12, 213, rgb(221, 190, 190)},
        {idlColorTables, 12, 222, rgb(222, 190, 190)},
        {idlColorTables, 12, 223, rgb(223, 190, 190)},
        {idlColorTables, 12, 224, rgb(220, 220, 220)},
        {idlColorTables, 12, 255, rgb(255, 255, 255)},
        {idlColorTables, 38, 0, rgb(0, 0, 0)},
        {idlColorTables, 38, 1, rgb(150, 0, 150)},
        {idlColorTables, 38, 240, rgb(175, 50, 75)},
        {idlColorTables, 38, 253, rgb(175, 50, 75)},
        {idlColorTables, 38, 254, rgb(255, 255, 255)},
        {idlColorTables, 38, 255, rgb(255, 255, 255)},
        // IDL 33: rounded down.
        {idlColorTables, 33, 0, rgb(0, 0, 131)},
        {idlColorTables, 33, 1, rgb(0, 0, 131)},
        {idlColorTables, 33, 254, rgb(131, 0, 0)},
        {idlColorTables, 33, 255, rgb(131, 0, 0)},
        // IDL 47 and 48: blends rounded to nearest, halves up also on falling segments.
        {idlColorTables, 47, 0, rgb(102, 194, 165)},
        {idlColorTables, 47, 18, rgb(177, 168, 132)},
        {idlColorTables, 47, 255, rgb(179, 179, 179)},
        {idlColorTables, 48, 127, rgb(216, 201, 102)},
        {idlColorTables, 48, 255, rgb(255, 237, 111)},
        // IDL 2 and 10: every 32nd row and the last.
        {idlColorTables, 2, 0, rgb(0, 0, 0)},
        {idlColorTables, 2, 32, rgb(24, 240, 0)},
        {idlColorTables, 2, 64, rgb(216, 48, 0)},
        {idlColorTables, 2, 96, rgb(237, 0, 41)},
        {idlColorTables, 2, 128, rgb(216, 0, 108)},
        {idlColorTables, 2, 160, rgb(192, 0, 174)},
        {idlColorTables, 2, 192, rgb(168, 0, 241)},
        {idlColorTables, 2, 224, rgb(160, 32, 255)},
        {idlColorTables, 2, 255, rgb(255, 255, 255)},
        {idlColorTables, 10, 0, rgb(0, 0, 0)},
        {idlColorTables, 10, 32, rgb(0, 168, 21)},
        {idlColorTables, 10, 64, rgb(0, 132, 83)},
        {idlColorTables, 10, 96, rgb(0, 96, 144)},
        {idlColorTables, 10, 128, rgb(20, 56, 196)},
        {idlColorTables, 10, 160, rgb(168, 0, 187)},
        {idlColorTables, 10, 192, rgb(252, 16, 195)},
        {idlColorTables, 10, 224, rgb(252, 144, 225)},
        {idlColorTables, 10, 252, rgb(252, 252, 252)},
        {idlColorTables, 10, 253, rgb(253, 253, 253)},
        {idlColorTables, 10, 254, rgb(254, 254, 254)},
        {idlColorTables, 10, 255, rgb(255, 255, 255)},
        // GMT Hot: ramps rounded down.
        {gmtColorTables, 8, 95, rgb(255, 0, 0)},
        {gmtColorTables, 8, 96, rgb(255, 0, 0)},
        {gmtColorTables, 8, 97, rgb(255, 2, 0)},
        {gmtColorTables, 8, 191, rgb(255, 255, 0)},
        {gmtColorTables, 8, 192, rgb(255, 255, 0)},
        {gmtColorTables, 8, 212, rgb(255, 255, 80)},
        {gmtColorTables, 8, 213, rgb(255, 255, 85)},
        {gmtColorTables, 8, 255, rgb(255, 255, 255)},
        // GMT Polar: rounded down on the falling ramps too.
        {gmtColorTables, 13, 0, rgb(0, 0, 255)},
        {gmtColorTables, 13, 126, rgb(252, 252, 255)},
        {gmtColorTables, 13, 127, rgb(255, 255, 255)},
        {gmtColorTables, 13, 128, rgb(255, 255, 255)},
        {gmtColorTables, 13, 129, rgb(255, 252, 252)},
        {gmtColorTables, 13, 255, rgb(255, 0, 0)},
        // GMT Rainbow: whole-degree hues.
        {gmtColorTables, 14, 0, rgb(255, 0, 255)},
        {gmtColorTables, 14, 1, rgb(250, 0, 255)},
        {gmtColorTables, 14, 5, rgb(233, 0, 255)},
        {gmtColorTables, 14, 6, rgb(225, 0, 255)},
        {gmtColorTables, 14, 51, rgb(0, 0, 255)},
        {gmtColorTables, 14, 52, rgb(0, 4, 255)},
        {gmtColorTables, 14, 102, rgb(0, 255, 255)},
        {gmtColorTables, 14, 153, rgb(0, 255, 0)},
        {gmtColorTables, 14, 204, rgb(255, 255, 0)},
        {gmtColorTables, 14, 254, rgb(255, 8, 0)},
        {gmtColorTables, 14, 255, rgb(255, 4, 0)},
        // GMT slices.
        {gmtColorTables, 21, 242, rgb(255, 160, 255)},
        {gmtColorTables, 21, 243, rgb(255, 224, 255)},
        {gmtColorTables, 21, 244, rgb(255, 224, 252)},
        {gmtColorTables, 21, 255, rgb(255, 224, 225)},
        {gmtColorTables, 7, 7, rgb(10, 0, 121)},
        {gmtColorTables, 7, 8, rgb(40, 0, 150)},
        {gmtColorTables, 7, 255, rgb(255, 255, 255)},
        {gmtColorTables, 10, 15, rgb(32, 96, 255)},
        {gmtColorTables, 10, 16, rgb(32, 159, 255)},
        {gmtColorTables, 12, 255, rgb(158, 0, 0)},
        // Brewer, KWNA, QVT.
        {brewerColorTables, 17, 0, rgb(255, 247, 251)},
        {brewerColorTables, 17, 255, rgb(1, 70, 54)},
        {brewerColorTables, 21, 0, rgb(103, 0, 31)},
        {brewerColorTables, 21, 255, rgb(5, 48, 97)},
        {brewerColorTables, 30, 0, rgb(158, 1, 66)},
        {brewerColorTables, 30, 255, rgb(94, 79, 162)},
        {kwnaColorTables, 11, 0, rgb(255, 0, 0)},
        {kwnaColorTables, 11, 31, rgb(255, 0, 0)},
        {kwnaColorTables, 11, 32, rgb(255, 179, 0)},
        {kwnaColorTables, 11, 255, rgb(179, 179, 255)},
        {qvtColorTables, 16, 0, rgb(0, 0, 0)},
        {qvtColorTables, 16, 255, rgb(255, 255, 255)},
    };
    for (const RowCase& c : cases) {
        // `at` throws for a row outside the table instead of reading past its end.
        const ColorRow& row = table(c.tables, c.number).at(static_cast<std::size_t>(c.row));
        EXPECT_EQ(text(row), text(c.expected)) << "table " << c.number << " row " << c.row;
    }
}

TEST(IdlColorTables, GreyRamp) {
    const ColorTableRows& rows = table(corvelian::idlColorTables, 0);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(text(rows[std::size_t(i)]), text(rgb(i, i, i)));
}

// Channel c of rows first..last (inclusive) of a table.
std::vector<int> channel(const ColorTableRows& rows, std::size_t c, int first, int last) {
    std::vector<int> values;
    for (int i = first; i <= last; ++i)
        values.push_back(int(rows[std::size_t(i)][c]));
    return values;
}

// Also true for an empty list, so callers must pass a range that holds rows.
bool constant(const std::vector<int>& v, int value) {
    return std::all_of(v.begin(), v.end(), [&](int x) { return x == value; });
}

// Strictly rising or falling with every step in `steps`.
bool strictRamp(const std::vector<int>& v, bool rising, std::set<int> steps) {
    for (std::size_t i = 1; i < v.size(); ++i) {
        // Turned so that a step in the wanted direction is positive. A step the wrong way is
        // negative and a level one is 0; neither is in the sets used here, so both fail.
        const int step = rising ? v[i] - v[i - 1] : v[i - 1] - v[i];
        if (!steps.count(step)) return false;
    }
    return true;
}

TEST(IdlColorTables, DefaultTableZones) {
    const ColorTableRows& t = table(corvelian::idlColorTables, 13);
    // Rows 158 to 207 climb 255 in 49 steps, about 5.2 each. A rounded straight line would step by
    // 5 and 6, but this table steps by 4, 5, 8 or 9, so it cannot be replaced by plain
    // interpolation.
    const std::set<int> wideSteps{4, 5, 8, 9};
    // Red: a hump to 88 at row 29, back to 0 at row 61; zero to 158; rising to 255 at 207.
    const auto hump = channel(t, 0, 0, 61);
    EXPECT_EQ(*std::max_element(hump.begin(), hump.end()), 88);
    // `max_element` returns the first maximum, and the channel starts at row 0, so the distance is
    // the row number.
    EXPECT_EQ(std::max_element(hump.begin(), hump.end()) - hump.begin(), 29);
    // Neighbouring zones share their boundary row, here 61 and 158. The row has to satisfy both
    // rules, which fixes the joint exactly.
    EXPECT_TRUE(constant(channel(t, 0, 61, 158), 0));
    EXPECT_TRUE(strictRamp(channel(t, 0, 158, 207), true, wideSteps));
    EXPECT_TRUE(constant(channel(t, 0, 207, 255), 255));
    // Green.
    EXPECT_TRUE(constant(channel(t, 1, 0, 61), 0));
    EXPECT_TRUE(strictRamp(channel(t, 1, 61, 110), true, wideSteps));
    EXPECT_TRUE(constant(channel(t, 1, 110, 207), 255));
    EXPECT_TRUE(strictRamp(channel(t, 1, 207, 255), false, wideSteps));
    // Blue: the rising zone takes steps of 3 to 6.
    EXPECT_TRUE(strictRamp(channel(t, 2, 0, 56), true, {3, 4, 5, 6}));
    EXPECT_TRUE(constant(channel(t, 2, 56, 110), 255));
    EXPECT_TRUE(strictRamp(channel(t, 2, 110, 158), false, wideSteps));
    EXPECT_TRUE(constant(channel(t, 2, 158, 255), 0));
}

TEST(IdlColorTables, DifferenceTablesOutline) {
    const ColorTableRows& t2 = table(corvelian::idlColorTables, 2);
    EXPECT_TRUE(constant(channel(t2, 0, 0, 28), 0));
    // Together with the constant zone before it, this fixes row 29 as the first with red; the
    // check of row 199 does the same for the start of full blue at 200.
    EXPECT_NE(t2[29][0], 0);
    EXPECT_TRUE(constant(channel(t2, 1, 72, 119), 0));
    // Four rows of green 1 lie between two zones of 0; they belong to the table and must not be
    // smoothed away.
    EXPECT_TRUE(constant(channel(t2, 1, 120, 123), 1));
    EXPECT_TRUE(constant(channel(t2, 1, 124, 220), 0));
    EXPECT_TRUE(constant(channel(t2, 2, 0, 75), 0));
    EXPECT_TRUE(constant(channel(t2, 2, 200, 255), 255));
    EXPECT_NE(t2[199][2], 255);

    // Table 10's red is also a breakpoint ramp rounded down.
    const ColorTableRows& t10 = table(corvelian::idlColorTables, 10);
    // Pairs of row and red value; each pair ends one segment and starts the next.
    const int points[][2] = {{0, 0}, {124, 0}, {140, 80}, {145, 101}, {156, 156}, {188, 252}, {253, 253}, {255, 255}};
    for (std::size_t k = 0; k + 1 < std::size(points); ++k) {
        const auto [a, p] = points[k];
        const auto [b, q] = points[k + 1];
        for (int i = a; i <= b; ++i) {
            // Row 160 lies between (156, 156) and (188, 252): 96 · 4 / 32 = 12, so red is 168. Row
            // 142 lies between (140, 80) and (145, 101): 21 · 2 / 5 = 8.4, rounded down to 8, so
            // red is 88. At a shared breakpoint both segments give the same value.
            const int expected = p + int(std::floor(double((q - p) * (i - a)) / (b - a)));
            EXPECT_EQ(int(t10[std::size_t(i)][0]), expected) << "row " << i;
        }
    }
    EXPECT_TRUE(constant(channel(t10, 1, 160, 188), 0));
    EXPECT_TRUE(constant(channel(t10, 2, 0, 20), 0));
}

TEST(IdlColorTables, BlendsHoldTheirColoursAtTheirRows) {
    // Red is 102 at row 0 and 177 at row 18, or 75/18 more per row; row 3 comes to 102 + 12.5. The
    // half must go up, as rounding down would give 114.
    EXPECT_EQ(int(table(corvelian::idlColorTables, 47)[3][0]), 115);  // exact 114.5
    const ColorTableRows& t47 = table(corvelian::idlColorTables, 47);
    // This row and the two of table 48 below hold a blend colour unmixed; a shift of the
    // breakpoints by one row would change them.
    EXPECT_EQ(text(t47[109]), text(rgb(231, 138, 195)));
    const ColorTableRows& t48 = table(corvelian::idlColorTables, 48);
    EXPECT_EQ(text(t48[139]), text(rgb(179, 222, 105)));
    EXPECT_EQ(text(t48[231]), text(rgb(204, 235, 197)));
}

// The first row of every slice of a sliced table; each slice holds one colour.
struct SliceCase {
    std::int64_t number;
    // Ascending and starting with 0: a slice ends on the row before the next start.
    std::vector<int> starts;
    int lastConstantRow;  // WYSIWYG's last slice ramps its blue
};

TEST(GmtColorTables, SliceRowRanges) {
    // Starts of equally wide slices: `every(8, 32)` gives 0, 8, and so on up to 248.
    auto every = [](int width, int count) {
        std::vector<int> starts;
        for (int k = 0; k < count; ++k)
            starts.push_back(k * width);
        return starts;
    };
    // Twenty slices do not divide the rows of table 21 evenly. Its starts fit k · 255 / 20 rounded
    // up: k = 3 gives 38.25 and so 39, k = 4 gives exactly 51, and k = 19 gives 242.25 and so 243.
    const SliceCase cases[] = {
        {7, every(8, 32), 255},
        {10, every(16, 16), 255},
        {12, every(16, 16), 255},
        {21, {0, 13, 26, 39, 51, 64, 77, 90, 102, 115, 128, 141, 153, 166, 179, 192, 204, 217, 230, 243}, 243},
    };
    for (const SliceCase& c : cases) {
        const ColorTableRows& rows = table(corvelian::gmtColorTables, c.number);
        for (std::size_t k = 0; k < c.starts.size(); ++k) {
            const int first = c.starts[k];
            // The last slice has no next start and ends at `lastConstantRow`. For table 21 that is
            // its own first row, 243, so the blue ramp after it is left to the stated rows.
            const int last = k + 1 < c.starts.size() ? c.starts[k + 1] - 1 : c.lastConstantRow;
            for (int i = first; i <= last; ++i) {
                EXPECT_EQ(text(rows[std::size_t(i)]), text(rows[std::size_t(first)])) << c.number << " row " << i;
            }
            // Neighbouring slices must differ in colour, or a start that is off by some rows could
            // go unnoticed. The first slice is left out because it has no row before it.
            if (k > 0) {
                EXPECT_NE(text(rows[std::size_t(first)]), text(rows[std::size_t(first - 1)]))
                    << c.number << " " << first;
            }
        }
    }
}

// The Brewer tables follow their scheme colours: each colour at its row, straight
// lines between (within two units), the last colour held to row 255.
struct BrewerCase {
    std::int64_t number;
    // The rows at which the scheme colours sit, ascending; the last one starts the stretch of
    // constant colour.
    std::vector<int> rows;
};

TEST(BrewerColorTables, StraightLinesBetweenTheSchemeColours) {
    const BrewerCase cases[] = {
        {17, {0, 28, 56, 85, 113, 142, 170, 199, 227}},
        {21, {0, 23, 47, 70, 93, 116, 139, 163, 186, 209, 233}},
        {30, {0, 23, 47, 70, 93, 116, 139, 163, 186, 209, 233}},
    };
    for (const BrewerCase& c : cases) {
        const ColorTableRows& t = table(corvelian::brewerColorTables, c.number);
        for (std::size_t k = 0; k + 1 < c.rows.size(); ++k) {
            const int a = c.rows[k];
            const int b = c.rows[k + 1];
            for (int i = a; i <= b; ++i) {
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    // The line runs between the table's own colours at rows a and b, so this
                    // checks the straightness between them and not the colours themselves, of
                    // which the stated rows fix the first and the last. The channels are doubles,
                    // so the division keeps its fraction.
                    const double line =
                        t[std::size_t(a)][ch] + (t[std::size_t(b)][ch] - t[std::size_t(a)][ch]) * (i - a) / (b - a);
                    EXPECT_LE(std::abs(t[std::size_t(i)][ch] - line), 2.0) << c.number << " row " << i;
                }
            }
        }
        // For table 17 the colour of row 227 must last to row 255, whose value the stated rows
        // give as (1, 70, 54).
        for (int i = c.rows.back(); i < 256; ++i) {
            EXPECT_EQ(text(t[std::size_t(i)]), text(t[std::size_t(c.rows.back())])) << c.number << " row " << i;
        }
    }
}

TEST(QvtColorTables, CyanotypeRamp) {
    const ColorTableRows& t = table(corvelian::qvtColorTables, 16);
    // The ramp starts with five pure greys before any blue tint.
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(text(t[std::size_t(i)]), text(rgb(i, i, i)));
    const std::pair<int, ColorRow> stated[] = {
        {16, rgb(6, 18, 34)},      {32, rgb(0, 40, 78)},      {64, rgb(0, 81, 148)},     {96, rgb(14, 118, 201)},
        {128, rgb(43, 152, 229)},  {160, rgb(80, 184, 250)},  {192, rgb(131, 212, 254)}, {224, rgb(191, 235, 255)},
        {240, rgb(223, 246, 254)}, {255, rgb(255, 255, 255)},
    };
    for (const auto& [row, expected] : stated)
        EXPECT_EQ(text(t[std::size_t(row)]), text(expected)) << row;

    ColorRow highest = t[0];
    // Each row must differ from the one before and be no darker, though a single channel may dip.
    // Between the stated rows 16 and 32 red falls from 6 to 0, while brightness rises from about
    // 16.2 to 32.4.
    for (std::size_t i = 1; i < 256; ++i) {
        EXPECT_NE(t[i], t[i - 1]) << "row " << i;
        // The factors add up to 1, so a grey's brightness is its own value.
        auto brightness = [](const ColorRow& r) { return 0.299 * r[0] + 0.587 * r[1] + 0.114 * r[2]; };
        EXPECT_GE(brightness(t[i]), brightness(t[i - 1])) << "row " << i;
        for (std::size_t c = 0; c < 3; ++c) {
            // The maximum is updated before the comparison, so the difference is 0 or more. The
            // limit of 6 is just enough for red, which has 6 at row 16 and 0 at row 32.
            highest[c] = std::max(highest[c], t[i][c]);
            EXPECT_LE(highest[c] - t[i][c], 6.0) << "row " << i << " channel " << c;
        }
    }
    // Finds the first row where a channel reaches 255, or -1, which matches none of the expected
    // rows. The channel need not stay there: blue is full at row 171 but 254 at row 192. Blue
    // fills first and red only in the last row, so no earlier row is pure white.
    auto firstFull = [&](std::size_t c) {
        for (std::size_t i = 0; i < 256; ++i) {
            if (t[i][c] == 255) return int(i);
        }
        return -1;
    };
    EXPECT_EQ(firstFull(2), 171);
    EXPECT_EQ(firstFull(1), 251);
    EXPECT_EQ(firstFull(0), 255);
}

}  // namespace
