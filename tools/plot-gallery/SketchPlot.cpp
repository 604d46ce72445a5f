/*
 * Builds a plot's views and graphs, lets a caller-supplied function draw on them, and then answers
 * per-record questions about what was drawn. updatePlot runs the sequence: layout, graphs, then
 * build_, which can call addSeries, addMarker, drawColorBar and standardFrame. The identifiers
 * given out by addSeries and addMarker are the keys by which number, dataLabel and plotSymbol find
 * their way back into the same SketchData. Those three compare the record with recordCount before
 * they index a series, so its answer has to stay within the data.
 */
#include "SketchPlot.h"

#include "app/plotdata/PlotThemeColors.h"
#include "app/plotting/AnalysisPlotSupport.h"
#include "app/plotting/PlotHostingView.h"
#include "app/plotting/PlotStyle.h"
#include "app/plotting/ScatterPlot.h"

#include <QGridLayout>

#include <utility>

namespace corvelian {

SketchPlot::SketchPlot(Build build, Arrangement arrangement, int rows, int columns, QObject* parent)
    : PlotOf(parent), build_(std::move(build)), arrangement_(arrangement), rows_(rows), columns_(columns) {}

bool SketchPlot::hasColorBar() const {
    const SketchData* d = data();
    return arrangement_ == Arrangement::figureAndBar && d && d->colorBar;
}

void SketchPlot::layoutPlotViews() {
    if (arrangement_ == Arrangement::figureAndBar) {
        ColorbarPlot::layoutPlotViews();
    } else {
        layoutGrid();
    }
}

// Views are added in reading order: in a grid of 2 rows and 3 columns, row 1, column 2 is the
// sixth view added, index 5.
void SketchPlot::layoutGrid() {
    removeAllPlotViews();
    QWidget* view = plotView();
    if (view == nullptr) return;
    auto* grid = freshLayout<QGridLayout>(view);
    if (arrangement_ == Arrangement::stack) {
        // The wide view spans all the columns, so columns_ = 3 makes four views here. rows_ plays
        // no part in a stack.
        grid->addWidget(addPlotView(), 0, 0, 1, columns_);
        for (int c = 0; c < columns_; ++c)
            grid->addWidget(addPlotView(), 1, c);
        for (int r = 0; r < 2; ++r)
            grid->setRowStretch(r, 1);
    } else {
        for (int r = 0; r < rows_; ++r) {
            for (int c = 0; c < columns_; ++c)
                grid->addWidget(addPlotView(), r, c);
            grid->setRowStretch(r, 1);
        }
    }
    for (int c = 0; c < columns_; ++c)
        grid->setColumnStretch(c, 1);
    layoutNow(view);
}

// The layout comes before the graphs because each graph is made inside one of its views. With no
// data or an empty build_, the graphs are still made and stay undrawn.
void SketchPlot::updatePlot() {
    if (plotView() == nullptr) return;
    const SketchData* d = data();
    std::vector<QCustomPlot*> graphs;
    layoutPlotViews();
    if (arrangement_ == Arrangement::figureAndBar) {
        // The bar's graph is set on the plot but not added to `graphs`, so build_ finds the
        // figure's graph at index 0 with or without a bar.
        if (hasColorBar()) setColorbarGraph(makeGraph(colorbarView(), {}, colorbarArea));
        setFigureGraph(makeGraph(figureView(), graphPaddings, areaPaddings));
        graphs.push_back(figureGraph());
    } else {
        for (PlotHostingView* view : plotViews())
            graphs.push_back(makeGraph(view, graphPaddings, areaPaddings));
    }
    if (d && build_) build_(*this, *d, graphs);
}

std::size_t SketchPlot::recordCount(int identifier) const {
    const SketchData* d = data();
    if (d == nullptr) return 0;
    if (const auto s = identifierIndex(identifier, seriesBase)) {
        // The shorter of x and y counts: 5 x values and 4 y values give 4 records, so both can be
        // indexed. A series index past the data gives 0.
        return *s < d->series.size() ? std::min(d->series[*s].x.size(), d->series[*s].y.size()) : 0;
    }
    return markerPlots(markerBase).recordCount(identifier);
}

std::optional<double> SketchPlot::number(int identifier, int field, std::size_t record) const {
    const SketchData* d = data();
    // This check guards the series index too: an index past the data has 0 records, so even record
    // 0 stops here and series[*s] below is in range.
    if (d == nullptr || record >= recordCount(identifier)) return std::nullopt;
    if (const auto s = identifierIndex(identifier, seriesBase)) {
        if (field == 0) return d->series[*s].x[record];
        if (field == 1) return d->series[*s].y[record];
        return std::nullopt;
    }
    return markerPlots(markerBase).number(identifier, field, record);
}

std::optional<tessel::AttributedTitle> SketchPlot::dataLabel(int identifier, std::size_t record) const {
    const SketchData* d = data();
    if (d == nullptr || record >= recordCount(identifier)) return std::nullopt;
    if (const auto s = identifierIndex(identifier, seriesBase)) {
        const auto& labels = d->series[*s].labels;
        // Labels have their own bound, as there may be fewer of them: with 5 records and 2 labels,
        // records 2 to 4 have none.
        return record < labels.size() ? labels[record] : std::nullopt;
    }
    return markerPlots(markerBase).label(identifier, record, theme());
}

std::optional<QCPScatterStyle> SketchPlot::plotSymbol(int identifier, std::size_t record) const {
    const SketchData* d = data();
    if (d == nullptr || record >= recordCount(identifier)) return std::nullopt;
    if (const auto s = identifierIndex(identifier, seriesBase)) return d->series[*s].symbol;
    return std::nullopt;
}

ScatterPlot* SketchPlot::addSeries(QCustomPlot* graph, std::size_t index, const ScatterPlotOptions& options) {
    ScatterPlot* series = makeScatterPlot(graph, options);
    // Index 2 becomes identifier 1002, which the record queries turn back into series 2.
    setIdentifier(series, seriesBase + static_cast<int>(index));
    return series;
}

MarkerPlot* SketchPlot::addMarker(QCustomPlot* graph, std::size_t index) {
    const SketchData* d = data();
    if (d == nullptr || index >= d->markers.size()) return nullptr;
    const PlotMarker& marker = d->markers[index];
    // The last argument is true for symbol markers alone. The result may be null, hence the test
    // before labelOffset is set.
    MarkerPlot* plot = addMarkerPlot(*this, graph, marker, markerBase + static_cast<int>(index),
                                     marker.type == PlotMarker::MarkerType::symbol);
    if (plot) plot->labelOffset = 5;
    return plot;
}

void SketchPlot::drawColorBar(QCustomPlot* graph, const ColorBarDefinition& definition) {
    // Set first, because makeColorBar is passed the definition but no graph.
    setColorbarGraph(graph);
    makeColorBar(&definition);
}

void SketchPlot::standardFrame(QCustomPlot* graph, std::array<double, 2> x, std::array<double, 2> y,
                               const std::optional<QString>& xTitle, const std::optional<QString>& yTitle, bool grid) {
    const auto empty = std::make_shared<tessel::EmptyFormatter>();
    QCPAxis* bottom = makeXAxis(graph, {.title = xTitle, .titleOffset = 17, .range = x, .grid = grid, .ticks = true});
    // Repeats the bottom axis's range so that the ticks on both edges stand for the same values,
    // as the right axis does for the left. Neither takes a title or `grid`.
    QCPAxis* top = makeXAxis(graph, {.range = x, .emptyLabels = true, .ticks = true, .secondAxis = true});
    QCPAxis* left = makeYAxis(graph, YAxisOptions<double>{.title = yTitle, .range = y, .grid = grid, .ticks = true});
    QCPAxis* right =
        makeYAxis(graph, YAxisOptions<double>{.range = y, .labelFormatter = empty, .ticks = true, .secondAxis = true});
    setPlotRanges(graph, bottom, top, left, right);
}

}  // namespace corvelian
