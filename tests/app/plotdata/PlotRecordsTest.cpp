/*
 * Checks the small records that describe what is drawn on a plot besides its data: theme colours,
 * annotations and markers. Most tests are tables of cases run through one loop, with the case's
 * name or code added to the failure message. Annotations and markers both choose between a plain
 * and an attributed label, but with opposite priority: the plain one wins in an annotation, the
 * attributed one in a marker. Markers also act as a small data source, asked for a value by field
 * and record.
 */
#include "app/plotdata/PlotAnnotation.h"
#include "app/plotdata/PlotMarker.h"
#include "app/plotdata/PlotThemeColors.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using corvelian::AxisSpan;
using corvelian::PlotAnnotation;
using corvelian::PlotMarker;
using corvelian::PlotTheme;
using tessel::ColorCase;
using MarkerType = PlotMarker::MarkerType;

TEST(PlotThemeColors, LightOnDarkForBlackAndNoneDarkOnLightForWhiteAndPrint) {
    struct Case {
        PlotTheme theme;
        ColorCase text, grid, outline;
    };
    // Black and none share one set of colours, white and print the other, so a plot without a
    // theme is drawn as if on a dark background.
    const Case cases[] = {
        {PlotTheme::black, ColorCase::macOsWhite, ColorCase::macOsDarkGray, ColorCase::macOsGray},
        {PlotTheme::white, ColorCase::macOsBlack, ColorCase::macOsLightGray, ColorCase::macOsDarkGray},
        {PlotTheme::print, ColorCase::macOsBlack, ColorCase::macOsLightGray, ColorCase::macOsDarkGray},
        {PlotTheme::none, ColorCase::macOsWhite, ColorCase::macOsDarkGray, ColorCase::macOsGray},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(corvelian::themeTextColor(c.theme).kind(), c.text) << corvelian::code(c.theme);
        EXPECT_EQ(corvelian::themeGridColor(c.theme).kind(), c.grid) << corvelian::code(c.theme);
        EXPECT_EQ(corvelian::themeSymbolOutlineColor(c.theme).kind(), c.outline) << corvelian::code(c.theme);
    }
    EXPECT_EQ(corvelian::toQColor(corvelian::themeTextColor(PlotTheme::black)), QColor(Qt::white));
    EXPECT_EQ(corvelian::toQColor(corvelian::themeTextColor(PlotTheme::white)), QColor(Qt::black));
}

TEST(DataLocation, FractionsOfTheVisibleRanges) {
    struct Case {
        const char* what;
        std::vector<double> location;
        AxisSpan x, y;
        std::optional<std::array<double, 2>> expected;
    };
    // A span is a start and a length, not a start and an end. Linear: 0.25 of {-4, 8} is -4 + 0.25
    // * 8 = -2. Logarithmic: {1, 999} runs from 1 to 1000, and halfway is 10 to the power 1.5,
    // about 31.62.
    const Case cases[] = {
        {"linear", {0.7, 0.9}, {0, 100}, {0, 2}, std::array<double, 2>{70, 1.8}},
        {"log y 1 to 1000, halfway", {0.0, 0.5}, {0, 100}, {1, 999, true}, std::array<double, 2>{0, 31.6227766}},
        {"log x from 10 to 1000 at the ends", {0, 1}, {10, 990, true}, {-1, 2}, std::array<double, 2>{10, 1}},
        {"offset linear range", {0.25, 1.0}, {-4, 8}, {5, 5}, std::array<double, 2>{-2, 10}},
        {"extra values are ignored", {0.5, 0.5, 9}, {0, 2}, {0, 4}, std::array<double, 2>{1, 2}},
        {"one value", {0.5}, {0, 1}, {0, 1}, std::nullopt},
        {"no value", {}, {0, 1}, {0, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = corvelian::dataLocation(c.location, c.x, c.y);
        // Both sides must agree on whether there is a result before either is dereferenced; cases
        // with fewer than two values expect none and end at the next line.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (!got) continue;
        EXPECT_NEAR((*got)[0], (*c.expected)[0], 1e-6) << c.what;
        EXPECT_NEAR((*got)[1], (*c.expected)[1], 1e-6) << c.what;
    }
}

TEST(PlotAnnotation, APlainLabelBeatsTheAttributedOne) {
    const tessel::AttributedTitle attributed =
        tessel::attributedAxisTitle("m/Δm", "50%", " = 20", 13, tessel::FontWeight::regular, QColor(Qt::gray));
    PlotAnnotation both({1, 2}, PlotAnnotation::Coordinates::data, QColor(Qt::red), QStringLiteral("plain"), attributed,
                        11, PlotAnnotation::Alignment::right);
    // The plain label becomes a single run that takes the annotation's own colour and font size,
    // here red and 11.
    const auto drawn = both.drawnText();
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->size(), 1u);
    EXPECT_EQ((*drawn)[0].text, "plain");
    EXPECT_EQ((*drawn)[0].color, QColor(Qt::red));
    EXPECT_EQ((*drawn)[0].font.pointSizeF(), 11);

    PlotAnnotation attributedOnly({1, 2}, PlotAnnotation::Coordinates::data, QColor(Qt::red), std::nullopt, attributed,
                                  11, PlotAnnotation::Alignment::right);
    // An attributed label is passed on unchanged: neither the annotation's red nor its size 11 is
    // applied to it.
    EXPECT_EQ(attributedOnly.drawnText(), attributed);

    PlotAnnotation neither({1, 2}, PlotAnnotation::Coordinates::normal, QColor(Qt::red), std::nullopt, std::nullopt, 11,
                           PlotAnnotation::Alignment::top);
    EXPECT_FALSE(neither.drawnText());
}

// The position and both ranges hold different numbers, so each value read back shows which field
// it came from.
PlotMarker marker(MarkerType type) {
    PlotMarker m;
    m.type = type;
    m.x = 3;
    m.y = 4;
    m.xRange = {10, 20};
    m.yRange = {30, 40};
    return m;
}

TEST(PlotMarker, RecordsAndValuesByType) {
    struct Case {
        MarkerType type;
        std::size_t records;
        // x and y of records 0 and 1 (none where the type has no such value)
        std::optional<double> x0, y0, x1, y1;
    };
    // A line has two records, its end points. The vertical one repeats x = 3 and takes y from
    // yRange, giving (3, 30) and (3, 40); the horizontal one repeats y = 4 and takes x from
    // xRange. A box has no records and so no values.
    const Case cases[] = {
        {MarkerType::symbol, 1, 3, 4, std::nullopt, std::nullopt},
        {MarkerType::label, 1, 3, 4, std::nullopt, std::nullopt},
        {MarkerType::verticalLine, 2, 3, 30, 3, 40},
        {MarkerType::horizontalLine, 2, 10, 4, 20, 4},
        {MarkerType::box, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const PlotMarker m = marker(c.type);
        const int type = static_cast<int>(c.type);
        EXPECT_EQ(m.recordCount(), c.records) << type;
        // The first argument picks the field, 0 for x and 1 for y, and the second the record.
        // Other fields, and records past the second, give no value.
        EXPECT_EQ(m.markerValue(0, 0), c.x0) << type;
        EXPECT_EQ(m.markerValue(1, 0), c.y0) << type;
        EXPECT_EQ(m.markerValue(0, 1), c.x1) << type;
        EXPECT_EQ(m.markerValue(1, 1), c.y1) << type;
        EXPECT_FALSE(m.markerValue(2, 0)) << type;
        EXPECT_FALSE(m.markerValue(-1, 0)) << type;
        EXPECT_FALSE(m.markerValue(0, 2)) << type;
    }
}

TEST(PlotMarker, ALineWithAShortRangeGivesNoNumberForTheMissingEnd) {
    PlotMarker line = marker(MarkerType::verticalLine);
    // With one entry in yRange the second end has no y, but its x is still 3, because x does not
    // depend on the range.
    line.yRange = {30};
    EXPECT_EQ(line.markerValue(1, 0), 30);
    EXPECT_FALSE(line.markerValue(1, 1));
    EXPECT_EQ(line.markerValue(0, 1), 3);
}

TEST(PlotMarker, VerticalLineShortcut) {
    const float range[] = {0.0f, 1.1f};
    const PlotMarker m =
        PlotMarker::verticalLine(9.5f, range, QStringLiteral("t"), tessel::Color(ColorCase::grayCrayola), std::nullopt,
                                 1.5f, std::vector<double>{4, 2});
    EXPECT_EQ(m.type, MarkerType::verticalLine);
    EXPECT_EQ(m.x, 9.5);
    EXPECT_EQ(m.y, 0);
    EXPECT_TRUE(m.xRange.empty());
    // The range is widened from float to double, which keeps the float's rounding: double(1.1f) is
    // about 1.10000002 and not equal to 1.1. The 9.5 above is exact in both types.
    EXPECT_EQ(m.yRange, (std::vector<double>{0.0, double(1.1f)}));
    EXPECT_FALSE(m.attributedLabel);
    EXPECT_FALSE(m.rotate);
    EXPECT_EQ(m.lineWidth, 1.5f);
    EXPECT_EQ(m.dashPattern, (std::vector<double>{4, 2}));
    EXPECT_EQ(m.markerValue(1, 1), double(1.1f));
}

TEST(PlotMarker, LabelLayerPrefersTheAttributedLabelThenColoursThePlainOne) {
    const QColor crayola = corvelian::toQColor(tessel::Color(ColorCase::grayCrayola));
    const tessel::AttributedTitle attributed =
        tessel::attributedAxisTitle("t", "p", "10000ns", 10, tessel::FontWeight::regular, crayola);
    struct Case {
        const char* what;
        std::optional<QString> label;
        std::optional<tessel::AttributedTitle> attributedLabel;
        std::optional<tessel::Color> color;
        std::optional<QColor> nsColor;
        std::optional<QColor> expectedColor;  // of a one-run plain layer
        bool expectAttributed;
        bool expectNone;
    };
    // The order of choice is attributed label, then plain label in the named colour, then in the
    // platform colour, then without a valid colour. The second case sets both colours to show that
    // the named one wins, and the last shows that a colour alone makes no layer.
    const Case cases[] = {
        {"attributed wins", QStringLiteral("x"), attributed, tessel::Color(ColorCase::redCrayola), std::nullopt,
         std::nullopt, true, false},
        {"named colour", QStringLiteral("x"), std::nullopt, tessel::Color(ColorCase::grayCrayola), QColor(Qt::red),
         crayola, false, false},
        {"platform colour", QStringLiteral("x"), std::nullopt, std::nullopt, QColor(Qt::red), QColor(Qt::red), false,
         false},
        {"no colour", QStringLiteral("x"), std::nullopt, std::nullopt, std::nullopt, QColor(), false, false},
        {"no label", std::nullopt, std::nullopt, tessel::Color(ColorCase::grayCrayola), std::nullopt, std::nullopt,
         false, true},
    };
    for (const Case& c : cases) {
        PlotMarker m = marker(MarkerType::label);
        m.label = c.label;
        m.attributedLabel = c.attributedLabel;
        m.color = c.color;
        m.nsColor = c.nsColor;
        const auto layer = m.labelLayer();
        if (c.expectNone) {
            EXPECT_FALSE(layer) << c.what;
            continue;
        }
        ASSERT_TRUE(layer) << c.what;
        // An attributed label must come through whole, so the checks for a single plain run below
        // do not apply to it.
        if (c.expectAttributed) {
            EXPECT_EQ(*layer, attributed) << c.what;
            continue;
        }
        ASSERT_EQ(layer->size(), 1u) << c.what;
        EXPECT_EQ((*layer)[0].text, "x") << c.what;
        EXPECT_EQ((*layer)[0].color, *c.expectedColor) << c.what;
        // A default QColor is invalid, which is how a label without any colour is recognised, so
        // validity is compared as well as the colour.
        EXPECT_EQ((*layer)[0].color.isValid(), c.expectedColor->isValid()) << c.what;
    }
}

}  // namespace
