#include "app/plotting/IonBeamPlot.h"

#include "app/plotting/AnalysisPlotSupport.h"
#include "app/plotting/PlotImageItem.h"

#include <qcustomplot.h>

#include <cstring>

namespace corvelian {

IonBeamPlot::IonBeamPlot(QObject* parent) : ColorbarPlot(parent) {}

const IonBeamPlotData* IonBeamPlot::data() const {
    return dynamic_cast<const IonBeamPlotData*>(plotData().get());
}

void IonBeamPlot::showData(std::shared_ptr<const PlotData> data) {
    setPlotData(std::move(data));
    const IonBeamPlotData* d = this->data();
    theme = d ? d->theme : PlotTheme::black;
    updatePlot();
}

bool IonBeamPlot::hasColorBar() const {
    const IonBeamPlotData* d = data();
    return d && d->colorBar;
}

void IonBeamPlot::setupPlot(QWidget* view) {
    if (view == nullptr) return;
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    setPlotView(view);
    layoutPlotViews();
}

void IonBeamPlot::updatePlot() {
    if (plotView() == nullptr) return;
    layoutPlotViews();
    setFigureGraph(makeGraph(figureView(), {}, figureArea));
    if (hasColorBar()) setColorbarGraph(makeGraph(colorbarView(), {}, colorbarArea));
    const IonBeamPlotData* d = data();
    xRange = d && d->xRange.size() >= 2 ? std::array<double, 2>{d->xRange[0], d->xRange[1]}
                                        : std::array<double, 2>{0.0, 1.0};
    buildFigure();
}

std::optional<QImage> IonBeamPlot::mapImage(const MapImage& map) {
    if (map.width <= 0 || map.height <= 0) return std::nullopt;
    if (static_cast<std::uint64_t>(map.width) * static_cast<std::uint64_t>(map.height) != map.pixels.size()) {
        return std::nullopt;
    }
    QImage image(map.width, map.height, QImage::Format_ARGB32);
    if (image.isNull()) return std::nullopt;
    const std::uint32_t* source = map.pixels.data();
    for (int y = 0; y < map.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < map.width; ++x, ++source) {
            if (*source == 0) {
                line[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            std::uint8_t bytes[4];
            std::memcpy(bytes, source, sizeof bytes);
            line[x] = qRgb(bytes[1], bytes[2], bytes[3]);
        }
    }
    return image;
}

void IonBeamPlot::buildFigure() {
    QCustomPlot* graph = figureGraph();
    if (graph == nullptr) return;
    const IonBeamPlotData* d = data();
    if (d == nullptr) {
        buildEmptyFigure(graph);
        return;
    }
    const auto y = rangeOf<double>(d->yRange, {0.0, 1.0});
    QCPAxis* bottom = makeXAxis(graph, {.title = d->xTitle, .ticks = true});
    QCPAxis* top = makeXAxis(graph, {.emptyLabels = true, .secondAxis = true});
    QCPAxis* left = makeYAxis(graph, YAxisOptions<double>{.title = d->yTitle, .range = y, .ticks = true});
    QCPAxis* right = makeYAxis(graph, YAxisOptions<double>{.range = y, .secondAxis = true});
    setPlotRanges(graph, bottom, top, left, right);
    if (d->image) {
        if (auto image = mapImage(*d->image)) new PlotImageItem(graph, std::move(*image));
    }
    if (d->colorBar) makeColorBar(&*d->colorBar);
    setGraphTitle(d->title, std::nullopt, graph, {0, 0});
    for (std::size_t i = 0; i < d->markers.size() && i < 1000; ++i)
        addMarkerPlot(*this, graph, d->markers[i], markerBase + static_cast<int>(i), true);
    addAnnotations(d->annotations, graph, theme);
}

void IonBeamPlot::buildEmptyFigure(QCustomPlot* graph) {
    const std::array<double, 2> ten{0.0, 10.0};
    QCPAxis* bottom = makeXAxis(graph, {.range = xRange, .grid = true, .ticks = true});
    QCPAxis* top = makeXAxis(graph, {.range = xRange, .grid = true, .emptyLabels = true, .secondAxis = true});
    QCPAxis* left = makeYAxis(graph, YAxisOptions<double>{.range = ten, .grid = true, .ticks = true});
    QCPAxis* right = makeYAxis(graph, YAxisOptions<double>{.range = ten, .grid = true, .secondAxis = true});
    setPlotRanges(graph, bottom, top, left, right);
}

std::size_t IonBeamPlot::recordCount(int identifier) const {
    const IonBeamPlotData* d = data();
    if (d == nullptr) return 0;
    if (const auto i = identifierIndex(identifier, markerBase)) {
        return *i < d->markers.size() ? d->markers[*i].recordCount() : 0;
    }
    return 0;
}

std::optional<double> IonBeamPlot::number(int identifier, int field, std::size_t record) const {
    const IonBeamPlotData* d = data();
    if (d == nullptr || record >= recordCount(identifier)) return std::nullopt;
    if (const auto i = identifierIndex(identifier, markerBase)) return d->markers[*i].markerValue(field, record);
    return std::nullopt;
}

std::optional<tessel::AttributedTitle> IonBeamPlot::dataLabel(int identifier, std::size_t record) const {
    const IonBeamPlotData* d = data();
    if (d == nullptr || record >= recordCount(identifier)) return std::nullopt;
    if (const auto i = identifierIndex(identifier, markerBase)) {
        if (auto label = d->markers[*i].labelLayer()) return themedTitle(std::move(*label), theme);
    }
    return std::nullopt;
}

}  // namespace corvelian
