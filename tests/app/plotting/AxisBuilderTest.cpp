/*
 * Checks the axes, grids, titles and backgrounds that a SketchPlot builds on a QCustomPlot. A test
 * hands oneGraph a callback that makes the axes or titles and stores the returned pointers in
 * locals, then reads those pointers while the built result is still in scope. Tick positions and
 * label texts come through viewOf, while pens, ranges and visibility are read straight from the
 * QCPAxis. Where pixel positions matter, plottest::layOut has to run first, since the rectangles
 * of the axes and titles are settled by the layout.
 */
#include "PlotTestSupport.h"

#include "app/plotdata/PlotThemeColors.h"
#include "app/plotting/PlotTextItem.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using corvelian::PlotTheme;
using corvelian::XAxisOptions;
using corvelian::YAxisOptions;
using plottest::oneGraph;
using plottest::viewOf;
using Strings = std::vector<std::string>;

// Builds one graph per theme with a titled, gridded bottom axis, renders it for the background and
// reads the colours from the axis itself. Base line, tick marks, tick labels and title share the
// theme's text colour; the grid has its own from themeGridColor.
TEST(MakeGraph, ThemesSetTheBackgroundAndTheColoursOfTextTicksAndAxes) {
    struct Case {
        PlotTheme theme;
        // Qt::NoBrush marks a theme without a background. Its backgroundColor is then an invalid
        // QColor that the loop doesn't compare.
        Qt::BrushStyle background;
        QColor backgroundColor;
        QColor text;
    };
    const Case cases[] = {
        {PlotTheme::black, Qt::SolidPattern, Qt::black, Qt::white},
        {PlotTheme::white, Qt::SolidPattern, Qt::white, Qt::black},
        {PlotTheme::print, Qt::SolidPattern, Qt::white, Qt::black},
        {PlotTheme::none, Qt::NoBrush, QColor(), Qt::white},
    };
    for (const Case& c : cases) {
        // Stays null if the callback isn't run or makes no axis, which the ASSERT_NE below catches
        // before the pointer is used.
        QCPAxis* bottom = nullptr;
        const auto built = oneGraph(
            [&](corvelian::SketchPlot& p, QCustomPlot* g) {
                bottom = p.makeXAxis(g, {.title = QStringLiteral("t"), .grid = true, .ticks = true});
            },
            c.theme);
        const int code = corvelian::code(c.theme);
        // A pixel close to the top left corner stands for the background, clear of the centred
        // title and the bottom axis.
        const QColor corner = corvelian::renderPlotImage(*built.plot).pixelColor(1, 1);
        // Without a background the image must stay transparent, so the alpha is what counts here
        // and not the colour.
        if (c.background == Qt::NoBrush) {
            EXPECT_EQ(corner.alpha(), 0) << code;
        } else {
            EXPECT_EQ(corner, c.backgroundColor) << code;
        }
        ASSERT_NE(bottom, nullptr);
        EXPECT_EQ(bottom->basePen().color(), c.text) << code;
        EXPECT_EQ(bottom->tickPen().color(), c.text) << code;
        EXPECT_EQ(bottom->tickLabelColor(), c.text) << code;
        EXPECT_EQ(bottom->grid()->pen().color(), corvelian::toQColor(corvelian::themeGridColor(c.theme))) << code;
        EXPECT_EQ(corvelian::axisTitleItem(bottom)->text().front().color, c.text) << code;
    }
}

// The left edge is 1 + 40 = 41 and the top 2 + 20 = 22, while the right loses 3 + 30 = 33 and the
// bottom 4 + 50 = 54. Both paddings are therefore given in the order left, top, right, bottom, and
// they add up.
TEST(MakeGraph, ThePlotAreaIsInsetByBothPaddingsAndNoViewGivesNoGraph) {
    auto built = oneGraph({});
    built.plot->graphPaddings = {1, 2, 3, 4};
    built.plot->areaPaddings = {40, 20, 30, 50};
    built.plot->updatePlot();
    // The graph is fetched again after updatePlot, so that the layout and the check below work on
    // the one the plot holds now.
    built.graph = built.plot->figureGraph();
    plottest::layOut(built);
    // The second point of a QRect is its last pixel inside, hence the extra - 1: on a graph of 480
    // by 360 the area ends at (446, 305).
    EXPECT_EQ(built.graph->axisRect()->rect(), QRect(QPoint(41, 22), QPoint(480 - 33 - 1, 360 - 54 - 1)));
    // A null view is a legal argument: the make functions answer with null instead of building
    // something without a parent.
    EXPECT_EQ(built.plot->makeGraph(nullptr, {}, {}), nullptr);
    EXPECT_EQ(built.plot->makeXAxis(nullptr, {}), nullptr);
    EXPECT_EQ(built.plot->makeYAxis(nullptr, YAxisOptions<double>{}), nullptr);
}

// No interval is given in the table, so the axis picks one from the range, and that interval sets
// the least number of decimals. Zeros are kept down to this minimum, which gives the labels of one
// axis the same width.
TEST(MakeXAxis, LabelDigitsFollowTheMajorInterval) {
    struct Case {
        std::array<double, 2> range;
        // The leading labels are enough to show the interval and the digits; the rest of the axis
        // isn't compared.
        Strings firstLabels;
    };
    const Case cases[] = {
        {{0, 0.01}, {"0.000", "0.002", "0.004"}},    // interval 0.002: three decimals
        {{0, 1}, {"0.00", "0.20", "0.40", "0.60"}},  // 0.2: two (3 × 0.2 is 0.6000000000000001)
        {{0, 3}, {"0.0", "0.5", "1.0"}},             // 0.5: one
        {{0, 10}, {"0", "2", "4"}},                  // 2: none
    };
    for (const Case& c : cases) {
        QCPAxis* axis = nullptr;
        const auto built = oneGraph([&](corvelian::SketchPlot& p, QCustomPlot* g) {
            axis = p.makeXAxis(g, {.range = c.range, .ticks = true});
        });
        const auto view = viewOf(axis);
        // Must hold before the next line, which would otherwise step past the end of the labels.
        ASSERT_GE(view.labels.size(), c.firstLabels.size());
        EXPECT_EQ(Strings(view.labels.begin(), view.labels.begin() + long(c.firstLabels.size())), c.firstLabels)
            << c.range[1];
        // Four minor ticks lie in each gap between majors: 0 to 1 in steps of 0.2 has 6 majors and
        // 5 gaps, so 20 minors. The ranges here start and end on a major tick, so no minors are
        // left over at the ends.
        EXPECT_EQ(view.minor.size(), 4 * (view.ticks.size() - 1)) << c.range[1];
    }
    // A value that needs more digits than the minimum gets them, up to three.
    QCPAxis* axis = nullptr;
    const auto built = oneGraph([&](corvelian::SketchPlot& p, QCustomPlot* g) {
        // An interval of 2.5 asks for no decimals, yet 2.5 can't be written without one. So 2.5
        // and 7.5 get a digit while 0, 5 and 10 stay whole.
        axis = p.makeXAxis(g, {.range = std::array<double, 2>{0, 10}, .majorInterval = 2.5, .ticks = true});
    });
    EXPECT_EQ(viewOf(axis).labels, (Strings{"0", "2.5", "5", "7.5", "10"}));
}

// An axis needs a finite range with lower below upper. A zero span is widened by a tenth of the
// value to either side, so 5 becomes 4.5 to 5.5, and zero itself becomes -1 to 1. Reversed ends
// are swapped, and a range with a NaN is replaced as a whole by 0 to 1.
TEST(MakeXAxis, TheRangeIsScaledAndMendedBeforeQCustomPlotSeesIt) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::array<double, 2> range;
        double scale;
        QCPRange shown;
        double firstStep;  // distance of the first two ticks
    };
    const Case cases[] = {
        {"scaled", {0, 2}, 1000, QCPRange(0, 2000), 500},    {"zero span", {5, 5}, 1, QCPRange(4.5, 5.5), 0.2},
        {"zero span at 0", {0, 0}, 1, QCPRange(-1, 1), 0.5}, {"reversed", {3, 1}, 1, QCPRange(1, 3), 0.5},
        {"not finite", {nan, 1}, 1, QCPRange(0, 1), 0.2},
    };
    for (const Case& c : cases) {
        QCPAxis* axis = nullptr;
        QCPAxis* top = nullptr;
        const auto built = oneGraph([&](corvelian::SketchPlot& p, QCustomPlot* g) {
            // The scale is set before either axis is made, so it reaches both ranges: {0, 2} times
            // 1000 shows as 0 to 2000, with the step chosen for the scaled range.
            p.setXScale(c.scale);
            top = p.makeXAxis(g, {.range = c.range, .ticks = true, .secondAxis = true});
            axis = p.makeXAxis(g, {.range = c.range, .ticks = true});
        });
        EXPECT_DOUBLE_EQ(axis->range().lower, c.shown.lower) << c.what;
        EXPECT_DOUBLE_EQ(axis->range().upper, c.shown.upper) << c.what;
        EXPECT_EQ(top->range(), axis->range()) << c.what << ": the x axes share one range";
        const auto view = viewOf(axis);
        ASSERT_GE(view.ticks.size(), 2u) << c.what;
        // Ticks are floating point multiples of the step, so their difference can be off in the
        // last bits.
        EXPECT_NEAR(view.ticks[1] - view.ticks[0], c.firstStep, 1e-12) << c.what;
    }
}

// With emptyLabels the tick marks stay but their texts are blank. The title then needs no room for
// labels, and the given offset of 17 gives way to 5.
TEST(MakeXAxis, EmptyLabelsKeepTheTicksAndPutTheTitleFivePointsAway) {
    QCPAxis* axis = nullptr;
    const auto built = oneGraph([&](corvelian::SketchPlot& p, QCustomPlot* g) {
        axis = p.makeXAxis(g, {.title = QStringLiteral("Energy (eV)"),
                               .titleOffset = 17,
                               .range = std::array<double, 2>{0, 10},
                               .emptyLabels = true,
                               .ticks = true});
    });
    const auto view = viewOf(axis);
    // From 0 to 10 the interval is 2, which puts ticks at 0, 2, 4, 6, 8 and 10.
    EXPECT_EQ(view.ticks.size(), 6u);
    EXPECT_EQ(view.labels, Strings(6, ""));
    EXPECT_FALSE(axis->tickLabels());
    // Pixel y grows downwards, so a positive 5 moves the title of the bottom axis away from the
    // plot.
    EXPECT_EQ(corvelian::axisTitleItem(axis)->displacement(), QPointF(0, 5));
}

// Ticks point into the plot on every frame axis; labels and titles lie outside.
TEST(MakeAxes, TicksPointInwardAndTitlesSitOutsideOnAllFourSides) {
    // Filled in the order bottom, top, left, right, which setPlotRanges and the sides table below
    // follow too.
    QCPAxis* axes[4] = {};
    const auto built = oneGraph([&](corvelian::SketchPlot& p, QCustomPlot* g) {
        axes[0] = p.makeXAxis(g, {.title = QStringLiteral("bottom"), .titleOffset = 17, .ticks = true});
        axes[1] =
            p.makeXAxis(g, {.title = QStringLiteral("top"), .titleOffset = 17, .ticks = true, .secondAxis = true});
        // The y axes leave titleOffset at its default, which the distances below show to be 30.
        axes[2] = p.makeYAxis(g, YAxisOptions<double>{.title = QStringLiteral("left"), .ticks = true});
        axes[3] =
            p.makeYAxis(g, YAxisOptions<double>{.title = QStringLiteral("right"), .ticks = true, .secondAxis = true});
        p.setPlotRanges(g, axes[0], axes[1], axes[2], axes[3]);
    });
    // Title boxes and the axis rectangle are compared in pixels, so the layout must be done before
    // either is read.
    plottest::layOut(built);
    const QRect area = built.graph->axisRect()->rect();
    const QCPAxis::AxisType sides[] = {QCPAxis::atBottom, QCPAxis::atTop, QCPAxis::atLeft, QCPAxis::atRight};
    for (int i = 0; i < 4; ++i) {
        QCPAxis* axis = axes[i];
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(axis->axisType(), sides[i]);
        EXPECT_TRUE(axis->visible());
        EXPECT_EQ(axis->tickLengthIn(), 10);
        EXPECT_EQ(axis->tickLengthOut(), 0);
        EXPECT_EQ(axis->subTickLengthIn(), 5);
        EXPECT_EQ(axis->subTickLengthOut(), 0);
        EXPECT_EQ(axis->tickLabelSide(), QCPAxis::lsOutside);
        EXPECT_EQ(axis->tickPen().widthF(), 1.0);
    }
    const QRectF bottom = corvelian::axisTitleItem(axes[0])->pixelBoundingRect();
    const QRectF top = corvelian::axisTitleItem(axes[1])->pixelBoundingRect();
    const QRectF left = corvelian::axisTitleItem(axes[2])->pixelBoundingRect();
    const QRectF right = corvelian::axisTitleItem(axes[3])->pixelBoundingRect();
    // What is measured is the edge of the title facing the plot, so the offset is the gap between
    // frame and text. The tolerance of 1.5 pixels leaves room for rounding and for QRect::bottom()
    // and right() naming the last pixel inside.
    EXPECT_NEAR(bottom.top(), area.bottom() + 17, 1.5);
    EXPECT_NEAR(top.bottom(), area.top() - 17, 1.5);
    EXPECT_NEAR(left.right(), area.left() - 30, 1.5);
    EXPECT_NEAR(right.left(), area.right() + 30, 1.5);
    EXPECT_GT(left.height(), left.width()) << "a y title reads along the axis";
    EXPECT_EQ(axes[3]->range(), axes[2]->range());
}

// Without a formatter the y axis writes plain decimals, with at least one digit for intervals
// below 1. A given formatter takes over the texts entirely, and the ticks stay where the range
// puts them.
TEST(MakeYAxis, LabelDigitsAndFormatters) {
    struct Case {
        const char* what;
        std::array<double, 2> range;
        std::shared_ptr<const tessel::LabelFormatter> formatter;
        Strings labels;
    };
    // In the power case the interval is 5000. A mantissa of 1 is left out, so 10000 reads as a
    // bare power of ten, and zero stays a plain 0.
    const Case cases[] = {
        {"interval 0.5: at least one decimal", {0, 3}, nullptr, {"0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0"}},
        {"interval 5: none needed", {0, 25}, nullptr, {"0", "5", "10", "15", "20", "25"}},
        {"a given formatter",
         {0, 20000},
         std::make_shared<tessel::PowerFormatter>(),
         {"0", "5.0∙10³", "10⁴", "1.5∙10⁴", "2∙10⁴"}},
        {"the empty formatter", {0, 2}, std::make_shared<tessel::EmptyFormatter>(), {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        QCPAxis* axis = nullptr;
        const auto built = oneGraph([&](corvelian::SketchPlot& p, QCustomPlot* g) {
            axis = p.makeYAxis(g, YAxisOptions<double>{.range = c.range, .labelFormatter = c.formatter, .ticks = true});
        });
        const auto view = viewOf(axis);
        Strings labels;
        for (const std::string& label : view.labels)
            labels.push_back(label);
        EXPECT_EQ(labels, c.labels) << c.what;
        // The y axis has three minors per gap where the x axis has four: 0 to 25 in steps of 5 has
        // 5 gaps and so 15 minors. Blank labels don't change the count.
        EXPECT_EQ(view.minor.size(), 3 * (view.ticks.size() - 1)) << c.what;
    }
}

TEST(MakeYAxis, FloatRangesScaleInFloat) {
    QCPAxis* axis = nullptr;
    const auto built = oneGraph([&](corvelian::SketchPlot& p, QCustomPlot* g) {
        axis = p.makeYAxis(g, YAxisOptions<float>{.scale = 1.0f, .range = {0.0f, 1.1f}, .ticks = true});
    });
    // The range is multiplied as float and widened to double afterwards, so the end is the double
    // value of 1.1f, about 1.10000002. Exact equality is meant: the double 1.1 would fail.
    EXPECT_EQ(axis->range().upper, double(1.1f));
    EXPECT_EQ(viewOf(axis).labels.front(), "0.0");
}

// noLabels wins over ticks = true, unlike emptyLabels, which keeps the ticks. The title moves to 5
// points from the axis whatever its titleOffset, here to the left and so with a negative x.
TEST(MakeYAxis, NoLabelsMeansNoTicksNoLabelsAndATitleFivePointsAway) {
    QCPAxis* axis = nullptr;
    const auto built = oneGraph([&](corvelian::SketchPlot& p, QCustomPlot* g) {
        axis = p.makeYAxis(g, YAxisOptions<double>{.title = QStringLiteral("Intensity"),
                                                   .titleOffset = 20,
                                                   .range = {0, 10},
                                                   .grid = true,
                                                   .noLabels = true,
                                                   .ticks = true});
    });
    EXPECT_TRUE(viewOf(axis).ticks.empty());
    EXPECT_TRUE(viewOf(axis).labels.empty());
    EXPECT_EQ(corvelian::axisTitleItem(axis)->displacement(), QPointF(-5, 0));
}

// Both axes ask for a grid but leave ticks at its default of false.
TEST(MakeAxes, WithoutTicksThereAreNoTicksLabelsOrGridLines) {
    QCPAxis* x = nullptr;
    QCPAxis* y = nullptr;
    const auto built = oneGraph([&](corvelian::SketchPlot& p, QCustomPlot* g) {
        x = p.makeXAxis(g, {.range = std::array<double, 2>{0, 1}, .grid = true});
        y = p.makeYAxis(g, YAxisOptions<double>{.range = {0, 1}, .grid = true, .secondAxis = true});
    });
    for (QCPAxis* axis : {x, y}) {
        EXPECT_FALSE(axis->ticks());
        EXPECT_FALSE(axis->tickLabels());
        QVector<double> ticks;
        // The ticker is asked directly because QCustomPlot takes grid line positions from it even
        // when tick marks are switched off. The null pointers say that neither minor ticks nor
        // labels are wanted.
        axis->ticker()->generate(axis->range(), QLocale::c(), 'g', 6, ticks, nullptr, nullptr);
        EXPECT_TRUE(ticks.isEmpty()) << "grid lines are drawn at ticks only";
        EXPECT_EQ(axis->basePen().widthF(), 1.0);
    }
}

// The x grid also draws lines at the minor ticks; the y grid stops at the major ones.
TEST(MakeAxes, GridsMajorAndMinorOnXMajorOnlyOnY) {
    QCPAxis* x = nullptr;
    QCPAxis* y = nullptr;
    const auto built = oneGraph([&](corvelian::SketchPlot& p, QCustomPlot* g) {
        x = p.makeXAxis(g, {.grid = true, .ticks = true});
        y = p.makeYAxis(g, YAxisOptions<double>{.grid = true, .ticks = true});
    });
    EXPECT_TRUE(x->grid()->visible());
    EXPECT_TRUE(x->grid()->subGridVisible());
    EXPECT_EQ(x->grid()->pen().widthF(), 0.5);
    EXPECT_TRUE(y->grid()->visible());
    EXPECT_FALSE(y->grid()->subGridVisible());
}

// Given tick locations replace the computed ones, and no minor ticks are added between them. Texts
// come from axisLabels, whose entries carry text, colour, position and padding.
TEST(MakeAxes, GivenTickLocationsAndLabels) {
    const std::vector<corvelian::PlotAxisLabel> labels = {
        {QStringLiteral("τ=0.990"), QColor(Qt::red), 9.9, 3},
        {QStringLiteral("τ=1.000"), QColor(Qt::red), 10.0, 3},
    };
    QCPAxis* both = nullptr;
    QCPAxis* onlyTicks = nullptr;
    const auto built = oneGraph([&](corvelian::SketchPlot& p, QCustomPlot* g) {
        // 12.0 lies outside the range of 9.5 to 10.5 and must be dropped, which leaves two ticks
        // for the two labels.
        both = p.makeXAxis(g, {.range = std::array<double, 2>{9.5, 10.5},
                               .ticks = true,
                               .secondAxis = true,
                               .tickLocations = std::vector<double>{9.9, 10.0, 12.0},
                               .axisLabels = labels});
        onlyTicks = p.makeXAxis(g, {.range = std::array<double, 2>{9.5, 10.5},
                                    .ticks = true,
                                    .tickLocations = std::vector<double>{9.6, 10.2}});
    });
    const auto view = viewOf(both);
    EXPECT_EQ(view.ticks, (std::vector<double>{9.9, 10.0}));
    EXPECT_EQ(view.labels, (Strings{"τ=0.990", "τ=1.000"}));
    EXPECT_TRUE(view.minor.empty());
    EXPECT_EQ(both->tickLabelColor(), QColor(Qt::red));
    EXPECT_EQ(both->tickLabelPadding(), 3);
    EXPECT_EQ(viewOf(onlyTicks).ticks, (std::vector<double>{9.6, 10.2}));
    // Given locations without axisLabels show bare ticks; no numbers are written in their place.
    EXPECT_FALSE(onlyTicks->tickLabels());
}

// When both kinds of title are given the plain one is used, as a single run of text. The
// attributed title keeps its three runs: the prefix, the middle and the closing bracket.
TEST(SetGraphTitle, APlainTitleWinsAndSitsAboveThePlotAreaFrame) {
    corvelian::PlotTextItem* plain = nullptr;
    corvelian::PlotTextItem* attributed = nullptr;
    const auto built = oneGraph([&](corvelian::SketchPlot& p, QCustomPlot* g) {
        const tessel::AttributedTitle rich =
            tessel::attributedAxisTitle("p(v", "x", ")", 12, tessel::FontWeight::regular, QColor(Qt::gray));
        plain = p.setGraphTitle(QStringLiteral("Line Shape"), rich, g, {0, 20});
        attributed = p.setGraphTitle(std::nullopt, rich, g, {10, 0});
        // With neither title, or without a graph to put it on, nothing is made and the result is
        // null.
        EXPECT_EQ(p.setGraphTitle(std::nullopt, std::nullopt, g, {0, 0}), nullptr);
        EXPECT_EQ(p.setGraphTitle(QStringLiteral("x"), std::nullopt, nullptr, {0, 0}), nullptr);
    });
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->text().size(), 1u);
    EXPECT_EQ(plain->text().front().text, "Line Shape");
    EXPECT_EQ(plain->text().front().color, QColor(Qt::black));
    ASSERT_NE(attributed, nullptr);
    EXPECT_EQ(attributed->text().size(), 3u);
    plottest::layOut(built);
    // Graph padding top 0 here: the title's top centre is 20 points above the frame's top centre.
    const QRectF box = plain->pixelBoundingRect();
    // The graph is 480 wide, so its centre is at 240; the second title is shifted by 10 and sits
    // at 250. A positive vertical offset moves a title up, hence the top at -20.
    EXPECT_NEAR(box.center().x(), 240, 1);
    EXPECT_NEAR(box.top(), -20, 1);
    EXPECT_NEAR(attributed->pixelBoundingRect().center().x(), 250, 1);
}

}  // namespace
