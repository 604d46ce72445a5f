/*
 * Builds the graph of a mass line and answers, by integer identifier, how many records each of its
 * plots has and what they hold. The figure builders make only axes, plots and texts and tag the
 * plots with identifiers; recordCount and number then read the current data for those same
 * identifiers. The numbering used while building must therefore match the one tested in the
 * queries. Markers, and whatever else is not the line or a series, go to the base class.
 */
#include "app/plotting/MassLinePlot.h"

#include "app/colortables/PlotColorTable.h"
#include "app/plotdata/PlotThemeColors.h"
#include "app/plotting/AnalysisPlotSupport.h"
#include "app/plotting/ScatterPlot.h"

#include <qcustomplot.h>

#include <algorithm>
#include <numbers>

namespace corvelian {

MassLinePlot::MassLinePlot(QObject* parent) : ColorbarPlotOf(figureArea, parent) {}

// Multiplying before dividing keeps the fraction until the end: of three series, series 0 gets 256
// / 3 = 85, series 1 gets 170, and series 2 reaches 256, which is held at 255. A count of zero
// answers row 0 instead of dividing by zero.
std::int64_t MassLinePlot::seriesRow(std::size_t series, std::size_t count) {
    if (count == 0) return 0;
    const auto row = static_cast<std::int64_t>((series + 1) * 256 / count);
    return std::min<std::int64_t>(255, row);
}

void MassLinePlot::buildFigure(QCustomPlot* graph, const MassLinePlotData& d) {
    const auto y = rangeOf<float>(d.yRange, {0.0f, 1.0f});
    QCPAxis* bottom = makeXAxis(graph, {.title = d.xTitle, .titleOffset = 17, .ticks = true});
    QCPAxis* top = makeXAxis(graph, {.ticks = true,
                                     .secondAxis = true,
                                     .tickLocations = d.upperTicks,
                                     .axisLabels = d.upperLabels});
    QCPAxis* left = makeYAxis(graph, YAxisOptions<float>{.title = d.yTitle, .range = y, .noLabels = true});
    QCPAxis* right = makeYAxis(graph, YAxisOptions<float>{.range = y, .secondAxis = true});
    setPlotRanges(graph, bottom, top, left, right);

    // Markers are added in two passes around the series and the line, told apart by the last
    // argument.
    addMarkerPlots(graph, d, false);

    if (d.colorBar) {
        // At most 1000 series keep their identifiers within 1000 to 1999, clear of the markers,
        // which start at 2000.
        const std::size_t n = std::min<std::size_t>(d.yBinned.size(), 1000);
        const QColor fallback = toQColor(themeGridColor(theme()));
        const PlotColorTable table = colorTable(d.colorBar->colorTable);  // once for every series
        const auto& colors = table.colors();
        // Runs from the last series to the first, as QCustomPlot draws plots added later to a
        // layer over the earlier ones; series 0 thus ends up in front where fills overlap. The
        // test comes before the decrement, so the unsigned index never wraps inside the body and
        // no series means no pass.
        for (std::size_t s = n; s-- > 0;) {
            ScatterPlot* series = makeScatterPlot(graph, {.lineWidth = 1});
            if (series == nullptr) break;
            const auto row = static_cast<std::size_t>(seriesRow(s, n));
            // A colour table with too few rows leaves the series in the theme's grid colour.
            QColor fill = fallback;
            if (row < colors.size()) {
                const TableColor& c = colors[row];
                fill = QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
            }
            series->setPen(Qt::NoPen);
            series->setLineStyle(QCPGraph::lsStepCenter);
            series->setBrush(fill);
            setIdentifier(series, seriesBase + static_cast<int>(s));
        }
        makeColorBar(&*d.colorBar);
    }

    // Added after the series so that the line is not hidden under their fills.
    ScatterPlot* values = makeScatterPlot(graph, {.lineWidth = 1.5f, .labelRotation = std::numbers::pi_v<float> / 2});
    setIdentifier(values, valuesIdentifier);

    addMarkerPlots(graph, d, true);

    addAnnotations(d.annotations, graph, theme());
}

void MassLinePlot::buildEmptyFigure(QCustomPlot* graph) {
    const std::array<double, 2> unit{0.0, 1.0};
    const std::array<double, 2> ten{0.0, 10.0};
    QCPAxis* bottom = makeXAxis(
        graph, {.title = QStringLiteral("Time of Flight (µs)"), .range = unit, .grid = true, .ticks = true});
    QCPAxis* top = makeXAxis(graph, {.range = unit, .ticks = true, .secondAxis = true});
    QCPAxis* left = makeYAxis(graph, YAxisOptions<double>{.range = ten, .grid = true, .ticks = true});
    QCPAxis* right = makeYAxis(graph, YAxisOptions<double>{.range = ten, .grid = true, .secondAxis = true});
    setPlotRanges(graph, bottom, top, left, right);
}

std::size_t MassLinePlot::recordCount(int identifier) const {
    const MassLinePlotData* d = data();
    if (d == nullptr) return 0;
    if (identifier == valuesIdentifier) return d->x.size();
    if (const auto s = identifierIndex(identifier, seriesBase)) {
        // The shorter of the series and the x values counts, so a record that passes has both; a
        // series beyond the data has none.
        return *s < d->yBinned.size() ? std::min(d->yBinned[*s].size(), d->x.size()) : 0;
    }
    return ColorbarPlotOf::recordCount(identifier);
}

std::optional<double> MassLinePlot::number(int identifier, int field, std::size_t record) const {
    const MassLinePlotData* d = data();
    // Checking against recordCount first bounds the record and the series index for the reads
    // below.
    if (d == nullptr || record >= recordCount(identifier)) return std::nullopt;
    if (identifier == valuesIdentifier) return d->number(field, record);
    if (const auto s = identifierIndex(identifier, seriesBase)) return d->binnedNumber(field, record, *s);
    return ColorbarPlotOf::number(identifier, field, record);
}

// The two crossings of a level share its height: the earlier one's label
// stands to the left of its point, the later one's to the right, so that a
// narrow peak does not pile them on top of each other.
double MassLinePlot::dataLabelAlignment(int identifier, std::size_t record) const {
    const MassLinePlotData* d = data();
    const auto i = identifierIndex(identifier, markerBase);
    // Anything but the first record of an existing marker stays centred at 0.5.
    if (d == nullptr || !i || *i >= d->markers.size() || record != 0) return 0.5;
    const PlotMarker& marker = d->markers[*i];
    const auto x = marker.markerValue(0, 0), y = marker.markerValue(1, 0);
    if (marker.type != PlotMarker::MarkerType::symbol || !x || !y) return 0.5;
    for (std::size_t j = 0; j < d->markers.size(); ++j) {
        const PlotMarker& other = d->markers[j];
        if (j == *i || other.type != PlotMarker::MarkerType::symbol) continue;
        const auto ox = other.markerValue(0, 0), oy = other.markerValue(1, 0);
        // The heights must be exactly equal to pair two symbols, and the first match in marker
        // order decides. With crossings at x = 10 and x = 12 on one level, the one at 10 answers
        // 1.0 and the one at 12 answers 0.0.
        if (!ox || !oy || *oy != *y || *ox == *x) continue;
        return *x < *ox ? 1.0 : 0.0;
    }
    return 0.5;
}

}  // namespace corvelian
