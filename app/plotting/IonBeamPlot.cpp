/*
 * Draws an ion-beam map by turning packed cell values into an image and setting it among four
 * axes, with title, colour bar, markers and annotations. Image and colour bar are each optional:
 * if mapImage refuses the pixels, the rest of the figure is still built.
 */
#include "app/plotting/IonBeamPlot.h"

#include "app/plotting/AnalysisPlotSupport.h"
#include "app/plotting/PlotImageItem.h"

#include <qcustomplot.h>

#include <cstring>

namespace corvelian {

IonBeamPlot::IonBeamPlot(QObject* parent) : ColorbarPlotOf(figureArea, parent) {}

std::optional<QImage> IonBeamPlot::mapImage(const MapImage& map) {
    if (map.width <= 0 || map.height <= 0) return std::nullopt;
    // Widened to 64 bits before multiplying, since 65536 by 65536 would overflow an int. A
    // matching count keeps the running source pointer inside the pixels.
    if (static_cast<std::uint64_t>(map.width) * static_cast<std::uint64_t>(map.height) != map.pixels.size()) {
        return std::nullopt;
    }
    // Premultiplied, the raster engine's own format: drawn without a conversion
    // at every replot (a cell is either opaque or fully transparent, so the
    // colours are the same).
    QImage image(map.width, map.height, QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its memory could not be allocated.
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
            // The bytes are taken in memory order: 1, 2 and 3 become red, green and blue, and byte
            // 0 is not used. qRgb sets full alpha, so any nonzero cell is opaque.
            std::memcpy(bytes, source, sizeof bytes);
            line[x] = qRgb(bytes[1], bytes[2], bytes[3]);
        }
    }
    return image;
}

void IonBeamPlot::buildFigure(QCustomPlot* graph, const IonBeamPlotData& d) {
    // Left and right axes share this range, so the frame reads the same on both sides; 0 to 1 is
    // the fallback.
    const auto y = rangeOf<double>(d.yRange, {0.0, 1.0});
    QCPAxis* bottom = makeXAxis(graph, {.title = d.xTitle, .ticks = true});
    QCPAxis* top = makeXAxis(graph, {.emptyLabels = true, .secondAxis = true});
    QCPAxis* left = makeYAxis(graph, YAxisOptions<double>{.title = d.yTitle, .range = y, .ticks = true});
    QCPAxis* right = makeYAxis(graph, YAxisOptions<double>{.range = y, .secondAxis = true});
    setPlotRanges(graph, bottom, top, left, right);
    if (d.image) {
        if (auto image = mapImage(*d.image)) new PlotImageItem(graph, std::move(*image));
    }
    if (d.colorBar) makeColorBar(&*d.colorBar);
    setGraphTitle(d.title, std::nullopt, graph, {0, 0});
    addMarkerPlots(graph, d, true);
    addAnnotations(d.annotations, graph, theme());
}

// The x axes keep the plot's current x range, while the y axes have no data to follow and use 0 to
// 10.
void IonBeamPlot::buildEmptyFigure(QCustomPlot* graph) {
    const std::array<double, 2> ten{0.0, 10.0};
    QCPAxis* bottom = makeXAxis(graph, {.range = xRange(), .grid = true, .ticks = true});
    QCPAxis* top = makeXAxis(graph, {.range = xRange(), .grid = true, .emptyLabels = true, .secondAxis = true});
    QCPAxis* left = makeYAxis(graph, YAxisOptions<double>{.range = ten, .grid = true, .ticks = true});
    QCPAxis* right = makeYAxis(graph, YAxisOptions<double>{.range = ten, .grid = true, .secondAxis = true});
    setPlotRanges(graph, bottom, top, left, right);
}

}  // namespace corvelian
