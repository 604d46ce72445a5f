/*
 * Checks the beam maps that computeIonBeamMap builds by placing the ions' sensor impacts or plane
 * crossings in a square grid, then turning each cell's weight sum or weighted mean into a colour.
 * Small hand-computed grids fix the cell limits, the colour rows and the results for empty or
 * degenerate input. A plain loop over random ions then serves as a second computation that the map
 * must match exactly. The x-plane map also prints its points to the standard output, so tests that
 * meet this capture the output around the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PlotInputs.h"
#include "app/analysis/ColorBarDefinitions.h"
#include "app/analysis/IonBeamMapCoding.h"
#include "app/analysis/IonBeamMapComputation.h"
#include "platform/BinaryPropertyListWriter.h"
#include "support/OutputCapture.h"

namespace corvelian {
namespace {

using plottest::inputsOf;
using plottest::PlotIon;

ProjectInputs cells(std::int64_t n) {
    ProjectInputs p;
    p.mapBins = n;
    return p;
}

// A hitting ion at (u, v) on the default sensor (facing +x at the origin, radius 15).
PlotIon onSensor(float u, float v, float weight = 1, float energy = 1) {
    // The default sensor faces +x, so its in-plane coordinates u and v are simply y and z.
    PlotIon ion;
    ion.impact = Vec3{0, u, v};
    ion.weight = weight;
    ion.energy = energy;
    return ion;
}

PlotIon crossingX(float y, float z, float weight = 1) {
    PlotIon ion;
    // Keeps the ion out of the sensor map, so that only its crossing point can be counted.
    ion.hit = false;
    ion.xCrossing = Vec2{y, z};
    ion.weight = weight;
    return ion;
}

// Cells are stored row by row from the bottom: i runs along the horizontal axis and j upwards. The
// image has its rows the other way round, so cell (i, j) is pixel (n − 1 − j) · n + i.
float cell(const IonBeamPlotData& d, std::int64_t i, std::int64_t j) {
    return d.cells[static_cast<std::size_t>(j * d.cellsPerAxis + i)];
}

// The codes 0 to 3 are also the stored form, so reordering the maps would change the meaning of
// saved lists. An unknown code gives no map when looked up and throws a DecodingError when
// decoded.
TEST(IonBeamMap, CodesDescriptionsAndStoredForm) {
    const char* names[] = {"Ion Sensor", "x-Plane", "y-Plane", "z-Plane"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(code(allIonBeamMaps[static_cast<std::size_t>(i)]), i);
        EXPECT_EQ(ionBeamMapFromCode(i), allIonBeamMaps[static_cast<std::size_t>(i)]);
        EXPECT_EQ(description(allIonBeamMaps[static_cast<std::size_t>(i)]), names[i]);
    }
    EXPECT_FALSE(ionBeamMapFromCode(-1));
    EXPECT_FALSE(ionBeamMapFromCode(4));
    const std::vector<IonBeamMap> maps{IonBeamMap::zPlane, IonBeamMap::ionSensor};
    const auto bytes = platform::PropertyListEncoder::encode(maps);
    EXPECT_EQ(platform::PropertyListDecoder(bytes).root().value(),
              platform::Value::array({platform::Value::integer(3), platform::Value::integer(0)}));
    EXPECT_EQ(platform::PropertyListDecoder::decode<std::vector<IonBeamMap>>(bytes), maps);
    EXPECT_THROW(platform::PropertyListDecoder::decode<std::vector<IonBeamMap>>(platform::writeBinaryPropertyList(
                     platform::Value::array({platform::Value::integer(4)}))),
                 platform::DecodingError);
}

TEST(IonBeamMap, TitlesRangesAndAxes) {
    ProjectInputs p;
    p.xPlanePosition = 0;
    p.yPlanePosition = 150;
    p.zPlanePosition = -2.5f;
    // The order is x0, y0, x1, y1, so the vertical range of this boundary is {-6, 8}.
    p.zCrossingRange = Boundary{-5, -6, 7, 8};
    EXPECT_EQ(mapTitle(IonBeamMap::ionSensor, p), QStringLiteral("Ion Sensor"));
    EXPECT_EQ(mapTitle(IonBeamMap::xPlane, p), QStringLiteral("Ion Beam crossing x = 0.0mm"));
    EXPECT_EQ(mapTitle(IonBeamMap::yPlane, p), QStringLiteral("Ion Beam crossing y = 150.0mm"));
    EXPECT_EQ(mapTitle(IonBeamMap::zPlane, p), QStringLiteral("Ion Beam crossing z = -2.5mm"));
    EXPECT_EQ(mapRanges(IonBeamMap::ionSensor, p)[1], (std::vector<double>{-15, 15}));
    EXPECT_EQ(mapRanges(IonBeamMap::xPlane, p)[0], (std::vector<double>{100, 300}));
    EXPECT_EQ(mapRanges(IonBeamMap::zPlane, p)[1], (std::vector<double>{-6, 8}));
    EXPECT_EQ(mapAxisTitles(IonBeamMap::ionSensor)[0], QStringLiteral("Sensor x (mm)"));
    EXPECT_EQ(mapAxisTitles(IonBeamMap::xPlane)[1], QStringLiteral("z (mm)"));
    EXPECT_EQ(mapAxisTitles(IonBeamMap::yPlane)[0], QStringLiteral("x (mm)"));
    EXPECT_EQ(mapAxisTitles(IonBeamMap::zPlane)[1], QStringLiteral("y (mm)"));
}

// The ion neither hits nor crosses a plane, so no map counts it. Title and axis ranges must still
// be filled, which lets an empty plot keep its frame.
TEST(IonBeamMap, WithoutCountedIonsNoImage) {
    std::vector<PlotIon> ions{onSensor(1, 1)};
    ions[0].hit = false;
    for (const IonBeamMap map : allIonBeamMaps) {
        for (const ColorCode code : {ColorCode::ionDensity, ColorCode::ionEnergy}) {
            const IonBeamPlotData d = computeIonBeamMap(inputsOf(ions), code, map, PlotTheme::black);
            EXPECT_FALSE(d.image) << description(map);
            EXPECT_FALSE(d.colorBar);
            EXPECT_EQ(d.xRange.size(), 2u);
            EXPECT_FALSE(d.title.isEmpty());
            EXPECT_TRUE(d.annotations.empty() && d.markers.empty());
        }
    }
}

TEST(IonBeamMap, OneIonsDensityFillsTheTopOfTheTable) {
    const IonBeamPlotData d = computeIonBeamMap(inputsOf({onSensor(1, 10, 2)}, cells(4)), ColorCode::ionDensity,
                                                IonBeamMap::ionSensor, PlotTheme::black);
    // u = 1 → floor((1/15 + 1) · 2) = 2; v = 10 → floor((10/15 + 1) · 2) = 3.
    EXPECT_EQ(cell(d, 2, 3), 2.0f);
    EXPECT_EQ(cell(d, 0, 0), 0.0f);
    ASSERT_TRUE(d.image);
    EXPECT_EQ(d.image->width, 4);
    const PlotColorTable table = colorTable(PlotCT::idlRainbow);
    // Row 0 of the image is the top: j = 3.
    EXPECT_EQ(d.image->pixels[0 * 4 + 2], table.packedPixel(255));
    // A density of 0 is a value and gets the table's first colour, unlike a cell without a mean,
    // which stays at pixel 0. The scale runs from 0 to the largest sum, here the single weight of
    // 2.
    for (std::size_t p = 0; p < 16; ++p) {
        if (p == 2) continue;
        EXPECT_EQ(d.image->pixels[p], table.packedPixel(0)) << p;
    }
    ASSERT_TRUE(d.colorBar);
    EXPECT_EQ(d.colorBar->range, (std::vector<float>{0, 2}));
    EXPECT_EQ(d.colorBar->title, QStringLiteral("Ion Density (arb. units)"));
}

TEST(IonBeamMap, ACellHoldsTheWeightedMeanOfItsIons) {
    // The first two ions share cell (2, 2): (1 · 2 + 3 · 4) / (1 + 3) = 3.5. The third is alone in
    // cell (0, 0) with weight 0, so its mean would be 0 / 0.
    std::vector<PlotIon> ions{onSensor(1, 1, 1, 2), onSensor(1.5f, 1.5f, 3, 4), onSensor(-14, -14, 0, 3)};
    const IonBeamPlotData d =
        computeIonBeamMap(inputsOf(ions, cells(4)), ColorCode::ionEnergy, IonBeamMap::ionSensor, PlotTheme::black);
    EXPECT_EQ(cell(d, 2, 2), 3.5f);
    EXPECT_TRUE(std::isnan(cell(d, 0, 0)));  // only an ion of weight 0: no value
    EXPECT_TRUE(std::isnan(cell(d, 3, 3)));  // no ion
    ASSERT_TRUE(d.image);
    // The colour range is that of the ions' energies, not of the cell means, of which 3.5 is the
    // only one. Cell row j = 2 is image row 4 − 1 − 2 = 1.
    const PlotColorTable table = colorTable(PlotCT::idl16Level);
    // Range [2, 4]: 3.5 is row round(0.75 · 255) = 191; cells without value show nothing.
    EXPECT_EQ(d.image->pixels[1 * 4 + 2], table.packedPixel(191));
    EXPECT_EQ(d.image->pixels[3 * 4 + 0], 0u);
    EXPECT_EQ(d.colorBar->range, (std::vector<float>{2, 4}));
}

// Ranges are half open: the lower end belongs to the first cell, while the upper end would give
// index n, one past the last cell. On the sensor, u = 15 gives floor((1 + 1) · 0.5 · n) = n and is
// dropped. The limits are a square of side 2r.
TEST(IonBeamMap, WhichPointsACellKeeps) {
    struct Case {
        const char* name;
        IonBeamMap map;
        PlotIon ion;
        bool counted;
    };
    // New project: x0 100, y0 −100, x1 300, y1 100; sensor radius 15.
    const Case cases[] = {
        {"sensor at -r", IonBeamMap::ionSensor, onSensor(-15, 0), true},
        {"sensor at +r", IonBeamMap::ionSensor, onSensor(15, 0), false},
        {"sensor below -r", IonBeamMap::ionSensor, onSensor(0, -15.01f), false},
        {"plane at x0, y0", IonBeamMap::xPlane, crossingX(100, -100), true},
        {"plane below x0", IonBeamMap::xPlane, crossingX(99.99f, 0), false},
        {"plane below y0", IonBeamMap::xPlane, crossingX(200, -100.01f), false},
        {"plane at x1", IonBeamMap::xPlane, crossingX(300, 0), false},
        {"plane at y1", IonBeamMap::xPlane, crossingX(200, 100), false},
        {"plane just inside", IonBeamMap::xPlane, crossingX(299.99f, 99.99f), true},
    };
    for (const Case& c : cases) {
        const IonBeamPlotData d = computeIonBeamMap(inputsOf({c.ion}), ColorCode::ionDensity, c.map, PlotTheme::black);
        // With a single ion of weight 1 the sum over the cells is exactly 1 or 0, whichever cell
        // the ion falls in.
        float total = 0;
        for (float v : d.cells) total += v;
        EXPECT_EQ(total, c.counted ? 1.0f : 0.0f) << c.name;
        EXPECT_EQ(d.image.has_value(), c.counted) << c.name;
    }
}

// With two cells per axis of 100 mm each, x = 150 falls in cell 0 and x = 250 in cell 1. Each
// plane expects a different cell, so a map that read another plane's crossing would fail.
TEST(IonBeamMap, PlanesPlaceThePointsOfTheirOwnCrossings) {
    PlotIon ion;
    ion.xCrossing = Vec2{150, 0};
    ion.yCrossing = Vec2{250, 50};
    ion.zCrossing = Vec2{101, -99};
    const auto inputs = inputsOf({ion}, cells(2));
    const struct {
        IonBeamMap map;
        std::int64_t i, j;
    } cases[] = {{IonBeamMap::xPlane, 0, 1}, {IonBeamMap::yPlane, 1, 1}, {IonBeamMap::zPlane, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(cell(computeIonBeamMap(inputs, ColorCode::ionDensity, c.map, PlotTheme::black), c.i, c.j), 1.0f)
            << description(c.map);
}

TEST(IonBeamMap, TheXPlaneListsEveryCrossingPointWithItsCell) {
    // The listing includes points outside the range, with index 0 for a coordinate below it: x =
    // 50 is printed as 0 although the map does not count that point. With 50 cells, x = 150 gives
    // 50 / 200 · 50 = 12.5, so 12, and −3.25 gives 96.75 / 200 · 50 = 24.19, so 24. The third ion
    // has no crossing and no line.
    std::vector<PlotIon> ions{crossingX(150, -3.25f), crossingX(50, 0), onSensor(1, 1)};
    for (const IonBeamMap map : allIonBeamMaps) {
        testsupport::captureOutput();
        computeIonBeamMap(inputsOf(ions), ColorCode::ionDensity, map, PlotTheme::black);
        const std::string out = testsupport::capturedOutput();
        if (map == IonBeamMap::xPlane)
            EXPECT_EQ(out, "[150.0, -3.25] -> [12, 24]\n[50.0, 0.0] -> [0, 25]\n");
        else
            EXPECT_EQ(out, "") << description(map);
    }
}

// A crossing range wider than the largest float (its width overflows one):
// a point in its middle lies in the middle cell, in the map and the listing.
TEST(IonBeamMap, ARangeWiderThanAFloatPlacesAPointWithinIt) {
    ProjectInputs wide = cells(4);
    // The width of 6e38 exceeds the float limit of about 3.4e38. Computed with enough range, 0
    // lies at 3 / 6 · 4 = 2 and 2e38 at 5 / 6 · 4 = 3.33, so cell 3.
    wide.xCrossingRange = Boundary{-3e38f, -100, 3e38f, 100};
    testsupport::captureOutput();
    const IonBeamPlotData d =
        computeIonBeamMap(inputsOf({crossingX(0, 0), crossingX(2e38f, 0)}, wide), ColorCode::ionDensity,
                          IonBeamMap::xPlane, PlotTheme::black);
    EXPECT_EQ(testsupport::capturedOutput(), "[0.0, 0.0] -> [2, 2]\n[2e+38, 0.0] -> [3, 2]\n");
    EXPECT_EQ(cell(d, 2, 2), 1.0f);
    EXPECT_EQ(cell(d, 3, 2), 1.0f);
    // Divided by an infinite width, the point at 0 would land in column 0 instead.
    EXPECT_EQ(cell(d, 0, 2), 0.0f);
}

// Each case removes one thing the image needs: a radius or range width to divide by, cells to
// fill, or a spread of values for the colour scale. In the last case both ions have energy 1, so
// the colour range has no width.
TEST(IonBeamMap, NoImageForADegenerateGeometryOrRange) {
    ProjectInputs noRadius;
    noRadius.ionSensor.radius = 0;
    ProjectInputs flat;
    flat.xCrossingRange = Boundary{100, -100, 100, 100};
    ProjectInputs noCells = cells(0);
    struct Case {
        const char* name;
        std::vector<PlotIon> ions;
        ProjectInputs project;
        IonBeamMap map;
        ColorCode code;
    } cases[] = {
        {"a sensor without radius", {onSensor(0, 0)}, noRadius, IonBeamMap::ionSensor, ColorCode::ionDensity},
        {"a range with equal ends", {crossingX(100, 0)}, flat, IonBeamMap::xPlane, ColorCode::ionDensity},
        {"no cells", {onSensor(0, 0)}, noCells, IonBeamMap::ionSensor, ColorCode::ionDensity},
        {"one energy", {onSensor(0, 0), onSensor(5, 5)}, {}, IonBeamMap::ionSensor, ColorCode::ionEnergy},
    };
    for (const Case& c : cases) {
        const IonBeamPlotData d = computeIonBeamMap(inputsOf(c.ions, c.project), c.code, c.map, PlotTheme::black);
        EXPECT_FALSE(d.image) << c.name;
        EXPECT_FALSE(d.colorBar) << c.name;
        EXPECT_EQ(d.xRange.size(), 2u) << c.name;
    }
}

TEST(IonBeamMap, SpeedCodesMapThermalSpeedsInTheGivenTheme) {
    // Must be the thermal speed the map divides by for the default inputs, as the cells are
    // expected in units of it: 2σ reads 2 and −σ reads −1. The division may round, hence the float
    // comparisons with a tolerance.
    const float sigma = thermalSpeed(1, 100);
    PlotIon fast = onSensor(1, 1);
    fast.velocity = Vec3{2 * sigma, 0, 0};
    PlotIon slow = onSensor(-10, -10);
    slow.velocity = Vec3{-sigma, 0, 0};
    const IonBeamPlotData d = computeIonBeamMap(inputsOf({fast, slow}, cells(2)), ColorCode::launchXSpeed,
                                                IonBeamMap::ionSensor, PlotTheme::white);
    EXPECT_EQ(d.theme, PlotTheme::white);
    EXPECT_FLOAT_EQ(cell(d, 1, 1), 2.0f);
    EXPECT_FLOAT_EQ(cell(d, 0, 0), -1.0f);
    ASSERT_TRUE(d.colorBar);
    EXPECT_FLOAT_EQ(d.colorBar->range[1], 2.0f);
    EXPECT_EQ(d.colorBar->colorTable, PlotCT::idl33);
}

// The row is round((value − 2) / 2 · 255): 3 gives 127.5 and goes up to 128, while 2.0039 and
// 2.0040 lie on either side of the step at 0.5. Both range ends have a colour; values outside the
// range, NaN and infinity give pixel 0.
TEST(IonBeamMap, TableRowsOfValues) {
    const std::vector<float> range{2, 4};
    const PlotColorTable table = colorTable(PlotCT::idl33);
    struct Case {
        float value;
        std::int64_t row;  // −1: no colour
    } cases[] = {{2, 0}, {4, 255}, {3, 128}, {1.99f, -1}, {4.01f, -1}, {NAN, -1}, {INFINITY, -1}, {2.0039f, 0},
                 {2.0040f, 1}};
    std::vector<float> values;
    for (const Case& c : cases) values.push_back(c.value);
    const std::vector<std::uint32_t> pixels = colorTableIndices(values, range, PlotCT::idl33);
    for (std::size_t k = 0; k < values.size(); ++k)
        EXPECT_EQ(pixels[k], cases[k].row < 0 ? 0u : table.packedPixel(cases[k].row)) << values[k];
}

// The map's cells from plain steps: each counted ion's point placed by the
// disc's own coordinates (or the boundary's arithmetic), the sums per cell.
std::vector<float> referenceCells(const AnalysisInputs& inputs, IonBeamMap map, ColorCode code) {
    const auto n = inputs.project.mapBins;
    // Sums are kept in float and added in ion order, because the results are compared for exact
    // equality and another precision or order could change the last bits.
    std::vector<float> sw(static_cast<std::size_t>(n * n), 0), swv(sw.size(), 0);
    const auto values = colorCodeValues(code, inputs.simulation.columns());
    const IonColumns& c = inputs.simulation.columns();
    for (std::size_t k = 0; k < inputs.simulation.size(); ++k) {
        std::vector<float> point;
        float i = 0, j = 0;
        if (map == IonBeamMap::ionSensor) {
            if (!inputs.simulation.isHittingSensor[k]) continue;
            point = inputs.project.ionSensor.discCoordinates(c.impactPosition.at(k).toVector());
            const float r = inputs.project.ionSensor.radius;
            i = std::floor((point[0] / r + 1) * 0.5f * static_cast<float>(n));
            j = std::floor((point[1] / r + 1) * 0.5f * static_cast<float>(n));
        } else {
            // This branch reads the x-plane crossing whatever other plane is asked for, so the
            // function is a reference for the ion sensor and the x-plane only.
            if (c.xPlaneCrossingPoint.at(k).empty()) continue;
            point = c.xPlaneCrossingPoint.at(k).toVector();
            const Boundary& b = inputs.project.xCrossingRange;
            i = std::floor((point[0] - b.x0) / (b.x1 - b.x0) * static_cast<float>(n));
            j = std::floor((point[1] - b.y0) / (b.y1 - b.y0) * static_cast<float>(n));
        }
        // Tested on the floored floats before any cast: a value just below the range gives −1 and
        // is dropped, where casting first would cut it to cell 0. The negated form also drops NaN.
        if (!(i >= 0 && j >= 0 && i < static_cast<float>(n) && j < static_cast<float>(n))) continue;
        const auto at = static_cast<std::size_t>(j) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i);
        sw[at] += inputs.simulation.weight[k];
        if (code != ColorCode::ionDensity) swv[at] += values[k] * inputs.simulation.weight[k];
    }
    std::vector<float> out(sw.size());
    // A density cell without ions stays 0, while a mean over zero weight is NaN, whether the cell
    // is empty or holds only weightless ions.
    for (std::size_t a = 0; a < out.size(); ++a)
        out[a] = code == ColorCode::ionDensity ? sw[a] : (sw[a] == 0 ? NAN : swv[a] / sw[a]);
    return out;
}

TEST(IonBeamMap, EqualsThePlainStepsOnRandomIons) {
    plottest::XorShift32 random;
    std::vector<PlotIon> ions(20000);
    for (PlotIon& ion : ions) {
        ion.hit = random() % 3 != 0;
        ion.impact = Vec3{random.uniform(-20, 20), random.uniform(-20, 20), random.uniform(-20, 20)};
        // About half of the ions get a crossing. The points overshoot the default range of 100 to
        // 300 by 100 mm either side of 0 on each side by 20 mm, so the edge rules are used as
        // well.
        if (random() % 2) ion.xCrossing = Vec2{random.uniform(80, 320), random.uniform(-120, 120)};
        ion.weight = random.uniform(0, 1);
        ion.energy = 0.5f * static_cast<float>(random() % 20);
    }
    ProjectInputs p = cells(37);
    p.ionSensor = DiskElectrode(ElectrodeType::solid, {300, 2, -1}, {-0.6f, 0.8f, 0}, 15);
    const AnalysisInputs inputs = inputsOf(ions, p);
    for (const IonBeamMap map : {IonBeamMap::ionSensor, IonBeamMap::xPlane}) {
        for (const ColorCode code : {ColorCode::ionDensity, ColorCode::ionEnergy}) {
            // Swallows the x-plane listing, which would print a line for each crossing, thousands
            // in this test; the text itself is not checked here.
            testsupport::captureOutput();
            const IonBeamPlotData d = computeIonBeamMap(inputs, code, map, PlotTheme::black);
            testsupport::capturedOutput();
            const std::vector<float> expected = referenceCells(inputs, map, code);
            ASSERT_EQ(d.cells.size(), expected.size());
            for (std::size_t a = 0; a < expected.size(); ++a) {
                // NaN equals nothing, itself included, so cells without a value need their own
                // check.
                if (std::isnan(expected[a]))
                    EXPECT_TRUE(std::isnan(d.cells[a])) << a;
                else
                    ASSERT_EQ(d.cells[a], expected[a]) << description(map) << " cell " << a;
            }
        }
    }
}

}  // namespace
}  // namespace corvelian
