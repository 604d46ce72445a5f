/*
 * Tests how ion arrival times become a normalised line over a time window, and what is derived
 * from it: peak, crossing times, resolutions, colour series, markers, annotations and ticks.
 * lineOf places chosen weights in chosen bins, project supplies the matching settings, and lineFor
 * runs computeMassLine on both, so most expected numbers can be worked out by hand. Smaller tests
 * call the helpers for crossings, labels and ticks directly. The last test compares the line with
 * a slower sum over histogram index lists on random ions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Calcora/Filter/DenoisingFilter.h"
#include "Calcora/Histogram.h"
#include "PlotInputs.h"
#include "app/analysis/MassLine.h"
#include "app/model/Simulation.h"
#include "app/plotdata/PlotThemeColors.h"

namespace corvelian {
namespace {

using plottest::inputsOf;
using plottest::PlotIon;
using plottest::SimulationValues;

// A window [9, 11] µs (t0 = 10, the new project's tau range) in `bins` bins.
ProjectInputs project(std::int64_t bins) {
    ProjectInputs p;
    p.tofBins = bins;
    return p;
}

// Ions in the middle of bins 0, 1, … of [9, 11] in `bins` bins, each bin's
// weight as given.
std::vector<PlotIon> lineOf(const std::vector<float>& weights) {
    // Bin starts run from 9 to 11 inclusive, so n bins have n - 1 gaps: 11 weights give a spacing
    // of 0.2. At least two weights are needed, and the project must use as many bins as there are
    // weights for weight k to land in bin k. The ion of the last weight lies half a spacing beyond
    // 11, outside the window, and doesn't count.
    const float spacing = 2.0f / static_cast<float>(weights.size() - 1);
    std::vector<PlotIon> ions;
    for (std::size_t k = 0; k < weights.size(); ++k) {
        PlotIon ion;
        ion.timeOfFlight = 9.0f + spacing * (static_cast<float>(k) + 0.5f);
        ion.weight = weights[k];
        ions.push_back(ion);
    }
    return ions;
}

MassLine lineFor(const std::vector<PlotIon>& ions, ProjectInputs p, ColorCode code = ColorCode::ionDensity,
                 SimulationValues values = {}) {
    auto line = computeMassLine(inputsOf(ions, std::move(p), values), code, PlotTheme::black);
    // Throwing fails the calling test with a message, instead of reading an empty optional.
    if (!line) throw std::runtime_error("no mass line");
    return *line;
}

TEST(MassLine, TheReferenceTimeIsTheStoredPeakWhenItLiesWithinAHundredthOfAMicrosecond) {
    struct Case {
        // A peak 0.005 away is taken on either side of the zero-energy time, one 0.02 away is not.
        // A peak of 0 is 12 away and falls back in the same way.
        float tof0, peak, expected;
    } cases[] = {{12.0f, 12.005f, 12.005f}, {12.0f, 12.02f, 12.0f}, {12.0f, 11.995f, 11.995f}, {12.0f, 0.0f, 12.0f}};
    for (const Case& c : cases) {
        SimulationInputs s;
        s.timeOfFlightOf0eV = c.tof0;
        s.timeAtPeak = c.peak;
        EXPECT_EQ(referenceTime(s), c.expected) << c.tof0 << " / " << c.peak;
    }
}

TEST(MassLine, TheWindowIsTheTauRangeTimesT0AndItsBinsRunFromStartToEnd) {
    const MassLine line = lineFor(lineOf({1, 2, 1}), project(100));
    const auto& x = line.plotData.x;
    ASSERT_EQ(x.size(), 100u);
    EXPECT_EQ(line.plotData.xRange, (std::vector<float>{9, 11}));
    EXPECT_EQ(x.front(), 9.0f);
    // The window is 0.9 to 1.1 times 10. With 100 bins there are 99 gaps, so the last bin starts
    // at 11 instead of ending there.
    EXPECT_FLOAT_EQ(x[1], 9.0f + 2.0f / 99.0f);
    EXPECT_FLOAT_EQ(x.back(), 11.0f);
}

TEST(MassLine, OnlyHittingIonsInsideTheWindowCountWithTheStartInTheFirstBin) {
    // The ions that must not count carry weights of 50 to 90 against 1 for the two that do.
    // Counting even one of them would push the expected shares of 0.5 far down.
    std::vector<PlotIon> ions(5);
    ions[0].timeOfFlight = 9.0f;  // the window's start: bin 0
    ions[1].timeOfFlight = 10.0f;
    ions[2].timeOfFlight = 10.0f, ions[2].hit = false, ions[2].weight = 50;  // misses the sensor
    ions[3].timeOfFlight = 11.001f, ions[3].weight = 70;                     // after the window
    ions[4].timeOfFlight = 8.999f, ions[4].weight = 90;                      // before it
    const MassLine line = lineFor(ions, project(100));
    const auto& y = line.plotData.y;
    EXPECT_EQ(y[0], 0.5f);
    const std::size_t ten = 49;  // 10 µs lies in (x[49], x[50]]
    ASSERT_LT(line.plotData.x[ten], 10.0f);
    ASSERT_GE(line.plotData.x[ten + 1], 10.0f);
    EXPECT_EQ(y[ten], 0.5f);
    float sum = 0;
    for (float v : y) sum += v;
    EXPECT_EQ(sum, 1.0f);
}

TEST(MassLine, TheFilterRunsFromFourBinsOn) {
    for (const std::int64_t bins : {3, 4}) {
        SCOPED_TRACE(bins);
        ProjectInputs p = project(bins);
        p.processingFilter = calcora::DenoisingFilter::smooth(2);
        std::vector<float> weights(static_cast<std::size_t>(bins), 0.0f);
        weights[1] = 1;
        std::vector<float> expected = weights;
        // Below four bins the weights stay unfiltered. The arguments have to match those
        // computeMassLine uses, because the results are compared without tolerance.
        if (bins >= 4) calcora::DenoisingFilter::smooth(2).apply(expected, std::nullopt, false, 5,
                                                                 calcora::WlThresholding::levelVisu, 1.0f);
        // The sum is taken after the filter, so the finished line adds up to 1 whatever the filter
        // does to the total.
        float sum = 0;
        for (float v : expected) sum += v;
        for (float& v : expected) v /= sum;
        EXPECT_EQ(lineFor(lineOf(weights), p).plotData.y, expected);
    }
}

TEST(MassLine, ThePeakIsTheFirstOfEqualMaxima) {
    const MassLine line = lineFor(lineOf({1, 3, 2, 3, 1}), project(5));
    // Bins 1 and 3 both hold 3. The peak time is the start of the winning bin, here 9.5, not its
    // middle.
    EXPECT_EQ(line.results.timeAtPeak, line.plotData.x[1]);
}

TEST(MassLine, ATriangleCrossesHalfWayBetweenBinsAndGivesTheResolutions) {
    const MassLine line = lineFor(lineOf({0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0}), project(11));
    const MassLineResults& r = line.results;
    EXPECT_FLOAT_EQ(r.timeAtPeak, 10.0f);
    EXPECT_NEAR(r.timeAt50Percent[0], 9.5f, 1e-5f);  // half-way between bins 2 and 3
    EXPECT_NEAR(r.timeAt50Percent[1], 10.5f, 1e-5f);  // between bins 7 and 8
    // A tenth of the top is a weight of 0.5, half-way between bins 0 and 1. Nine tenths is 4.5, on
    // the right half-way between bins 5 and 6.
    EXPECT_NEAR(r.timeAt10Percent[0], 9.1f, 1e-5f);
    EXPECT_NEAR(r.timeAt90Percent[1], 10.1f, 1e-5f);
    // The resolution is the peak time over the full width at half height, 10 / (10.5 - 9.5) = 10.
    // The mass resolution is half of that, 5.
    EXPECT_NEAR(r.timeResolution, 10.0f / (5 * 0.2f), 1e-4f);
    EXPECT_EQ(r.timeResolution, 2 * r.massResolution);
}

TEST(MassLine, CrossingsWithoutABracketingPairLieAtTheWindowsEnds) {
    // The bin positions equal their indices, so an expected time reads directly as a place in y.
    // The peak is 1 in each case, so the level is the same number as a height and as a share of
    // the peak.
    const std::vector<float> p{0, 1, 2, 3, 4};
    struct Case {
        const char* name;
        std::vector<float> y;
        std::size_t peak;
        float level;
        std::array<float, 2> expected;
    } cases[] = {
        {"still above the level at the end", {0.1f, 1.0f, 0.8f, 0.6f, 0.4f}, 1, 0.1f, {0.0f, 4.0f}},
        {"peak in the first bin", {1.0f, 0.5f, 0.25f, 0, 0}, 0, 0.5f, {0.0f, 1.0f}},
        {"peak in the last bin", {0, 0.25f, 0.5f, 0.75f, 1.0f}, 4, 0.5f, {2.0f, 4.0f}},
        {"a left side that starts above the level", {0.6f, 0.7f, 1.0f, 0.2f, 0}, 2, 0.5f, {0.0f, 2.625f}},
    };
    // In the last case the left side never drops to 0.5 and gives the start, 0. The right side
    // falls from 1.0 to 0.2 between positions 2 and 3 and meets 0.5 at 2 + 0.5 / 0.8 = 2.625.
    for (const Case& c : cases)
        EXPECT_EQ(crossingTime(c.y, c.peak, p, c.level), c.expected) << c.name;
}

TEST(MassLine, NoLineWithoutValidSettingsOrWeight) {
    struct Case {
        const char* name;
        std::vector<PlotIon> ions;
        ProjectInputs project;
        SimulationValues values;
    };
    // Starts from settings that work and applies one change, so each case has a single reason to
    // fail.
    auto with = [](auto change) {
        ProjectInputs p = project(100);
        change(p);
        return p;
    };
    // Zero weights and missed ions both leave a total of 0, and a line can't be normalised by
    // that.
    std::vector<PlotIon> zeroWeights = lineOf({1, 2, 1});
    for (PlotIon& ion : zeroWeights) ion.weight = 0;
    std::vector<PlotIon> misses = lineOf({1, 2, 1});
    for (PlotIon& ion : misses) ion.hit = false;
    const SimulationValues noTime{100, 1, 0, 0};
    const Case cases[] = {
        {"one bin", lineOf({1, 2, 1}), project(1), {}},
        {"a falling tau range", lineOf({1, 2, 1}), with([](ProjectInputs& p) { p.tauRange = {1.1f, 0.9f}; }), {}},
        {"one tau value", lineOf({1, 2, 1}), with([](ProjectInputs& p) { p.tauRange = {0.9f}; }), {}},
        {"a tau value not a number", lineOf({1, 2, 1}),
         with([](ProjectInputs& p) { p.tauRange = {std::nanf(""), 1.1f}; }), {}},
        {"no reference time", lineOf({1, 2, 1}), project(100), noTime},
        {"no weight", zeroWeights, project(100), {}},
        {"no hit", misses, project(100), {}},
        {"no ions", {}, project(100), {}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(computeMassLine(inputsOf(c.ions, c.project, c.values), ColorCode::ionEnergy, PlotTheme::black))
            << c.name;
}

TEST(MassLine, ColourSeriesRunningSharesOfEachBinsIons) {
    // Bin 1 holds energies 2 and 4, bins 2 and 3 energy 3; bin 3 lies after 10 µs.
    std::vector<PlotIon> ions = lineOf({0, 1, 1, 1, 0});
    for (PlotIon& ion : ions) ion.energy = 3;
    // Bin 1 now gets two ions of equal weight at the two ends of the energy range, so each makes
    // up half of that bin.
    ions[1].energy = 2;
    PlotIon second = ions[1];
    second.energy = 4;
    ions.push_back(second);
    const MassLine density = lineFor(ions, project(5));
    // Ion density colours the line as a whole and needs neither series nor colour bar.
    EXPECT_TRUE(density.plotData.yBinned.empty());
    EXPECT_FALSE(density.plotData.colorBar);

    const MassLine energy = lineFor(ions, project(5), ColorCode::ionEnergy);
    const auto& series = energy.plotData.yBinned;
    const auto& y = energy.plotData.y;
    // Series k holds, for each time bin, the line's height times the share of that bin's ions in
    // colour bins 0 to k. The series therefore rise with k and end at the line itself.
    ASSERT_EQ(series.size(), 65u);
    for (const auto& s : series) ASSERT_EQ(s.size(), 5u);
    // The 65 colour bins start at 2, 2.03125 and so on up to 4, each including its upper edge. So
    // 4 eV falls in bin 63 and 3 eV, the start of bin 32, in bin 31; 2 eV belongs to bin 0.
    EXPECT_EQ(series[0][1], y[1] * 0.5f);   // the ion at 2 eV
    EXPECT_EQ(series[62][1], y[1] * 0.5f);
    EXPECT_EQ(series[63][1], y[1]);          // and the one at 4 eV
    EXPECT_EQ(series[30][3], 0.0f);          // 3 eV lies on the edge of colour bin 31
    EXPECT_EQ(series[31][3], y[3]);
    EXPECT_EQ(series[64], y);                // every ion inside [2, 4]
    ASSERT_TRUE(energy.plotData.colorBar);
    EXPECT_EQ(energy.plotData.colorBar->range, (std::vector<float>{2, 4}));
    EXPECT_EQ(energy.plotData.colorBar->title, QStringLiteral("Initial Ion Energy (eV)"));
    EXPECT_EQ(energy.plotData.colorBar->colorTable, PlotCT::idl16Level);

    // Time of flight over [9, 10]: bin 3 (10.75 µs) has no ion inside and stays 0.
    ProjectInputs p = project(5);
    p.tofRange = {9, 10};
    const MassLine time = lineFor(ions, p, ColorCode::timeOfFlight);
    // Bin 1's ions arrive at 9.75, inside the colour range, so the last series reaches the full
    // height there.
    EXPECT_EQ(time.plotData.yBinned[64][1], time.plotData.y[1]);
    // The ion outside the colour range still counts in the line; it is only missing from the
    // series.
    ASSERT_GT(time.plotData.y[3], 0.0f);
    for (const auto& s : time.plotData.yBinned) EXPECT_EQ(s[3], 0.0f);

    // Time bins by the 65 colour bins beyond the largest table: the line
    // without its colours rather than gigabytes of counts.
    const MassLine many = lineFor(ions, project(((std::int64_t{1} << 24) / 65) + 1), ColorCode::ionEnergy);
    EXPECT_TRUE(many.plotData.yBinned.empty());
    EXPECT_FALSE(many.plotData.colorBar);
    EXPECT_EQ(many.plotData.y.size(), static_cast<std::size_t>((std::int64_t{1} << 24) / 65 + 1));
}

TEST(MassLine, TheRecordTakesTheThemeItIsComputedIn) {
    const auto inputs = inputsOf(lineOf({1, 2, 1}), project(3));
    // The same inputs serve each theme, so the theme can only come from the argument.
    for (const PlotTheme theme : allPlotThemes)
        EXPECT_EQ(computeMassLine(inputs, ColorCode::ionDensity, theme)->plotData.theme, theme);
}

TEST(MassLine, NineteenMarkersInTheirOrderAndColours) {
    const MassLine line = lineFor(lineOf({0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0}), project(11));
    const auto& m = line.plotData.markers;
    // The order is four horizontal levels, the zero-energy line, the peak's line and label, then
    // three groups of four, one for each crossing level: 4 + 1 + 2 + 12 = 19. Code that picks
    // markers by index depends on it.
    ASSERT_EQ(m.size(), 19u);
    using T = PlotMarker::MarkerType;
    using tessel::ColorCase;
    // The top of this triangle, 5 of a total weight of 25.
    const float M = 0.2f;
    const float levels[] = {0.1f * M, 0.5f * M, 0.9f * M, M};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m[i].type, T::horizontalLine);
        EXPECT_EQ(m[i].y, levels[i]);
        EXPECT_EQ(m[i].xRange, (std::vector<double>{9, 11}));
    }
    EXPECT_EQ(m[4].type, T::verticalLine);
    EXPECT_EQ(m[4].x, 10.0);  // the zero-energy time
    EXPECT_EQ(m[4].color->kind(), ColorCase::burntOrangeCrayola);
    EXPECT_EQ(m[5].color->kind(), ColorCase::cornflowerBlueCrayola);
    EXPECT_EQ(m[5].yRange, (std::vector<double>{0, 1.1f * M}));
    EXPECT_EQ(m[6].type, T::symbol);
    EXPECT_EQ(tessel::plainText(*m[6].attributedLabel), QStringLiteral("tp10000ns"));
    // Each group holds the left and right crossing as lines, followed by their two labels.
    for (int i = 7; i < 19; i += 4) {
        EXPECT_EQ(m[i].type, T::verticalLine);
        EXPECT_EQ(m[i + 1].type, T::verticalLine);
        EXPECT_EQ(m[i + 2].type, T::symbol);
        EXPECT_EQ(m[i + 3].type, T::symbol);
    }
    // Index 13 is the first label of the second group, the 50% one: its left crossing at 9.5 µs
    // reads 9500 ns.
    EXPECT_EQ(tessel::plainText(*m[13].attributedLabel), QStringLiteral("t50%9500ns"));
    for (std::size_t i : {0u, 7u, 13u, 18u}) EXPECT_EQ(m[i].color->kind(), ColorCase::grayCrayola);
}

TEST(MassLine, ThePeakLabelIsTSubscriptPInNanoseconds) {
    // The label is built from three runs, because the subscript needs its own baseline. The time
    // is given in microseconds and shown in nanoseconds.
    const tessel::AttributedTitle label = crossingLabel(QStringLiteral("p"), 10.0f);
    ASSERT_EQ(label.size(), 3u);
    EXPECT_EQ(label[0].text, QStringLiteral("t"));
    EXPECT_EQ(label[1].text, QStringLiteral("p"));
    EXPECT_LT(label[1].baselineOffset, 0);
    EXPECT_EQ(label[2].text, QStringLiteral("10000ns"));
    EXPECT_EQ(label[0].font.pointSizeF(), 10);
    EXPECT_EQ(label[0].color, toQColor(tessel::Color(tessel::ColorCase::grayCrayola)));
}

TEST(MassLine, TheResolutionAnnotationReadsRoundedValues) {
    const tessel::AttributedTitle text = resolutionText(QStringLiteral("50%"), 20.0f, 0.25f);
    EXPECT_EQ(tessel::plainText(text), QString::fromUtf8("m/\u0394m50% = 20   \u0394t50% = 250ns"));
    EXPECT_EQ(text[0].font.pointSizeF(), 13);
    // Halves round up and not to the even neighbour: 20.5 becomes 21, and 0.0125 µs, or 12.5 ns,
    // becomes 13.
    EXPECT_EQ(tessel::plainText(resolutionText(QStringLiteral("10%"), 20.5f, 0.0125f)),
              QString::fromUtf8("m/\u0394m10% = 21   \u0394t10% = 13ns"));
    // An infinite resolution, as a width of 0 would give, is written as inf.
    EXPECT_EQ(tessel::plainText(resolutionText(QStringLiteral("10%"), INFINITY, 0.0f)),
              QString::fromUtf8("m/\u0394m10% = inf   \u0394t10% = 0ns"));

    MassLineResults r;
    // The widths are 0.25 and 1 µs. With the peak at 10 the 50% text shows 10 / (2 * 0.25) = 20.
    r.timeAt50Percent = {9.875f, 10.125f};
    r.timeAt10Percent = {9.5f, 10.5f};
    const std::vector<float> window{9, 11};
    for (const PlotTheme theme : allPlotThemes) {
        const PlotAnnotations a = massLineAnnotations(window, theme, 10.0f, r, 0.2f);
        ASSERT_EQ(a.size(), 2u);
        EXPECT_EQ(a[0].color, toQColor(themeTextColor(theme)));
        EXPECT_EQ(a[0].alignment, PlotAnnotation::Alignment::right);
        // The text ends at 95% of the window, 9 + 0.95 * 2 = 10.9, at the height of the level it
        // describes. The expression repeats the float arithmetic so that the comparison can be
        // exact.
        EXPECT_EQ(a[0].location, (std::vector<double>{9 + 0.95f * 2, 0.5f * 0.2f}));
        EXPECT_EQ(tessel::plainText(*a[0].attributedLabel), QString::fromUtf8("m/\u0394m50% = 20   \u0394t50% = 250ns"));
        EXPECT_EQ(a[1].location[1], 0.1f * 0.2f);
    }
}

TEST(MassLine, RelativeTimeTicks) {
    struct Case {
        const char* name;
        std::vector<float> window;
        float peak;
        std::vector<QString> labels;
    };
    // Labels are times divided by the peak time. They carry three decimals, and four once the step
    // is 0.0001, where three would make neighbours look alike. A falling window or a peak time of
    // 0 gives no ticks.
    const Case cases[] = {
        {"step 0.1", {9, 11}, 10, {"τ=0.900", "τ=1.000", "τ=1.100"}},
        {"step 0.01",
         {9.5f, 10.5f},
         10,
         {"τ=0.960", "τ=0.970", "τ=0.980", "τ=0.990", "τ=1.000", "τ=1.010", "τ=1.020", "τ=1.030", "τ=1.040"}},
        {"step 0.0001", {9.999f, 10.004f}, 10, {"τ=1.0000", "τ=1.0001", "τ=1.0002", "τ=1.0003"}},
        {"a falling window", {11, 9}, 10, {}},
        {"no peak time", {9, 11}, 0, {}},
    };
    for (const Case& c : cases) {
        const TimeAxisTicks ticks = timeAxisTicks(c.window, c.peak);
        EXPECT_EQ(ticks.labels, c.labels) << c.name;
        ASSERT_EQ(ticks.values.size(), ticks.labels.size()) << c.name;
    }
    const TimeAxisTicks three = timeAxisTicks(std::vector<float>{9, 11}, 10);
    // The values are times on the axis, not ratios: the label 0.900 sits at 0.9 * 10 = 9.
    EXPECT_NEAR(three.values[0], 9.0f, 1e-5f);
    EXPECT_NEAR(three.values[2], 11.0f, 1e-5f);
    // The window covers ratios from 0 to 3, about 30 steps of 0.1, and the list stops at 25.
    EXPECT_EQ(timeAxisTicks(std::vector<float>{0, 30}, 10).values.size(), 25u);  // about 30, cut
}

TEST(MassLine, PlotDataRecord) {
    const std::vector<float> ticks{9, 10};
    const std::vector<QString> labels{"a", "b", "c"};
    const MassLinePlotData a({1, 2, 3}, {0.0f, 0.2f, 0.1f}, {}, {}, std::nullopt, {}, std::nullopt, std::nullopt,
                             ticks, labels, {}, {}, std::nullopt, PlotTheme::print);
    // The automatic range widens the data by half its span on both sides: 0 to 0.2 becomes -0.1 to
    // 0.3. Without data it starts from 0 to 1, hence -0.5 to 1.5 below.
    EXPECT_EQ(a.yAutomaticRange, (std::vector<float>{-0.1f, 0.3f}));
    // Labels are paired with ticks by position, and the third label has no tick and is dropped.
    ASSERT_EQ(a.upperLabels.size(), 2u);
    EXPECT_EQ(a.upperLabels[1].text, QStringLiteral("b"));
    EXPECT_EQ(a.upperLabels[1].tickLocation, 10.0);
    EXPECT_EQ(a.upperLabels[1].offset, 3.0);
    EXPECT_EQ(a.upperLabels[1].color, toQColor(themeTextColor(PlotTheme::print)));
    // The first index picks the column, 0 for x and 1 for y, the second the point. Anything
    // outside gives no number instead of failing.
    EXPECT_EQ(a.number(1, 1), 0.2f);
    EXPECT_FALSE(a.number(2, 0));
    EXPECT_FALSE(a.number(0, 3));
    const MassLinePlotData empty({}, {}, {}, {}, std::nullopt, {}, std::nullopt, std::nullopt, {}, {}, {}, {},
                                 std::nullopt, PlotTheme::black);
    EXPECT_EQ(empty.yAutomaticRange, (std::vector<float>{-0.5f, 1.5f}));
    // Equality follows the record and not its contents: a copy equals its source, while a second
    // record built from the same values doesn't.
    const MassLinePlotData copy = a;
    EXPECT_EQ(copy, a);
    const MassLinePlotData again({1, 2, 3}, {0.0f, 0.2f, 0.1f}, {}, {}, std::nullopt, {}, std::nullopt, std::nullopt,
                                 ticks, labels, {}, {}, std::nullopt, PlotTheme::print);
    EXPECT_FALSE(again == a);
}

TEST(MassLine, TheResultsAreStoredIntoTheSimulation) {
    Simulation simulation;
    const MassLine line = lineFor(lineOf({0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0}), project(11));
    storeMassLineResults(simulation, line.results);
    EXPECT_EQ(simulation.timeAtPeak, line.results.timeAtPeak);
    // The results hold fixed pairs and the simulation holds vectors, so the pair is converted
    // before comparing.
    EXPECT_EQ(simulation.timeAt50Percent,
              std::vector<float>(line.results.timeAt50Percent.begin(), line.results.timeAt50Percent.end()));
    EXPECT_EQ(simulation.timeAt10Percent.size(), 2u);
    EXPECT_EQ(simulation.massResolution, line.results.massResolution);
}

// The line as histogram's index lists give it: each bin's weights summed in
// index order, normalised.
std::vector<float> referenceLine(const std::vector<PlotIon>& ions, float w0, float w1, std::int64_t bins) {
    std::vector<float> times, weights;
    for (const PlotIon& ion : ions) {
        // Misses are left out before the histogram is made, so its indices refer to the shortened
        // lists and not to the ions.
        if (!ion.hit) continue;
        times.push_back(ion.timeOfFlight);
        weights.push_back(ion.weight);
    }
    auto h = calcora::histogram(times, std::nullopt, bins, w0, w1);
    std::vector<float> line(static_cast<std::size_t>(bins), 0.0f);
    float sum = 0;
    for (std::size_t k = 0; k < line.size(); ++k) {
        // Float sums depend on the order of their terms. Adding in index order lets the result be
        // compared bit for bit.
        std::sort(h.indices[k].begin(), h.indices[k].end());
        for (const auto j : h.indices[k]) line[k] += weights[static_cast<std::size_t>(j)];
    }
    for (float v : line) sum += v;
    // At least one weight inside the window has to be positive, or this divides by 0.
    for (float& v : line) v /= sum;
    return line;
}

TEST(MassLine, EqualsTheHistogramsIndexListsOnRandomIons) {
    plottest::XorShift32 random;
    for (const std::int64_t bins : {2, 7, 100, 1000}) {
        std::vector<PlotIon> ions(50000);
        for (PlotIon& ion : ions) {
            // The times reach 0.2 beyond the window on both sides, so ions before and after it
            // have to be dropped.
            ion.timeOfFlight = random.uniform(8.8f, 11.2f);
            // About one ion in seven lies at exactly 9, 9.5, 10, 10.5 or 11. These values test
            // which of two neighbouring bins an edge belongs to, and that both ends of the window
            // count.
            if (random() % 7 == 0) ion.timeOfFlight = 9.0f + 2.0f * static_cast<float>(random() % 5) / 4;  // edges
            ion.hit = random() % 4 != 0;
            ion.weight = random.uniform(0, 1);
        }
        const MassLine line = lineFor(ions, project(bins));
        // The comparison has no tolerance: the line must add the same floats in the same order as
        // the reference.
        EXPECT_EQ(line.plotData.y, referenceLine(ions, 9, 11, bins)) << bins << " bins";
    }
}

}  // namespace
}  // namespace corvelian
