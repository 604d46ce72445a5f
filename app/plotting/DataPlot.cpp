#include "app/plotting/DataPlot.h"

#include "Tessel/AxisScale.h"
#include "Tessel/FileWriting.h"
#include "app/plotdata/PlotThemeColors.h"
#include "app/plotting/AxisTicks.h"
#include "app/plotting/FrameAxisTicker.h"
#include "app/plotting/LabelGuard.h"
#include "app/plotting/PlotHostingView.h"
#include "app/plotting/PlotImageItem.h"
#include "app/plotting/PlotStyle.h"
#include "app/plotting/PlotTextItem.h"
#include "app/plotting/ScatterPlot.h"
#include "platform/AtomicFile.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QHBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace corvelian {
namespace {

constexpr double defaultTitleOffset = 30;  // points from the axis line to the title
constexpr double emptyLabelsTitleOffset = 5;
constexpr double tickLabelOffset = 2;
constexpr int majorTickLength = 10;
constexpr int minorTickLength = 5;
constexpr int xMinorTicks = 4;
constexpr int yMinorTicks = 3;
constexpr const char* titleProperty = "corvelianAxisTitle";
constexpr const char* graphPaddingsProperty = "corvelianGraphPaddings";

QColor textColor(PlotTheme theme) {
    return toQColor(themeTextColor(theme));
}

QColor gridColor(PlotTheme theme) {
    return toQColor(themeGridColor(theme));
}

FrameAxisTicker* frameTicker(QCPAxis* axis) {
    return dynamic_cast<FrameAxisTicker*>(axis->ticker().data());
}

// All axes of one direction in the graph's axis rect: the plot space's x or y.
QList<QCPAxis*> axesAlong(QCustomPlot* graph, Qt::Orientation orientation) {
    return graph->axisRect()->axes(orientation == Qt::Horizontal ? (QCPAxis::atBottom | QCPAxis::atTop)
                                                                 : (QCPAxis::atLeft | QCPAxis::atRight));
}

void setPlotSpaceRange(QCustomPlot* graph, Qt::Orientation orientation, const std::array<double, 2>& range) {
    for (QCPAxis* axis : axesAlong(graph, orientation))
        axis->setRange(range[0], range[1]);
}

// Labels of decades on a logarithmic axis: 0.01, 1, 1000, 1e+06.
QString logTickText(double value) {
    return QLocale::c().toString(value, 'g', 6);
}

void setPlotSpaceScale(QCustomPlot* graph, Qt::Orientation orientation, bool logarithmic) {
    for (QCPAxis* axis : axesAlong(graph, orientation)) {
        axis->setScaleType(logarithmic ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
        if (FrameAxisTicker* ticker = frameTicker(axis)) ticker->logarithmic = logarithmic;
    }
}

// The axis a builder works on: the main axis of the side, or a second axis on
// the far side (the rect's hidden second axis first, then new ones).
QCPAxis* builderAxis(QCustomPlot* graph, Qt::Orientation orientation, bool second) {
    QCPAxisRect* rect = graph->axisRect();
    if (!second) return orientation == Qt::Horizontal ? graph->xAxis : graph->yAxis;
    const QCPAxis::AxisType side = orientation == Qt::Horizontal ? QCPAxis::atTop : QCPAxis::atRight;
    QCPAxis* axis = rect->axis(side);
    if (axis == nullptr || axis->property("corvelianUsed").toBool()) axis = rect->addAxis(side);
    axis->setProperty("corvelianUsed", true);
    const QCPAxis* main = orientation == Qt::Horizontal ? graph->xAxis : graph->yAxis;
    axis->setRange(main->range());
    axis->setScaleType(main->scaleType());
    return axis;
}

// Line, ticks, labels and grid of an axis in the theme's colours, as the
// builders leave every axis: no automatic ticks until a builder sets them.
void styleAxis(QCPAxis* axis, PlotTheme theme) {
    const QColor text = textColor(theme);
    axis->setVisible(true);
    axis->setBasePen(plotPen(text, 1));
    axis->setTickPen(plotPen(text, 1));
    axis->setSubTickPen(plotPen(text, 1));
    axis->setTickLength(majorTickLength, 0);
    axis->setSubTickLength(minorTickLength, 0);
    axis->setTickLabelFont(plotFont());
    axis->setTickLabelColor(text);
    axis->setTickLabelPadding(static_cast<int>(tickLabelOffset));
    axis->setLabel(QString());
    axis->setOffset(0);
    axis->setPadding(0);
    axis->grid()->setVisible(false);
    axis->grid()->setSubGridVisible(false);
    axis->grid()->setZeroLinePen(Qt::NoPen);
    axis->grid()->setPen(plotPen(gridColor(theme), 0.5));
    axis->grid()->setSubGridPen(plotPen(gridColor(theme), 0.5));
    if (!frameTicker(axis)) axis->setTicker(QSharedPointer<FrameAxisTicker>::create());
}

// The settings the two axis builders share, with the axis in hand.
struct AxisSetup {
    QCPAxis* axis;
    bool horizontal;
    double step;
    bool ticks;
    bool automatic;  // ticks every step (no given locations, labels not switched off)
    std::optional<std::vector<double>> tickLocations;
    std::optional<std::vector<PlotAxisLabel>> axisLabels;
    bool grid;
    std::function<QString(double)> numberText;  // none: automatic ticks stay unlabelled
    std::optional<QString> title;
    std::optional<tessel::AttributedTitle> attributedTitle;
    double titleOffset;
};

// How far the numbers of a horizontal axis reach from its line (pixels):
// beyond the outer tick marks and the label padding, one line of labels.
double tickLabelReach(const QCPAxis* axis) {
    if (!axis->tickLabels()) return 0;
    const QRect line = QFontMetrics(axis->tickLabelFont()).boundingRect(0, 0, 0, 0, Qt::TextDontClip, QStringLiteral("0"));
    return axis->offset() + std::max({0, axis->tickLengthOut(), axis->subTickLengthOut()}) + axis->tickLabelPadding() +
           line.height();
}

PlotTextItem* makeAxisTitle(QCustomPlot* graph, QCPAxis* axis, const tessel::AttributedTitle& text, double offset,
                            PlotTheme theme) {
    // A title under or over the numbers of its axis stands beyond them: the
    // offset a figure asks for is kept where the labels leave room for it.
    if (axis->orientation() == Qt::Horizontal) offset = std::max(offset, tickLabelReach(axis));
    auto* item = new PlotTextItem(graph);
    item->setProperty(axisTitleOffsetProperty, offset);  // the least offset; the label guard moves it beyond wider labels
    item->setText(text);
    item->setDefaultColor(textColor(theme));
    item->position->setType(QCPItemPosition::ptAxisRectRatio);
    item->position->setAxisRect(axis->axisRect());
    switch (axis->axisType()) {
        case QCPAxis::atBottom:
            item->position->setCoords(0.5, 1.0);
            item->setDisplacement({0, offset});
            item->setAnchor({0.5, 0});
            break;
        case QCPAxis::atTop:
            item->position->setCoords(0.5, 0.0);
            item->setDisplacement({0, -offset});
            item->setAnchor({0.5, 1});
            break;
        case QCPAxis::atLeft:
            item->position->setCoords(0.0, 0.5);
            item->setDisplacement({-offset, 0});
            item->setRotation(-90);
            item->setAnchor({0.5, 1});
            break;
        case QCPAxis::atRight:
            item->position->setCoords(1.0, 0.5);
            item->setDisplacement({offset, 0});
            item->setRotation(-90);
            item->setAnchor({0.5, 0});
            break;
    }
    if (auto* old = axisTitleItem(axis)) graph->removeItem(old);
    axis->setProperty(titleProperty, QVariant::fromValue<QObject*>(item));
    return item;
}

void applyAxisSetup(QCustomPlot* graph, const AxisSetup& setup, PlotTheme theme) {
    QCPAxis* axis = setup.axis;
    styleAxis(axis, theme);
    FrameAxisTicker* ticker = frameTicker(axis);
    ticker->step = setup.step;
    ticker->minorTicksPerInterval = setup.horizontal ? xMinorTicks : yMinorTicks;
    ticker->automatic = setup.automatic;
    ticker->locations = setup.ticks && setup.tickLocations ? *setup.tickLocations : std::vector<double>{};
    ticker->labels =
        setup.ticks && setup.axisLabels && setup.tickLocations ? *setup.axisLabels : std::vector<PlotAxisLabel>{};
    ticker->numberText = setup.numberText;
    ticker->logarithmic = axis->scaleType() == QCPAxis::stLogarithmic;
    if (ticker->logarithmic && setup.numberText) ticker->numberText = logTickText;

    axis->setTicks(setup.ticks);
    axis->setSubTicks(setup.ticks && setup.automatic);
    axis->setTickLabels(setup.automatic ? bool(setup.numberText) : !ticker->labels.empty());
    if (!ticker->labels.empty() && ticker->labels.front().color.isValid()) {
        axis->setTickLabelColor(ticker->labels.front().color);
        axis->setTickLabelPadding(static_cast<int>(std::lround(ticker->labels.front().offset)));
    }
    axis->grid()->setVisible(setup.grid);
    axis->grid()->setSubGridVisible(setup.grid && setup.horizontal);

    const QColor text = textColor(theme);
    if (setup.attributedTitle) {
        makeAxisTitle(graph, axis, *setup.attributedTitle, setup.titleOffset, theme);
    } else if (setup.title) {
        makeAxisTitle(graph, axis,
                      {tessel::plainTitleRun(*setup.title, text, plotFontSize, tessel::FontWeight::regular)},
                      setup.titleOffset, theme);
    }
}

}  // namespace

PlotExportError::PlotExportError(QString message) : message_(std::move(message)), what_(message_.toStdString()) {}

DataPlot::DataPlot(QObject* parent) : QObject(parent) {}

DataPlot::~DataPlot() = default;

void DataPlot::setPlotData(std::shared_ptr<const PlotData> data) {
    plotData_ = std::move(data);
    emit plotDataChanged();
}

namespace {

// The replot a graph's builders ask for, left to its showing while its host
// is not on screen (PlotHostingView::replotWhenDone).
void replotWhenDone(QCustomPlot* graph) {
    if (auto* host = qobject_cast<PlotHostingView*>(graph->parentWidget())) {
        host->replotWhenDone();
    } else {
        graph->replot(QCustomPlot::rpQueuedReplot);
    }
}

}  // namespace

QCustomPlot* DataPlot::mainGraph() const {
    const std::vector<QCustomPlot*> graphs = plotGraphs();
    return graphs.empty() ? nullptr : graphs.front();
}

void DataPlot::addCentredText(QCustomPlot* graph, const QString& name, const QString& lines) const {
    auto* text = new QCPItemText(graph);
    text->setObjectName(name);
    text->setClipToAxisRect(false);
    text->position->setType(QCPItemPosition::ptAxisRectRatio);
    text->position->setAxisRect(graph->axisRect());
    text->position->setCoords(0.5, 0.5);
    text->setPositionAlignment(Qt::AlignCenter);
    text->setTextAlignment(Qt::AlignCenter);
    text->setFont(plotFont());
    text->setColor(textColor(theme()));
    text->setText(lines);
}

void DataPlot::showEmptyReason(const QStringList& lines) {
    QCustomPlot* graph = mainGraph();
    if (graph == nullptr || lines.isEmpty() || graph->axisRect() == nullptr) return;
    addCentredText(graph, QStringLiteral("emptyReason"), lines.join(QLatin1Char('\n')));
    // Drawn with the figure at its next replot (which its builders asked
    // for), once the graph has its size: a replot now would be drawn again then.
    replotWhenDone(graph);
}

void DataPlot::showData(std::shared_ptr<const PlotData> data) {
    setPlotData(std::move(data));
    updatePlot();
}

void DataPlot::setupPlot(QWidget* view) {
    if (view == nullptr) return;
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    setPlotView(view);
    layoutPlotViews();
}

std::vector<PlotHostingView*> DataPlot::plotViews() const {
    std::vector<PlotHostingView*> views;
    for (const auto& view : plotViews_) {
        if (view) views.push_back(view.data());
    }
    return views;
}

std::vector<QCustomPlot*> DataPlot::plotGraphs() const {
    std::vector<QCustomPlot*> graphs;
    for (PlotHostingView* view : plotViews()) {
        if (QCustomPlot* graph = view->hostedGraph()) graphs.push_back(graph);
    }
    return graphs;
}

double DataPlot::dataLabelAlignment(int, std::size_t) const { return 0.5; }

std::optional<tessel::AttributedTitle> DataPlot::dataLabel(int, std::size_t) const {
    return std::nullopt;
}

std::optional<QCPScatterStyle> DataPlot::plotSymbol(int, std::size_t) const {
    return std::nullopt;
}

PlotHostingView* DataPlot::addPlotView() {
    auto* view = new PlotHostingView(plotView_);
    plotViews_.emplace_back(view);
    return view;
}

void DataPlot::forgetPlotViews() {
    plotViews_.clear();
}

namespace {

constexpr const char* graphThemeProperty = "corvelianGraphTheme";

// Takes a built graph back to what a new QCustomPlot is before the builders
// run: no series, items or second axes of the side, its four axes linear,
// with fresh tickers, the far pair hidden. Its widget, its paint buffers and
// its label guard stay.
void clearGraph(QCustomPlot* graph) {
    QCPAxisRect* rect = graph->axisRect();
    QCPAxis* const kept[] = {graph->xAxis, graph->yAxis, graph->xAxis2, graph->yAxis2};
    for (QCPAxis* axis : kept) {
        axis->setProperty(titleProperty, QVariant());
        axis->setProperty("corvelianUsed", QVariant());
    }
    graph->clearPlottables();
    graph->clearItems();
    for (QCPAxis* axis : rect->axes()) {
        if (std::find(std::begin(kept), std::end(kept), axis) == std::end(kept)) rect->removeAxis(axis);
    }
    for (QCPAxis* axis : kept) {
        const bool near = axis == graph->xAxis || axis == graph->yAxis;
        if (near) {
            axis->setTicker(QSharedPointer<FrameAxisTicker>::create());
        } else {
            axis->setTicker(QSharedPointer<QCPAxisTicker>::create());
        }
        axis->setScaleType(QCPAxis::stLinear);
        axis->setVisible(near);
        axis->setTicks(true);
        axis->setSubTicks(true);
        axis->setTickLabels(true);
        axis->grid()->setVisible(near);
        axis->grid()->setSubGridVisible(false);
    }
}

}  // namespace

QCustomPlot* DataPlot::makeGraph(PlotHostingView* view, const Paddings& graphPaddings, const Paddings& area) {
    if (view == nullptr) return nullptr;
    // A graph the view hosts already, drawn in the same theme, is built again
    // in place: a new one would allocate and first touch its paint buffers
    // and lay its widget out, which costs more than most figures' building.
    QCustomPlot* graph = view->hostedGraph();
    const bool reused = graph != nullptr && graph->property(graphThemeProperty) == QVariant(static_cast<int>(theme()));
    if (reused) {
        clearGraph(graph);
    } else {
        graph = new QCustomPlot();
        // The graph queues a replot of its own when made, which would draw it
        // at whatever size it has before its view is laid out and shown: the
        // builders ask for the one replot the figure needs (replotWhenDone).
        QCoreApplication::removePostedEvents(graph, QEvent::MetaCall);
        graph->setProperty(graphThemeProperty, static_cast<int>(theme()));
        // Nothing is drawn on the overlay (no selection rectangle: the graphs
        // take no mouse interaction), so it needs no paint buffer of its own:
        // one buffer fewer to fill at every replot and to draw onto the screen.
        if (QCPLayer* overlay = graph->layer(QStringLiteral("overlay"))) overlay->setMode(QCPLayer::lmLogical);
        // The figures show no legend: a series entered in the hidden one
        // would cost an entry made at every build and a relayout of the
        // legend's grid at every removal.
        graph->setAutoAddPlottableToLegend(false);
    }
    graph->setFont(plotFont());
    // A context menu asked for on the graph belongs to the view that hosts the
    // figure: the framework keeps every mouse event, this one included, to
    // itself unless told otherwise (it accepts the mouse events it handles).
    graph->setAttribute(Qt::WA_NoMousePropagation, false);
    graph->setContextMenuPolicy(Qt::NoContextMenu);
    // The focus stays with the host too (a graph may be replaced at an update).
    graph->setFocusPolicy(Qt::NoFocus);
    graph->setProperty(graphPaddingsProperty, QVariant::fromValue(QRectF(graphPaddings.left, graphPaddings.top,
                                                                         graphPaddings.right, graphPaddings.bottom)));
    switch (theme()) {
        case PlotTheme::black:
            graph->setBackground(QBrush(Qt::black));
            break;
        case PlotTheme::white:
        case PlotTheme::print:
            graph->setBackground(QBrush(Qt::white));
            break;
        case PlotTheme::none:
            graph->setBackground(Qt::NoBrush);
            graph->setAttribute(Qt::WA_TranslucentBackground);
            break;
    }
    QCPAxisRect* rect = graph->axisRect();
    rect->setAutoMargins(QCP::msNone);
    rect->setMargins(QMargins(static_cast<int>(std::lround(graphPaddings.left + area.left)),
                              static_cast<int>(std::lround(graphPaddings.top + area.top)),
                              static_cast<int>(std::lround(graphPaddings.right + area.right)),
                              static_cast<int>(std::lround(graphPaddings.bottom + area.bottom))));
    // The theme's own pair of axes, until the builders set them up.
    for (QCPAxis* axis : {graph->xAxis, graph->yAxis}) {
        styleAxis(axis, theme());
        FrameAxisTicker* ticker = frameTicker(axis);
        ticker->automatic = true;
        ticker->step = 1;
        ticker->numberText = [](double v) { return axisNumberText(v, 1, 1); };
        axis->setRange(0, 1);
    }
    graph->xAxis2->setRange(0, 1);
    graph->yAxis2->setRange(0, 1);
    if (!reused) {
        new LabelGuard(graph);
        view->setHostedGraph(graph);
    }
    // On screen the graph draws what its last replot painted: replot once the
    // builders are done, or at its showing while it is not on screen.
    replotWhenDone(graph);
    return graph;
}

QCPAxis* DataPlot::makeXAxis(QCustomPlot* graph, const XAxisOptions& options) {
    if (graph == nullptr || graph->axisRect() == nullptr) return nullptr;
    const std::array<double, 2> given = options.range.value_or(xRange_);
    const double interval =
        options.majorInterval.value_or(tessel::tickInterval(std::span<const double>(given), xScale_));
    QCPAxis* axis = builderAxis(graph, Qt::Horizontal, options.secondAxis);
    if (axis == nullptr) return nullptr;
    const std::array<double, 2> shown = showableRange(given[0] * xScale_, given[1] * xScale_);
    if (!options.secondAxis) setPlotSpaceRange(graph, Qt::Horizontal, shown);
    const std::array<double, 2> axisRange{axis->range().lower, axis->range().upper};
    const double step = usableTickStep(interval, axisRange);

    AxisSetup setup{axis,
                    true,
                    step,
                    options.ticks,
                    options.ticks && !options.tickLocations,
                    options.tickLocations,
                    options.axisLabels,
                    options.grid,
                    {},
                    options.title,
                    options.attributedTitle,
                    options.titleOffset.value_or(defaultTitleOffset)};
    if (options.emptyLabels) {
        setup.titleOffset = emptyLabelsTitleOffset;
    } else if (!(options.tickLocations && options.axisLabels)) {
        const int digits = xAxisFractionDigits(step);
        setup.numberText = [digits](double v) { return axisNumberText(v, digits, axisMaximumFractionDigits); };
    }
    applyAxisSetup(graph, setup, theme());
    return axis;
}

template <class Number>
QCPAxis* DataPlot::makeYAxisOf(QCustomPlot* graph, const YAxisOptions<Number>& options) {
    if (graph == nullptr || graph->axisRect() == nullptr) return nullptr;
    const std::array<Number, 2> given = options.range;
    const Number interval =
        options.majorInterval.value_or(tessel::tickInterval(std::span<const Number>(given), options.scale));
    if (!options.secondAxis && graph->xAxis == nullptr) return nullptr;
    QCPAxis* axis = builderAxis(graph, Qt::Vertical, options.secondAxis);
    if (axis == nullptr) return nullptr;
    if (!options.secondAxis) {
        setPlotSpaceRange(graph, Qt::Vertical,
                          showableRange(double(given[0] * options.scale), double(given[1] * options.scale)));
    }
    const std::array<double, 2> axisRange{axis->range().lower, axis->range().upper};
    const double step = usableTickStep(double(interval), axisRange);

    const bool automatic = options.ticks && !options.tickLocations && !options.noLabels;
    AxisSetup setup{axis,
                    false,
                    step,
                    options.ticks,
                    automatic,
                    options.tickLocations,
                    options.noLabels ? std::nullopt : options.axisLabels,
                    options.grid,
                    {},
                    options.title,
                    options.attributedTitle,
                    options.titleOffset.value_or(defaultTitleOffset)};
    if (options.noLabels) {
        setup.titleOffset = emptyLabelsTitleOffset;
    } else if (options.labelFormatter) {
        setup.numberText = [formatter = options.labelFormatter](double v) {
            return formatter->stringForObjectValue(QVariant(v));
        };
    } else {
        const int digits = yAxisFractionDigits(step);
        setup.numberText = [digits](double v) { return axisNumberText(v, digits, axisMaximumFractionDigits); };
    }
    applyAxisSetup(graph, setup, theme());
    return axis;
}

QCPAxis* DataPlot::makeYAxis(QCustomPlot* graph, const YAxisOptions<double>& options) {
    return makeYAxisOf(graph, options);
}

QCPAxis* DataPlot::makeYAxis(QCustomPlot* graph, const YAxisOptions<float>& options) {
    return makeYAxisOf(graph, options);
}

void DataPlot::setPlotRanges(QCustomPlot* graph, QCPAxis* bottom, QCPAxis* top, QCPAxis* left, QCPAxis* right) {
    if (graph == nullptr || graph->axisRect() == nullptr) return;
    // The frame axes lie on the plot area's edges: the bottom and left ones
    // at the start of the other axis's range, the top and right ones at its end.
    for (QCPAxis* axis : {bottom, top, left, right}) {
        if (axis) axis->setVisible(true);
    }
    setPlotSpaceScale(graph, Qt::Horizontal, false);
    setPlotSpaceScale(graph, Qt::Vertical, false);
}

namespace {

// A series on the graph's main axes with the builder's line, symbol and label settings.
template <class Series>
Series* makeSeries(QCustomPlot* graph, const ScatterPlotOptions& options, PlotTheme theme) {
    if (graph == nullptr || graph->xAxis == nullptr || graph->yAxis == nullptr) return nullptr;
    auto* series = new Series(graph->xAxis, graph->yAxis);
    series->labelOffset = options.labelOffset;
    series->labelRotation = options.labelRotation;
    series->setAntialiased(true);
    series->setBrush(Qt::NoBrush);
    if (!options.symbols) {
        series->setPen(plotPen(options.lineColor.value_or(textColor(theme)), options.lineWidth, options.dashPattern));
        series->setLineStyle(Series::lsLine);
    } else {
        // Points only: the symbol's outline in the line colour (none without one), filled when a fill is given.
        const QPen outline = options.lineColor ? plotPen(*options.lineColor, 1) : QPen(Qt::NoPen);
        const QBrush fill = options.symbolFill ? QBrush(*options.symbolFill) : QBrush(Qt::NoBrush);
        series->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, outline, fill, options.symbolSize));
        series->setPen(Qt::NoPen);
        series->setLineStyle(Series::lsNone);
    }
    if (options.labels) {  // the data labels show (with the symbols, if any), no line
        series->setPen(Qt::NoPen);
        series->setLineStyle(Series::lsNone);
    }
    return series;
}

}  // namespace

ScatterPlot* DataPlot::makeScatterPlot(QCustomPlot* graph, const ScatterPlotOptions& options) {
    return makeSeries<ScatterPlot>(graph, options, theme());
}

MarkerPlot* DataPlot::makeMarkerPlot(QCustomPlot* graph, const ScatterPlotOptions& options) {
    return makeSeries<MarkerPlot>(graph, options, theme());
}

void DataPlot::setIdentifier(FedPlottable* series, int identifier) {
    if (series == nullptr) return;
    series->setIdentifierCode(identifier);
    reloadData(*series);
}

void DataPlot::reloadData(QCustomPlot* graph) {
    if (graph == nullptr) return;
    for (int i = 0; i < graph->plottableCount(); ++i) {
        if (auto* fed = dynamic_cast<FedPlottable*>(graph->plottable(i))) reloadData(*fed);
    }
}

void DataPlot::reloadData(FedPlottable& series) {
    QCPAbstractPlottable* plottable = series.plottable();
    std::vector<std::array<double, 2>> records;
    std::vector<QPointer<PlotTextItem>> labels;
    if (const auto code = series.identifier()) {
        constexpr double missing = std::numeric_limits<double>::quiet_NaN();
        const std::size_t count = recordCount(*code);
        records.reserve(count);
        for (std::size_t r = 0; r < count; ++r)
            records.push_back({number(*code, 0, r).value_or(missing), number(*code, 1, r).value_or(missing)});
        if (count > 0) {
            if (const auto symbol = plotSymbol(*code, 0)) {
                if (auto* graph = qobject_cast<QCPGraph*>(plottable)) graph->setScatterStyle(*symbol);
                if (auto* curve = qobject_cast<QCPCurve*>(plottable)) curve->setScatterStyle(*symbol);
            }
        }
        QCustomPlot* graph = plottable->parentPlot();
        for (std::size_t r = 0; r < count; ++r) {
            const auto& [x, y] = records[r];
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            const auto text = dataLabel(*code, r);
            if (!text) continue;
            auto* item = new PlotTextItem(graph);
            item->setText(*text);
            item->setDefaultColor(textColor(theme()));
            item->position->setType(QCPItemPosition::ptPlotCoords);
            item->position->setAxes(plottable->keyAxis(), plottable->valueAxis());
            item->position->setCoords(x, y);
            item->setPreferredPlace({dataLabelAlignment(*code, r), 1}, {0, -series.labelOffset});
            item->setMovable(true);
            item->setRotation(-series.labelRotation * 180 / std::numbers::pi);
            labels.emplace_back(item);
        }
    }
    series.setRecords(records);
    series.replaceLabelItems(std::move(labels));
}

PlotTextItem* DataPlot::setGraphTitle(const std::optional<QString>& title,
                                      const std::optional<tessel::AttributedTitle>& attributedTitle, QCustomPlot* graph,
                                      std::array<int, 2> displacement) {
    if (graph == nullptr || (!title && !attributedTitle)) return nullptr;
    const tessel::AttributedTitle text =
        title ? tessel::AttributedTitle{tessel::plainTitleRun(*title, textColor(theme()), plotFontSize,
                                                              tessel::FontWeight::regular)}
              : *attributedTitle;
    const QRectF paddings = graph->property(graphPaddingsProperty).toRectF();  // left, top, right, bottom
    auto* item = new PlotTextItem(graph);
    item->setText(text);
    item->setDefaultColor(textColor(theme()));
    item->position->setTypeX(QCPItemPosition::ptViewportRatio);
    item->position->setTypeY(QCPItemPosition::ptAbsolute);
    item->position->setCoords(0.5, paddings.y());
    item->setAnchor({0.5, 0});
    item->setDisplacement({(paddings.x() - paddings.width()) / 2 + displacement[0], -double(displacement[1])});
    return item;
}

PlotTextItem* addToGraph(const PlotAnnotation& annotation, QCustomPlot* graph) {
    if (graph == nullptr || graph->xAxis == nullptr || graph->yAxis == nullptr) return nullptr;
    std::optional<std::array<double, 2>> anchor;
    if (annotation.coordinates == PlotAnnotation::Coordinates::normal) {
        anchor = dataLocation(annotation.location, graph);
    } else if (annotation.location.size() >= 2) {
        anchor = std::array<double, 2>{annotation.location[0], annotation.location[1]};
    }
    const auto text = annotation.drawnText();
    if (!anchor || !text) return nullptr;
    auto* item = new PlotTextItem(graph);
    item->setText(*text);
    item->setPadding(2);
    item->position->setType(QCPItemPosition::ptPlotCoords);
    item->position->setAxes(graph->xAxis, graph->yAxis);
    item->position->setCoords((*anchor)[0], (*anchor)[1]);
    // The box's centre is moved from the anchor by half its size (x right, y up).
    const QSizeF box = item->boxSize();
    const double w = box.width() / 2;
    const double h = box.height() / 2;
    QPointF up;
    switch (annotation.alignment) {
        case PlotAnnotation::Alignment::top:
            up = {w, -h};
            break;
        case PlotAnnotation::Alignment::bottom:
        case PlotAnnotation::Alignment::left:
            up = {w, h};
            break;
        case PlotAnnotation::Alignment::right:
            up = {-w, h};
            break;
    }
    item->setAnchor({0.5, 0.5});
    item->setDisplacement({up.x(), -up.y()});
    return item;
}

std::optional<std::array<double, 2>> dataLocation(std::span<const double> location, const QCustomPlot* graph) {
    if (graph == nullptr || graph->xAxis == nullptr || graph->yAxis == nullptr) return std::nullopt;
    auto span = [](const QCPAxis* axis) {
        return AxisSpan{axis->range().lower, axis->range().size(), axis->scaleType() == QCPAxis::stLogarithmic};
    };
    return dataLocation(location, span(graph->xAxis), span(graph->yAxis));
}

PlotTextItem* axisTitleItem(const QCPAxis* axis) {
    if (axis == nullptr) return nullptr;
    return qobject_cast<PlotTextItem*>(axis->property(titleProperty).value<QObject*>());
}

void DataPlot::removePlotView(QWidget* view) {
    if (view == nullptr || view->parentWidget() == nullptr) return;
    if (QLayout* layout = view->parentWidget()->layout()) layout->removeWidget(view);
    if (!retired_) retired_ = std::make_unique<QWidget>();
    view->hide();
    view->setParent(retired_.get());
    view->deleteLater();
    std::erase_if(plotViews_, [view](const QPointer<PlotHostingView>& v) { return v.data() == view || !v; });
}

void DataPlot::removeAllPlotViews() {
    for (PlotHostingView* view : plotViews()) {
        view->setHostedGraph(nullptr);
        removePlotView(view);
    }
    plotViews_.clear();
}

void DataPlot::renderPlotViews(QCPPainter& painter, bool vectorized) const {
    for (PlotHostingView* view : plotViews()) {
        QCustomPlot* graph = view->hostedGraph();
        if (graph == nullptr || view->width() <= 0 || view->height() <= 0) continue;
        const QPoint origin = plotView_ ? view->mapTo(plotView_.data(), QPoint(0, 0)) : view->pos();
        painter.save();
        painter.translate(origin);
        painter.setClipRect(QRect(QPoint(0, 0), view->size()));
        painter.setMode(QCPPainter::pmVectorized, vectorized);
        graph->toPainter(&painter, view->width(), view->height());
        painter.restore();
    }
}

QByteArray DataPlot::pdfPage(const QRectF& rect) const {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Corvelian"));
        const QPageSize page(rect.size(), QPageSize::Point, QString(), QPageSize::ExactMatch);
        if (!rect.isValid() || !page.isValid() ||
            !writer.setPageLayout(QPageLayout(page, QPageLayout::Portrait, QMarginsF()))) {
            throw PlotExportError(QStringLiteral("The PDF page could not be made."));
        }
        QCPPainter painter;
        if (!painter.begin(&writer)) throw PlotExportError(QStringLiteral("The PDF page could not be started."));
        painter.translate(-rect.topLeft());
        renderPlotViews(painter, true);
        painter.end();
    }
    return bytes;
}

void DataPlot::writePDF(const QString& path, const QRectF& rect) const {
    const QByteArray bytes = pdfPage(rect);
    try {
        tessel::writeFile(path, bytes);
    } catch (const platform::FileWriteError& error) {
        throw PlotExportError(QString::fromStdString(error.what()));
    }
}

PlotHostingView* ColorbarPlot::figureView() const {
    return figureView_;
}

QCustomPlot* ColorbarPlot::figureGraph() const {
    return figureGraph_;
}

PlotHostingView* ColorbarPlot::colorbarView() const {
    return colorbarView_;
}

QCustomPlot* ColorbarPlot::colorbarGraph() const {
    return colorbarGraph_;
}

void ColorbarPlot::setFigureGraph(QCustomPlot* graph) {
    figureGraph_ = graph;
}

void ColorbarPlot::setColorbarGraph(QCustomPlot* graph) {
    colorbarGraph_ = graph;
}

void ColorbarPlot::clearPlotViews() {
    forgetPlotViews();
    for (PlotHostingView* view : {colorbarView_.data(), figureView_.data()}) {
        if (view == nullptr) continue;
        view->setHostedGraph(nullptr);
        removePlotView(view);
    }
    colorbarView_ = nullptr;
    figureView_ = nullptr;
}

void ColorbarPlot::layoutPlotViews() {
    QWidget* view = plotView();
    // The views of the figure before stay while they lie in the plot view
    // (their graphs are then built again in place); the bar's view comes and
    // goes with the data's colour bar.
    if (view == nullptr || figureView_ == nullptr || figureView_->parentWidget() != view) {
        clearPlotViews();
        if (view == nullptr) return;
    }
    // The figure is built again after this: a graph resized here is drawn then.
    for (PlotHostingView* hosting : plotViews()) hosting->holdResizeReplots(true);
    auto* row = freshLayout<QHBoxLayout>(view);
    if (figureView_ == nullptr) {
        figureView_ = addPlotView();
        figureView_->setObjectName(QStringLiteral("figureView"));
        row->addWidget(figureView_, 1);
    }
    if (hasColorBar() && colorbarView_ == nullptr) {
        colorbarView_ = addPlotView();
        colorbarView_->setObjectName(QStringLiteral("colorbarView"));
        colorbarView_->setFixedWidth(static_cast<int>(colorBarWidth));
        row->addWidget(colorbarView_, 0);
        // Shown now rather than at the layout's queued showing: the figure
        // takes its narrower size in the layout below, not again after it.
        if (view->isVisible()) colorbarView_->show();
    } else if (!hasColorBar() && colorbarView_ != nullptr) {
        colorbarView_->setHostedGraph(nullptr);
        removePlotView(colorbarView_);
        colorbarView_ = nullptr;
        colorbarGraph_ = nullptr;
    }
    layoutNow(view);
    for (PlotHostingView* hosting : plotViews()) hosting->holdResizeReplots(false);
}

void ColorbarPlot::makeColorBar(const ColorBarDefinition* definition) {
    QCustomPlot* graph = colorbarGraph();
    if (graph == nullptr || definition == nullptr || graph->axisRect() == nullptr ||
        definition->type == ColorBarDefinition::AxisType::discrete) {
        return;
    }
    QCPAxis* bottom = makeXAxis(graph, {.range = std::array<double, 2>{0.0, 1.0}, .grid = true, .emptyLabels = true});
    QCPAxis* top = makeXAxis(
        graph, {.range = std::array<double, 2>{0.0, 1.0}, .grid = true, .emptyLabels = true, .secondAxis = true});
    std::array<float, 2> range{0, 1};
    if (definition->range.size() >= 2) range = {definition->range[0], definition->range[1]};
    std::shared_ptr<const tessel::LabelFormatter> formatter;
    if (definition->formatter == ColorBarDefinition::FormatterType::empty) {
        formatter = std::make_shared<tessel::EmptyFormatter>();
    }
    QCPAxis* left = makeYAxis(
        graph,
        YAxisOptions<float>{
            .title = definition->title, .scale = 1.0f, .range = range, .labelFormatter = formatter, .ticks = true});
    QCPAxis* right =
        makeYAxis(graph, YAxisOptions<float>{.scale = 1.0f, .range = range, .grid = true, .secondAxis = true});
    setPlotRanges(graph, bottom, top, left, right);
    const bool logarithmic = definition->type == ColorBarDefinition::AxisType::log;
    setPlotSpaceScale(graph, Qt::Vertical, logarithmic);
    if (logarithmic && left) {
        if (FrameAxisTicker* ticker = frameTicker(left); ticker && !formatter) ticker->numberText = logTickText;
    }
    const std::optional<QImage> image = colorTable(definition->colorTable).colorBarImage(false);
    if (!image) return;
    new PlotImageItem(graph, *image);
}

void layoutNow(QWidget* view) {
    if (view == nullptr) return;
    if (QLayout* layout = view->layout()) {
        layout->invalidate();
        layout->activate();
    }
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        layoutNow(child);
}

QImage renderPlotImage(const DataPlot& plot, double devicePixelRatio) {
    const QWidget* view = plot.plotView();
    const QSize size = view ? view->size() : QSize();
    if (size.isEmpty() || !(devicePixelRatio > 0)) return {};
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QCPPainter painter(&image);
    plot.renderPlotViews(painter, false);
    painter.end();
    return image;
}

}  // namespace corvelian
