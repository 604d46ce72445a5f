#pragma once

#include "app/analysis/IonBeamMapComputation.h"
#include "app/plotting/PlotOf.h"

#include <QImage>

#include <optional>

namespace corvelian {

// An ion-beam map: the colour-coded map image filling the plot area, framed by
// four axes, with its title and, at the right, the colour bar. Without map
// data it shows the empty figure.
//
// Plots by integer: 0 the values (no records), 2000 + i marker i.
// GUI thread only.
class IonBeamPlot final : public ColorbarPlotOf<IonBeamPlotData> {
    Q_OBJECT
public:
    static constexpr int valuesIdentifier = 0;
    static constexpr Paddings figureArea{70, 20, 20, 50};

    explicit IonBeamPlot(QObject* parent = nullptr);

    // The map's packed pixels as an image; a pixel 0 (a cell without value) is transparent.
    static std::optional<QImage> mapImage(const MapImage& image);

private:
    void buildFigure(QCustomPlot* graph, const IonBeamPlotData& d) override;
    void buildEmptyFigure(QCustomPlot* graph) override;
};

}  // namespace corvelian
