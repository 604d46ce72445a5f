/*
 * Checks the list of plot colour tables: codes 0 to 19, the text, family and number of each, and
 * the colours they load. A table's code is its place in the list, while its number is the key used
 * to find its rows within its family, and the two often differ. Loaded tables are compared with
 * the rows of the family collections, so those serve as the reference. A short test of equality
 * between colour bar definitions closes the set.
 */
#include "app/plotdata/ColorBarDefinition.h"
#include "app/plotdata/PlotCT.h"

#include "app/colortables/ColorTableFamilies.h"
#include "app/common/Log.h"
#include "support/AppLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvelian::PlotCT;

TEST(PlotCT, CodesOutsideZeroToNineteenNameNoTable) {
    for (const long long stray : {20LL, 100LL, -1LL})
        EXPECT_FALSE(corvelian::plotCTFromCode(stray)) << stray;
    EXPECT_EQ(corvelian::plotCTFromCode(0), PlotCT::idlBWLinear);
    EXPECT_EQ(corvelian::plotCTFromCode(19), PlotCT::qvtCyanotype01);
    const auto all = corvelian::allPlotCTs();
    // Position and code must agree, so inserting or reordering a table would shift the codes after
    // it and fail here.
    for (int i = 0; i < corvelian::plotCTCount; ++i)
        EXPECT_EQ(corvelian::code(all[static_cast<std::size_t>(i)]), i);
}

TEST(PlotCT, NamesFamiliesAndNumbers) {
    struct Case {
        int code;
        const char* description;
        const char* family;
        std::int64_t number;
    };
    // Code and number are separate: code 6 is number 13 in the IDL family, and code 8 is number 7
    // in gmt. The family key also differs from the prefix of the text, as in "GMT" against "gmt".
    const Case cases[] = {
        {0, "IDL: B-W LINEAR", "IDL", 0},
        {2, "IDL: Green-Red-Blue-White", "IDL", 2},
        {6, "IDL: IDL Rainbow", "IDL", 13},
        {7, "IDL: 33", "IDL", 33},
        {8, "GMT: Haxby", "gmt", 7},
        {14, "GMT: WYSIWYG", "gmt", 21},
        {15, "Brewer: PuBuGn (Sequential)", "brewer", 17},
        {17, "Brewer: Spectral (Diverging)", "brewer", 30},
        {18, "KWNA: Min-Top", "kwna", 11},
        {19, "QVT: Cyanotype 01", "qvt", 16},
    };
    for (const Case& c : cases) {
        const PlotCT table = *corvelian::plotCTFromCode(c.code);
        EXPECT_EQ(corvelian::description(table), c.description) << c.code;
        EXPECT_EQ(corvelian::familyKey(table), c.family) << c.code;
        EXPECT_EQ(corvelian::tableNumber(table), c.number) << c.code;
    }
}

// Every table loads as itself: 256 colours equal to its family's rows, and no
// error line (a missing table would fall back to the default with an error).
TEST(PlotCT, EveryTableLoadsItsOwnRowsWithoutAnError) {
    // The capture has to exist before the first table is loaded, because the counts at the end
    // rely on the lines written during the loop.
    testsupport::AppLogCapture log(corvelian::ReportingLevel::verbose);
    const corvelian::ColorTableFamily* families[] = {&corvelian::idlColorTables(), &corvelian::gmtColorTables(),
                                                     &corvelian::brewerColorTables(), &corvelian::kwnaColorTables(),
                                                     &corvelian::qvtColorTables()};
    // Runs parallel to the families array: keys[f] names the family at families[f], so both must
    // keep the same order.
    const std::string keys[] = {"IDL", "gmt", "brewer", "kwna", "qvt"};
    for (const PlotCT table : corvelian::allPlotCTs()) {
        const corvelian::PlotColorTable loaded = corvelian::colorTable(table);
        EXPECT_EQ(loaded.colors().size(), 256u) << corvelian::description(table);
        for (std::size_t f = 0; f < 5; ++f) {
            if (keys[f] != corvelian::familyKey(table)) continue;
            const auto* rows = corvelian::findColorTable(*families[f], corvelian::tableNumber(table));
            // Stops the test before the pointer is dereferenced in the next comparison.
            ASSERT_NE(rows, nullptr) << corvelian::description(table);
            EXPECT_EQ(loaded.rows(), *rows) << corvelian::description(table);
        }
    }
    EXPECT_TRUE(log.textsOfType("error").empty());
    // One line is expected for each of the 20 loads, so a second colorTable call in the loop would
    // break this count.
    EXPECT_EQ(log.texts(corvelian::LogChannel::PlotColorTable).size(), 20u);
}

TEST(PlotCT, ColorAtARowIsThatRowAndNoneBeyondTheTable) {
    // Number 13 is the IDL Rainbow's number within its family; its code is 6.
    const auto& rows = *corvelian::findColorTable(corvelian::idlColorTables(), 13);
    const auto last = corvelian::colorAt(PlotCT::idlRainbow, 255);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->red(), int(rows[255][0]));
    EXPECT_EQ(last->green(), int(rows[255][1]));
    EXPECT_EQ(last->blue(), int(rows[255][2]));
    EXPECT_EQ(last->alpha(), 255);
    const auto row3 = corvelian::colorAt(PlotCT::idlRainbow, 3);
    ASSERT_TRUE(row3);
    // qRgb sets alpha to 255, so this single comparison covers opacity as well as the three
    // channels.
    EXPECT_EQ(row3->rgb(), qRgb(int(rows[3][0]), int(rows[3][1]), int(rows[3][2])));
    // With 256 rows the last valid index is 255, so 256 is the first one beyond the table.
    EXPECT_FALSE(corvelian::colorAt(PlotCT::idlRainbow, 256));
    EXPECT_FALSE(corvelian::colorAt(PlotCT::idlRainbow, -1));
}

TEST(ColorBarDefinition, ValuesCompareByEveryField) {
    corvelian::ColorBarDefinition a{{},
                                    PlotCT::idl16Level,
                                    corvelian::ColorBarDefinition::AxisType::linear,
                                    {0.0f, 6.39f},
                                    corvelian::ColorBarDefinition::FormatterType::none,
                                    QStringLiteral("Ion Time of Flight (µs)")};
    corvelian::ColorBarDefinition b = a;
    EXPECT_EQ(a, b);
    // Changing a single field of the copy must be enough to make the two differ.
    b.type = corvelian::ColorBarDefinition::AxisType::log;
    EXPECT_NE(a, b);
}

}  // namespace
