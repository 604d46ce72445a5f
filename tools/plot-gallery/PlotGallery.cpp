/*
 * Draws a gallery of synthetic sample figures that exercise the plotting classes, and renders them
 * as images, PDF pages or one contact sheet. A figure function fills a SketchData with computed
 * curves, markers or annotations and hands it to sketch together with a build function, which
 * later makes the axes and adds the data by index. Because of those indexes, the order in which
 * series are pushed and the order in which the build function asks for them must change together.
 * plotGalleryFigures lists the figure functions without running them; buildFigure runs one, puts
 * the plot in a host view of the wanted size and updates both. The resulting BuiltFigure can then
 * be rendered, and contactSheet tiles images that are already rendered.
 */
#include "PlotGallery.h"

#include "Tessel/AxisScale.h"
#include "app/colortables/PlotColorTable.h"
#include "app/plotdata/PlotThemeColors.h"
#include "app/plotting/PlotImageItem.h"
#include "app/plotting/PlotStyle.h"
#include "app/plotting/PlotSymbol.h"
#include "app/plotting/ScatterPlot.h"

#include <QPainter>

#include <cmath>
#include <numbers>
#include <utility>

namespace corvelian {
namespace {

using tessel::Color;
using tessel::ColorCase;
using tessel::FontWeight;
using Arrangement = SketchPlot::Arrangement;

QColor named(ColorCase kind) {
    return toQColor(Color(kind));
}

QColor text(PlotTheme theme) {
    return toQColor(themeTextColor(theme));
}

// Both ends are included: 401 values from 9 to 11 lie 2 / 400 = 0.005 apart. A count of zero or
// less gives an empty list; otherwise count must be 2 or more, because the spacing is divided by
// count - 1.
std::vector<double> steps(double from, double to, int count) {
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        values.push_back(from + (to - from) * i / (count - 1));
    return values;
}

// The amplitude is the height at the mean, not the area: one sigma away the value is exp(-0.5),
// about 0.61 of it. sigma must not be zero.
std::vector<double> gauss(const std::vector<double>& x, double amplitude, double mean, double sigma) {
    std::vector<double> y;
    y.reserve(x.size());
    for (const double v : x)
        y.push_back(amplitude * std::exp(-0.5 * std::pow((v - mean) / sigma, 2)));
    return y;
}

// A mass line with a tail towards late times, its maximum 1, its rise a
// Gaussian of `width`.
std::vector<double> massLine(const std::vector<double>& x, double peak, double width) {
    // One value per entry of x, so crossing can also ask for a single time by passing a list of
    // one.
    std::vector<double> y;
    for (const double t : x) {
        // Equals 1 at the peak and falls off alike on both sides; the lopsided shape comes from
        // the tail alone.
        const double rise = std::exp(-0.5 * std::pow((t - peak) / width, 2));
        // The tail starts at 0.35 just after the peak and decays with a constant of 0.25: at peak
        // + 0.25 it is 0.35 / e, about 0.13. The time constant does not scale with width, so a
        // wider rise hides more of it.
        const double tail = t > peak ? 0.35 * std::exp(-(t - peak) / 0.25) : 0;
        // The tail is weighted by 1 - rise, which is 0 at the peak. So the jump of the tail from 0
        // to 0.35 does not show in the curve, and the sum stays at or below 1, as the marker
        // levels and the axis range 0 to 1.1 expect.
        y.push_back(rise + tail * (1 - rise));
    }
    return y;
}

// The mass-line figure's line: broad enough that its crossings' labels stand apart.
constexpr double sketchLineWidth = 0.2;

// Where the figure's mass line crosses `level` between `from` and `to` (one crossing there).
double crossing(double level, double from, double to) {
    // Evaluates the line at one time with the peak at 10 and sketchLineWidth, the same values
    // stackedAreasData uses. If either changes in one place only, the crossing markers leave the
    // drawn curve.
    const auto above = [level](double t) { return massLine({t}, 10, sketchLineWidth)[0] > level; };
    // The side of the level on which the right end lies tells whether the line rises or falls
    // through it, so one loop serves both flanks.
    const bool rising = above(to);
    // Bisection: the end on the same side of the level as the middle moves to the middle. For
    // level 0.5 between 9.4 and 10 the first middle is 9.7, where the line is about 0.32, so from
    // becomes 9.7. Sixty halvings of less than 1 µs go below the resolution of a double at 10, so
    // no tolerance test is needed.
    for (int i = 0; i < 60; ++i) {
        const double mid = (from + to) / 2;
        (above(mid) == rising ? to : from) = mid;
    }
    return (from + to) / 2;
}

// The vectors are taken by value: a caller that passes x by name keeps its own copy for the next
// series, while a temporary is moved through. x and y are expected to have equal lengths; this is
// not checked here.
SketchData::Series series(std::vector<double> x, std::vector<double> y) {
    SketchData::Series s;
    s.x = std::move(x);
    s.y = std::move(y);
    return s;
}

// A title made of a single run, for places that take attributed text but need no subscript, such
// as the data labels in seriesFigure.
tessel::AttributedTitle plain(const QString& label, const QColor& color, double size = plotFontSize) {
    return {tessel::plainTitleRun(label, color, size, FontWeight::regular)};
}

// The first title is taken by value and extended, so both arguments of the caller stay as they
// were.
tessel::AttributedTitle joined(tessel::AttributedTitle a, const tessel::AttributedTitle& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The label of a crossing as the mass line writes it: t with a subscript and the time in ns.
tessel::AttributedTitle crossingLabel(const QString& subscript, double microseconds) {
    // Times are in µs and the label is in whole nanoseconds: 9.76452 becomes 9765ns.
    return tessel::attributedAxisTitle(QStringLiteral("t"), subscript,
                                       QString::number(std::lround(microseconds * 1000)) + QStringLiteral("ns"), 10,
                                       FontWeight::regular, named(ColorCase::grayCrayola));
}

// The shared last step of the figures. Arrangement, rows and columns decide how many graphs the
// build function receives, so they must fit the indexes it uses; the defaults are for figures with
// one graph and a colour bar.
std::unique_ptr<SketchPlot> sketch(PlotTheme theme, SketchData data, SketchPlot::Build build,
                                   Arrangement arrangement = Arrangement::figureAndBar, int rows = 1, int columns = 1) {
    // Set here for all figures, so a figure function need not fill in the theme itself. Colours
    // put into the data before this call must come from the theme argument; the build function can
    // ask p.theme().
    data.theme = theme;
    auto plot = std::make_unique<SketchPlot>(std::move(build), arrangement, rows, columns);
    plot->setPlotData(std::make_shared<SketchData>(std::move(data)));
    return plot;
}

// --- the figures -------------------------------------------------------------

std::unique_ptr<SketchPlot> themesFigure(PlotTheme theme) {
    SketchData data;
    // The step of 0.005 puts ten points into the line's width of 0.05, enough for the narrow peak
    // to look smooth.
    const auto x = steps(9, 11, 401);
    data.series.push_back(series(x, massLine(x, 10, 0.05)));
    data.series.push_back(series(x, gauss(x, 0.6, 10.3, 0.2)));
    auto plot = sketch(theme, std::move(data), [](SketchPlot& p, const SketchData&, const auto& graphs) {
        QCustomPlot* g = graphs[0];
        p.standardFrame(g, {9, 11}, {0, 1.1}, QStringLiteral("Time of Flight (µs)"),
                        QStringLiteral("Intensity (arb. units)"), true);
        // The title is the theme's own description, which tells the renderings of this figure
        // apart on a contact sheet.
        p.setGraphTitle(QString::fromUtf8(description(p.theme()).data()), std::nullopt, g, {0, 20});
        // The second argument of addSeries is the position in data.series: 0 is the mass line, 1
        // the Gaussian.
        p.addSeries(g, 0, {.lineWidth = 1.5});
        p.addSeries(g, 1,
                    {.lineColor = named(ColorCase::burntOrangeCrayola), .dashPattern = std::vector<double>{6, 3}});
    });
    // Paddings are set on the finished plot, before buildFigure gives it a host and updates it.
    plot->graphPaddings = {0, 20, 0, 0};
    plot->areaPaddings = {60, 10, 20, 50};
    return plot;
}

std::unique_ptr<SketchPlot> xAxesFigure(PlotTheme theme) {
    SketchData data;
    // One right-hand end per graph. Its length must match the 4 × 1 grid below, since the build
    // function reads ends[i] for each graph.
    const double ends[] = {0.01, 1, 3, 10};
    for (const double end : ends) {
        const auto x = steps(0, end, 101);
        // Centre and width scale with the range, so the edges lie three sigma from the middle and
        // the four graphs show the same curve; only the tick intervals differ.
        data.series.push_back(series(x, gauss(x, 0.8, end / 2, end / 6)));
    }
    auto plot = sketch(
        theme, std::move(data),
        [ends](SketchPlot& p, const SketchData&, const auto& graphs) {
            // ends is captured by copy, because the build function goes into the plot, which
            // outlives this function's local array.
            for (std::size_t i = 0; i < graphs.size(); ++i) {
                QCustomPlot* g = graphs[i];
                const std::array<double, 2> range{0, ends[i]};
                // The title reports what tickInterval gives for the range; the axis itself is
                // given no majorInterval. For the range 0 to 0.01 the gallery's text names an
                // interval of 0.002.
                const double interval = tessel::tickInterval(std::span<const double>(range), 1.0);
                QCPAxis* bottom = p.makeXAxis(g, {.title = QStringLiteral("interval %1").arg(interval),
                                                  .titleOffset = 17,
                                                  .range = range,
                                                  .grid = true,
                                                  .ticks = true});
                QCPAxis* top = p.makeXAxis(g, {.range = range, .emptyLabels = true, .ticks = true, .secondAxis = true});
                QCPAxis* left = p.makeYAxis(g, YAxisOptions<double>{.range = {0, 1}, .noLabels = true});
                QCPAxis* right = p.makeYAxis(g, YAxisOptions<double>{.range = {0, 1}, .secondAxis = true});
                // The axes go in as bottom, top, left, right, and the series are added after this
                // call.
                p.setPlotRanges(g, bottom, top, left, right);
                p.addSeries(g, i, {});
            }
        },
        Arrangement::grid, 4, 1);
    plot->areaPaddings = {20, 8, 20, 38};
    return plot;
}

std::unique_ptr<SketchPlot> yAxesFigure(PlotTheme theme) {
    SketchData data;
    const auto x = steps(0, 1, 101);
    // The amplitudes suit the ranges in the build function: 2.6 of 3, 22 of 25 and 17000 of 20000,
    // so each curve fills 85 to 88 % of its graph. Change an amplitude and its range together.
    data.series.push_back(series(x, gauss(x, 2.6, 0.5, 0.15)));
    data.series.push_back(series(x, gauss(x, 22, 0.4, 0.2)));
    data.series.push_back(series(x, gauss(x, 17000, 0.6, 0.2)));
    auto plot = sketch(
        theme, std::move(data),
        [](SketchPlot& p, const SketchData&, const auto& graphs) {
            const std::array<double, 2> ranges[] = {{0, 3}, {0, 25}, {0, 20000}};
            const QString titles[] = {QStringLiteral("interval 0.5"), QStringLiteral("interval 5"),
                                      QStringLiteral("power labels")};
            for (std::size_t i = 0; i < graphs.size(); ++i) {
                QCustomPlot* g = graphs[i];
                std::shared_ptr<const tessel::LabelFormatter> formatter;
                // The first two graphs pass a null formatter and so leave the choice of labels to
                // the axis; the third passes a PowerFormatter for its values up to 20000.
                if (i == 2) formatter = std::make_shared<tessel::PowerFormatter>();
                QCPAxis* bottom =
                    p.makeXAxis(g, {.range = std::array<double, 2>{0, 1}, .majorInterval = 0.5, .ticks = true});
                QCPAxis* top = p.makeXAxis(g, {.range = std::array<double, 2>{0, 1},
                                               .majorInterval = 0.5,
                                               .emptyLabels = true,
                                               .ticks = true,
                                               .secondAxis = true});
                QCPAxis* left = p.makeYAxis(g, YAxisOptions<double>{.title = titles[i],
                                                                    .range = ranges[i],
                                                                    .labelFormatter = formatter,
                                                                    .grid = true,
                                                                    .ticks = true});
                // The third graph is the one whose right axis has ticks. It gets no formatter,
                // unlike the left axis of the same graph, so the two sides can be compared.
                QCPAxis* right =
                    p.makeYAxis(g, YAxisOptions<double>{.range = ranges[i], .ticks = i == 2, .secondAxis = true});
                p.setPlotRanges(g, bottom, top, left, right);
                p.addSeries(g, i, {});
            }
        },
        Arrangement::grid, 1, 3);
    plot->areaPaddings = {62, 16, 46, 30};
    return plot;
}

std::unique_ptr<SketchPlot> seriesFigure(PlotTheme theme) {
    // The numbers in the comments below are the indexes the build function passes to addSeries. A
    // series put in between shifts all that follow.
    SketchData data;
    const auto x = steps(0, 10, 41);
    const auto sparse = steps(1, 9, 5);
    data.series.push_back(series(x, gauss(x, 8, 5, 2)));     // 0 line
    data.series.push_back(series(x, gauss(x, 8, 4, 1.5)));   // 1 dashed
    data.series.push_back(series(x, gauss(x, 5, 6, 1.5)));   // 2 dashed, second
    data.series.push_back(series(sparse, {2, 6, 8, 5, 3}));  // 3 symbols
    auto labelled = series(sparse, {3, 7, 5, 8, 4});         // 4 labels
    // One label per point, in the order of y. The colour comes from the theme argument, as there
    // is no plot yet to ask.
    for (const double v : labelled.y)
        labelled.labels.push_back(plain(QString::number(v, 'f', 0), text(theme)));
    // push_back copies the series, so the labels must be complete by now.
    data.series.push_back(labelled);
    // Bin centres 0.5, 1.5 to 9.5, one apart. With centred steps the level changes halfway between
    // two points, so at the whole numbers 1 to 9.
    const auto bins = steps(0.5, 9.5, 10);
    data.series.push_back(series(bins, {1, 3, 6, 8, 7, 5, 4, 2, 1, 1}));        // 5 step
    data.series.push_back(series(bins, {1, 2, 5, 8, 9, 6, 3, 2, 1, 0.5}));      // 6 area
    data.series.push_back(series(bins, {0.5, 1, 2, 4, 5, 3, 2, 1, 0.5, 0.2}));  // 7 area, lower
    auto plot = sketch(
        theme, std::move(data),
        [](SketchPlot& p, const SketchData&, const auto& graphs) {
            // One title per graph of the 2 × 3 grid. There are eight series for six graphs,
            // because the dashed and the area graph hold two each.
            const char* titles[] = {"line", "dashed", "symbols", "labels", "step", "area"};
            for (std::size_t i = 0; i < graphs.size(); ++i) {
                QCustomPlot* g = graphs[i];
                QCPAxis* bottom = p.makeXAxis(g, {.range = std::array<double, 2>{0, 10}, .ticks = true});
                QCPAxis* top = p.makeXAxis(
                    g, {.range = std::array<double, 2>{0, 10}, .emptyLabels = true, .ticks = true, .secondAxis = true});
                QCPAxis* left = p.makeYAxis(g, YAxisOptions<double>{.range = {0, 10}, .ticks = true});
                QCPAxis* right = p.makeYAxis(g, YAxisOptions<double>{.range = {0, 10}, .secondAxis = true});
                p.setPlotRanges(g, bottom, top, left, right);
                p.setGraphTitle(QString::fromLatin1(titles[i]), std::nullopt, g, {0, 18});
            }
            p.addSeries(graphs[0], 0, {.lineWidth = 1.5});
            p.addSeries(graphs[1], 1,
                        {.lineColor = named(ColorCase::cornflowerBlueCrayola),
                         .dashPattern = std::vector<double>{6, 3},
                         .lineWidth = 1.5});
            p.addSeries(graphs[1], 2,
                        {.lineColor = named(ColorCase::burntOrangeCrayola),
                         .dashPattern = std::vector<double>{1, 2},
                         .lineWidth = 1.5});
            p.addSeries(graphs[2], 3,
                        {.lineColor = text(p.theme()),
                         .symbols = true,
                         .symbolFill = named(ColorCase::cornflowerBlueCrayola),
                         .symbolSize = 8});
            p.addSeries(graphs[3], 4,
                        {.symbols = true,
                         .symbolFill = named(ColorCase::greenCrayola),
                         .labels = true,
                         .symbolSize = 6,
                         .labelOffset = 5});
            ScatterPlot* step = p.addSeries(graphs[4], 5, {.lineWidth = 1.5});
            // addSeries has no option for steps in use here, so the style is set on the
            // ScatterPlot it returns.
            step->setLineStyle(QCPGraph::lsStepCenter);
            // Series 7 is lower than series 6 in every bin and is added after it. In the opposite
            // order the taller fill would cover it.
            for (const std::size_t s : {std::size_t(6), std::size_t(7)}) {
                ScatterPlot* area = p.addSeries(graphs[5], s, {});
                // Without a pen only the fill remains, so the areas have no outline.
                area->setPen(Qt::NoPen);
                area->setLineStyle(QCPGraph::lsStepCenter);
                area->setBrush(s == 6 ? named(ColorCase::cornflowerBlueCrayola) : named(ColorCase::burntOrangeCrayola));
            }
        },
        Arrangement::grid, 2, 3);
    plot->graphPaddings = {0, 20, 0, 0};
    plot->areaPaddings = {28, 4, 10, 24};
    return plot;
}

std::unique_ptr<SketchPlot> titlesFigure(PlotTheme theme) {
    SketchData data;
    const auto x = steps(-3, 3, 121);
    // An amplitude of 0.4 is close to 1 / √(2π), so this curve of sigma 1 has an area of about 1,
    // as suits the probability in its title.
    data.series.push_back(series(x, gauss(x, 0.4, 0, 1)));
    data.series.push_back(series(steps(0, 50, 51), gauss(steps(0, 50, 51), 80, 20, 8)));
    auto plot = sketch(
        theme, std::move(data),
        [](SketchPlot& p, const SketchData&, const auto& graphs) {
            const QColor ink = text(p.theme());
            QCustomPlot* left = graphs[0];
            // Two pieces, as each call holds one subscript. The overloads differ in argument
            // order: with a text after the subscript the colour comes last, without one it comes
            // before the font size.
            const auto pv = joined(tessel::attributedAxisTitle("p(v", "x", ")", plotFontSize, FontWeight::regular, ink),
                                   tessel::attributedAxisTitle("dv", "x", ink, plotFontSize, FontWeight::regular));
            // The plain and the attributed title are separate arguments; the one not used is
            // nullopt.
            p.setGraphTitle(std::nullopt, pv, left, {0, 20});
            QCPAxis* b = p.makeXAxis(left, {.attributedTitle = tessel::attributedAxisTitle(
                                                "Speed (v", "x", "/σ)", plotFontSize, FontWeight::regular, ink),
                                            .titleOffset = 15,
                                            .range = std::array<double, 2>{-3, 3},
                                            .ticks = true});
            QCPAxis* t =
                p.makeXAxis(left, {.range = std::array<double, 2>{-3, 3}, .emptyLabels = true, .secondAxis = true});
            QCPAxis* l = p.makeYAxis(
                left, YAxisOptions<double>{.title = QStringLiteral("Energy (eV)"), .range = {0, 0.5}, .ticks = true});
            QCPAxis* r = p.makeYAxis(left, YAxisOptions<double>{.range = {0, 0.5}, .secondAxis = true});
            p.setPlotRanges(left, b, t, l, r);
            p.addSeries(left, 0, {.lineWidth = 1.5});

            QCustomPlot* right = graphs[1];
            p.setGraphTitle(QStringLiteral("Line Shape"), std::nullopt, right, {0, 20});
            // standardFrame takes the ranges and titles of both directions at once, whereas the
            // left graph makes its four axes by hand to get an attributed axis title.
            p.standardFrame(right, {0, 50}, {0, 100}, QStringLiteral("Position (mm)"), QStringLiteral("Efficiency (%)"),
                            false);
            p.addSeries(right, 1, {.lineColor = named(ColorCase::burntOrangeCrayola), .lineWidth = 1.5});
        },
        Arrangement::grid, 1, 2);
    plot->graphPaddings = {0, 24, 0, 0};
    plot->areaPaddings = {62, 6, 14, 48};
    return plot;
}

// A mass line coloured by 65 series stacked as filled steps, with the
// relative-time axis on top and a colour bar: what the mass-line figure draws.
SketchData stackedAreasData(int seriesCount, int bins) {
    SketchData data;
    const auto x = steps(9.4, 10.9, bins);
    // The full line is the upper bound of every area below: each one is this line times a factor
    // of at most 1.
    const auto line = massLine(x, 10, sketchLineWidth);
    for (int s = 0; s < seriesCount; ++s) {
        // Series s holds the part of the line from the ions of the first s + 1 of seriesCount energy bins.
        const double share = double(s + 1) / seriesCount;
        std::vector<double> y;
        for (std::size_t i = 0; i < x.size(); ++i) {
            // A smooth switch from 1 before 10 µs to 0 after it, 0.5 at 10 µs itself. It moves the
            // exponent below from 1.8 to 0.6. For a share of 0.25 the factor is 0.08 on the early
            // side and 0.44 on the late side, so the first series hold little of the rise and much
            // of the tail. Since share grows with s, no series falls below the one before it, and
            // the last equals the line.
            const double early = 1 / (1 + std::exp((x[i] - 10) / 0.06));
            y.push_back(line[i] * std::pow(share, 0.6 + 1.2 * early));
        }
        data.series.push_back(series(x, y));
    }
    // The line must be the last series: buildStackedAreas treats the last one as the line and all
    // before it as areas.
    data.series.push_back(series(x, line));
    ColorBarDefinition bar;
    bar.colorTable = PlotCT::idl16Level;
    bar.type = ColorBarDefinition::AxisType::linear;
    bar.range = {0, 10};
    bar.title = QStringLiteral("Initial Ion Energy (eV)");
    data.colorBar = bar;
    // Horizontal lines at the three crossing levels and at the maximum of the line, across the
    // full time range.
    for (const double level : {0.1, 0.5, 0.9, 1.0}) {
        PlotMarker m;
        m.type = PlotMarker::MarkerType::horizontalLine;
        m.x = 1;
        m.y = level;
        m.xRange = {9.4, 10.9};
        m.color = Color(ColorCase::grayCrayola);
        data.markers.push_back(m);
    }
    const float span[] = {0.0f, 1.1f};
    data.markers.push_back(PlotMarker::verticalLine(9.93f, span, std::nullopt, Color(ColorCase::burntOrangeCrayola),
                                                    std::nullopt, 1, std::nullopt));
    data.markers.push_back(PlotMarker::verticalLine(10.0f, span, std::nullopt, Color(ColorCase::cornflowerBlueCrayola),
                                                    std::nullopt, 1, std::nullopt));
    // Makes a symbol marker whose label is written from its own time, so position and text cannot
    // disagree.
    auto symbol = [](double t, double h, const QString& subscript) {
        PlotMarker m;
        m.type = PlotMarker::MarkerType::symbol;
        m.x = t;
        m.y = h;
        m.attributedLabel = crossingLabel(subscript, t);
        m.color = Color(ColorCase::grayCrayola);
        return m;
    };
    // The maximum, at time 10 and height 1, which is where massLine has its peak for the arguments
    // above.
    data.markers.push_back(symbol(10.0, 1.0, QStringLiteral("p")));
    // The crossings of 10 %, 50 % and 90 % of the maximum: two time lines and two labelled points each.
    for (const auto& [sub, h] : {std::pair{"10%", 0.1}, std::pair{"50%", 0.5}, std::pair{"90%", 0.9}}) {
        // The peak at 10 splits the range, so each half holds exactly one crossing, as crossing
        // requires. At 9.4 the line is about 0.011 and at 10.9 about 0.010, both below the lowest
        // level of 0.1. For 50 % the first crossing is near 9.7645 µs.
        const double first = crossing(h, 9.4, 10), second = crossing(h, 10, 10.9);
        for (const double t : {first, second}) {
            data.markers.push_back(PlotMarker::verticalLine(float(t), span, std::nullopt, Color(ColorCase::grayCrayola),
                                                            std::nullopt, 1, std::nullopt));
        }
        data.markers.push_back(symbol(first, h, QString::fromUtf8(sub)));
        data.markers.push_back(symbol(second, h, QString::fromUtf8(sub)));
    }
    return data;
}

// Used by massLineSketch and by markersFigure, with different numbers of areas. Graphs and markers
// are added in an order that matters: line and other markers, areas from high to low, the line
// series, then the symbols.
void buildStackedAreas(SketchPlot& p, const SketchData& d, const std::vector<QCustomPlot*>& graphs) {
    QCustomPlot* g = graphs[0];
    const double tp = 10;
    std::vector<double> ticks;
    std::vector<PlotAxisLabel> labels;
    for (int k = 0; k < 25; ++k) {
        const double tau = 0.95 + 0.01 * k;
        if (tau * tp > 10.9 + 1e-9) break;
        // Every fifth step is kept, which leaves τ = 0.95, 1.00 and 1.05 at 9.5, 10 and 10.5 µs. k
        // = 15 would lie at 11.0, past the end of the axis, and has already ended the loop.
        if (k % 5 != 0) continue;
        ticks.push_back(tau * tp);
        labels.push_back({QStringLiteral("τ=%1").arg(tau, 0, 'f', 2), text(p.theme()), tau * tp, 3});
    }
    QCPAxis* bottom = p.makeXAxis(g, {.title = QStringLiteral("Time of Flight (µs)"),
                                      .titleOffset = 17,
                                      .range = std::array<double, 2>{9.4, 10.9},
                                      .ticks = true});
    // The top axis has the same time range as the bottom one; only its ticks and labels are in τ.
    // The two lists were filled in step, so each label belongs to a tick.
    QCPAxis* top = p.makeXAxis(g, {.range = std::array<double, 2>{9.4, 10.9},
                                   .ticks = true,
                                   .secondAxis = true,
                                   .tickLocations = ticks,
                                   .axisLabels = labels});
    QCPAxis* left = p.makeYAxis(g, YAxisOptions<float>{.range = {0, 1.1f}, .noLabels = true});
    QCPAxis* right = p.makeYAxis(g, YAxisOptions<float>{.range = {0, 1.1f}, .secondAxis = true});
    p.setPlotRanges(g, bottom, top, left, right);
    // Takes every marker that is not a symbol. The loop at the end takes the symbols, so each
    // marker is added once; a new marker type is added here, ahead of the areas.
    for (std::size_t i = 0; i < d.markers.size(); ++i) {
        if (d.markers[i].type != PlotMarker::MarkerType::symbol) p.addMarker(g, i);
    }
    // The number of areas, without the line at the end. There must be at least one series, or the
    // unsigned subtraction wraps around.
    const std::size_t n = d.series.size() - 1;
    // Spreads the areas over the colour table by whole rows: 65 areas give a step of 256 / 65 = 3,
    // so the first uses row 3 and the last row 195. The test for 0 avoids a division by zero when
    // there is only the line; above 256 areas the step is 0 and all share row 0.
    const std::int64_t rowStep = n > 0 && n <= 256 ? 256 / static_cast<std::int64_t>(n) : 0;
    // Runs from n - 1 down to 0 and not at all for n = 0; the decrement inside the test keeps the
    // unsigned index from passing zero. Each area is filled down from its curve, so the tallest
    // goes first and the lower ones stay visible in front of it.
    for (std::size_t s = n; s-- > 0;) {
        ScatterPlot* area = p.addSeries(g, s, {});
        area->setPen(Qt::NoPen);
        area->setLineStyle(QCPGraph::lsStepCenter);
        const auto color = colorAt(d.colorBar->colorTable, static_cast<std::int64_t>(s + 1) * rowStep);
        // A row for which colorAt has no colour falls back to the theme's grid colour.
        area->setBrush(color.value_or(toQColor(themeGridColor(p.theme()))));
    }
    if (p.colorbarGraph()) p.drawColorBar(p.colorbarGraph(), *d.colorBar);
    // Added after the areas, so that their fills do not cover it.
    p.addSeries(g, n, {.lineWidth = 1.5});
    for (std::size_t i = 0; i < d.markers.size(); ++i) {
        if (d.markers[i].type == PlotMarker::MarkerType::symbol) p.addMarker(g, i);
    }
}

std::unique_ptr<SketchPlot> stackedAreasFigure(PlotTheme theme) {
    // The 301 points over 1.5 µs lie 0.005 µs apart, fine enough for the steps to follow the line
    // closely.
    return massLineSketch(theme, 65, 301);
}

// A map of `cells` × `cells` values in 0 … 1 as pixels of a table: two blobs.
QImage mapImage(int cells, PlotCT table) {
    const PlotColorTable colors = colorTable(table);
    std::vector<std::uint32_t> pixels;
    // The cast comes first so that the product is computed in size_t and not in int.
    pixels.reserve(static_cast<std::size_t>(cells) * cells);
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            // Cell centres in coordinates from -0.5 to 0.5, with v counted upwards while rows
            // count downwards. For 40 cells the first pixel lies at u = -0.4875, v = 0.4875.
            const double u = (column + 0.5) / cells - 0.5;
            const double v = 0.5 - (row + 0.5) / cells;
            // A blob of height 1 in the middle plus a narrower one of height 0.5 at u = 0.25, v =
            // -0.2, to the lower right. Being off both axes, it shows at once if the image is
            // mirrored or turned.
            const double value = std::exp(-(u * u + v * v) / 0.02) +
                                 0.5 * std::exp(-((u - 0.25) * (u - 0.25) + (v + 0.2) * (v + 0.2)) / 0.005);
            // The sum of the blobs can pass 1 slightly, so it is capped to keep the index within 0
            // to 255. The fraction is cut off: 0.5 becomes 127.
            const auto index = static_cast<std::int64_t>(std::min(1.0, value) * 255);
            pixels.push_back(colors.packedPixel(index));
        }
    }
    // If no image can be made, a null QImage is returned, for which mapSketch tests before it adds
    // the item.
    return imageFromPackedPixels(pixels, cells, cells).value_or(QImage());
}

std::unique_ptr<SketchPlot> mapFigure(PlotTheme theme) {
    return mapSketch(theme, 40);
}

std::unique_ptr<SketchPlot> colorbarLogFigure(PlotTheme theme) {
    SketchData data;
    const auto x = steps(0, 10, 201);
    std::vector<double> y;
    y.reserve(x.size());
    // The constant 1 keeps every value at or above the lower end of the colour bar, and the peak
    // reaches about 901, below its upper end of 1000.
    for (const double v : x)
        y.push_back(1 + 900 * std::exp(-0.5 * std::pow((v - 4) / 1.2, 2)) + 40 * std::exp(-(v - 7) * (v - 7)));
    data.series.push_back(series(x, y));
    ColorBarDefinition bar;
    bar.colorTable = PlotCT::gmtHot;
    bar.type = ColorBarDefinition::AxisType::log;
    // The lower end has to be above zero, as a logarithmic axis has no place for 0.
    bar.range = {1, 1000};
    bar.title = QStringLiteral("Counts");
    data.colorBar = bar;
    return sketch(theme, std::move(data), [](SketchPlot& p, const SketchData& d, const auto& graphs) {
        QCustomPlot* g = graphs[0];
        p.standardFrame(g, {0, 10}, {0, 1000}, QStringLiteral("Energy (eV)"), QStringLiteral("Counts"), true);
        p.addSeries(g, 0, {.lineColor = named(ColorCase::burntOrangeCrayola), .lineWidth = 1.5});
        if (p.colorbarGraph()) p.drawColorBar(p.colorbarGraph(), *d.colorBar);
    });
}

std::unique_ptr<SketchPlot> colorTablesFigure(PlotTheme theme) {
    auto plot = sketch(
        theme, SketchData{},
        [](SketchPlot& p, const SketchData&, const auto& graphs) {
            // The second condition stops the cast below at the last table if the grid has more
            // graphs than there are tables. The cast also relies on the tables being numbered from
            // 0 without gaps.
            for (std::size_t i = 0; i < graphs.size() && i < std::size_t(plotCTCount); ++i) {
                const PlotCT table = static_cast<PlotCT>(i);
                // The bars are made here, one per graph, and not taken from the data, which is
                // empty for this figure.
                ColorBarDefinition bar;
                bar.colorTable = table;
                bar.range = {0, 1};
                bar.formatter = ColorBarDefinition::FormatterType::empty;
                p.drawColorBar(graphs[i], bar);
                // The part of the description before the first colon; without a colon it is the
                // whole text.
                const QString family = QString::fromUtf8(description(table)).section(u':', 0, 0);
                p.setGraphTitle(QStringLiteral("%1 %2").arg(i).arg(family), std::nullopt, graphs[i], {0, 18});
            }
        },
        Arrangement::grid, 4, 5);
    plot->graphPaddings = {0, 20, 0, 0};
    plot->areaPaddings = {12, 2, 12, 6};
    return plot;
}

std::unique_ptr<SketchPlot> annotationsFigure(PlotTheme theme) {
    SketchData data;
    const QColor ink = text(theme);
    using Alignment = PlotAnnotation::Alignment;
    using Coordinates = PlotAnnotation::Coordinates;
    const std::pair<Alignment, const char*> alignments[] = {
        {Alignment::top, "top"}, {Alignment::bottom, "bottom"}, {Alignment::left, "left"}, {Alignment::right, "right"}};
    // xs, ys and alignments are read with the same index, so the three lists must keep equal
    // lengths and order.
    const double xs[] = {2.5, 7.5, 2.5, 7.5};
    const double ys[] = {8.5, 8.5, 6.5, 6.5};
    for (int i = 0; i < 4; ++i) {
        const auto& [alignment, name] = alignments[i];
        data.annotations.emplace_back(std::vector<double>{xs[i], ys[i]}, Coordinates::data, ink,
                                      QStringLiteral("%1 (data)").arg(name), std::nullopt, 12, alignment);
        // The same spot in normal coordinates, moved down. The axes run from 0 to 10, so dividing
        // by 10 gives the fraction: (2.5, 8.5) becomes (0.25, 0.45), which is 4 data units lower.
        data.annotations.emplace_back(std::vector<double>{xs[i] / 10, ys[i] / 10 - 0.4}, Coordinates::normal,
                                      named(ColorCase::burntSiennaCrayola), QStringLiteral("%1 (normal)").arg(name),
                                      std::nullopt, 11, alignment);
        // Marks both anchor points, the data one and the one 4 units below it, so the offset and
        // alignment of each text can be judged against its symbol. For the first pair these are y
        // = 8.5 and y = 4.5.
        for (const double lift : {0.0, 4.0}) {
            PlotMarker m;
            m.type = PlotMarker::MarkerType::symbol;
            m.x = xs[i];
            m.y = ys[i] - lift;
            data.markers.push_back(m);
        }
    }
    const auto resolution =
        joined(tessel::attributedAxisTitle("m/Δm", "50%", " = 20   ", plotFontSize, FontWeight::regular, ink),
               tessel::attributedAxisTitle("Δt", "50%", " = 250ns", plotFontSize, FontWeight::regular, ink));
    // The plain text is nullopt because the attributed title is given in its place.
    data.annotations.emplace_back(std::vector<double>{9.5, 0.6}, Coordinates::data, ink, std::nullopt, resolution, 12,
                                  Alignment::right);
    return sketch(theme, std::move(data), [](SketchPlot& p, const SketchData& d, const auto& graphs) {
        QCustomPlot* g = graphs[0];
        p.standardFrame(g, {0, 10}, {0, 10}, QStringLiteral("x"), QStringLiteral("y"), true);
        for (std::size_t i = 0; i < d.markers.size(); ++i)
            p.addMarker(g, i);
        for (const auto& annotation : d.annotations)
            addToGraph(annotation, g);
    });
}

std::unique_ptr<SketchPlot> markersFigure(PlotTheme theme) {
    // Asks for one area so that the markers and the line come along; the area itself is dropped
    // below.
    SketchData data = stackedAreasData(1, 301);
    data.colorBar.reset();
    // Removes the only area and leaves the line as the last series. This belongs with the reset
    // above: buildStackedAreas looks up the fill of every area in the colour bar's table, so
    // without a colour bar there must be no areas.
    data.series.erase(data.series.begin());
    PlotMarker label;
    label.type = PlotMarker::MarkerType::label;
    label.x = 10.55;
    label.y = 0.72;
    label.label = QStringLiteral("label marker");
    label.color = Color(ColorCase::greenCrayola);
    data.markers.push_back(label);
    const float span[] = {0.05f, 0.8f};
    data.markers.push_back(PlotMarker::verticalLine(10.45f, span, std::nullopt, Color(ColorCase::redCrayola),
                                                    std::nullopt, 1.5f, std::vector<double>{5, 3}));
    // Only the type is set; everything else keeps the defaults of PlotMarker.
    PlotMarker box;
    box.type = PlotMarker::MarkerType::box;
    data.markers.push_back(box);
    auto plot = sketch(theme, std::move(data), buildStackedAreas);
    plot->areaPaddings = {40, 30, 20, 50};
    return plot;
}

std::unique_ptr<SketchPlot> symbolsFigure(PlotTheme theme) {
    SketchData data;
    // The name at each position is the label for that symbol code. Codes 0 and 7 carry the same
    // name.
    const char* names[] = {"rectangle", "ellipse", "cross", "star", "triangle", "pentagon", "hexagon", "rectangle"};
    const QColor fills[] = {named(ColorCase::cornflowerBlueCrayola), named(ColorCase::burntOrangeCrayola)};
    for (int code = 0; code < 8; ++code) {
        // All six points have the code as their y value, so each symbol gets its own row, level
        // with the tick that names it.
        auto s = series(steps(1, 6, 6), std::vector<double>(6, code));
        s.symbol = makePlotSymbol(fills[code % 2], theme, code);
        data.series.push_back(s);
    }
    auto plot = sketch(theme, std::move(data), [names](SketchPlot& p, const SketchData& d, const auto& graphs) {
        QCustomPlot* g = graphs[0];
        std::vector<double> ticks;
        std::vector<PlotAxisLabel> labels;
        for (int code = 0; code < 8; ++code) {
            ticks.push_back(code);
            labels.push_back({QStringLiteral("%1 %2").arg(code).arg(QString::fromLatin1(names[code])), text(p.theme()),
                              double(code), 4});
        }
        QCPAxis* bottom = p.makeXAxis(g, {.range = std::array<double, 2>{0, 7}, .ticks = true});
        QCPAxis* top = p.makeXAxis(
            g, {.range = std::array<double, 2>{0, 7}, .emptyLabels = true, .ticks = true, .secondAxis = true});
        // The range goes 0.7 beyond rows 0 and 7, which keeps their symbols clear of the frame.
        QCPAxis* left = p.makeYAxis(
            g, YAxisOptions<double>{.range = {-0.7, 7.7}, .ticks = true, .tickLocations = ticks, .axisLabels = labels});
        QCPAxis* right = p.makeYAxis(g, YAxisOptions<double>{.range = {-0.7, 7.7}, .secondAxis = true});
        p.setPlotRanges(g, bottom, top, left, right);
        for (std::size_t i = 0; i < d.series.size(); ++i)
            p.addSeries(g, i, {.symbols = true});
    });
    plot->areaPaddings = {96, 14, 20, 30};
    return plot;
}

std::unique_ptr<SketchPlot> layoutsFigure(PlotTheme theme) {
    SketchData data;
    const auto energy = steps(0, 20, 81);
    data.series.push_back(series(energy, gauss(energy, 0.9, 6, 3)));
    data.series.push_back(series(energy, gauss(energy, 0.3, 9, 2)));
    const auto speed = steps(-4, 4, 41);
    // Each pass pushes a coarse and then a fine series, after the two energy series. Pass i
    // therefore lands at 2 + 2i and 3 + 2i, the indexes used in the build function.
    for (int i = 0; i < 3; ++i) {
        // The same curve sampled twice: 41 points, 0.2 apart, for the steps and 161 points, 0.05
        // apart, for the smooth line. Each pass shifts, lowers and widens it: centre -0.3, 0, 0.3
        // and sigma 1, 1.2, 1.4. Both calls must get the same parameters, or line and steps no
        // longer agree.
        data.series.push_back(series(speed, gauss(speed, 0.4 - 0.05 * i, 0.3 * (i - 1), 1 + 0.2 * i)));
        data.series.push_back(
            series(steps(-4, 4, 161), gauss(steps(-4, 4, 161), 0.4 - 0.05 * i, 0.3 * (i - 1), 1 + 0.2 * i)));
    }
    auto plot = sketch(
        theme, std::move(data),
        [](SketchPlot& p, const SketchData&, const auto& graphs) {
            const QColor ink = text(p.theme());
            QCustomPlot* top = graphs[0];
            p.setGraphTitle(QStringLiteral("Maxwell-Boltzmann (T = 2.0 eV)"), std::nullopt, top, {0, 20});
            QCPAxis* eb = p.makeXAxis(top, {.title = QStringLiteral("Initial Ion Energy (eV)"),
                                            .titleOffset = 15,
                                            .range = std::array<double, 2>{0, 20},
                                            .ticks = true});
            QCPAxis* et =
                p.makeXAxis(top, {.range = std::array<double, 2>{0, 20}, .emptyLabels = true, .secondAxis = true});
            QCPAxis* el = p.makeYAxis(top, YAxisOptions<double>{.range = {0, 1}, .noLabels = true});
            QCPAxis* er = p.makeYAxis(top, YAxisOptions<double>{.range = {0, 1}, .secondAxis = true});
            p.setPlotRanges(top, eb, et, el, er);
            ScatterPlot* total = p.addSeries(top, 0, {.lineWidth = 1.5});
            total->setLineStyle(QCPGraph::lsStepCenter);
            p.addSeries(top, 1, {.lineColor = named(ColorCase::redCrayola)})->setLineStyle(QCPGraph::lsStepCenter);
            const char* axes[] = {"x", "y", "z"};
            for (int i = 0; i < 3; ++i) {
                // Graph 0 is the one across the top, so the three speed graphs start at 1.
                QCustomPlot* g = graphs[1 + i];
                const QString c = QString::fromLatin1(axes[i]);
                p.setGraphTitle(
                    std::nullopt,
                    joined(tessel::attributedAxisTitle("p(v", c, ")", plotFontSize, FontWeight::regular, ink),
                           tessel::attributedAxisTitle("dv", c, ink, plotFontSize, FontWeight::regular)),
                    g, {0, 20});
                QCPAxis* b = p.makeXAxis(g, {.attributedTitle = tessel::attributedAxisTitle(
                                                 "Speed (v", c, "/σ)", plotFontSize, FontWeight::regular, ink),
                                             .titleOffset = 15,
                                             .range = std::array<double, 2>{-4, 4},
                                             .ticks = true});
                QCPAxis* t =
                    p.makeXAxis(g, {.range = std::array<double, 2>{-4, 4}, .emptyLabels = true, .secondAxis = true});
                QCPAxis* l = p.makeYAxis(g, YAxisOptions<double>{.range = {0, 0.5}, .noLabels = true});
                QCPAxis* r = p.makeYAxis(g, YAxisOptions<double>{.range = {0, 0.5}, .secondAxis = true});
                p.setPlotRanges(g, b, t, l, r);
                // The steps are added first, so the smooth curve is drawn over them.
                p.addSeries(g, 2 + 2 * i, {.lineWidth = 1.5})->setLineStyle(QCPGraph::lsStepCenter);
                p.addSeries(g, 3 + 2 * i, {.lineColor = named(ColorCase::burntOrangeCrayola), .lineWidth = 2});
            }
        },
        Arrangement::stack, 2, 3);
    plot->graphPaddings = {10, 20, 10, 0};
    plot->areaPaddings = {12, 1, 12, 46};
    return plot;
}

}  // namespace

// Makes the mass-line figure at a chosen load. With a seriesCount of 0 only the line and its
// markers are drawn; bins is the number of time points, at least 2. The work of building the data
// grows with the product of the two.
std::unique_ptr<SketchPlot> massLineSketch(PlotTheme theme, int seriesCount, int bins) {
    auto plot = sketch(theme, stackedAreasData(seriesCount, bins), buildStackedAreas);
    plot->areaPaddings = {40, 30, 20, 50};
    return plot;
}

// Draws a map of cells × cells values over a fixed area of 40 mm by 40 mm, so a higher count gives
// finer pixels and not a larger map.
std::unique_ptr<SketchPlot> mapSketch(PlotTheme theme, int cells) {
    SketchData data;
    ColorBarDefinition bar;
    bar.colorTable = PlotCT::idlRainbow;
    bar.range = {0, 1};
    bar.title = QStringLiteral("Ion Density (arb. units)");
    data.colorBar = bar;
    // The image is coloured here with the table named in the colour bar. The two must be the same,
    // or the bar no longer explains the map.
    data.image = mapImage(cells, PlotCT::idlRainbow);
    auto plot = sketch(theme, std::move(data), [](SketchPlot& p, const SketchData& d, const auto& graphs) {
        QCustomPlot* g = graphs[0];
        p.setGraphTitle(QStringLiteral("Sensor (Ion Density)"), std::nullopt, g, {0, 20});
        p.standardFrame(g, {-20, 20}, {-20, 20}, QStringLiteral("y (mm)"), QStringLiteral("z (mm)"), false);
        // A null image leaves an empty frame. The item is created on the graph g and no pointer to
        // it is kept here.
        if (!d.image.isNull()) new PlotImageItem(g, d.image);
        if (p.colorbarGraph()) p.drawColorBar(p.colorbarGraph(), *d.colorBar);
    });
    plot->graphPaddings = {0, 20, 0, 0};
    plot->areaPaddings = {60, 10, 20, 50};
    return plot;
}

// Built once at the first call, so the reference stays valid and callers may keep pointers to
// entries. An entry holds a figure function, not a plot; nothing is drawn until buildFigure calls
// it. The order here is the order in which callers see the figures.
const std::vector<GalleryFigure>& plotGalleryFigures() {
    static const std::vector<GalleryFigure> figures = {
        {"themes", "frame axes, grid, title and lines in the theme's colours", themesFigure},
        {"x-axes", "x axes with major intervals 0.002, 0.2, 0.5 and 2", xAxesFigure},
        {"y-axes", "y axes with intervals 0.5 and 5, power labels, a labelled right axis", yAxesFigure},
        {"series", "line, dashed, symbols, data labels, step and area series", seriesFigure},
        {"titles", "plain and attributed graph and axis titles with units and subscripts", titlesFigure},
        {"colorbar-linear", "65 filled step series, a line, markers and a linear colour bar", stackedAreasFigure},
        {"colorbar-log", "a line with a logarithmic colour bar", colorbarLogFigure},
        {"colortables", "the 20 predefined colour tables as bars without labels", colorTablesFigure},
        {"map", "a map image over the plot area with its colour bar", mapFigure},
        {"annotations", "annotations in four alignments, in data and normal coordinates", annotationsFigure},
        {"markers", "symbol, label, vertical and horizontal line and box markers", markersFigure},
        {"symbols", "plot symbols 0 to 7 and labels at given tick locations", symbolsFigure},
        {"layouts", "one view across the top and three below", layoutsFigure},
    };
    return figures;
}

// The order counts: the plot exists before the host that is made from it, and the host has its
// size before it and the plot are updated, so the layout is worked out for that size. Plot and
// host sit behind pointers, so moving the BuiltFigure leaves both at their addresses.
BuiltFigure buildFigure(const GalleryFigure& figure, PlotTheme theme, QSize size) {
    BuiltFigure built;
    built.plot = figure.make(theme);
    built.host = std::make_unique<PlotHostView>(*built.plot);
    built.host->resize(size);
    built.host->updateHost();
    built.plot->updatePlot();
    // Done last, so that image and writePDF find the view laid out without an event loop having
    // run.
    layoutNow(built.host->plotView());
    return built;
}

QImage BuiltFigure::image(double devicePixelRatio) const {
    return renderPlotImage(*plot, devicePixelRatio);
}

// The page starts at the origin and has the current size of the host's plot view, so the PDF
// follows the size given to buildFigure. Host and plot must both be there.
void BuiltFigure::writePDF(const QString& path) const {
    plot->writePDF(path, QRectF(QPointF(0, 0), QSizeF(host->plotView()->size())));
}

QImage contactSheet(const std::vector<std::pair<QString, QImage>>& images, QSize cell, int columns) {
    const int caption = 18;
    // Rounds up so that a partly filled row counts: 13 images in 4 columns give (13 + 3) / 4 = 4
    // rows. columns must be at least 1. An empty list gives no rows and so a null image.
    const int rows = (static_cast<int>(images.size()) + columns - 1) / columns;
    QImage sheet(columns * cell.width(), rows * (cell.height() + caption), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(128, 128, 128));
    QPainter painter(&sheet);
    painter.setFont(plotFont(11));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int column = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        // A tile is the cell plus the caption strip above it. With 4 columns and cells of 200 ×
        // 150, image 5 goes to column 1, row 1, which starts at (200, 168).
        const QRect area(column * cell.width(), row * (cell.height() + caption), cell.width(), cell.height() + caption);
        painter.setPen(Qt::white);
        // The point given to drawText is the baseline of the text, so 13 down places the caption
        // inside its strip of 18.
        painter.drawText(area.adjusted(4, 0, -4, 0).topLeft() + QPoint(0, 13), images[i].first);
        // Four pixels less than the cell each way leave a gap between neighbours. The aspect ratio
        // is kept, so an image of another shape fills only one direction and sits at the top left
        // of its cell, not in the middle.
        const QImage scaled =
            images[i].second.scaled(cell - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(area.topLeft() + QPoint(2, caption), scaled);
    }
    // Painting must have ended before the sheet is handed back, since the painter would otherwise
    // still be active on it at the return.
    painter.end();
    return sheet;
}

}  // namespace corvelian
