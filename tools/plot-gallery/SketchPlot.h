#pragma once

#include "app/plotdata/ColorBarDefinition.h"
#include "app/plotdata/PlotAnnotation.h"
#include "app/plotdata/PlotData.h"
#include "app/plotdata/PlotMarker.h"
#include "app/plotting/PlotOf.h"

#include <qcustomplot.h>

#include <QImage>

#include <functional>
#include <optional>
#include <vector>

namespace corvelian {

// The data of a sketch: series, markers, annotations and a colour bar.
struct SketchData final : PlotData {
    struct Series {
        std::vector<double> x;
        std::vector<double> y;
        std::vector<std::optional<tessel::AttributedTitle>> labels;  // per record; may be shorter
        std::optional<QCPScatterStyle> symbol;                       // given for every record
    };

    PlotTheme theme = PlotTheme::black;
    std::vector<Series> series;
    std::vector<PlotMarker> markers;
    PlotAnnotations annotations;
    std::optional<ColorBarDefinition> colorBar;
    QImage image;  // a map filling the figure's plot area
};

// A plot whose figure a function draws from SketchData with the shared
// builders: the gallery's figures and the builders' tests. Its series are
// numbered 1000 + i and its markers 2000 + i; every other identifier names
// nothing.
class SketchPlot final : public PlotOf<SketchData, ColorbarPlot> {
    Q_OBJECT
public:
    // figureAndBar: the colour-bar plots' layout; grid: rows × columns views;
    // stack: one view across the top half and `columns` views below.
    enum class Arrangement { figureAndBar, grid, stack };
    using Build =
        std::function<void(SketchPlot& plot, const SketchData& data, const std::vector<QCustomPlot*>& graphs)>;

    explicit SketchPlot(Build build, Arrangement arrangement = Arrangement::figureAndBar, int rows = 1, int columns = 1,
                        QObject* parent = nullptr);

    Paddings graphPaddings;
    Paddings areaPaddings{60, 20, 20, 50};

    static constexpr int seriesBase = 1000;
    static constexpr int markerBase = 2000;

    // The builders' tests try other x scales.
    using DataPlot::setXScale;

    bool hasColorBar() const override;
    // The figure and its bar, or the grid or stack of graphs.
    void layoutPlotViews() override;
    void updatePlot() override;

    std::size_t recordCount(int identifier) const override;
    std::optional<double> number(int identifier, int field, std::size_t record) const override;
    std::optional<tessel::AttributedTitle> dataLabel(int identifier, std::size_t record) const override;
    std::optional<QCPScatterStyle> plotSymbol(int identifier, std::size_t record) const override;

    // Series i of the data on `graph`, with `options`.
    ScatterPlot* addSeries(QCustomPlot* graph, std::size_t index, const ScatterPlotOptions& options);
    // Marker i drawn as the mass line draws markers: lines in their colour,
    // symbols as small grey discs with their label above; a box draws nothing.
    MarkerPlot* addMarker(QCustomPlot* graph, std::size_t index);
    // A colour bar on `graph` (which becomes the plot's colour-bar graph).
    void drawColorBar(QCustomPlot* graph, const ColorBarDefinition& definition);

    // Bottom and left axes with number labels and titles, top and right
    // axes with ticks only, placed as frame.
    void standardFrame(QCustomPlot* graph, std::array<double, 2> x, std::array<double, 2> y,
                       const std::optional<QString>& xTitle, const std::optional<QString>& yTitle, bool grid);

private:
    void layoutGrid();

    Build build_;
    Arrangement arrangement_;
    int rows_;
    int columns_;
};

}  // namespace corvelian
