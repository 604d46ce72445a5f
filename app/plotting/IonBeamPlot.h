#pragma once

#include "app/analysis/IonBeamMapComputation.h"
#include "app/plotting/DataPlot.h"

#include <QImage>

#include <cstddef>
#include <optional>

namespace corvelian {

// An ion-beam map: the colour-coded map image filling the plot area, framed by
// four axes, with its title and, at the right, the colour bar. Without map
// data it shows the empty figure.
//
// Plots by integer: 0 the values (no records), 2000 + i marker i.
// GUI thread only.
class IonBeamPlot final : public ColorbarPlot {
    Q_OBJECT
public:
    static constexpr int valuesIdentifier = 0;
    static constexpr int markerBase = 2000;
    static constexpr Paddings figureArea{70, 20, 20, 50};
    static constexpr Paddings colorbarArea{50, 20, 20, 50};

    explicit IonBeamPlot(QObject* parent = nullptr);

    const IonBeamPlotData* data() const;
    // Stores the data and its theme (black without map data), then updates.
    void showData(std::shared_ptr<const PlotData> data);

    bool hasColorBar() const override;
    void setupPlot(QWidget* view) override;
    void updatePlot() override;

    std::size_t recordCount(int identifier) const override;
    std::optional<double> number(int identifier, int field, std::size_t record) const override;
    std::optional<tessel::AttributedTitle> dataLabel(int identifier, std::size_t record) const override;

    // The map's packed pixels as an image; a pixel 0 (a cell without value) is transparent.
    static std::optional<QImage> mapImage(const MapImage& image);

private:
    void buildFigure();
    void buildEmptyFigure(QCustomPlot* graph);
};

}  // namespace corvelian
