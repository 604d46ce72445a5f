/*
 * Checks the plot of mass resolution and sensor efficiency against plasma temperature. For each
 * temperature the ions are weighted, the times of those on the sensor are summed into a histogram,
 * and the peak's width gives the resolution. Hand-made peaks with known widths test the single
 * steps, and referencePoint recomputes whole points the plain way for random ions. Many
 * comparisons are exact to the last bit, so the order and form of float operations matter on both
 * sides. The remaining tests cover axis ranges, ticks, labels, logging and refused settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "Calcora/Histogram.h"
#include "PlotInputs.h"
#include "app/analysis/EnergyPlotModel.h"
#include "app/analysis/MassLine.h"
#include "app/plotdata/PlotThemeColors.h"
#include "support/AppLogCapture.h"

namespace corvelian {
namespace {

using plottest::inputsOf;
using plottest::PlotIon;

// Ions in the middle of the bins of [9, 11] µs (t0 = 10) with the given
// weights as Jacobians, launched at 1 eV.
std::vector<PlotIon> lineOf(const std::vector<float>& weights) {
    // N bins over the window have N − 1 spacings, since the last bin begins at 11. With 11 weights
    // the spacing is 0.2 µs and the ions sit at 9.1, 9.3 and so on up to 11.1. At least two
    // weights are needed, or the divisor is no longer positive.
    const float spacing = 2.0f / static_cast<float>(weights.size() - 1);
    std::vector<PlotIon> ions;
    for (std::size_t k = 0; k < weights.size(); ++k) {
        PlotIon ion;
        ion.timeOfFlight = 9.0f + spacing * (static_cast<float>(k) + 0.5f);
        ion.jacobian = weights[k];
        ions.push_back(ion);
    }
    return ions;
}

ProjectInputs uniformProject(std::int64_t tofBins) {
    ProjectInputs p;
    p.tofBins = tofBins;
    // A uniform distribution makes the result independent of temperature, so the weights given to
    // lineOf alone shape the peak.
    p.energyDistribution = EnergyDistribution::uniform();
    return p;
}

// The maximum 5 is in bin 5, which begins at 10 µs. Half of it, 2.5, is crossed midway between
// bins 2 and 3 and again between bins 7 and 8. That is 5 bins of 0.2 µs, a width of 1 µs, so the
// resolution is 10 / (2 · 1) = 5.
const std::vector<float> kTriangle{0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0};

TEST(EnergyPlotModel, TheTemperaturesAreTheLowerEdgesOfTheEnergyBins) {
    const auto result = fetchEnergyPlotData(inputsOf(lineOf(kTriangle), uniformProject(11)), PlotTheme::black);
    ASSERT_TRUE(result);
    const EnergyPlotData& d = result->plotData;
    // Ten bins over 0.5 to 10 eV are 0.95 eV wide. The last temperature is 0.5 + 9 · 0.95 = 9.05,
    // so the upper end of the range is not a point itself.
    ASSERT_EQ(d.x.size(), 10u);
    EXPECT_EQ(d.x[0], 0.5f);
    EXPECT_FLOAT_EQ(d.x[1], 1.45f);
    EXPECT_FLOAT_EQ(d.x[9], 9.05f);
    EXPECT_EQ(d.xRange, (std::vector<float>{0, 10}));
    // Uniform weights: the same point at every temperature.
    for (std::size_t i = 1; i < d.x.size(); ++i) {
        EXPECT_EQ(d.massResolution[i], d.massResolution[0]);
        EXPECT_EQ(d.efficiency[i], d.efficiency[0]);
    }
    EXPECT_NEAR(result->points[0].massResolution, 10.0f / 2, 1e-4f);  // peak 10 µs, width 1 µs
    EXPECT_EQ(d.xTitle, QStringLiteral("Plasma Temperature (eV)"));
    EXPECT_EQ(d.yTitle, QStringLiteral("Mass Resolution"));
    EXPECT_FALSE(d.title);
}

TEST(EnergyPlotModel, OnePointPerTemperatureLoggedInGridOrder) {
    // Every ion at 9.99 µs in 206 bins over [9, 11]: one bin, a width of one bin
    // spacing, R = 9.98537 / (2 · 2/205) = 511.75.
    std::vector<PlotIon> ions(3);
    for (PlotIon& ion : ions) ion.timeOfFlight = 9.99f;
    ProjectInputs p = uniformProject(206);
    p.energyBins = 3;
    testsupport::AppLogCapture log(ReportingLevel::debug);
    const auto result = fetchEnergyPlotData(inputsOf(ions, p), PlotTheme::black);
    ASSERT_TRUE(result);
    const auto lines = log.texts(LogChannel::EnergyPlotModel);
    ASSERT_EQ(lines.size(), 3u);
    // The width is 2/205 = 0.009756; its last digits stay open to float rounding. The resolution
    // of 511.75 is logged as 512.0.
    const std::regex line(R"(fetchPlotData\(pdf:\):\d+ energy: ([0-9.]+)eV width: 0\.0097\d+ mass resolution: 512\.0 efficiency: 100\.0%)");
    // Three bins are 9.5 / 3 eV wide, and the texts show the float values of 0.5 plus 0, 1 and 2
    // such steps.
    const char* temperatures[] = {"0.5", "3.6666667", "6.8333335"};
    for (std::size_t i = 0; i < 3; ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(lines[i], match, line)) << lines[i];
        EXPECT_EQ(match[1].str(), temperatures[i]);
    }
    // The point keeps the message without the function prefix that the logged line carries.
    EXPECT_EQ(result->points[2].logMessage.substr(0, 21), "energy: 6.8333335eV w");
}

TEST(EnergyPlotModel, KappaKeepsItsKappaAtEveryTemperature) {
    plottest::XorShift32 random;
    std::vector<PlotIon> ions(200);
    for (PlotIon& ion : ions) {
        // Only 40 distinct energies from 0 to 9.75 eV occur among the 200 ions, so many ions share
        // one.
        ion.energy = 0.25f * static_cast<float>(random() % 40);
        ion.jacobian = random.uniform(0, 1);
    }
    const AnalysisInputs inputs = inputsOf(ions);
    const IonWeightTable table(inputs.simulation);
    // The table starts from kappa at temperature 1 and is compared with distributions built afresh
    // at T. withTemperature must therefore replace the temperature and leave the 3.5 alone.
    const auto kappa = EnergyDistribution::kappa(1, 3.5f);
    for (const float T : {0.5f, 2.0f, 7.0f})
        EXPECT_EQ(table.weights(kappa.withTemperature(T), 0.95f),
                  ionWeights(inputs.simulation.ions, EnergyDistribution::kappa(T, 3.5f), 0.95f));
}

TEST(EnergyPlotModel, TheWeightTableGivesIonWeightsIonByIon) {
    plottest::XorShift32 random;
    std::vector<PlotIon> ions(5000);
    for (PlotIon& ion : ions) {
        ion.energy = 0.1f * static_cast<float>(random() % 100);
        // Negative zero equals zero but has different bits, and NaN equals nothing, not even
        // itself. Sorting or looking up ions by energy can go astray on either, so both are mixed
        // in among repeated energies.
        if (random() % 50 == 0) ion.energy = -0.0f;
        if (random() % 97 == 0) ion.energy = std::nanf("");
        ion.jacobian = random.uniform(0, 2);
        // About one ion in five lies at a pole, where the cosine of the elevation is practically
        // zero; the others stay within ±1.5 rad.
        ion.elevation = random() % 5 == 0 ? (random() % 2 ? 1.5707963f : -1.5707963f) : random.uniform(-1.5f, 1.5f);
    }
    const AnalysisInputs inputs = inputsOf(ions);
    const IonWeightTable table(inputs.simulation);
    for (const auto& distribution :
         {EnergyDistribution::uniform(), EnergyDistribution::beam(2), EnergyDistribution::maxwellBoltzman(1.5f),
          EnergyDistribution::kappa(3, 2.5f)}) {
        for (const float step : {0.1f, 0.95f}) {
            const std::vector<float> expected = ionWeights(inputs.simulation.ions, distribution, step);
            const std::vector<float> actual = table.weights(distribution, step);
            ASSERT_EQ(actual.size(), expected.size());
            for (std::size_t i = 0; i < actual.size(); ++i) {
                // NaN fails an equality check even against NaN, so it gets its own branch. The
                // other values must match bit for bit, and the first mismatch ends the test rather
                // than reporting thousands.
                if (std::isnan(expected[i])) {
                    EXPECT_TRUE(std::isnan(actual[i])) << i;
                } else {
                    ASSERT_EQ(actual[i], expected[i]) << distribution.description().toStdString() << " ion " << i;
                }
            }
        }
    }
}

TEST(EnergyPlotModel, PeakWidths) {
    const std::vector<float> x{0, 1, 2, 3, 4};
    // The expected pair is the width and the position of the maximum. The level is half the
    // maximum, and its crossings are interpolated between bins. In the second case the left
    // crossing is at 0.5 and the curve stays above 1 to the end, so the last x, 4, closes the
    // peak: 4 − 0.5 = 3.5. A maximum in the first bin is closed at x = 0 in the same way.
    struct Case {
        const char* name;
        std::vector<float> y;
        std::optional<std::pair<float, float>> expected;
    } cases[] = {
        {"a triangle", {0, 1, 2, 1, 0}, std::pair{2.0f, 2.0f}},
        {"above half to the last bin", {0, 2, 1.8f, 1.5f, 1.2f}, std::pair{3.5f, 1.0f}},
        {"the maximum in the last bin", {0, 0, 1, 1.5f, 2}, std::pair{2.0f, 4.0f}},
        {"the maximum in the first bin", {2, 0, 0, 0, 0}, std::pair{0.5f, 0.0f}},
        {"all zero", {0, 0, 0, 0, 0}, std::nullopt},
        {"a first value not a number", {std::nanf(""), 1, 2, 1, 0}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    // x is cut to the length of y, so the empty case passes two empty ranges.
    for (const Case& c : cases)
        EXPECT_EQ(peakWidth(std::span(x).first(c.y.size()), c.y, 0.5f), c.expected) << c.name;
}

TEST(EnergyPlotModel, ASinglePointGivesARangeOfATenthAroundIt) {
    ProjectInputs p = uniformProject(11);
    p.energyBins = 1;
    const auto result = fetchEnergyPlotData(inputsOf(lineOf(kTriangle), p), PlotTheme::black);
    ASSERT_TRUE(result);
    const EnergyPlotData& d = result->plotData;
    ASSERT_EQ(d.massResolution.size(), 1u);
    // A single value has no spread to scale an axis by, so the range is a tenth to either side;
    // for the triangle's 5 that is about 4.5 to 5.5.
    const float R = d.massResolution[0];
    const std::vector<float>& range = d.massResolutionRange;
    EXPECT_EQ(range, (std::vector<float>{R - R / 10, R + R / 10}));
    // All the weight reaches the sensor: 100 % on the efficiency scale.
    const float ratio = (range[1] - range[0]) / 110;
    // Efficiency is stored in the units of the resolution axis, with 0 to 110 % stretched over its
    // range. On an axis from 4.5 to 5.5, 100 % lies at 4.5 + 100/110 = 5.409, which is also where
    // the topmost left tick belongs.
    EXPECT_EQ(d.efficiency[0], 100 * ratio + range[0]);
    EXPECT_EQ(d.leftTicks.back(), static_cast<double>(100 * ratio + range[0]));
}

TEST(EnergyPlotModel, IonsOfOneEnergyGiveOneResolutionWithARangeOfATenthAroundIt) {
    // Every ion launched at 5 eV: every temperature weights them alike, so the
    // resolutions agree up to the rounding of their peak widths. The axis
    // shows them as one value, not that rounding blown up over its height.
    std::vector<PlotIon> ions;
    for (int i = 0; i < 20; ++i) {
        PlotIon ion;
        ion.timeOfFlight = 9.9f + 0.01f * static_cast<float>(i);
        ion.energy = 5;
        ions.push_back(ion);
    }
    const auto result = fetchEnergyPlotData(inputsOf(ions), PlotTheme::black);
    ASSERT_TRUE(result);
    const EnergyPlotData& d = result->plotData;
    ASSERT_FALSE(d.massResolution.empty());
    const auto [lo, hi] = std::minmax_element(d.massResolution.begin(), d.massResolution.end());
    // This is the premise of the test: the values differ by rounding only. If it fails, the range
    // checks below say nothing.
    ASSERT_LT(*hi - *lo, 1e-4f * *hi) << "the resolutions should agree";
    const std::vector<float>& range = d.massResolutionRange;
    ASSERT_EQ(range.size(), 2u);
    // An eleventh instead of a tenth leaves slack for whichever of the nearly equal values the
    // range is built on. Around 500 the lower end may be up to 454.5, while a full tenth gives
    // 450.
    EXPECT_LE(range[0], *lo - *lo / 11);
    EXPECT_GE(range[1], *hi + *hi / 11);
}

TEST(EnergyPlotModel, NoTemperaturesGiveTheEmptyScale) {
    ProjectInputs p = uniformProject(11);
    // Zero temperatures are valid and give an empty plot, whereas a negative number gives none at
    // all.
    p.energyBins = 0;
    const auto result = fetchEnergyPlotData(inputsOf(lineOf(kTriangle), p), PlotTheme::black);
    ASSERT_TRUE(result);
    const EnergyPlotData& d = result->plotData;
    EXPECT_TRUE(d.x.empty());
    EXPECT_EQ(d.massResolutionRange, (std::vector<float>{0, 1}));
    EXPECT_EQ(d.efficiencyRange, (std::vector<float>{0, 110}));
    ASSERT_EQ(d.leftLabels.size(), 6u);
    const char* labels[] = {"0.0%", "20.0%", "40.0%", "60.0%", "80.0%", "100.0%"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(d.leftLabels[i].text, QString::fromLatin1(labels[i]));
        // With the resolution range at its fallback of 0 to 1, a tick lies at its percentage over
        // 110, so 20 % is at 0.1818. The float product with 1/110 is widened only afterwards;
        // computing in double would miss the exact match.
        EXPECT_EQ(d.leftTicks[i], static_cast<double>(static_cast<float>(20 * i) * (1.0f / 110)));
        EXPECT_EQ(d.leftLabels[i].offset, 3.0);
    }
}

TEST(EnergyPlotModel, TheFilterRunsFromFourBinsOnAndLabelsTakeTheTheme) {
    for (const std::int64_t bins : {3, 4}) {
        ProjectInputs plain = uniformProject(bins);
        ProjectInputs smooth = plain;
        smooth.processingFilter = calcora::DenoisingFilter::smooth(2);
        std::vector<float> weights(static_cast<std::size_t>(bins), 1.0f);
        // One raised bin gives the filter something to flatten; a level line would keep its width
        // whether filtered or not.
        weights[1] = 4;
        const auto a = fetchEnergyPlotData(inputsOf(lineOf(weights), plain), PlotTheme::black);
        const auto b = fetchEnergyPlotData(inputsOf(lineOf(weights), smooth), PlotTheme::white);
        ASSERT_TRUE(a && b);
        // This holds both ways: with 3 bins the widths must be equal because the filter is
        // skipped, and with 4 they must differ because it ran.
        EXPECT_EQ(a->points[0].width == b->points[0].width, bins == 3) << bins << " bins";
        EXPECT_EQ(a->plotData.theme, PlotTheme::black);
        EXPECT_EQ(b->plotData.theme, PlotTheme::white);
        EXPECT_EQ(b->plotData.leftLabels[0].color, toQColor(themeTextColor(PlotTheme::white)));
    }
}

TEST(EnergyPlotModel, NoPlotWithoutValidSettings) {
    // Starts from settings that the tests above plot successfully, so a refusal can only come from
    // the change made to them.
    auto with = [](auto change) {
        ProjectInputs p = uniformProject(11);
        change(p);
        return p;
    };
    struct Case {
        const char* name;
        ProjectInputs project;
    } cases[] = {
        {"one time bin", with([](ProjectInputs& p) { p.tofBins = 1; })},
        {"a negative number of temperatures", with([](ProjectInputs& p) { p.energyBins = -1; })},
        {"a falling energy range", with([](ProjectInputs& p) { p.energyRange = {10, 0.5f}; })},
        {"one energy", with([](ProjectInputs& p) { p.energyRange = {10}; })},
        {"an infinite energy", with([](ProjectInputs& p) { p.energyRange = {0.5f, INFINITY}; })},
        {"a tau range of one value", with([](ProjectInputs& p) { p.tauRange = {1}; })},
        // Each setting within its own bound, but together hours of passes or
        // gigabytes of sums from a document of a few kilobytes.
        {"more temperatures than passes allowed", with([](ProjectInputs& p) { p.energyBins = 65537; })},
        {"time bins by temperatures beyond the largest table", with([](ProjectInputs& p) {
             // 2^22 time bins by 10 temperatures are 41,943,040 sums.
             p.tofBins = std::int64_t{1} << 22;
             p.energyBins = 10;
         })},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(fetchEnergyPlotData(inputsOf(lineOf(kTriangle), c.project), PlotTheme::black)) << c.name;
    // The time window is the tau range times the reference time, so without that time there is
    // nothing to place the bins on.
    EXPECT_FALSE(fetchEnergyPlotData(inputsOf(lineOf(kTriangle), uniformProject(11), {100, 1, 0, 0}), PlotTheme::black))
        << "no reference time";
}

// One temperature as the plain steps give it: ionWeights over all ions, the
// histogram's index lists of the hitting ions' times, their weights summed in
// index order.
std::optional<TemperaturePoint> referencePoint(const AnalysisInputs& inputs, float T, float step) {
    const SimulationInputs& s = inputs.simulation;
    const std::vector<float> w =
        ionWeights(s.ions, inputs.project.energyDistribution.withTemperature(T), step);
    // Both sums run in ion order in single precision. Float addition depends on order, so another
    // order could change the last bits and break the exact comparison.
    float total = 0, hitSum = 0;
    std::vector<float> times, hitWeights;
    for (std::size_t i = 0; i < w.size(); ++i) {
        total += w[i];
        if (!s.isHittingSensor[i]) continue;
        // times and hitWeights grow together, so an index from the histogram of times also
        // addresses the matching weight. It is not an index into the full ion list.
        hitSum += w[i];
        times.push_back(s.columns().timeOfFlight[i]);
        hitWeights.push_back(w[i]);
    }
    const float t0 = referenceTime(s);
    // With t0 = 10 and a tau range of 0.9 to 1.1, the bins cover 9 to 11 µs.
    auto h = calcora::histogram(times, std::nullopt, inputs.project.tofBins, inputs.project.tauRange[0] * t0,
                                inputs.project.tauRange[1] * t0);
    std::vector<float> y(h.bins.size(), 0.0f);
    for (std::size_t b = 0; b < y.size(); ++b) {
        // The indices are sorted so that the weights are added in ion order; otherwise the
        // rounding of a bin's sum would depend on how the histogram lists them.
        std::sort(h.indices[b].begin(), h.indices[b].end());
        for (const auto j : h.indices[b]) y[b] += hitWeights[static_cast<std::size_t>(j)];
    }
    const auto width = peakWidth(h.bins, y, 0.5f);
    if (!width) return std::nullopt;
    TemperaturePoint p;
    p.temperature = T;
    p.width = width->first;
    // Mass goes with the square of the flight time, so m/Δm is t/(2Δt), with t the position of the
    // maximum.
    p.massResolution = width->second / (2 * width->first);
    // Kept in this form instead of hitSum / total, because the two can round differently and the
    // result is compared exactly.
    p.efficiencyPercent = (1 - (total - hitSum) / total) * 100;
    return p;
}

TEST(EnergyPlotModel, EqualsThePlainStepsOnRandomIons) {
    plottest::XorShift32 random;
    std::vector<PlotIon> ions(20000);
    for (PlotIon& ion : ions) {
        ion.energy = 0.25f * static_cast<float>(random() % 40);
        // Faster ions arrive earlier, with scatter on top: at 9 eV the time is 9.85 µs ± 0.2. The
        // peak therefore shifts with the weights of each temperature, and about a third of the
        // ions miss the sensor.
        ion.timeOfFlight = 10.0f - 0.05f * std::sqrt(ion.energy) + random.uniform(-0.2f, 0.2f);
        ion.hit = random() % 3 != 0;
        ion.jacobian = random.uniform(0, 1);
        ion.elevation = random() % 10 == 0 ? 1.5707963f : 0.3f;
    }
    for (const auto& distribution : {EnergyDistribution::maxwellBoltzman(1), EnergyDistribution::kappa(1, 4),
                                     EnergyDistribution::beam(1)}) {
        SCOPED_TRACE(distribution.description().toStdString());
        ProjectInputs p;
        p.tofBins = 200;
        p.energyBins = 40;
        p.energyDistribution = distribution;
        const AnalysisInputs inputs = inputsOf(ions, p);
        const auto result = fetchEnergyPlotData(inputs, PlotTheme::black);
        ASSERT_TRUE(result);
        // The step is 0.2375 eV. The temperatures below are built as i · step + 0.5 in float
        // rather than by repeated addition, and they must equal the model's values exactly.
        const float step = (10.0f - 0.5f) / 40;
        std::size_t next = 0;
        for (int i = 0; i < 40; ++i) {
            const auto expected = referencePoint(inputs, static_cast<float>(i) * step + 0.5f, step);
            // A temperature whose peak has no width gets no point in the result, so next moves on
            // only for the others and the lists stay aligned.
            if (!expected) continue;
            ASSERT_LT(next, result->points.size());
            const TemperaturePoint& actual = result->points[next++];
            EXPECT_EQ(actual.temperature, expected->temperature);
            EXPECT_EQ(actual.width, expected->width) << "T " << expected->temperature;
            EXPECT_EQ(actual.massResolution, expected->massResolution);
            EXPECT_EQ(actual.efficiencyPercent, expected->efficiencyPercent);
        }
        // Catches surplus points at the end. The bound after it keeps the test from passing with
        // hardly a comparison made: more than half of the 40 temperatures must yield a point.
        EXPECT_EQ(next, result->points.size());
        EXPECT_GT(next, 20u);
    }
}

TEST(EnergyPlotModel, PlotDataRecord) {
    const std::vector<float> ticks{1, 2};
    const std::vector<QString> labels{"a", "b"};
    const EnergyPlotData d(PlotTheme::black, {1, 2}, {10, 20}, {30, 40}, {0, 2}, std::nullopt, {0, 50}, {0, 110},
                           std::nullopt, ticks, labels, std::nullopt, {}, {});
    // One index chooses between x and the curve, the other the point. The efficiency curve shares
    // the same x values, so its entry (0, 0) is 1.
    EXPECT_EQ(d.number(1, 1), 20.0f);
    EXPECT_EQ(d.efficiencyNumber(1, 1), 40.0f);
    EXPECT_EQ(d.efficiencyNumber(0, 0), 1.0f);
    // Two points and two fields make 2 out of range in either position, which gives no value
    // instead of a failure.
    EXPECT_FALSE(d.number(2, 0));
    EXPECT_FALSE(d.number(0, 2));
    // The labels were passed as bare texts, so their colour has to come from the theme.
    EXPECT_EQ(d.leftLabels[0].color, toQColor(themeTextColor(PlotTheme::black)));
    const EnergyPlotData copy = d;
    EXPECT_EQ(copy, d);
}

}  // namespace
}  // namespace corvelian
