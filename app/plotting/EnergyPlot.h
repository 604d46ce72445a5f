#pragma once

#include "app/analysis/EnergyPlotModel.h"
#include "app/plotting/PlotOf.h"

#include <cstddef>
#include <optional>

namespace corvelian {

// The temperature dependence: one graph over the plasma temperature with the
// mass resolution (left axis) and the detection efficiency, mapped into the
// mass-resolution coordinates, whose per-cent ticks the right axis carries.
// Each series is drawn twice, as a thin line and as symbols. Without data it
// shows the empty figure.
//
// Plots by integer: 0 mass resolution, 1 efficiency, 1000 + i marker i.
// GUI thread only.
class EnergyPlot final : public PlotOf<EnergyPlotData> {
    Q_OBJECT
public:
    static constexpr int massResolutionIdentifier = 0;
    static constexpr int efficiencyIdentifier = 1;
    static constexpr int markerBase = 1000;
    // The graph's paddings above and below the plot area, in points.
    static constexpr double paddingTop = 10;
    static constexpr double paddingBottom = 55;

    explicit EnergyPlot(QObject* parent = nullptr);

    // A plain plot has no paddings around its plot area but one point.
    bool plainPlot() const { return plainPlot_; }
    void setPlainPlot(bool plain) { plainPlot_ = plain; }

    // The one hosting view, kept from setupPlot on: updates make a new graph on it.
    void layoutPlotViews() override;
    void updatePlot() override;

    std::size_t recordCount(int identifier) const override;
    std::optional<double> number(int identifier, int field, std::size_t record) const override;
    std::optional<tessel::AttributedTitle> dataLabel(int identifier, std::size_t record) const override;
    std::optional<QCPScatterStyle> plotSymbol(int identifier, std::size_t record) const override;

    // The graph of the figure (none before the first update).
    QCustomPlot* graph() const;

private:
    void buildFigure(QCustomPlot* graph, const EnergyPlotData& d);
    void buildEmptyFigure(QCustomPlot* graph);

    bool plainPlot_ = false;
};

}  // namespace corvelian
