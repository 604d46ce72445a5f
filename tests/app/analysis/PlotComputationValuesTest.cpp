// The plot computations on ions whose values a damaged or unusual recording
// can hold: values that are not numbers, infinities, the largest floats, all
// ions at one energy. Every computation answers (possibly with no data) under
// every colour code and map, and what it answers is consistent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "app/analysis/EnergyPlotModel.h"
#include "app/analysis/IonBeamMapComputation.h"
#include "app/analysis/MassLine.h"
#include "app/analysis/PlasmaDistribution.h"
#include "support/OutputCapture.h"
#include "tests/app/analysis/PlotInputs.h"

namespace {

using namespace corvelian;
using namespace plottest;

// The three values most likely to upset a computation: comparisons with kNaN are false, kInf minus
// itself is no number, and a sum or square of kMax overflows to infinity.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();

// Eleven ions around 10 µs, with one value of ion 5 replaced.
template <typename Change>
std::vector<PlotIon> ionsWith(Change change) {
    std::vector<PlotIon> ions;
    for (int k = 0; k < 11; ++k) {
        PlotIon ion;
        // The times run from 9.9 to 10.1 µs in steps of 0.02, centred on the 10 µs that
        // SimulationValues gives an ion of 0 eV. Ion 5 is the middle one, at 10.0 µs and 6 eV.
        ion.timeOfFlight = 9.9f + 0.02f * static_cast<float>(k);
        ion.energy = 1.0f + static_cast<float>(k);
        ion.velocity = Vec3{1, 0.1f * static_cast<float>(k), -0.1f};
        ion.impact = Vec3{0, static_cast<float>(k) - 5, 1};
        ion.xCrossing = Vec2{static_cast<float>(k) * 10, 1};
        ion.yCrossing = Vec2{static_cast<float>(k) * 10, 1};
        ion.zCrossing = Vec2{static_cast<float>(k) * 10, 1};
        ions.push_back(ion);
    }
    // The change gets the finished ion by reference, so it overrides an ordinary value while the
    // other ten ions keep theirs.
    change(ions[5]);
    return ions;
}

TEST(PlotComputationValues, EveryComputationAnswersOnUnusualIonValues) {
    struct Case {
        const char* name;
        std::vector<PlotIon> ions;
    };
    // Each row but the last alters a single ion, so a computation still has ten ordinary ions to
    // answer for. The last row changes nothing here, since the callback sees only ion 5; the loop
    // below gives all its ions one energy.
    const Case cases[] = {
        {"a time not a number", ionsWith([](PlotIon& i) { i.timeOfFlight = kNaN; })},
        {"an infinite time", ionsWith([](PlotIon& i) { i.timeOfFlight = kInf; })},
        {"an energy not a number", ionsWith([](PlotIon& i) { i.energy = kNaN; })},
        {"an infinite energy", ionsWith([](PlotIon& i) { i.energy = kInf; })},
        {"the largest energy", ionsWith([](PlotIon& i) { i.energy = kMax; })},
        {"a negative energy", ionsWith([](PlotIon& i) { i.energy = -kMax; })},
        {"a weight not a number", ionsWith([](PlotIon& i) { i.weight = kNaN; })},
        {"an infinite weight", ionsWith([](PlotIon& i) { i.weight = kInf; })},
        {"a Jacobian not a number", ionsWith([](PlotIon& i) { i.jacobian = kNaN; })},
        {"a velocity not a number", ionsWith([](PlotIon& i) { i.velocity = Vec3{kNaN, kNaN, kNaN}; })},
        {"an infinite velocity", ionsWith([](PlotIon& i) { i.velocity = Vec3{kInf, -kInf, kInf}; })},
        {"an impact not a number", ionsWith([](PlotIon& i) { i.impact = Vec3{kNaN, kNaN, kNaN}; })},
        {"the largest impact", ionsWith([](PlotIon& i) { i.impact = Vec3{0, kMax, -kMax}; })},
        {"a crossing not a number", ionsWith([](PlotIon& i) { i.xCrossing = i.yCrossing = i.zCrossing = Vec2{kNaN, kNaN}; })},
        {"an infinite crossing", ionsWith([](PlotIon& i) { i.xCrossing = i.yCrossing = i.zCrossing = Vec2{kInf, -kInf}; })},
        {"angles not a number", ionsWith([](PlotIon& i) { i.azimuth = i.elevation = kNaN; })},
        {"all at one energy", ionsWith([](PlotIon&) {})},
    };
    // Copied by value, since the table is const and the one-energy row overwrites its ions.
    for (Case c : cases) {
        if (std::string(c.name) == "all at one energy")
            for (PlotIon& ion : c.ions) ion.energy = 3;
        ProjectInputs project;
        // Different bin counts let the sizes below tell their source: 20 values in a line or
        // series come from tofBins, 64 cells from mapBins as 8 × 8.
        project.tofBins = 20;
        project.mapBins = 8;
        project.energyBins = 5;
        const AnalysisInputs inputs = inputsOf(c.ions, project);
        testsupport::captureOutput();
        for (const ColorCode code : allColorCodes) {
            const auto line = computeMassLine(inputs, code, PlotTheme::black);
            // No line at all is an accepted answer. If there is one, it has a value for each of
            // the 20 time bins, though eleven ions leave at least nine of them empty.
            if (line) {
                ASSERT_EQ(line->plotData.y.size(), 20u) << c.name;
                for (const auto& series : line->plotData.yBinned) EXPECT_EQ(series.size(), 20u) << c.name;
                EXPECT_EQ(line->plotData.colorBar.has_value(), !line->plotData.yBinned.empty()) << c.name;
            }
            for (const IonBeamMap map : allIonBeamMaps) {
                const IonBeamPlotData d = computeIonBeamMap(inputs, code, map, PlotTheme::black);
                // The cells cover the full grid even when there is no image.
                EXPECT_EQ(d.cells.size(), 64u) << c.name << " " << description(map);
                if (d.image) {
                    EXPECT_EQ(d.image->pixels.size(), 64u) << c.name;
                }
                EXPECT_EQ(d.image.has_value(), d.colorBar.has_value()) << c.name;
            }
        }
        const auto temperature = fetchEnergyPlotData(inputs, PlotTheme::black);
        if (temperature) {
            for (const TemperaturePoint& p : temperature->points) EXPECT_FALSE(p.logMessage.empty()) << c.name;
        }
        const auto distribution = makePlasmaDistributionPlotData(inputs, PlotTheme::black);
        testsupport::capturedOutput();
        // Unlike the mass line and the temperature plot, the distribution must be there for each
        // row.
        EXPECT_TRUE(distribution.has_value()) << c.name;
    }
}

TEST(PlotComputationValues, IonsAtOneEnergyFillTheFirstColourBinOfTheirTimeBins) {
    std::vector<PlotIon> ions = ionsWith([](PlotIon&) {});
    for (PlotIon& ion : ions) ion.energy = 3;
    ProjectInputs project;
    project.tofBins = 20;
    const auto line = computeMassLine(inputsOf(ions, project), ColorCode::ionEnergy, PlotTheme::black);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->plotData.yBinned.size(), 65u);
    // Lowest and highest energy are both 3, so the colour range has no width; a bin worked out as
    // (3 - 3) / (3 - 3) would be no number.
    EXPECT_EQ(line->plotData.colorBar->range, (std::vector<float>{3, 3}));
    // All series equal the whole line, which holds only if the first already contains all the ions
    // and the later ones add none.
    for (const auto& series : line->plotData.yBinned) EXPECT_EQ(series, line->plotData.y);
}

}  // namespace
