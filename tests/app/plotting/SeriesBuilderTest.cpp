/*
 * Checks the builders that turn plot data into lines, symbols, markers, annotations and text
 * items, by reading back the QCustomPlot objects and, for lines and texts, the drawn pixels.
 * Bodies passed to oneGraph() create plottables or items and keep raw pointers to them; the
 * pointers stay good while the returned OneGraph is alive, which is why it is kept in a variable
 * even when unused. A plottable gets its records through its identifier: from 1000 on the series
 * in their order, from 2000 on the markers. Pixel positions are read only after layOut().
 */
#include "PlotTestSupport.h"

#include "app/plotdata/PlotThemeColors.h"
#include "app/plotting/AxisTicks.h"
#include "app/plotting/PlotSymbol.h"
#include "app/plotting/PlotTextItem.h"
#include "app/plotting/PlotStyle.h"
#include "app/plotting/ScatterPlot.h"
#include "tests/support/RenderCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using corvelian::MarkerPlot;
using corvelian::PlotAnnotation;
using corvelian::PlotMarker;
using corvelian::PlotTheme;
using corvelian::ScatterPlot;
using corvelian::SketchData;
using corvelian::SketchPlot;
using corvelian::YAxisOptions;
using plottest::oneGraph;

SketchData::Series series(std::vector<double> x, std::vector<double> y) {
    SketchData::Series s;
    s.x = std::move(x);
    s.y = std::move(y);
    return s;
}

std::vector<std::array<double, 2>> pointsOf(QCPAbstractPlottable* plottable) {
    std::vector<std::array<double, 2>> points;
    if (auto* graph = qobject_cast<QCPGraph*>(plottable)) {
        // QCPGraph keeps its data sorted by x, so records come back in that order and not as they
        // were given.
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            points.push_back({it->key, it->value});
    }
    // QCPCurve sorts by its parameter t instead, which is how a marker's record order survives. A
    // null or other plottable leaves the list empty.
    if (auto* curve = qobject_cast<QCPCurve*>(plottable)) {
        for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it)
            points.push_back({it->key, it->value});
    }
    return points;
}

TEST(MakeScatterPlot, LinesSymbolsAndLabels) {
    SketchData data;
    data.series.push_back(series({1, 2, 3}, {4, 5, 6}));
    ScatterPlot *line = nullptr, *dashed = nullptr, *symbols = nullptr, *labels = nullptr;
    const auto built = oneGraph(
        [&](SketchPlot& p, QCustomPlot* g) {
            line = p.makeScatterPlot(g, {.lineWidth = 1.5});
            dashed = p.makeScatterPlot(g, {.lineColor = QColor(Qt::red), .dashPattern = std::vector<double>{4, 2}});
            symbols = p.makeScatterPlot(
                g, {.lineColor = QColor(Qt::blue), .symbols = true, .symbolFill = QColor(Qt::green), .symbolSize = 7});
            labels = p.makeScatterPlot(g, {.labels = true, .labelOffset = 8, .labelRotation = 1.5707963f});
            // A null graph gives a null plottable instead of an error.
            EXPECT_EQ(p.makeScatterPlot(nullptr, {}), nullptr);
        },
        PlotTheme::black, data);
    EXPECT_EQ(line->pen().color(), QColor(Qt::white)) << "no colour: the theme's text colour";
    EXPECT_EQ(line->pen().widthF(), 1.5);
    EXPECT_EQ(line->lineStyle(), QCPGraph::lsLine);
    EXPECT_EQ(line->scatterStyle().shape(), QCPScatterStyle::ssNone);
    EXPECT_EQ(dashed->pen().color(), QColor(Qt::red));
    EXPECT_EQ(dashed->pen().style(), Qt::CustomDashLine);
    EXPECT_EQ(dashed->pen().dashPattern(), (QList<qreal>{4, 2}));
    // Asking for symbols turns the connecting line off, and lineColor then colours the symbols'
    // outline; labels alone turn the line off as well.
    EXPECT_EQ(symbols->lineStyle(), QCPGraph::lsNone);
    EXPECT_EQ(symbols->scatterStyle().shape(), QCPScatterStyle::ssCircle);
    EXPECT_EQ(symbols->scatterStyle().size(), 7);
    EXPECT_EQ(symbols->scatterStyle().pen().color(), QColor(Qt::blue));
    EXPECT_EQ(symbols->scatterStyle().brush().color(), QColor(Qt::green));
    EXPECT_EQ(labels->lineStyle(), QCPGraph::lsNone);
    EXPECT_EQ(labels->labelOffset, 8);
    EXPECT_FLOAT_EQ(labels->labelRotation, 1.5707963f);
}

// A long wide line drawn on screen as a line series draws it, and as the
// framework's own graph draws the same records in one stroke.
QImage drawnLine(const std::vector<std::array<double, 2>>& records, bool ours, const QPen& pen, int width) {
    QCustomPlot plot;
    plot.resize(width, 300);
    plot.xAxis->setRange(0, 1);
    plot.yAxis->setRange(-1.2, 1.2);
    QCPGraph* line = nullptr;
    if (ours) {
        // The plot owns the plottable from its construction on, since it is given the plot's axes;
        // nothing is deleted here.
        auto* series = new ScatterPlot(plot.xAxis, plot.yAxis);
        series->setRecords(records);
        line = series;
    } else {
        // The yardstick: the same records in a plain QCPGraph, which leaves a gap at a NaN value.
        line = new QCPGraph(plot.xAxis, plot.yAxis);
        for (const auto& [x, y] : records)
            line->addData(x, y);
    }
    line->setAntialiased(true);
    line->setPen(pen);
    plot.replot();
    // The image is a copy in memory, so it outlives the local plot.
    return plot.toPixmap(width, 300).toImage();
}

// The line is stroked in short pieces: every segment and every join is there,
// the breaks at missing values too, as in one stroke.
TEST(ScatterPlotLine, ALongWideLineLooksAsOneStroke) {
    struct Case {
        const char* name;
        int points;
        std::vector<int> missing;  // records without a value
        QPen pen;
        double amplitude = 0.3;  // of the zigzag, growing by 0.002 a point where 0.3
        int width = 600;
    };
    // In the last case 200 steps share about 2000 pixels, 10 each, and a swing of 0.08 in a range
    // of 2.4 over about 300 pixels is 10 as well. The numbers belong together: another width or
    // amplitude changes the angle.
    const std::vector<Case> cases{
        {"a zigzag of sharp joins", 301, {}, corvelian::plotPen(Qt::black, 1.5)},
        {"gaps, one at a piece's end", 400, {64, 65, 200, 399}, corvelian::plotPen(Qt::black, 2.5)},
        {"a thick translucent line, drawn as before", 257, {130}, corvelian::plotPen(QColor(0, 0, 255, 128), 4)},
        {"a short line, drawn as before", 30, {15}, corvelian::plotPen(Qt::black, 1.5)},
        // Steps of 10 pixels each way: square corners, whose miters show.
        {"a thick line of right angles", 201, {}, corvelian::plotPen(Qt::black, 6), 0.04, 2000},
    };
    for (const Case& c : cases) {
        std::vector<std::array<double, 2>> records;
        // x runs evenly from 0 to 1, and a missing record keeps its x but gets NaN as y. The
        // growing zigzag stays in view: with 400 points its amplitude is at most 0.3 × (1 + 399 /
        // 150), about 1.1, below the axis limit of 1.2.
        for (int i = 0; i < c.points; ++i) {
            const bool gap = std::find(c.missing.begin(), c.missing.end(), i) != c.missing.end();
            records.push_back({double(i) / (c.points - 1), gap ? std::numeric_limits<double>::quiet_NaN()
                                                               : (i % 2 == 0 ? 1.0 : -1.0) * c.amplitude *
                                                                     (c.amplitude == 0.3 ? 1 + i / 150.0 : 1)});
        }
        const QImage ours = drawnLine(records, true, c.pen, c.width);
        const QImage one = drawnLine(records, false, c.pen, c.width);
        // The segment two pieces share is drawn twice: its anti-aliased edge
        // pixels of coverage c come out as 2c - c², at most a quarter of the
        // contrast off (64 of 255). A segment or join left out is off by more.
        const testsupport::ImageDifference difference = testsupport::compareImages(ours, one, 72);
        ASSERT_TRUE(difference.sameSize) << c.name;
        // At c = 0.5 a segment drawn twice covers 0.75, which is 64 steps of 255 above one stroke;
        // 72 leaves a margin of 8, and beyond that not one pixel may differ.
        EXPECT_EQ(difference.differing, 0u) << c.name;
    }
}

TEST(DataSource, SeriesAreFilledFromTheirIdentifiersRecords) {
    SketchData data;
    // The x values are out of order, so that sorted and record order can be told apart below. The
    // middle label is empty and must not produce a text item.
    auto labelled = series({3, 1, 2}, {30, 10, 20});
    labelled.labels = {tessel::AttributedTitle{tessel::plainTitleRun("c", QColor(), 12, tessel::FontWeight::regular)},
                       std::nullopt,
                       tessel::AttributedTitle{tessel::plainTitleRun("b", Qt::red, 12, tessel::FontWeight::regular)}};
    data.series.push_back(labelled);
    PlotMarker vertical;
    vertical.type = PlotMarker::MarkerType::verticalLine;
    vertical.x = 5;
    vertical.yRange = {0, 1.1};
    PlotMarker box;
    // A box has no records but keeps its place among the markers, so the horizontal line after it
    // is 2002 and not 2001.
    box.type = PlotMarker::MarkerType::box;
    PlotMarker horizontal;
    horizontal.type = PlotMarker::MarkerType::horizontalLine;
    horizontal.y = 0.5;
    horizontal.xRange = {9, 2};
    data.markers = {vertical, box, horizontal};

    struct Case {
        const char* what;
        int identifier;
        std::vector<std::array<double, 2>> points;  // in record order; a series graph sorts them by x
    };
    // The identifier's offset from 1000 or 2000 is the index: 1001 asks for a second series, which
    // the data lacks. Codes out of range give no records rather than an error.
    const Case cases[] = {
        {"series 0", 1000, {{3, 30}, {1, 10}, {2, 20}}},
        {"series beyond the data", 1001, {}},
        {"vertical line", 2000, {{5, 0}, {5, 1.1}}},
        {"box", 2001, {}},
        {"horizontal line, in record order", 2002, {{9, 0.5}, {2, 0.5}}},
        {"last marker code, no such marker", 2999, {}},
        {"above the marker codes", 3000, {}},
        {"below the series codes", 999, {}},
        {"negative", -1, {}},
    };
    for (const Case& c : cases) {
        ScatterPlot* plotted = nullptr;
        MarkerPlot* marked = nullptr;
        const auto built = oneGraph(
            [&](SketchPlot& p, QCustomPlot* g) {
                // The same identifier goes to a series plot and to a marker plot, since both read
                // their records through it.
                plotted = p.makeScatterPlot(g, {});
                p.setIdentifier(plotted, c.identifier);
                marked = p.makeMarkerPlot(g, {});
                p.setIdentifier(marked, c.identifier);
            },
            PlotTheme::white, data);
        EXPECT_EQ(plotted->identifier(), c.identifier) << c.what;
        EXPECT_EQ(pointsOf(marked), c.points) << c.what;
        // Pairs sort by x first, which matches the order in which the series graph holds them; the
        // marker plot is compared unsorted.
        auto sorted = c.points;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(pointsOf(plotted), sorted) << c.what;
    }
    SketchPlot plot({});
    EXPECT_EQ(plot.recordCount(2999), 0u);
    EXPECT_EQ(plot.recordCount(1000), 0u) << "without data";

    // Data labels sit above their records; a label without colour takes the theme's text colour.
    ScatterPlot* withLabels = nullptr;
    const auto built = oneGraph(
        [&](SketchPlot& p, QCustomPlot* g) {
            withLabels = p.makeScatterPlot(g, {.labels = true, .labelOffset = 5});
            p.setIdentifier(withLabels, 1000);
        },
        PlotTheme::black, data);
    const auto& items = withLabels->labelItems();
    // Three records, one without a label: two items. They keep the record order, (3, 30) before
    // (2, 20), although the graph sorts by x.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->position->coords(), QPointF(3, 30));
    // Pixel y grows downwards, so an offset of 5 above the point is -5.
    EXPECT_EQ(items[0]->displacement(), QPointF(0, -5));
    EXPECT_EQ(items[1]->position->coords(), QPointF(2, 20));
    EXPECT_EQ(items[1]->text().front().color, QColor(Qt::red));
}

TEST(DataSource, AnotherKindOfDataCountsAsNone) {
    // Data of a type the sketch plot does not know is accepted by setPlotData, but the questions
    // below are answered with nothing.
    struct OtherData final : corvelian::PlotData {};
    SketchPlot plot({});
    plot.setPlotData(std::make_shared<OtherData>());
    EXPECT_EQ(plot.recordCount(1000), 0u);
    EXPECT_FALSE(plot.number(1000, 0, 0));
    EXPECT_FALSE(plot.dataLabel(2000, 0));
}

TEST(Annotations, NormalLocationsBecomeDataLocations) {
    QCustomPlot* linear = nullptr;
    const auto a = oneGraph([&](SketchPlot& p, QCustomPlot* g) {
        p.makeXAxis(g, {.range = std::array<double, 2>{0, 100}, .ticks = true});
        p.makeYAxis(g, YAxisOptions<double>{.range = {0, 2}, .ticks = true});
        linear = g;
    });
    const double at[] = {0.7, 0.9};
    const auto location = corvelian::dataLocation(at, linear);
    ASSERT_TRUE(location);
    // 0.7 of 0 … 100 is 70, and 0.9 of 0 … 2 is 1.8.
    EXPECT_NEAR((*location)[0], 70, 1e-12);
    EXPECT_NEAR((*location)[1], 1.8, 1e-12);

    // A logarithmic y axis from 1 to 1000 (the colour bar's): halfway is √1000.
    corvelian::ColorBarDefinition bar;
    bar.type = corvelian::ColorBarDefinition::AxisType::log;
    bar.range = {1, 1000};
    QCustomPlot* logarithmic = nullptr;
    const auto b = oneGraph([&](SketchPlot& p, QCustomPlot* g) {
        p.drawColorBar(g, bar);
        logarithmic = g;
    });
    const double half[] = {0.5, 0.5};
    // Halfway counts in exponents: from 10^0 to 10^3 the middle is 10^1.5 = 31.62, not 500.5.
    EXPECT_NEAR((*corvelian::dataLocation(half, logarithmic))[1], 31.6227766, 1e-6);
    // No graph means no axes to convert with, hence no location.
    EXPECT_FALSE(corvelian::dataLocation(half, nullptr));
}

TEST(Annotations, AlignmentPutsACornerOfTheTextAtTheAnchor) {
    using Alignment = PlotAnnotation::Alignment;
    auto annotation = [](Alignment alignment) {
        return PlotAnnotation(std::vector<double>{50, 1}, PlotAnnotation::Coordinates::data, QColor(Qt::black),
                              QStringLiteral("Total Ion Loss: 12.5%"), std::nullopt, 11, alignment);
    };
    const PlotAnnotation annotations[] = {annotation(Alignment::top), annotation(Alignment::bottom),
                                          annotation(Alignment::left), annotation(Alignment::right)};
    std::array<corvelian::PlotTextItem*, 4> items{};
    const auto built = oneGraph([&](SketchPlot& p, QCustomPlot* g) {
        p.makeXAxis(g, {.range = std::array<double, 2>{0, 100}, .ticks = true});
        p.makeYAxis(g, YAxisOptions<double>{.range = {0, 2}, .ticks = true});
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i] = corvelian::addToGraph(annotations[i], g);
            // Inside the lambda an ASSERT leaves only the lambda; the test itself goes on after
            // oneGraph().
            ASSERT_NE(items[i], nullptr);
        }
    });
    // Axis pixels and text boxes are final only after the layout, so the anchor is computed after
    // this call.
    plottest::layOut(built);
    const QPointF anchor(built.graph->xAxis->coordToPixel(50), built.graph->yAxis->coordToPixel(1));
    const auto [top, bottom, left, right] = items;
    auto rect = [](const corvelian::PlotTextItem* item) { return item->pixelBoundingRect(); };
    // left and bottom place the text alike: its lower left corner on the anchor. top uses the
    // upper left corner, right the lower right one.
    EXPECT_EQ(rect(left), rect(bottom));
    const double tolerance = 0.01;
    EXPECT_NEAR(rect(top).left(), anchor.x(), tolerance);
    EXPECT_NEAR(rect(top).top(), anchor.y(), tolerance);
    EXPECT_NEAR(rect(bottom).left(), anchor.x(), tolerance);
    EXPECT_NEAR(rect(bottom).bottom(), anchor.y(), tolerance);
    EXPECT_NEAR(rect(right).right(), anchor.x(), tolerance);
    EXPECT_NEAR(rect(right).bottom(), anchor.y(), tolerance);
    EXPECT_EQ(top->parentPlot(), built.graph);
    // The text box carries a padding of 2 on every side.
    EXPECT_EQ(top->padding(), 2);
    EXPECT_EQ(top->text().front().font.pointSizeF(), 11);
}

// A figure built again over and over (every edit rebuilds it) shows each
// text as it is now: the same words in another colour, and other words, are
// drawn as such, never as a text the figure showed before.
TEST(Annotations, AFigureBuiltAgainShowsItsTextsAsTheyAreNow) {
    struct Case {
        QString text;
        QColor color;
    };
    const Case cases[] = {{QStringLiteral("Total Ion Loss: 12.5%"), QColor(Qt::red)},
                          {QStringLiteral("Total Ion Loss: 12.5%"), QColor(Qt::blue)},
                          {QStringLiteral("Total Ion Loss: 12.5% of 1000000 ions"), QColor(Qt::blue)},
                          {QStringLiteral("Total Ion Loss: 12.5%"), QColor(Qt::red)}};
    // Carries the width of the short text from one case to the next; each case builds a new plot,
    // so only an outer variable can.
    std::optional<double> shortWidth;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + c.color.name().toStdString());
        const PlotAnnotation annotation(std::vector<double>{10, 1}, PlotAnnotation::Coordinates::data, c.color,
                                        c.text, std::nullopt, 11, PlotAnnotation::Alignment::top);
        corvelian::PlotTextItem* item = nullptr;
        const auto built = oneGraph([&](SketchPlot& p, QCustomPlot* g) {
            p.makeXAxis(g, {.range = std::array<double, 2>{0, 100}});
            p.makeYAxis(g, YAxisOptions<double>{.range = {0, 2}});
            item = corvelian::addToGraph(annotation, g);
        });
        ASSERT_NE(item, nullptr);
        plottest::layOut(built);
        const QImage image = corvelian::renderPlotImage(*built.plot);
        // Widened to whole pixels, then cut to the image, because pixelColor() must not be asked
        // outside it.
        const QRect box = item->pixelBoundingRect().toAlignedRect().intersected(image.rect());
        // Text pixels are counted by the colour they lean to (their edges are smoothed).
        auto reddish = [](const QColor& p) { return p.red() > 150 && p.green() < 100 && p.blue() < 100; };
        auto bluish = [](const QColor& p) { return p.blue() > 150 && p.green() < 100 && p.red() < 100; };
        const bool red = c.color == QColor(Qt::red);
        // A text drawn from an earlier build would show up in the second count: blue pixels in a
        // red case or the reverse.
        int asked = 0, other = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (red ? reddish(pixel) : bluish(pixel)) ++asked;
                if (red ? bluish(pixel) : reddish(pixel)) ++other;
            }
        }
        EXPECT_GT(asked, 10);
        EXPECT_EQ(other, 0);
        const double width = item->boxSize().width();
        // The short text has 21 characters and the long one 37. The short one sets the width
        // first, and must measure the same each time, in either colour; the long one must be more
        // than 50 wider.
        if (c.text.size() < 25) {
            if (shortWidth) EXPECT_DOUBLE_EQ(width, *shortWidth);
            shortWidth = width;
        } else {
            ASSERT_TRUE(shortWidth);
            EXPECT_GT(width, *shortWidth + 50);
        }
    }
}

TEST(Annotations, WithoutTextOrPlaceNothingIsDrawn) {
    PlotAnnotation noText({1, 1}, PlotAnnotation::Coordinates::data, Qt::black, std::nullopt, std::nullopt, 12,
                          PlotAnnotation::Alignment::top);
    PlotAnnotation noPlace({1}, PlotAnnotation::Coordinates::normal, Qt::black, QStringLiteral("x"), std::nullopt, 12,
                           PlotAnnotation::Alignment::top);
    // Missing text, one coordinate where two are needed, and a null graph each give null, and the
    // graph must be left without items.
    const auto built = oneGraph([&](SketchPlot&, QCustomPlot* g) {
        EXPECT_EQ(corvelian::addToGraph(noText, g), nullptr);
        EXPECT_EQ(corvelian::addToGraph(noPlace, g), nullptr);
        EXPECT_EQ(corvelian::addToGraph(noPlace, nullptr), nullptr);
        EXPECT_EQ(g->itemCount(), 0);
    });
}

TEST(PlotSymbols, ShapesByCodeAndTheThemesOutline) {
    struct Case {
        int code;
        QCPScatterStyle::ScatterShape shape;
    };
    // Codes 0 to 6 have shapes of their own; 7 and -3 lie outside and fall back to the square of
    // code 0.
    const Case cases[] = {
        {0, QCPScatterStyle::ssSquare}, {1, QCPScatterStyle::ssCircle},   {2, QCPScatterStyle::ssCross},
        {3, QCPScatterStyle::ssCustom}, {4, QCPScatterStyle::ssTriangle}, {5, QCPScatterStyle::ssCustom},
        {6, QCPScatterStyle::ssCustom}, {7, QCPScatterStyle::ssSquare},   {-3, QCPScatterStyle::ssSquare}};
    for (const Case& c : cases) {
        const QCPScatterStyle symbol = corvelian::makePlotSymbol(Qt::blue, PlotTheme::black, c.code);
        EXPECT_EQ(symbol.shape(), c.shape) << c.code;
        EXPECT_EQ(symbol.size(), 8) << c.code;
        EXPECT_EQ(symbol.brush().color(), QColor(Qt::blue)) << c.code;
        EXPECT_EQ(symbol.pen().color(), corvelian::toQColor(tessel::Color(tessel::ColorCase::macOsGray))) << c.code;
    }
    EXPECT_EQ(corvelian::makePlotSymbol(Qt::blue, PlotTheme::print, 1).pen().color(),
              corvelian::toQColor(tessel::Color(tessel::ColorCase::macOsDarkGray)));
    // Star, pentagon and hexagon: 10, 5 and 6 corners, on a circle of the symbol's size.
    const std::pair<int, int> corners[] = {{3, 10}, {5, 5}, {6, 6}};
    for (const auto& [code, count] : corners) {
        const QPolygonF outline =
            corvelian::makePlotSymbol(Qt::blue, PlotTheme::white, code).customPath().toFillPolygon();
        // The closed outline repeats its first point, hence size less one: a star gives 11 points
        // for 10 corners.
        EXPECT_EQ(outline.size() - 1, count) << code;
        // QCustomPlot scales a custom path by size / 6, so the path is drawn for size 6 with
        // radius 3; at size 8 the corner lies 4 above the centre.
        EXPECT_NEAR(outline.boundingRect().top(), -3, 1e-9) << code << ": a corner on top";
    }
}

TEST(PlotSymbols, TheSymbolCallbackSetsASeriesSymbol) {
    SketchData data;
    auto s = series({1, 2}, {1, 2});
    s.symbol = corvelian::makePlotSymbol(Qt::red, PlotTheme::white, 1);
    data.series.push_back(s);
    ScatterPlot* plotted = nullptr;
    const auto built = oneGraph(
        [&](SketchPlot& p, QCustomPlot* g) {
            // The option alone asks for symbols; the series' own symbol then decides shape, fill
            // and size.
            plotted = p.makeScatterPlot(g, {.symbols = true});
            p.setIdentifier(plotted, 1000);
        },
        PlotTheme::white, data);
    EXPECT_EQ(plotted->scatterStyle().shape(), QCPScatterStyle::ssCircle);
    EXPECT_EQ(plotted->scatterStyle().brush().color(), QColor(Qt::red));
    EXPECT_EQ(plotted->scatterStyle().size(), 8);
}

}  // namespace

namespace {

// Numbers no computation should hand over still draw without a hang or a crash.
TEST(HostileNumbers, RangesIntervalsAndDataOutsideReasonDrawNothingWrong) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    SketchData data;
    data.series.push_back(series({nan, 1, inf, 2, -inf}, {1, nan, 2, inf, 3}));
    // 1e-320 is subnormal, and from -1e308 to 1e308 the span of 2e308 is beyond the largest
    // double, about 1.8e308.
    data.series.push_back(series({1e308, -1e308}, {1e-320, -1e-320}));
    PlotMarker marker;
    marker.type = PlotMarker::MarkerType::verticalLine;
    marker.x = nan;
    marker.yRange = {inf};
    marker.label = QStringLiteral("x");
    data.markers.push_back(marker);
    // Five ranges by six intervals make 30 figures, with limits that overflow, are subnormal,
    // undefined or reversed.
    const std::array<double, 2> ranges[] = {{-1e308, 1e308}, {1e-320, 2e-320}, {nan, nan}, {inf, -inf}, {0, 1e300}};
    // 1e-300 over a range up to 1e300 would ask for 1e600 ticks if followed to the letter; zero,
    // negative and NaN intervals give no usable step at all.
    const double intervals[] = {1e-300, 0, -5, nan, inf, 1e300};
    for (const auto& range : ranges) {
        for (const double interval : intervals) {
            const auto built = oneGraph(
                [&](SketchPlot& p, QCustomPlot* g) {
                    QCPAxis* x =
                        p.makeXAxis(g, {.range = range, .majorInterval = interval, .grid = true, .ticks = true});
                    QCPAxis* y = p.makeYAxis(
                        g,
                        YAxisOptions<double>{.majorInterval = interval, .range = range, .grid = true, .ticks = true});
                    p.setPlotRanges(g, x, nullptr, y, nullptr);
                    p.setIdentifier(p.makeScatterPlot(g, {.labels = true}), 1000);
                    p.setIdentifier(p.makeScatterPlot(g, {.symbols = true}), 1001);
                    p.setIdentifier(p.makeMarkerPlot(g, {}), 2000);
                },
                PlotTheme::white, data, {200, 150});
            // Drawing is part of the check: a loop that steps by a useless interval would not come
            // back from here or from the build above.
            const QImage image = corvelian::renderPlotImage(*built.plot);
            EXPECT_EQ(image.size(), QSize(200, 150));
            // The bound holds for each pair, so neither the range nor the interval decides how
            // long the list of ticks can get.
            EXPECT_LE(plottest::viewOf(built.graph->xAxis).ticks.size(), corvelian::maxTicksPerAxis + 1);
        }
    }
}

}  // namespace
