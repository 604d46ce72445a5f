/*
 * Checks which range, title, colour table and thermal speed a colour code gets for a set of
 * inputs. Some codes have a fixed range or take it from the project, while the energy and speed
 * codes read theirs from the ions and so have no answer without them. Speed codes also divide by a
 * thermal speed, which must exist. The last test covers turning an answer into the record that
 * describes the bar.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "PlotInputs.h"
#include "app/analysis/ColorBarDefinitions.h"

namespace corvelian {
namespace {

using plottest::inputsOf;
using plottest::PlotIon;

// The values are unsorted and the largest speed on each axis is negative (−2, −4 and −0.75), so a
// plain maximum would give a wrong range. The ion off the sensor holds the highest energy and the
// largest x speed; leaving it out would shrink the energy range from {2, 7} to {2, 5}.
std::vector<PlotIon> threeIons() {
    std::vector<PlotIon> ions(3);
    ions[0].energy = 2, ions[0].velocity = Vec3{1.5f, -4.0f, 0.5f};
    ions[1].energy = 7, ions[1].velocity = Vec3{-2.0f, 3.0f, 0.25f};
    ions[2].energy = 5, ions[2].velocity = Vec3{1.0f, 1.0f, -0.75f};
    ions[1].hit = false;  // every ion counts, on the sensor or not
    return ions;
}

TEST(ColorBarDefinitions, RangesTitlesAndTablesPerCode) {
    ProjectInputs project;
    // The time range must come from this setting, not from the ions' own times.
    project.tofRange = {0, 6.39f};
    const AnalysisInputs inputs = inputsOf(threeIons(), project);
    struct Case {
        ColorCode code;
        std::vector<float> range;
        const char* title;
        PlotCT table;
    } cases[] = {
        {ColorCode::ionDensity, {0, 1}, "Ion Density (arb. units)", PlotCT::idlRainbow},
        {ColorCode::ionEnergy, {2, 7}, "Initial Ion Energy (eV)", PlotCT::idl16Level},
        {ColorCode::timeOfFlight, {0, 6.39f}, "Ion Time of Flight (\u00b5s)", PlotCT::idl16Level},
        {ColorCode::azimuth, {-180, 180}, "Initial Ion Azimuth (\u00ba)", PlotCT::idl16Level},
        {ColorCode::elevation, {-90, 90}, "Initial Ion Elevation  (\u00ba)", PlotCT::idl16Level},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(description(c.code)));
        const auto answer = colorBarDefinition(c.code, inputs);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->range, c.range);
        EXPECT_EQ(answer->title, QString::fromUtf8(c.title));
        EXPECT_EQ(answer->colorTable, c.table);
        EXPECT_EQ(answer->levels, 64);
        EXPECT_FALSE(answer->thermalSpeed);
    }
}

TEST(ColorBarDefinitions, WithoutIonsOnlyTheEnergyAndSpeedCodesHaveNoAnswer) {
    const AnalysisInputs inputs = inputsOf({});
    for (const ColorCode code : allColorCodes) {
        const bool perIon = code == ColorCode::ionEnergy || code == ColorCode::launchXSpeed ||
                            code == ColorCode::launchYSpeed || code == ColorCode::launchZSpeed;
        EXPECT_EQ(colorBarDefinition(code, inputs).has_value(), !perIon) << description(code);
    }
    // An empty time range still gives an answer, with an empty range, unlike the codes that need
    // ions.
    ProjectInputs emptyRange;
    emptyRange.tofRange = {};
    const auto time = colorBarDefinition(ColorCode::timeOfFlight, inputsOf({}, emptyRange));
    ASSERT_TRUE(time);
    EXPECT_TRUE(time->range.empty());
}

TEST(ColorBarDefinitions, TheThermalSpeedInMillimetresPerMicrosecond) {
    EXPECT_NEAR(thermalSpeed(1, 1), 8.0202f, 1e-4f);
    // The speed goes with the square root of the first argument over the second: 8.0202 · √(5/10)
    // = 5.6711.
    EXPECT_NEAR(thermalSpeed(5, 10), 5.6711f, 1e-4f);
    EXPECT_EQ(thermalSpeed(0, 10), 0.0f);
}

TEST(ColorBarDefinitions, SpeedCodesSpanTheLargestMagnitudeInThermalSpeeds) {
    ProjectInputs project;
    project.energyDistribution = EnergyDistribution::maxwellBoltzman(1);
    const AnalysisInputs inputs = inputsOf(threeIons(), project, {1, 1, 10, 10});
    const float sigma = thermalSpeed(1, 1);
    struct Case {
        ColorCode code;
        float largest;
        const char* title;
    } cases[] = {
        {ColorCode::launchXSpeed, 2.0f, "Intial Speed/Thermal Speed (X)"},
        {ColorCode::launchYSpeed, 4.0f, "Intial Speed/Thermal Speed (Y)"},
        {ColorCode::launchZSpeed, 0.75f, "Intial Speed/Thermal Speed (Z)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto answer = colorBarDefinition(c.code, inputs);
        ASSERT_TRUE(answer);
        // The range is symmetric about zero, so zero speed sits in the middle of the colours. For
        // x it runs to 2.0 / 8.0202, about 0.249, on either side.
        EXPECT_EQ(answer->range, (std::vector<float>{-(c.largest / sigma), c.largest / sigma}));
        EXPECT_EQ(answer->title, QString::fromUtf8(c.title));
        EXPECT_EQ(answer->colorTable, PlotCT::idl33);
        EXPECT_EQ(answer->thermalSpeed, sigma);
        const std::vector<float> values = colorBarValues(c.code, inputs.simulation, *answer);
        const std::vector<float> raw = colorCodeValues(c.code, inputs.simulation.columns());
        ASSERT_EQ(values.size(), 3u);
        // The values are divided by the same sigma as the range, so they fit the bar. The
        // comparison is exact: multiplying by a rounded 1/sigma could differ in the last bit.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(values[i], raw[i] / sigma);
    }
}

TEST(ColorBarDefinitions, SpeedCodesHaveNoAnswerWithoutAThermalSpeed) {
    ProjectInputs uniform;
    uniform.energyDistribution = EnergyDistribution::uniform();
    ProjectInputs cold;
    cold.energyDistribution = EnergyDistribution::beam(0);
    // Neither distribution gives a speed to divide by, so there is no answer rather than an
    // infinite range.
    for (const ProjectInputs& project : {uniform, cold})
        EXPECT_FALSE(colorBarDefinition(ColorCode::launchZSpeed, inputsOf(threeIons(), project)));
    ProjectInputs kappa;
    kappa.energyDistribution = EnergyDistribution::kappa(2, 5);
    // The first argument of kappa, 2, acts as the temperature; the 5 doesn't enter the thermal
    // speed.
    EXPECT_EQ(colorBarDefinition(ColorCode::launchYSpeed, inputsOf(threeIons(), kappa))->thermalSpeed,
              thermalSpeed(2, 100));
}

TEST(ColorBarDefinitions, TheRecordIsLinearWithTheAxisOwnLabels) {
    ColorBarAnswer answer;
    answer.title = QStringLiteral("t");
    answer.colorTable = PlotCT::idl33;
    // The record's range is the second argument; the answer's own range isn't set here.
    const ColorBarDefinition record = colorBarRecord(answer, {0, 3});
    EXPECT_TRUE(record.colors.empty());
    EXPECT_EQ(record.type, ColorBarDefinition::AxisType::linear);
    EXPECT_EQ(record.formatter, ColorBarDefinition::FormatterType::none);
    EXPECT_EQ(record.range, (std::vector<float>{0, 3}));
    EXPECT_EQ(record.colorTable, PlotCT::idl33);
    EXPECT_EQ(record.title, QStringLiteral("t"));
}

}  // namespace
}  // namespace corvelian
