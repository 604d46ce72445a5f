#pragma once

// The plot gallery: one figure per builder of the shared plot layer, drawn
// from made-up data, for a reviewer to look at (corvelian-tool plot-gallery)
// and for the render checks against tests/fixtures/plots.

#include "SketchPlot.h"

#include "app/plotting/PlotHostView.h"

#include <QImage>
#include <QSize>

#include <memory>
#include <string>
#include <vector>

namespace corvelian {

struct GalleryFigure {
    std::string name;  // file name stem
    std::string summary;
    // A new plot holding the figure's data in `theme`.
    std::function<std::unique_ptr<SketchPlot>(PlotTheme theme)> make;
};

// The figures in gallery order.
const std::vector<GalleryFigure>& plotGalleryFigures();

// The mass-line figure: `seriesCount` filled step series of `bins` bins
// under the line, 19 markers, the relative-time axis and a colour bar.
std::unique_ptr<SketchPlot> massLineSketch(PlotTheme theme, int seriesCount, int bins);
// A map of `cells` × `cells` cells over the plot area, with its colour bar.
std::unique_ptr<SketchPlot> mapSketch(PlotTheme theme, int cells);

// A figure built in a host of `size` points, hidden, laid out and drawn.
struct BuiltFigure {
    std::unique_ptr<SketchPlot> plot;
    std::unique_ptr<PlotHostView> host;

    QImage image(double devicePixelRatio = 1.0) const;
    // The page of the figure's view (its bounds) as a one-page PDF.
    void writePDF(const QString& path) const;
};
BuiltFigure buildFigure(const GalleryFigure& figure, PlotTheme theme, QSize size);

// A sheet of the images, `columns` to a row, each scaled to `cell` and captioned.
QImage contactSheet(const std::vector<std::pair<QString, QImage>>& images, QSize cell, int columns);

}  // namespace corvelian
