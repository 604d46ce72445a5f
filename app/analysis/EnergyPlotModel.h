#pragma once

#include <QString>
#include <QUuid>

#include <cstddef>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/analysis/AnalysisInputs.h"
#include "app/plotdata/PlotAnnotation.h"
#include "app/plotdata/PlotAxisLabel.h"
#include "app/plotdata/PlotData.h"
#include "app/plotdata/PlotMarker.h"
#include "app/common/PlotTheme.h"

// The temperature dependence: the simulation's ions weighted anew under the
// project's energy distribution at a series of plasma temperatures; for each
// temperature the share of the weight that reaches the ion sensor and the
// mass resolution of the weighted time-of-flight line. A plain function of a
// snapshot, safe on any thread; it writes its log lines (channel
// "EnergyPlotModel") and nothing else.
namespace corvelian {

// What the temperature-dependence plot draws. Two records are equal when their ids are.
class EnergyPlotData final : public PlotData {
public:
    // leftTicks are the tick locations; leftLabels one label per location
    // (labels must hold at least as many), in the theme's text colour, 3
    // points off the axis.
    EnergyPlotData(PlotTheme theme, std::vector<float> x, std::vector<float> massResolution,
                   std::vector<float> efficiency, std::vector<float> xRange, std::optional<QString> xTitle,
                   std::vector<float> massResolutionRange, std::vector<float> efficiencyRange,
                   std::optional<QString> yTitle, std::span<const float> tickLocations,
                   std::span<const QString> tickLabels, std::optional<QString> title, PlotAnnotations annotations,
                   std::vector<PlotMarker> markers);

    QUuid id;
    PlotTheme theme;
    std::vector<float> x;               // temperatures, eV
    std::vector<float> massResolution;  // one per temperature
    std::vector<float> efficiency;      // per cent, mapped into the mass-resolution range
    std::vector<float> xRange;
    std::optional<QString> xTitle;
    std::vector<float> massResolutionRange;  // the range of both y axes
    std::vector<float> efficiencyRange;      // the per-cent range mapped from: [0, 110]
    std::optional<QString> yTitle;
    std::vector<double> leftTicks;  // efficiency ticks, in mass-resolution coordinates
    std::vector<PlotAxisLabel> leftLabels;
    std::optional<QString> title;
    PlotAnnotations annotations;
    std::vector<PlotMarker> markers;

    // Field 0: x[index], field 1: massResolution[index] (efficiency[index]);
    // none for another field or an index beyond the lists.
    std::optional<float> number(int field, std::size_t index) const;
    std::optional<float> efficiencyNumber(int field, std::size_t index) const;

    friend bool operator==(const EnergyPlotData& a, const EnergyPlotData& b) { return a.id == b.id; }
};

// One temperature of the series, as computed (before the mapping of the plot).
struct TemperaturePoint {
    float temperature = 0;        // eV
    float width = 0;              // µs, of the line at half its maximum
    float massResolution = 0;     // peak time / (2 · width)
    float efficiencyPercent = 0;  // (1 − lost) · 100, lost the share of the weight off the sensor
    std::string logMessage;       // the line written for it
};

struct TemperatureDependence {
    EnergyPlotData plotData;
    std::vector<TemperaturePoint> points;  // in grid order; temperatures without a width left out
};

// The width of a line at `fraction` of its maximum and the position of the
// maximum (the first largest value): the crossings of crossingTime (MassLine.h)
// at maximum · fraction. None for an empty line or one without a positive
// maximum.
std::optional<std::pair<float, float>> peakWidth(std::span<const float> x, std::span<const float> y, float fraction);

// The temperature dependence of the snapshot.
// Grid: energyBins temperatures E0 + i · step, step = (E1 − E0) / energyBins
// over the project's energy range [E0, E1]. Per temperature: the ions'
// weights under the distribution with that temperature (kappa keeps its
// kappa, uniform stays uniform) and the step as energy step — equal, ion by
// ion, to ionWeights; the line of the hitting ions' flight times in the
// window (as the mass line's, filtered by the project's filter from 4 bins
// on); its width at half maximum; R = peak / (2 · width); lost = (total −
// weight on the sensor) / total. One debug line per point: "energy: <T>eV
// width: <w> mass resolution: <R rounded> efficiency: <e>%".
// The plot maps the efficiency from [0, 110] % into the mass-resolution range
// (lowest and highest finite resolution, widened by a tenth of their span;
// [0, 1] without finite values; a single value v ± |v|/10, ±1 at 0), with
// ticks 0.0% … 100.0%; x range [0, E1].
// None (an empty plot) when tofBins is below 2 or too large, the tau range or
// the energy range is not two finite rising values, t0 is not positive, or
// energyBins is negative or too large. The record and its labels take `theme`.
std::optional<TemperatureDependence> fetchEnergyPlotData(const AnalysisInputs& inputs, PlotTheme theme);

// The weights that ionWeights gives every ion under `distribution` and
// `step`, computed from the distinct launch energies once: build it once per
// snapshot, then ask for any number of distributions.
class IonWeightTable {
public:
    explicit IonWeightTable(const SimulationInputs& simulation);

    // Calls add(i, weight) for every ion in ion order (used where it is defined).
    template <typename Add>
    void visit(const EnergyDistribution& distribution, float step, Add&& add) const;

    // The same for G distributions of one kind in one pass over the ions:
    // add(i, w) with w[t] the weight of ion i under distributions[t], each
    // equal to what visit gives.
    template <std::size_t G, typename Add>
    void visitGroup(const std::array<EnergyDistribution, G>& distributions, float step, Add&& add) const;

    std::vector<float> weights(const EnergyDistribution& distribution, float step) const;

private:
    const SimulationInputs& simulation_;
    std::vector<float> energies_;            // the distinct launch energies
    std::vector<std::uint32_t> energyOf_;    // per ion, its index in energies_
};

}  // namespace corvelian
