#pragma once

#include "app/analysis/MassLine.h"
#include "app/plotting/DataPlot.h"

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
class MassLinePlot final : public ColorbarPlot {
    Q_OBJECT
public:
    static constexpr int valuesIdentifier = 0;
    static constexpr int seriesBase = 1000;
    static constexpr int markerBase = 2000;
    static constexpr Paddings figureArea{40, 20, 20, 50};
    static constexpr Paddings colorbarArea{50, 20, 20, 50};

    explicit MassLinePlot(QObject* parent = nullptr);

    // The data when it is a mass line's.
    const MassLinePlotData* data() const;

    bool hasColorBar() const override;
    void setupPlot(QWidget* view) override;
    // Takes the theme from the data (black without), lays the views out and builds the figure anew.
    void updatePlot() override;

    std::size_t recordCount(int identifier) const override;
    std::optional<double> number(int identifier, int field, std::size_t record) const override;
    std::optional<tessel::AttributedTitle> dataLabel(int identifier, std::size_t record) const override;
    double dataLabelAlignment(int identifier, std::size_t record) const override;

    // The colour-table row that fills series s of n: ⌊(s + 1) · 256 / n⌋, at
    // most 255, so the series span the table as the bar does.
    static std::int64_t seriesRow(std::size_t series, std::size_t count);

private:
    void buildFigure();
    void buildEmptyFigure(QCustomPlot* graph);
};

}  // namespace corvelian
