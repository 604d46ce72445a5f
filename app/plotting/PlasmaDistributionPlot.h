#pragma once

#include "app/analysis/PlasmaDistribution.h"
#include "app/plotting/PlotOf.h"

#include <cstddef>
#include <optional>

namespace corvelian {

class PlotHostingView;

// The energy distribution: across the upper half the weighted histogram of
// the launch energies with one line per end site and the ion-fate texts;
// below, side by side, the distributions of the x, y and z launch-velocity
// components, each with its fitted Gaussian and fit label. Without data (or
// without a part of it) the graphs show empty frames.
//
// Plots by integer: −1 the energy histogram; the end sites' series −16
// (unidentified), −12 (ion sensor), −14 (sensor plane), −11 (target), −17
// (wall), −10 (grid), −15 (stopped); i the histogram of distribution i
// (1 x, 2 y, 3 z); 10 … 90 the fit of distribution code / 10; 100 … 999
// marker code % 100 of distribution code / 100. Every other code, −13
// included, names nothing. GUI thread only.
class PlasmaDistributionPlot final : public PlotOf<PlasmaDistributionPlotData> {
    Q_OBJECT
public:
    static constexpr int energyIdentifier = -1;
    static constexpr Paddings graphPaddings{25, 20, 20, 50};
    static constexpr Paddings areaPaddings{1, 1, 1, 1};

    // What an identifier names.
    struct Identifier {
        enum class Kind { energyValues, energyLossValues, values, fit, marker };
        Kind kind = Kind::energyValues;
        ImpactSite site = ImpactSite::unidentified;  // energyLossValues
        int distribution = 0;                        // values, fit, marker: 1 x, 2 y, 3 z (0 … 9)
        int marker = 0;                              // marker
        friend bool operator==(const Identifier&, const Identifier&) = default;
    };
    static std::optional<Identifier> decode(long long code);
    static int lossIdentifier(ImpactSite site);

    explicit PlasmaDistributionPlot(QObject* parent = nullptr);

    // The hosting view of the energy histogram (the last of plotViews).
    PlotHostingView* energyView() const;
    // The energy histogram's graph, which spans the figure: an empty
    // figure's reason stands there, not cut off by a third-wide velocity graph.
    QCustomPlot* mainGraph() const override;

    // Keeps the view and lays the hosting views out; what else the view holds stays.
    void setupPlot(QWidget* view) override;
    // Three distribution views side by side under the energy view.
    void layoutPlotViews() override;
    void updatePlot() override;

    std::size_t recordCount(int identifier) const override;
    std::optional<double> number(int identifier, int field, std::size_t record) const override;

private:
    void buildFigures();
    void buildVelocityFigure(QCustomPlot* graph, const PlasmaDistributionPlotData::DistributionPlotData& d, int index);
    void buildEnergyFigure(QCustomPlot* graph);
    void buildEmptyFigure(QCustomPlot* graph);

    QPointer<PlotHostingView> energyView_;
};

}  // namespace corvelian
