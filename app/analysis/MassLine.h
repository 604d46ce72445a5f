#pragma once

#include <QString>
#include <QUuid>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Tessel/AxisTitle.h"
#include "app/analysis/AnalysisInputs.h"
#include "app/analysis/ColorBarDefinitions.h"
#include "app/plotdata/ColorBarDefinition.h"
#include "app/plotdata/ColorCode.h"
#include "app/plotdata/PlotAnnotation.h"
#include "app/plotdata/PlotAxisLabel.h"
#include "app/plotdata/PlotData.h"
#include "app/plotdata/PlotMarker.h"
#include "app/common/PlotTheme.h"

// The mass line: the time-of-flight signal of the ions that hit the sensor,
// each counted with its weight, filtered by the project's filter and
// normalised to a sum of 1; its peak, the crossings of 10, 50 and 90 % of its
// maximum on both sides, and the time and mass resolution that follow.
//
// Every function here is a plain function of its arguments: it reads a
// snapshot (AnalysisInputs) and writes nothing shared, so it runs on any
// thread. The caller stores the results into the simulation
// (storeMassLineResults) on the thread that owns it.
namespace corvelian {

class Simulation;

// The six results the mass line gives the simulation (µs, the resolutions
// without unit).
struct MassLineResults {
    float timeAtPeak = 0;
    std::array<float, 2> timeAt10Percent{};  // before and after the peak
    std::array<float, 2> timeAt50Percent{};
    std::array<float, 2> timeAt90Percent{};
    float timeResolution = 0;  // timeOfFlightOf0eV / (t50 after − t50 before)
    float massResolution = 0;  // timeOfFlightOf0eV / (2 · (t50 after − t50 before))
};

// Writes the results into the simulation in the order of the fields above.
void storeMassLineResults(Simulation& simulation, const MassLineResults& results);

// What the mass-line plot draws. Two records are equal when their ids are.
class MassLinePlotData final : public PlotData {
public:
    // yAutomaticRange is [lo − h, hi + h] with lo, hi the extremes of y and
    // h = (hi − lo)/2 ([−0.5, 1.5] for an empty y); upperTicks are the tick
    // values, upperLabels one label per pair of value and text (the shorter
    // list counts), in the theme's text colour, 3 points off the axis.
    MassLinePlotData(std::vector<float> x, std::vector<float> y, std::vector<std::vector<float>> yBinned,
                     std::vector<float> xRange, std::optional<QString> xTitle, std::vector<float> yRange,
                     std::optional<QString> yTitle, std::optional<QString> title, std::span<const float> tickValues,
                     std::span<const QString> tickLabels, PlotAnnotations annotations, std::vector<PlotMarker> markers,
                     std::optional<ColorBarDefinition> colorBar, PlotTheme theme);

    QUuid id;
    PlotTheme theme;
    std::vector<float> x;                     // bin positions, µs
    std::vector<float> y;                     // the normalised line
    std::vector<std::vector<float>> yBinned;  // one series per colour bin, one value per position; empty without colour
    std::vector<float> xRange;                // the time window, µs
    std::optional<QString> xTitle;
    std::vector<float> yRange;  // [0, 1.1 · maximum]
    std::vector<float> yAutomaticRange;
    std::optional<QString> yTitle;
    std::optional<QString> title;
    std::vector<double> upperTicks;  // µs
    std::vector<PlotAxisLabel> upperLabels;
    PlotAnnotations annotations;
    std::optional<ColorBarDefinition> colorBar;
    std::vector<PlotMarker> markers;

    // Field 0: x[index], field 1: y[index]; none for another field or an index
    // beyond the line.
    std::optional<float> number(int field, std::size_t index) const;
    // The same for colour series `series`: field 1 gives yBinned[series][index].
    std::optional<float> binnedNumber(int field, std::size_t index, std::size_t series) const;

    friend bool operator==(const MassLinePlotData& a, const MassLinePlotData& b) { return a.id == b.id; }
};

// A computed mass line: the plot data and the results to store.
struct MassLine {
    MassLinePlotData plotData;
    MassLineResults results;
};

// The reference time of the window: the stored peak time when it lies within
// 0.01 µs of the zero-energy time of flight, else the zero-energy time.
float referenceTime(const SimulationInputs& simulation);

// The time window: the first two factors of the tau range times t0, when
// they are finite and rising, their span finite too, and t0 is positive
// (none otherwise).
std::optional<std::array<float, 2>> timeWindow(std::span<const float> tauRange, float t0);

// The mass line of the snapshot. Steps: the window from referenceTime and the
// tau range; the flight times of the hitting ions binned by histogram's rule
// into tofBins positions from the window's start to its end; each bin the sum
// of its ions' weights (in ion order, single precision); the project's filter
// (no offset, edge off, level 5, rule 4, scale 1) when there are 4 bins or
// more; normalised to a sum of 1; peak = the first largest value; crossings
// and resolutions; markers, upper-axis ticks and annotations; with a colour
// code other than ionDensity the colour series and colour bar.
// None (nothing to store either) when tofBins is below 2 or too large, the
// window is invalid, or the line has no positive maximum (no hitting ion in
// the window, all weights 0). The record and its texts take `theme`.
std::optional<MassLine> computeMassLine(const AnalysisInputs& inputs, ColorCode colorCode, PlotTheme theme);

// The crossings of level L before and after the peak k of line y at positions
// p (as many as y): the bracketing pair found by locate on y[0..<k]
// (respectively y[k..<n]), interpolated linearly when the pair brackets L.
// A left side without bracketing pair (the peak in bin 0, a left side that
// starts above L) gives p[0]; a right side without one gives p[n − 1].
std::array<float, 2> crossingTime(std::span<const float> y, std::size_t k, std::span<const float> p, float level);

// The colour series of the mass line: for each of the levels + 1 colour bins
// (histogram's rule over the answer's range) one value per time bin, y_i
// times the running share of the bin's ions up to that colour bin; a time bin
// whose ions all lie outside the range has zeros. hitValues[j] is the colour
// value of the j-th hitting ion, hitBins[j] its time bin (timeBins for one not
// in the window). Empty when the range is not two finite values.
std::vector<std::vector<float>> massLineColorSeries(std::span<const float> hitValues,
                                                    std::span<const std::uint32_t> hitBins, std::span<const float> y,
                                                    const ColorBarAnswer& answer);

// The 19 markers of a complete line: level lines at 10, 50, 90 and 100 % of
// M across the window; the zero-energy time (burnt orange) and the peak time
// (cornflower blue) over yRange; the peak symbol labelled t_p; for each of
// 10, 50, 90 % the two crossing lines and two labelled symbols.
std::vector<PlotMarker> massLineMarkers(std::span<const float> window, std::span<const float> yRange,
                                        float timeOfFlightOf0eV, const MassLineResults& results, float maximum);

// The resolution annotations, 50 % first, then 10 %, at 95 % of the window.
PlotAnnotations massLineAnnotations(std::span<const float> window, PlotTheme theme, float timeOfFlightOf0eV,
                                    const MassLineResults& results, float maximum);

// The attributed text "m/Δm_sub = R   Δt_sub = Δns" (R and Δ·1000 rounded
// half away from zero; "inf"/"nan" when not finite).
tessel::AttributedTitle resolutionText(const QString& subscript, float resolution, float width);

// "t_sub" + the time in ns without decimals ("%.0fns" of time · 1000).
tessel::AttributedTitle crossingLabel(const QString& subscript, float time);

// Ticks of the relative time τ = t / tp over the window: a step of 0.1,
// 0.01, 0.001 or 0.0001 by the window's span in τ, the multiples of it
// strictly above τ0 up to τ1 (at most 25), each labelled "τ=" with three
// decimals (four at the step 0.0001). The values are times (τ · tp, µs).
struct TimeAxisTicks {
    std::vector<float> values;
    std::vector<QString> labels;
};
TimeAxisTicks timeAxisTicks(std::span<const float> window, float peakTime);

}  // namespace corvelian
