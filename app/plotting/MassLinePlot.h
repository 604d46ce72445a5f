#pragma once

#include "app/analysis/MassLine.h"
#include "app/plotting/PlotOf.h"

#include <cstddef>
#include <optional>

namespace corvelian {

// The mass line of one simulation: the normalised time-of-flight line, the
// colour-coded series stacked under it as filled steps (with a colour bar at
// the right) when a colour code is chosen, the level, time and crossing
// markers, the resolution texts, the time axis below and the relative-time
// axis above. Without mass-line data it shows the empty figure.
//
// Its plots are named by integer: 0 the line, 1000 + s colour series s,
// 2000 + i marker i (s, i in 0 … 999); every other code names nothing.
// GUI thread only.
class MassLinePlot final : public ColorbarPlotOf<MassLinePlotData> {
    Q_OBJECT
public:
    static constexpr int valuesIdentifier = 0;
    static constexpr int seriesBase = 1000;
    static constexpr Paddings figureArea{40, 20, 20, 50};

    explicit MassLinePlot(QObject* parent = nullptr);

    // The line and the colour series; the markers as every colour-bar plot answers them.
    std::size_t recordCount(int identifier) const override;
    std::optional<double> number(int identifier, int field, std::size_t record) const override;
    double dataLabelAlignment(int identifier, std::size_t record) const override;

    // The colour-table row that fills series s of n: ⌊(s + 1) · 256 / n⌋, at
    // most 255, so the series span the table as the bar does.
    static std::int64_t seriesRow(std::size_t series, std::size_t count);

private:
    void buildFigure(QCustomPlot* graph, const MassLinePlotData& d) override;
    void buildEmptyFigure(QCustomPlot* graph) override;
};

}  // namespace corvelian
