/*
 * Turns the ions of a snapshot into a coloured grid that shows where they meet the sensor or a
 * crossing plane. visitCountedIons is the shared walk: it picks the ions that count and gives each
 * its point and cell, and both ionBeamEntries and computeIonBeamMap build on it. computeIonBeamMap
 * sums weights per cell, turns the sums into cell values, finds a range and only then colours the
 * pixels. hasGrid tells whether cells can be formed; the walk does not ask it and may pass on
 * cells outside the map.
 */
#include "app/analysis/IonBeamMapComputation.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "Tessel/NumberText.h"
#include "app/analysis/AnalysisSupport.h"
#include "app/analysis/PlotComputationSupport.h"
#include "platform/StandardOutput.h"

namespace corvelian {

// Each constructed record gets a fresh id, and equality compares ids alone, so two maps computed
// from the same inputs differ while a copy equals its source.
IonBeamPlotData::IonBeamPlotData(PlotTheme theme, std::optional<MapImage> image, std::vector<double> xRange,
                                 std::vector<double> yRange, QString xTitle, QString yTitle, QString title,
                                 PlotAnnotations annotations, std::optional<ColorBarDefinition> colorBar,
                                 std::vector<PlotMarker> markers)
    : id(QUuid::createUuid()),
      theme(theme),
      image(std::move(image)),
      xRange(std::move(xRange)),
      yRange(std::move(yRange)),
      xTitle(std::move(xTitle)),
      yTitle(std::move(yTitle)),
      title(std::move(title)),
      annotations(std::move(annotations)),
      colorBar(std::move(colorBar)),
      markers(std::move(markers)) {}

QString mapTitle(IonBeamMap map, const ProjectInputs& project) {
    auto crossing = [](const char* axis, float position) {
        return QStringLiteral("Ion Beam crossing %1 = %2mm")
            .arg(QString::fromLatin1(axis), QString::fromStdString(tessel::shortestText(position)));
    };
    switch (map) {
        case IonBeamMap::ionSensor: return QStringLiteral("Ion Sensor");
        case IonBeamMap::xPlane: return crossing("x", project.xPlanePosition);
        case IonBeamMap::yPlane: return crossing("y", project.yPlanePosition);
        case IonBeamMap::zPlane: return crossing("z", project.zPlanePosition);
    }
    return {};
}

namespace {

// The sensor falls to the default too: computeIonBeamMap asks for the range under every map, but
// uses it only for the x-plane listing.
const Boundary& planeRange(IonBeamMap map, const ProjectInputs& project) {
    switch (map) {
        case IonBeamMap::yPlane: return project.yCrossingRange;
        case IonBeamMap::zPlane: return project.zCrossingRange;
        default: return project.xCrossingRange;
    }
}

const Vec2Column& crossingPoints(IonBeamMap map, const IonColumns& ions) {
    switch (map) {
        case IonBeamMap::yPlane: return ions.yPlaneCrossingPoint;
        case IonBeamMap::zPlane: return ions.zPlaneCrossingPoint;
        default: return ions.xPlaneCrossingPoint;
    }
}

// A cell number from its single-precision value; a value beyond the 64-bit
// integers (or not a number) gives a cell outside every map.
std::int64_t cellNumber(float value) {
    // Casting a float outside the 64-bit range is undefined, so the limits sit just inside 2^63
    // (about 9.22e18). Not-a-number fails these comparisons and also value > 0, so it becomes the
    // smallest integer, below every map.
    if (value >= -9.2e18f && value < 9.2e18f) return static_cast<std::int64_t>(value);
    return value > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Calls visit(ion, point0, point1, i, j) for every ion the map counts, in ion
// order, with the ion's point in the map's plane and its cell.
template <typename Visit>
void visitCountedIons(const AnalysisInputs& inputs, IonBeamMap map, std::int64_t cellsPerAxis, Visit&& visit) {
    const SimulationInputs& simulation = inputs.simulation;
    const IonColumns& ions = simulation.columns();
    const auto n = static_cast<float>(cellsPerAxis);
    if (map == IonBeamMap::ionSensor) {
        const DiskElectrode& disc = inputs.project.ionSensor;
        const Vec3Column& impact = ions.impactPosition;
        if (impact.isEmpty() || disc.location.size() < 3) return;
        const float r = disc.radius;
        // A disc that faces along x needs no rotation: its plane coordinates are just the y and z
        // offsets from the centre.
        const bool straight = disc.direction == std::vector<float>{1, 0, 0};
        const analysis::DiscRotation rotation(disc);
        const std::vector<float>& centre = disc.locationInDiscCoordinates();
        if (!straight && centre.size() < 3) return;
        for (std::size_t k = 0; k < simulation.size(); ++k) {
            if (!simulation.isHittingSensor[k] || impact.size[k] < 3) continue;
            const float p[3] = {impact.component[0][k], impact.component[1][k], impact.component[2][k]};
            float u, v;
            if (straight) {
                u = p[1] - disc.location[1];
                v = p[2] - disc.location[2];
            } else {
                float q[3];
                rotation.rotate(p[0], p[1], p[2], q);
                u = q[1] - centre[1];
                v = q[2] - centre[2];
            }
            // With r = 40, n = 100 and u = 10 the cell is floor(1.25 * 0.5 * 100) = 62. The upper
            // end is open: u = -40 gives cell 0, but u = 40 gives 100, which is outside 0 to 99.
            visit(k, u, v, cellNumber(std::floor((u / r + 1.0f) * 0.5f * n)),
                  cellNumber(std::floor((v / r + 1.0f) * 0.5f * n)));
        }
        return;
    }
    const Boundary& b = planeRange(map, inputs.project);
    const Vec2Column& points = crossingPoints(map, ions);
    if (points.isEmpty()) return;
    for (std::size_t k = 0; k < simulation.size(); ++k) {
        // A size of 0 marks an ion without a crossing point; a missing second component counts as
        // 0.
        if (points.size[k] == 0) continue;
        const float p0 = points.component[0][k];
        const float p1 = points.size[k] > 1 ? points.component[1][k] : 0.0f;
        visit(k, p0, p1, cellNumber(cellAlong(p0, b.x0, b.x1, n)), cellNumber(cellAlong(p1, b.y0, b.y1, n)));
    }
}

// Whether the map's geometry places ions into cells at all.
bool hasGrid(const ProjectInputs& project, IonBeamMap map, std::int64_t cellsPerAxis) {
    // Tested before callers form n * n. The tests below keep the cell formulas from dividing by
    // zero.
    if (cellsPerAxis < 1 || cellsPerAxis > analysis::kMaxMapBins) return false;
    if (map == IonBeamMap::ionSensor) return project.ionSensor.radius != 0;
    const Boundary& b = planeRange(map, project);
    return b.x1 != b.x0 && b.y1 != b.y0;
}

std::optional<ColorBarAnswer> answerFor(ColorCode colorCode, const AnalysisInputs& inputs) {
    return colorBarDefinition(colorCode, inputs);
}

// The per-ion values of the code (none under ionDensity), a column itself where
// the code reads it unchanged, else kept in storage.
std::span<const float> perIonValues(ColorCode colorCode, const AnalysisInputs& inputs,
                                    const std::optional<ColorBarAnswer>& answer, std::vector<float>& storage) {
    if (colorCode == ColorCode::ionDensity) return {};
    if (answer) return colorBarValueSpan(colorCode, inputs.simulation, *answer, storage);
    storage = colorCodeValues(colorCode, inputs.simulation.columns());
    return storage;
}

// The packed pixel of a value: its table row round((v − a) / (b − a) · 255), 0
// for a value without a row.
std::uint32_t pixelOf(const PlotColorTable& table, float a, float b, float value) {
    // For a range of 0 to 10 the value 5 gives 127.5 and so row 128.
    const float index = std::round((value - a) / (b - a) * 255.0f);
    // A value that is not a number fails the comparison and gets 0. The upper limit keeps the cast
    // valid; rows past 255 are still handed to packedPixel.
    return index >= 0.0f && index < 65536.0f ? table.packedPixel(static_cast<std::int64_t>(index)) : 0;
}

}  // namespace

std::array<std::vector<double>, 2> mapRanges(IonBeamMap map, const ProjectInputs& project) {
    if (map == IonBeamMap::ionSensor) {
        // The range is centred on 0 because the plotted points are offsets from the disc's centre.
        const double r = project.ionSensor.radius;
        return {std::vector<double>{-r, r}, std::vector<double>{-r, r}};
    }
    const Boundary& b = planeRange(map, project);
    return {std::vector<double>{b.x0, b.x1}, std::vector<double>{b.y0, b.y1}};
}

std::array<QString, 2> mapAxisTitles(IonBeamMap map) {
    switch (map) {
        case IonBeamMap::ionSensor: return {QStringLiteral("Sensor x (mm)"), QStringLiteral("Sensor y (mm)")};
        case IonBeamMap::xPlane: return {QStringLiteral("y (mm)"), QStringLiteral("z (mm)")};
        case IonBeamMap::yPlane: return {QStringLiteral("x (mm)"), QStringLiteral("z (mm)")};
        case IonBeamMap::zPlane: return {QStringLiteral("x (mm)"), QStringLiteral("y (mm)")};
    }
    return {};
}

std::vector<IonBeamEntry> ionBeamEntries(const AnalysisInputs& inputs, ColorCode colorCode, IonBeamMap map,
                                         std::int64_t cellsPerAxis, std::span<const float> values) {
    std::vector<IonBeamEntry> entries;
    if (!hasGrid(inputs.project, map, cellsPerAxis)) return entries;
    const bool density = colorCode == ColorCode::ionDensity;
    const std::vector<float>& weight = inputs.simulation.weight;
    visitCountedIons(inputs, map, cellsPerAxis, [&](std::size_t k, float, float, std::int64_t i, std::int64_t j) {
        // Ions beyond the end of values count with the value 0 but keep their weight.
        const float value = !density && k < values.size() ? values[k] : 0.0f;
        entries.push_back(IonBeamEntry{i, j, density ? 0.0f : value * weight[k], weight[k]});
    });
    return entries;
}

std::vector<std::uint32_t> colorTableIndices(std::span<const float> values, std::span<const float> range,
                                             PlotCT colorTable) {
    std::vector<std::uint32_t> pixels(values.size(), 0);
    // Without two ends there is no scale, and every pixel stays 0.
    if (range.size() < 2) return pixels;
    // The parameter hides the function of the same name, hence the qualified call.
    const PlotColorTable table = corvelian::colorTable(colorTable);
    const float a = range[0], b = range[1];
    for (std::size_t k = 0; k < values.size(); ++k) pixels[k] = pixelOf(table, a, b, values[k]);
    return pixels;
}

IonBeamPlotData computeIonBeamMap(const AnalysisInputs& inputs, ColorCode colorCode, IonBeamMap map, PlotTheme theme) {
    const ProjectInputs& project = inputs.project;
    const std::int64_t n = project.mapBins;
    const bool grid = hasGrid(project, map, n);
    const bool density = colorCode == ColorCode::ionDensity;
    const std::optional<ColorBarAnswer> answer = answerFor(colorCode, inputs);
    // Declared at this level because values may point into it until the last block is added.
    std::vector<float> valueStorage;
    const std::span<const float> values = perIonValues(colorCode, inputs, answer, valueStorage);
    const std::vector<float>& weight = inputs.simulation.weight;

    // One pass: per cell the sum of the weights and of weight · value, in ion order.
    const std::size_t cells = grid ? static_cast<std::size_t>(n * n) : 0;
    // Without a usable grid this is empty, so the visitor below must return before it stores a
    // cell.
    std::vector<std::array<float, 2>> sums(cells, std::array<float, 2>{0.0f, 0.0f});
    // The counted ions are gathered in blocks (ion, cell) before they are
    // added: the adds of a block then have their cells at hand, so the
    // processor overlaps their memory accesses on a large map.
    std::array<std::pair<std::size_t, std::uint32_t>, 4096> block;
    std::size_t filled = 0;
    // Blocks are added in the order they were filled, so each cell's floating-point sum is the
    // same as if the ions were added one by one.
    auto addBlock = [&] {
        for (std::size_t b = 0; b < filled; ++b) {
            const auto [k, c] = block[b];
            std::array<float, 2>& s = sums[c];
            s[0] += weight[k];
            if (!density) s[1] += values[k] * weight[k];
        }
        filled = 0;
    };
    std::string listing;
    const Boundary& boundary = planeRange(map, project);
    visitCountedIons(inputs, map, n, [&](std::size_t k, float p0, float p1, std::int64_t i, std::int64_t j) {
        // The listing comes before the grid test, so ions whose cell lies outside the map are
        // listed too, even when there is no usable grid.
        if (map == IonBeamMap::xPlane) {
            const auto cell = boundary.cell({p0, p1}, static_cast<float>(n));
            listing += tessel::arrayText(std::vector<float>{p0, p1}) + " -> " +
                       tessel::arrayText(std::vector<std::int64_t>{cell[0], cell[1]}) + "\n";
        }
        // Keeps the index inside sums; the extreme numbers cellNumber can return would also
        // overflow j * n.
        if (!grid || i < 0 || j < 0 || i >= n || j >= n) return;
        // Cells lie row by row from the low end: n = 100, i = 62, j = 3 gives 362.
        block[filled++] = {k, static_cast<std::uint32_t>(j * n + i)};
        if (filled == block.size()) addBlock();
    });
    // Adds the last, partly filled block; without this call its ions would be missing from the
    // sums.
    addBlock();
    platform::printLines(listing);

    std::vector<float> cellValues(cells);
    for (std::size_t c = 0; c < cells; ++c) {
        const auto [w, wv] = sums[c];
        // Values 3 and 6 with weights 2 and 1 give w = 3, wv = 12 and a mean of 4. Cells whose
        // weights add up to 0 become not-a-number, which the range search skips and pixelOf leaves
        // without colour.
        cellValues[c] = density ? w : (w == 0 ? std::numeric_limits<float>::quiet_NaN() : wv / w);
    }

    std::optional<MapImage> image;
    std::optional<ColorBarDefinition> colorBar;
    bool any = false;
    float lo = 0, hi = 0;
    for (const float v : cellValues) {
        if (!std::isfinite(v)) continue;
        if (!any || v < lo) lo = v;
        if (!any || hi < v) hi = v;
        any = true;
    }
    // Under ionDensity empty cells hold 0, a finite value, so any alone would be true for a map
    // without ions.
    const bool shows = density ? any && hi > 0 : any;
    if (shows && answer) {
        const std::vector<float> range = density ? std::vector<float>{0.0f, hi} : answer->range;
        // Equal ends would make pixelOf divide by zero.
        if (range.size() >= 2 && std::isfinite(range[0]) && std::isfinite(range[1]) && range[0] != range[1]) {
            const PlotColorTable table = corvelian::colorTable(answer->colorTable);
            MapImage m;
            m.width = m.height = static_cast<int>(n);
            m.pixels.resize(cells);
            const auto side = static_cast<std::size_t>(n);
            for (std::size_t j = 0; j < side; ++j) {
                const float* row = cellValues.data() + j * side;
                // The image starts at the top while the cells start at the low end, so rows are
                // flipped: with a side of 100, j = 0 goes to row 99.
                std::uint32_t* out = m.pixels.data() + (side - 1 - j) * side;
                for (std::size_t i = 0; i < side; ++i) out[i] = pixelOf(table, range[0], range[1], row[i]);
            }
            image = std::move(m);
            colorBar = colorBarRecord(*answer, range);
        }
    }

    auto ranges = mapRanges(map, project);
    auto titles = mapAxisTitles(map);
    IonBeamPlotData data(theme, std::move(image), std::move(ranges[0]),
                         std::move(ranges[1]), titles[0], titles[1], mapTitle(map, project), {}, std::move(colorBar),
                         {});
    // Without a grid this is 0, matching the empty cells vector.
    data.cellsPerAxis = grid ? n : 0;
    data.cells = std::move(cellValues);
    return data;
}

}  // namespace corvelian
