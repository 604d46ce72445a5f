/*
 * Builds the temperature figure anew on a single hosting view and answers, by integer identifier,
 * what its plots should show. The build step makes axes and identified plots but hands them no
 * series values; counts, numbers, labels and symbols come from the query methods, which look up
 * the current data on each call. layoutPlotViews must have added the hosting view before
 * updatePlot can draw. Identifiers outside the two series go to the marker lookup, except in
 * plotSymbol.
 */
#include "app/plotting/EnergyPlot.h"

#include "app/plotdata/PlotThemeColors.h"
#include "app/plotting/AnalysisPlotSupport.h"
#include "app/plotting/PlotHostingView.h"
#include "app/plotting/PlotSymbol.h"
#include "app/plotting/ScatterPlot.h"

#include <qcustomplot.h>

#include <QVBoxLayout>

#include <numbers>

namespace corvelian {

namespace {

// The right axis carries per-cent labels ("100.0%"), its title beyond them.
constexpr double kRightArea = 70;
constexpr float kRightTitleOffset = 50;

// Any identifier but the mass resolution gets the orange, so callers pass only one of the two
// series. Lines and symbols both take their colour from here and so match.
QColor seriesColor(int identifier) {
    return toQColor(tessel::Color(identifier == EnergyPlot::massResolutionIdentifier
                                      ? tessel::ColorCase::cornflowerBlueCrayola
                                      : tessel::ColorCase::burntOrangeCrayola));
}

}  // namespace

EnergyPlot::EnergyPlot(QObject* parent) : PlotOf(parent) {}

QCustomPlot* EnergyPlot::graph() const {
    const auto views = plotViews();
    return views.empty() ? nullptr : views.front()->hostedGraph();
}

void EnergyPlot::layoutPlotViews() {
    // The old views go before the null check, so without a plot view no hosting view is left and
    // graph() gives null.
    removeAllPlotViews();
    QWidget* view = plotView();
    if (view == nullptr) return;
    freshLayout<QVBoxLayout>(view)->addWidget(addPlotView());
    layoutNow(view);
}

void EnergyPlot::updatePlot() {
    if (plotView() == nullptr) return;
    // Taken from the data before any axis is made.
    setXRange(dataXRange());
    const Paddings graphPaddings = plainPlot_ ? Paddings{} : Paddings{0, paddingTop, 0, paddingBottom};
    // The order is left, top, right, bottom: a full figure keeps 50 at the left and 70 at the
    // right, where the per-cent labels need more room.
    const Paddings area = plainPlot_ ? Paddings{1, 1, 1, 1} : Paddings{50, 0, kRightArea, 0};
    const auto views = plotViews();
    if (views.empty()) return;
    QCustomPlot* graph = makeGraph(views.front(), graphPaddings, area);
    if (graph == nullptr) return;
    if (const EnergyPlotData* d = data()) {
        buildFigure(graph, *d);
    } else {
        buildEmptyFigure(graph);
    }
}

void EnergyPlot::buildFigure(QCustomPlot* graph, const EnergyPlotData& d) {
    // Both vertical axes share this range because the efficiency is already mapped into
    // mass-resolution coordinates. A separate range on the right would shift the per-cent ticks
    // away from the efficiency points. 0 to 1 is the fallback.
    const auto y = rangeOf<float>(d.massResolutionRange, {0.0f, 1.0f});
    QCPAxis* bottom = makeXAxis(graph, {.title = d.xTitle, .ticks = true});
    QCPAxis* top = makeXAxis(graph, {.emptyLabels = true, .secondAxis = true});
    QCPAxis* left = makeYAxis(graph, YAxisOptions<float>{.title = d.yTitle, .range = y, .grid = true, .ticks = true});
    QCPAxis* right = makeYAxis(graph, YAxisOptions<float>{.title = QStringLiteral("Efficiency (%)"),
                                                          .titleOffset = kRightTitleOffset,
                                                          .range = y,
                                                          .ticks = true,
                                                          .secondAxis = true,
                                                          .tickLocations = d.leftTicks,
                                                          .axisLabels = d.leftLabels});
    setPlotRanges(graph, bottom, top, left, right);

    const float rotation = std::numbers::pi_v<float> / 2;
    // Both plots of a series carry the same identifier, so the symbols and the line stand for the
    // same records.
    for (const int identifier : {massResolutionIdentifier, efficiencyIdentifier}) {
        ScatterPlot* symbols = makeScatterPlot(graph, {.symbols = true, .labelRotation = rotation});
        setIdentifier(symbols, identifier);
        ScatterPlot* line =
            makeScatterPlot(graph, {.lineColor = seriesColor(identifier), .lineWidth = 0.5f, .labelRotation = rotation});
        setIdentifier(line, identifier);
    }
}

void EnergyPlot::buildEmptyFigure(QCustomPlot* graph) {
    const std::array<double, 2> unit{0.0, 1.0};
    const std::array<double, 2> ten{0.0, 10.0};
    QCPAxis* bottom =
        makeXAxis(graph, {.title = QStringLiteral("Temperature (eV)"), .range = unit, .grid = true, .ticks = true});
    QCPAxis* top = makeXAxis(graph, {.range = unit, .grid = true, .emptyLabels = true, .secondAxis = true});
    QCPAxis* left = makeYAxis(graph, YAxisOptions<double>{.range = ten, .grid = true, .ticks = true});
    QCPAxis* right = makeYAxis(graph, YAxisOptions<double>{.range = ten, .grid = true, .secondAxis = true});
    setPlotRanges(graph, bottom, top, left, right);
}

std::size_t EnergyPlot::recordCount(int identifier) const {
    // The shorter array decides: 5 x values with 4 resolutions make 4 records, so each record has
    // both coordinates.
    const EnergyPlotData* d = data();
    if (d == nullptr) return 0;
    if (identifier == massResolutionIdentifier) return std::min(d->x.size(), d->massResolution.size());
    if (identifier == efficiencyIdentifier) return std::min(d->x.size(), d->efficiency.size());
    return markerPlots(markerBase).recordCount(identifier);
}

std::optional<double> EnergyPlot::number(int identifier, int field, std::size_t record) const {
    const EnergyPlotData* d = data();
    // The count is also the bounds check for the reads below: with 4 records, record 4 already
    // yields nothing.
    if (d == nullptr || record >= recordCount(identifier)) return std::nullopt;
    if (identifier == massResolutionIdentifier) return d->number(field, record);
    if (identifier == efficiencyIdentifier) return d->efficiencyNumber(field, record);
    return markerPlots(markerBase).number(identifier, field, record);
}

std::optional<tessel::AttributedTitle> EnergyPlot::dataLabel(int identifier, std::size_t record) const {
    return markerPlots(markerBase).label(identifier, record, theme());
}

std::optional<QCPScatterStyle> EnergyPlot::plotSymbol(int identifier, std::size_t record) const {
    // Without data the count is 0, so this refuses every record. The next check leaves markers
    // without a symbol from here, even for a record that exists.
    if (record >= recordCount(identifier)) return std::nullopt;
    if (identifier != massResolutionIdentifier && identifier != efficiencyIdentifier) return std::nullopt;
    return makePlotSymbol(seriesColor(identifier), theme(), 1);
}

}  // namespace corvelian
