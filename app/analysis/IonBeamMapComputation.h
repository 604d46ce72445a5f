#pragma once

#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/analysis/AnalysisInputs.h"
#include "app/analysis/ColorBarDefinitions.h"
#include "app/analysis/IonBeamMap.h"
#include "app/plotdata/ColorBarDefinition.h"
#include "app/plotdata/ColorCode.h"
#include "app/plotdata/PlotAnnotation.h"
#include "app/plotdata/PlotCT.h"
#include "app/plotdata/PlotData.h"
#include "app/plotdata/PlotMarker.h"
#include "app/common/PlotTheme.h"

// Ion-beam maps: where the ions of a simulation arrive on the ion sensor or
// cross one of the three crossing planes, as mapBins × mapBins cells coloured
// by a colour code. A plain function of a snapshot, safe on any thread; its
// only side effect is the x-plane map's listing of the crossing points
// (the libraries' output sink, platform/StandardOutput.h).
namespace corvelian {

// A map image as packed pixels: each a 32-bit word whose bytes in memory
// order are 255, red, green, blue (0 where a cell shows no colour), row by
// row from the top (the highest y cells), each row from the lowest x.
struct MapImage {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    friend bool operator==(const MapImage&, const MapImage&) = default;
};

// What the ion-beam plot draws. Two records are equal when their ids are.
class IonBeamPlotData final : public PlotData {
public:
    IonBeamPlotData(PlotTheme theme, std::optional<MapImage> image, std::vector<double> xRange,
                    std::vector<double> yRange, QString xTitle, QString yTitle, QString title,
                    PlotAnnotations annotations, std::optional<ColorBarDefinition> colorBar,
                    std::vector<PlotMarker> markers);

    QUuid id;
    PlotTheme theme;
    std::optional<MapImage> image;
    std::vector<double> xRange;  // mm
    std::vector<double> yRange;  // mm
    QString xTitle;
    QString yTitle;
    QString title;
    PlotAnnotations annotations;
    std::optional<ColorBarDefinition> colorBar;
    std::vector<PlotMarker> markers;

    // The cell values: cell (i, j) at j · cellsPerAxis + i (i along x, j
    // along y, both from the low end); NaN for a cell without value. Under
    // ionDensity every cell has a value (the summed weights, 0 for none).
    std::int64_t cellsPerAxis = 0;
    std::vector<float> cells;

    friend bool operator==(const IonBeamPlotData& a, const IonBeamPlotData& b) { return a.id == b.id; }
};

// "Ion Sensor", or "Ion Beam crossing x = " + the plane's position in the
// shortest text of its Float + "mm" ("Ion Beam crossing x = 0.0mm").
QString mapTitle(IonBeamMap map, const ProjectInputs& project);

// The x and y ranges of a map: [−r, r] twice for the sensor (its radius), the
// plane's crossing range [x0, x1] and [y0, y1] otherwise.
std::array<std::vector<double>, 2> mapRanges(IonBeamMap map, const ProjectInputs& project);

// "Sensor x (mm)"/"Sensor y (mm)", "y (mm)"/"z (mm)", "x (mm)"/"z (mm)", "x (mm)"/"y (mm)".
std::array<QString, 2> mapAxisTitles(IonBeamMap map);

// One counted ion of a map: its cell (any integers: those outside 0..<n
// belong to no cell), its colour-code value times its weight, its weight.
struct IonBeamEntry {
    std::int64_t i = 0;
    std::int64_t j = 0;
    float weightedValue = 0;
    float weight = 0;
};

// The entries of the ions the map counts, in ion order: hitting ions placed
// by their impact position in the sensor disc's coordinates, cell floor((u/r
// + 1) · 0.5 · n) per axis; for a plane, the ions that crossed it, cell
// floor((p − x0)/(x1 − x0) · n) per axis (a point below x0 or y0 gets a
// negative cell). values: one per ion (ignored under ionDensity). None for a
// sensor radius of 0 or a range with equal ends, or n below 1.
std::vector<IonBeamEntry> ionBeamEntries(const AnalysisInputs& inputs, ColorCode colorCode, IonBeamMap map,
                                         std::int64_t cellsPerAxis, std::span<const float> values);

// One packed pixel per value: row round((v − a)/(b − a) · 255) (halves away
// from zero) of the table, 0 outside the table or for a value that is not a
// number. The table is loaded once.
std::vector<std::uint32_t> colorTableIndices(std::span<const float> values, std::span<const float> range,
                                             PlotCT colorTable);

// The map of the snapshot: cells from the entries (Σ weight under
// ionDensity, else Σ weight · value / Σ weight; a cell without weight has no
// value), the image over [0, largest] (ionDensity) or the colour bar's range
// and its colour bar, the ranges, titles and title. No image and no colour bar
// when no cell has a value (ionDensity: the largest is not above 0), the code
// has no colour-bar definition, or the bar's range is not two different
// finite values. Under xPlane every ion with a crossing point writes
// "[y, z] -> [i, j]" (the cell clamped below at 0) to the output sink,
// all lines at once. The record takes `theme`.
IonBeamPlotData computeIonBeamMap(const AnalysisInputs& inputs, ColorCode colorCode, IonBeamMap map, PlotTheme theme);

}  // namespace corvelian
