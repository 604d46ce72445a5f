/*
 * Tests the plot data made from the ions' launch energies and velocities. The energy part is a
 * weighted histogram with one series per impact site and lines of text on where the ions ended.
 * The velocity part is one histogram per component, in units of the thermal speed and with a
 * Gaussian fit. energyGrid makes ions with known weights and sites, and distributionOf computes
 * the record or throws when there is none. Either part can be absent without the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Calcora/Fit/FitHelpers.h"
#include "PlotInputs.h"
#include "app/analysis/ColorBarDefinitions.h"
#include "app/analysis/PlasmaDistribution.h"
#include "app/plotdata/PlotThemeColors.h"

namespace corvelian {
namespace {

using plottest::inputsOf;
using plottest::PlotIon;

// One ion per launch energy 1 … 10 eV with the given weights and sites.
std::vector<PlotIon> energyGrid(const std::vector<float>& weights, const std::vector<ImpactSite>& sites) {
    // Sites are handed out in turn and start again when the list is used up, so the list must not
    // be empty. The velocity components differ from each other, growing with the index at
    // different rates, so each has a range of its own.
    std::vector<PlotIon> ions;
    for (std::size_t k = 0; k < weights.size(); ++k) {
        PlotIon ion;
        ion.energy = static_cast<float>(k + 1);
        ion.weight = weights[k];
        ion.site = sites[k % sites.size()];
        ion.velocity = Vec3{static_cast<float>(k), 0.5f * static_cast<float>(k), -static_cast<float>(k)};
        ions.push_back(ion);
    }
    return ions;
}

const std::vector<float> kTenWeights{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

PlasmaDistributionPlotData distributionOf(const std::vector<PlotIon>& ions, ProjectInputs project = {},
                                          plottest::SimulationValues values = {}, PlotTheme theme = PlotTheme::black) {
    const auto data = makePlasmaDistributionPlotData(inputsOf(ions, std::move(project), values), theme);
    // Without this, a test that expects data would read an empty optional.
    if (!data) throw std::runtime_error("no energy distribution");
    return *data;
}

std::vector<std::string> texts(const PlotAnnotations& annotations) {
    std::vector<std::string> out;
    // An annotation without a plain label shows up as an empty string, so the number of lines
    // still matches.
    for (const auto& a : annotations) out.push_back(a.label.value_or(QString()).toStdString());
    return out;
}

TEST(PlasmaDistribution, NothingUnderAUniformDistributionOrWithoutIons) {
    ProjectInputs uniform;
    // A uniform distribution gives no record at all, even with valid ions. The second check has
    // the default distribution but no ions.
    uniform.energyDistribution = EnergyDistribution::uniform();
    EXPECT_FALSE(makePlasmaDistributionPlotData(inputsOf(energyGrid(kTenWeights, {ImpactSite::ionSensor}), uniform),
                                                PlotTheme::black));
    EXPECT_FALSE(makePlasmaDistributionPlotData(inputsOf({}), PlotTheme::black));
}

TEST(PlasmaDistribution, EveryGridEnergyHasItsBinTheTopOneIncluded) {
    const auto data = distributionOf(energyGrid(kTenWeights, {ImpactSite::ionSensor}));
    ASSERT_TRUE(data.energyDistributionData);
    const auto& e = *data.energyDistributionData;
    ASSERT_EQ(e.x.size(), 11u);  // n = 10, one bin more
    for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(e.x[i], static_cast<float>(i + 1));
    // The ion of k eV has weight k and falls in the bin at index k - 1, so the top energy fills
    // index 9. The extra bin at 11 eV stays 0.
    EXPECT_EQ(e.y, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
    // The visible range starts half a step below the lowest energy and ends at the highest, which
    // leaves the extra bin out of view.
    EXPECT_EQ(e.xRange, (std::vector<double>{0.5f, 10}));
    EXPECT_EQ(e.yRange, (std::vector<double>{0, 1.1f * 10}));
    EXPECT_EQ(e.title, QStringLiteral("Maxwell-Bolzmann Distribution (1.0 eV)"));
    EXPECT_EQ(e.xTitle, QStringLiteral("Ion Energy (eV)"));
    EXPECT_EQ(e.yTitle, QStringLiteral("Ion Number (arb. units)"));
    // Column 0 holds the energies and column 1 the numbers. Other columns and positions past the
    // end give nothing.
    EXPECT_EQ(data.energyNumber(0, 9), 10.0f);
    EXPECT_EQ(data.energyNumber(1, 9), 10.0f);
    EXPECT_FALSE(data.energyNumber(2, 0));
    EXPECT_FALSE(data.energyNumber(0, 11));
}

TEST(PlasmaDistribution, SiteSeriesAndIonFateLines) {
    using S = ImpactSite;
    struct Case {
        const char* name;
        std::vector<float> weights;
        std::vector<ImpactSite> sites;
        std::vector<std::string> lines;
        std::vector<ImpactSite> series;
    };
    const std::vector<float> eights{1, 1, 1, 1, 1, 1, 1, 1};
    // Shares are taken by weight, and the loss is what didn't reach the sensor: five of eight
    // equal ions arrive in the fourth case, so it is 37.5%. A site of no weight keeps its series
    // but loses its line. With a total of 0 there are no shares, and so no lines.
    const Case cases[] = {
        {"every ion on the sensor", eights, {S::ionSensor}, {"Total Ion Loss: 0.0%", "Ion Sensor: 100.0%"}, {S::ionSensor}},
        {"no ion on the sensor",
         eights,
         {S::wall, S::impactTarget, S::wall, S::wall},
         {"Total Ion Loss: 100.0%", "Target: 25.0%", "Wall: 75.0%"},
         {S::impactTarget, S::wall}},
        {"a site whose ions weigh nothing",
         {1, 0, 1, 0, 1, 0, 1, 0},
         {S::ionSensor, S::grid},
         {"Total Ion Loss: 0.0%", "Ion Sensor: 100.0%"},
         {S::ionSensor, S::grid}},
        {"an eighth on the target",
         eights,
         {S::impactTarget, S::ionSensor, S::ionSensor, S::stopped, S::ionSensor, S::ionSensor, S::ionSensor,
          S::unidentified},
         {"Total Ion Loss: 37.5%", "Unidentified: 12.5%", "Ion Sensor: 62.5%", "Target: 12.5%",
          "Stopped by Simulation: 12.5%"},
         {S::unidentified, S::ionSensor, S::impactTarget, S::stopped}},
        {"no weight at all", {0, 0, 0, 0}, {S::ionSensor, S::wall}, {}, {S::ionSensor, S::wall}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = distributionOf(energyGrid(c.weights, c.sites));
        const auto& e = *data.energyDistributionData;
        EXPECT_EQ(texts(e.annotations), c.lines);
        // The series come in a fixed order of sites and not in that of the ions: the target is hit
        // first in the fourth case but listed third.
        std::vector<ImpactSite> series;
        for (const auto& [site, values] : e.yLost) {
            series.push_back(site);
            EXPECT_EQ(values.size(), e.y.size());
        }
        EXPECT_EQ(series, c.series);
    }
}

TEST(PlasmaDistribution, IonFateLinesPlacesAndColours) {
    using S = ImpactSite;
    // The sites alternate, so the ions of 1 and 3 eV reach the sensor and those of 2 and 4 eV hit
    // the grid.
    const auto data = distributionOf(energyGrid({1, 1, 1, 1}, {S::ionSensor, S::grid}), {}, {}, PlotTheme::white);
    const auto& a = data.energyDistributionData->annotations;
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].location, (std::vector<double>{0.7, 0.85}));
    EXPECT_EQ(a[0].color, toQColor(themeTextColor(PlotTheme::white)));
    EXPECT_EQ(a[0].coordinates, PlotAnnotation::Coordinates::normal);
    EXPECT_EQ(a[0].alignment, PlotAnnotation::Alignment::bottom);
    EXPECT_EQ(a[0].fontSize, 11.0f);
    // Each line sits 0.05 below the one before. The odd decimal is what 0.85 - 0.05 gives in
    // doubles, and the comparison is exact.
    EXPECT_EQ(a[1].location, (std::vector<double>{0.7, 0.7999999999999999}));
    EXPECT_EQ(a[1].color, toQColor(tessel::Color(tessel::ColorCase::greenCrayola)));
    EXPECT_EQ(a[2].location[1], 0.7999999999999999 - 0.05);
    EXPECT_EQ(a[2].color, toQColor(tessel::Color(tessel::ColorCase::burntSiennaCrayola)));
    // Index 1 is the 2 eV bin, where the grid took one ion; index 0 is 1 eV, where it took none. A
    // site no ion reached has no numbers at all.
    EXPECT_EQ(data.lostNumber(S::grid, 1, 1), 1.0f);
    EXPECT_EQ(data.lostNumber(S::grid, 1, 0), 0.0f);
    EXPECT_EQ(data.lostNumber(S::grid, 0, 1), 2.0f);
    EXPECT_FALSE(data.lostNumber(S::wall, 1, 0));
    EXPECT_FALSE(data.lostNumber(S::grid, 2, 0));
}

TEST(PlasmaDistribution, WithoutAStepNoEnergyDataWithoutAThermalSpeedNoVelocities) {
    const auto ions = energyGrid(kTenWeights, {ImpactSite::ionSensor});
    // None of these steps gives a usable number of bins: energies 9 eV apart at a step of 1e-30
    // would need about 9e30. The velocities don't depend on the step and are still made.
    for (const float step : {0.0f, -1.0f, NAN, 1e-30f}) {
        const auto data = distributionOf(ions, {}, {100, step, 10, 10});
        EXPECT_FALSE(data.energyDistributionData) << step;
        EXPECT_EQ(data.velocityDistributionData.size(), 3u);
    }
    ProjectInputs cold;
    // A beam of 0 eV has no thermal speed to divide the velocities by, but its energies can still
    // be counted.
    cold.energyDistribution = EnergyDistribution::beam(0);
    const auto data = distributionOf(ions, cold);
    EXPECT_TRUE(data.energyDistributionData);
    EXPECT_TRUE(data.velocityDistributionData.empty());
}

TEST(PlasmaDistribution, VelocitiesInTheTargetsFrame) {
    std::vector<PlotIon> ions(3);
    ions[0].velocity = Vec3{1, 2, 3};
    ions[1].velocity = Vec3{-0.5f, 0.25f, 4};
    ions[2].velocity = Vec3{2};  // a component missing counts as 0
    const auto columns = inputsOf(ions).simulation.columns();
    // The target faces along +x, so its frame matches the recorded axes and the velocities come
    // back unchanged. The result is ordered by component first and ion second.
    const DiskElectrode facing(ElectrodeType::solid, {0, 0, 0}, {1, 0, 0}, 15);
    auto same = targetFrameVelocities(columns, facing);
    EXPECT_EQ(same[0], (std::vector<float>{1, -0.5f, 2}));
    EXPECT_EQ(same[2], (std::vector<float>{3, 4, 0}));
    // A typed direction along +x of another length turns nothing either.
    for (const float x : {2.0f, 0.99999994f}) {
        const DiskElectrode longer(ElectrodeType::solid, {0, 0, 0}, {x, 0, 0}, 15);
        // The comparison is exact, so a direction of another length must not scale the velocities
        // or leave rounding from a rotation.
        EXPECT_EQ(targetFrameVelocities(columns, longer), same) << x;
    }
    const DiskElectrode tilted(ElectrodeType::solid, {0, 0, 0}, {0, 0.6f, 0.8f}, 15);
    const auto turned = targetFrameVelocities(columns, tilted);
    // Turning the whole columns has to give the same bits as turning each ion by the electrode's
    // own transform.
    for (std::size_t i = 0; i < 3; ++i) {
        std::vector<float> v{same[0][i], same[1][i], same[2][i]};
        const std::vector<float> expected = tilted.transform().rotate(v);
        for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(turned[c][i], expected[c]) << i << "," << c;
    }
}

TEST(PlasmaDistribution, EachComponentOverItsOwnRangeInFiftyTwoBinsWithAGaussianFit) {
    // Has to be made from the same values as the default inputs, since the result is compared
    // exactly further down.
    const float sigma = thermalSpeed(1, 100);
    std::vector<PlotIon> ions;
    // 6,001 ions cover -3 to 3 thermal speeds evenly. Their weights, not their density, form a
    // Gaussian with mean 0.5 and width 0.8, which the fit should find again.
    for (int k = -3000; k <= 3000; ++k) {
        const float xi = static_cast<float>(k) / 1000;
        PlotIon ion;
        // The second component covers half the range of the first, and the third is the same for
        // all ions, so its range shrinks to one value.
        ion.velocity = Vec3{xi * sigma, 0.5f * xi * sigma, 2.0f};
        ion.weight = std::exp(-0.5f * ((xi - 0.5f) / 0.8f) * ((xi - 0.5f) / 0.8f));
        ions.push_back(ion);
    }
    const auto data = distributionOf(ions, {}, {}, PlotTheme::white);
    EXPECT_EQ(data.theme, PlotTheme::white);
    EXPECT_EQ(data.thermalSpeed, sigma);
    ASSERT_EQ(data.velocityDistributionData.size(), 3u);
    const auto& x = data.velocityDistributionData[0];
    // 52 bins have 51 gaps between their starts, so the last one starts at the highest speed and
    // catches the ion there.
    ASSERT_EQ(x.x.size(), 52u);
    EXPECT_NEAR(x.xRange[0], -3, 1e-5);
    EXPECT_NEAR(x.xRange[1], 3, 1e-5);
    EXPECT_FLOAT_EQ(x.x[51], static_cast<float>(x.xRange[1]));  // the last bin starts at the range's end
    EXPECT_NEAR(data.velocityDistributionData[1].xRange[1], 1.5, 1e-5);
    EXPECT_EQ(data.velocityDistributionData[2].xRange[0], data.velocityDistributionData[2].xRange[1]);
    float total = 0;
    for (float v : x.y) total += v;
    float weights = 0;
    for (const PlotIon& ion : ions) weights += ion.weight;
    // The bins add the weights in another order than this loop, so the float sums agree only
    // within a tolerance.
    EXPECT_NEAR(total, weights, 1e-3f * weights);  // no ion dropped

    ASSERT_TRUE(x.fit);
    const float halfBin = 3.0f / 51;  // the bins are placed at their lower edges
    // The spacing is 6 / 51, so the lower edges shift the curve left by 3 / 51, about 0.059. The
    // mean is found near 0.44, while the width isn't affected.
    EXPECT_NEAR(x.fit->parameters[1], 0.5f - halfBin, 0.01f);
    EXPECT_NEAR(x.fit->parameters[2], 0.8f, 0.02f);
    ASSERT_EQ(x.xFit.size(), 100u);
    EXPECT_EQ(x.xFit.front(), static_cast<float>(x.xRange[0]));
    // The curve is the fitted model evaluated at 100 points from the start of the range, finer
    // than the 52 bins.
    EXPECT_EQ(x.yFit, calcora::gaussModel(x.xFit, x.fit->parameters));
    // Each fitted parameter under its own name: the mean, then the width.
    ASSERT_EQ(x.annotations.size(), 2u);
    const auto& label = *x.annotations[0].attributedLabel;
    EXPECT_EQ(tessel::plainText(label),
              QString::fromUtf8("\u27e8vx/\u03c3\u27e9 = ") + QString::number(x.fit->parameters[1], 'f', 3));
    EXPECT_EQ(tessel::plainText(*x.annotations[1].attributedLabel),
              QString::fromUtf8("width(vx/\u03c3) = ") + QString::number(x.fit->parameters[2], 'f', 3));
    EXPECT_EQ(label[0].color, toQColor(themeTextColor(PlotTheme::white)));
    EXPECT_EQ(label[0].font.pointSizeF(), 11);
    EXPECT_EQ(x.annotations[0].location, (std::vector<double>{0.1, 0.9}));
    EXPECT_EQ(x.annotations[1].location, (std::vector<double>{0.1, 0.8}));
    EXPECT_EQ(x.annotations[0].fontSize, 12.0f);
    EXPECT_EQ(tessel::plainText(*x.attributedTitle), QStringLiteral("p(vx)dvx"));
    EXPECT_EQ(tessel::plainText(*x.attributedXTitle), QString::fromUtf8("Speed (vx/\u03c3)"));
    EXPECT_EQ((*x.attributedXTitle)[0].color, toQColor(themeTextColor(PlotTheme::white)));
    EXPECT_EQ(x.yTitle, QStringLiteral("Number of Ions (arb. units)"));
    EXPECT_EQ(x.number(0, 1), x.x[1]);
    EXPECT_EQ(x.fitNumber(1, 99), x.yFit[99]);
    // The fitted curve has its own length, so the limit here is 100 points and not the number of
    // bins.
    EXPECT_FALSE(x.fitNumber(1, 100));
}

}  // namespace
}  // namespace corvelian
