#pragma once

#include "app/analysis/EnergyPlotModel.h"
#include "app/plotting/DataPlot.h"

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
class EnergyPlot final : public DataPlot {
    Q_OBJECT
public:
    static constexpr int massResolutionIdentifier = 0;
    static constexpr int efficiencyIdentifier = 1;
    static constexpr int markerBase = 1000;

    explicit EnergyPlot(QObject* parent = nullptr);

    const EnergyPlotData* data() const;

    void setupPlot(QWidget* view) override;
    void updatePlot() override;

    std::size_t recordCount(int identifier) const override;
    std::optional<double> number(int identifier, int field, std::size_t record) const override;
    std::optional<tessel::AttributedTitle> dataLabel(int identifier, std::size_t record) const override;
    std::optional<QCPScatterStyle> plotSymbol(int identifier, std::size_t record) const override;

    // The graph of the figure (none before the first update).
    QCustomPlot* graph() const;

private:
    void layoutPlotViews();
    void buildFigure(QCustomPlot* graph);
    void buildEmptyFigure(QCustomPlot* graph);
};

}  // namespace corvelian
