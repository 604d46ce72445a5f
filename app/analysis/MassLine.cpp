/*
 * Turns a snapshot of simulated ions into a normalised time-of-flight line and everything its plot
 * shows. computeMassLine drives the rest: it fixes the time window, bins the ions, filters and
 * normalises the line, finds the peak and its crossings, and derives the resolutions from them.
 * Markers, annotations, upper ticks and colour series are then built from those same numbers, so
 * the drawing agrees with the results. The computation leaves the simulation untouched;
 * storeMassLineResults is the separate step that writes to it.
 */
#include "app/analysis/MassLine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Calcora/Histogram.h"
#include "Calcora/Interpolate.h"
#include "app/analysis/LineBinning.h"
#include "app/analysis/PlotComputationSupport.h"
#include "app/model/Simulation.h"

namespace corvelian {

using analysis::fixedText;
using analysis::qText;
using analysis::roundedText;

// The crossing pairs are copied element by element, each replacing what its container held. If a
// later snapshot carries this timeAtPeak, referenceTime may pick it as the base of the next
// window.
void storeMassLineResults(Simulation& simulation, const MassLineResults& results) {
    simulation.timeAtPeak = results.timeAtPeak;
    simulation.timeAt10Percent.assign(results.timeAt10Percent.begin(), results.timeAt10Percent.end());
    simulation.timeAt50Percent.assign(results.timeAt50Percent.begin(), results.timeAt50Percent.end());
    simulation.timeAt90Percent.assign(results.timeAt90Percent.begin(), results.timeAt90Percent.end());
    simulation.timeResolution = results.timeResolution;
    simulation.massResolution = results.massResolution;
}

// The containers are taken by value and moved into the members, while the two tick lists are only
// viewed and copied in the body, so the caller's lists need to live no longer than the call.
MassLinePlotData::MassLinePlotData(std::vector<float> x, std::vector<float> y, std::vector<std::vector<float>> yBinned,
                                   std::vector<float> xRange, std::optional<QString> xTitle, std::vector<float> yRange,
                                   std::optional<QString> yTitle, std::optional<QString> title,
                                   std::span<const float> tickValues, std::span<const QString> tickLabels,
                                   PlotAnnotations annotations, std::vector<PlotMarker> markers,
                                   std::optional<ColorBarDefinition> colorBar, PlotTheme theme)
    : id(QUuid::createUuid()),
      theme(theme),
      x(std::move(x)),
      y(std::move(y)),
      yBinned(std::move(yBinned)),
      xRange(std::move(xRange)),
      xTitle(std::move(xTitle)),
      yRange(std::move(yRange)),
      yTitle(std::move(yTitle)),
      title(std::move(title)),
      annotations(std::move(annotations)),
      colorBar(std::move(colorBar)),
      markers(std::move(markers)) {
    // The parameter y has been moved from by now, so the extremes must come from the member. For
    // values from 0 to 0.04, h is 0.02 and the range becomes [−0.02, 0.06].
    const auto extremes = minMax(this->y);
    const float lo = extremes ? extremes->first : 0.0f;
    const float hi = extremes ? extremes->second : 1.0f;
    const float h = (hi - lo) * 0.5f;
    yAutomaticRange = {lo - h, hi + h};
    const QColor color = analysis::themeTextQColor(theme);
    // Only the labels stop at the shorter list; upperTicks below takes all the tick values, so it
    // can be longer than upperLabels.
    const std::size_t count = std::min(tickValues.size(), tickLabels.size());
    for (std::size_t i = 0; i < count; ++i)
        upperLabels.push_back(PlotAxisLabel{tickLabels[i], color, tickValues[i], 3.0});
    upperTicks.assign(tickValues.begin(), tickValues.end());
}

std::optional<float> MassLinePlotData::number(int field, std::size_t index) const {
    // The index has to lie within both x and y, even when only one of them is asked for;
    // binnedNumber checks just the list it reads.
    if (index >= x.size() || index >= y.size()) return std::nullopt;
    if (field == 0) return x[index];
    if (field == 1) return y[index];
    return std::nullopt;
}

std::optional<float> MassLinePlotData::binnedNumber(int field, std::size_t index, std::size_t series) const {
    if (field == 0) return index < x.size() ? std::optional<float>(x[index]) : std::nullopt;
    if (field == 1 && series < yBinned.size() && index < yBinned[series].size()) return yBinned[series][index];
    return std::nullopt;
}

float referenceTime(const SimulationInputs& simulation) {
    const float tof0 = simulation.timeOfFlightOf0eV;
    const float tp = simulation.timeAtPeak;
    // With 5.000 and a stored peak at 5.004 the difference is 0.004 and the peak wins; a peak
    // still at 0 leaves 5.000. A NaN difference fails the comparison and also gives the
    // zero-energy time.
    return std::fabs(tof0 - tp) < 0.01f ? tp : tof0;
}

std::optional<std::array<float, 2>> timeWindow(std::span<const float> tauRange, float t0) {
    // Written as !(t0 > 0) so that NaN is refused along with zero and negative times. Factors 0.99
    // and 1.01 with t0 = 5 give the window 4.95 to 5.05.
    if (!(t0 > 0) || !std::isfinite(t0) || tauRange.size() < 2) return std::nullopt;
    const float w[2] = {tauRange[0] * t0, tauRange[1] * t0};
    // A window wider than the largest float has no finite bin size.
    if (!std::isfinite(w[1] - w[0])) return std::nullopt;
    return analysis::risingRange(w);
}

std::array<float, 2> crossingTime(std::span<const float> y, std::size_t k, std::span<const float> p, float level) {
    const std::size_t n = std::min(y.size(), p.size());
    // Without a usable peak index there is no side to search, so both times are 0 rather than an
    // end of p.
    if (n == 0 || k >= n) return {0, 0};
    const float L = level;
    float left = p[0];
    // The search stops before the peak, so a pair found here has its upper neighbour at k at the
    // latest and y[i + 1] exists.
    const std::int64_t a = calcora::locate(std::vector<float>(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(k)), L);
    if (a >= 0) {
        const auto i = static_cast<std::size_t>(a);
        left = p[i];
        // The level difference is divided by the slope. From y 0.2 to 0.6 over p 5.00 to 5.01 the
        // slope is 40, so L = 0.5 lies 0.3 / 40 = 0.0075 further, at 5.0075. If the pair does not
        // bracket L, the bin position itself stands.
        if (L >= y[i] && y[i + 1] >= L) left = p[i] + (L - y[i]) / ((y[i + 1] - y[i]) / (p[i + 1] - p[i]));
    }
    float right = p[n - 1];
    const std::int64_t r = calcora::locate(std::vector<float>(y.begin() + static_cast<std::ptrdiff_t>(k), y.begin() +
                                                                  static_cast<std::ptrdiff_t>(n)),
                                           L);
    if (r >= 0) {
        // The search ran on a slice that starts at the peak, so its index is shifted by k to
        // address y and p.
        const std::size_t b = k + static_cast<std::size_t>(r);
        right = p[b];
        // The last position has no right neighbour, hence the test on b + 1. The slope is negative
        // here: from 0.6 down to 0.2 over 0.01, L = 0.5 gives −0.1 / −40 = 0.0025 past p[b].
        if (b + 1 < n && y[b] >= L && L >= y[b + 1])
            right = p[b] + (L - y[b]) / ((y[b + 1] - y[b]) / (p[b + 1] - p[b]));
    }
    return {left, right};
}

namespace {

// Whether the colour bins of the answer fit, with `bins` time bins, in a table of counts.
bool colorLayoutFits(const ColorBarAnswer& answer, std::size_t bins) {
    // The range size is tested first because colorLayout reads two entries unchecked. Dividing
    // kMaxCells instead of multiplying bins by the colour bins keeps the test itself from
    // overflowing, and the bound on levels comes before levels + 1 is formed.
    return answer.range.size() >= 2 && answer.levels >= 1 && answer.levels < analysis::kMaxBins &&
           static_cast<std::int64_t>(bins) <= analysis::kMaxCells / (answer.levels + 1);
}

calcora::HistogramLayout colorLayout(const ColorBarAnswer& answer) {
    // Call this only after colorLayoutFits has accepted the answer.
    return calcora::histogramLayout(answer.levels + 1, answer.range[0], answer.range[1]);
}

// The series from counts[i · colorBins + m], the ions of time bin i in colour bin m.
std::vector<std::vector<float>> colorSeries(std::span<const std::uint32_t> counts, std::size_t colorBins,
                                            std::span<const float> y) {
    const std::size_t bins = y.size();
    std::vector<std::vector<float>> series(colorBins, std::vector<float>(bins, 0.0f));
    for (std::size_t i = 0; i < bins; ++i) {
        // Row i of the table starts at i · colorBins, the same layout that hitLine and
        // massLineColorSeries fill, so counts must hold y.size() · colorBins entries.
        const std::uint32_t* c = counts.data() + i * colorBins;
        float total = 0;
        for (std::size_t m = 0; m < colorBins; ++m) total += static_cast<float>(c[m]);
        // A time bin without counted ions keeps its zeros; dividing would give 0 / 0. This also
        // holds where the filter has left y[i] above 0 in a bin that had no ions.
        if (total == 0) continue;
        float share = 0;
        for (std::size_t m = 0; m < colorBins; ++m) {
            // The share accumulates, so the series are stacked heights. Counts 1, 3, 0 with y =
            // 0.2 give shares 0.25, 1, 1 and values 0.05, 0.2, 0.2; the last series reaches the
            // line itself, up to rounding.
            share += static_cast<float>(c[m]) / total;
            series[m][i] = y[i] * share;
        }
    }
    return series;
}

}  // namespace

// Builds from per-ion arrays the same table that hitLine counts in its own pass, then hands it to
// colorSeries, so both routes share one rule for the shares.
std::vector<std::vector<float>> massLineColorSeries(std::span<const float> values,
                                                    std::span<const std::uint32_t> timeBins, std::span<const float> y,
                                                    const ColorBarAnswer& answer) {
    const std::size_t bins = y.size();
    if (!colorLayoutFits(answer, bins)) return {};
    const calcora::HistogramLayout layout = colorLayout(answer);
    const std::size_t colorBins = layout.bins.size();
    const std::size_t count = std::min(values.size(), timeBins.size());
    const std::vector<std::uint32_t> colorBin = analysis::binIndices(layout, values.first(count));
    std::vector<std::uint32_t> counts(bins * colorBins, 0);
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint32_t i = timeBins[j];
        const std::uint32_t m = colorBin[j];
        // Both indices use their number of bins to say "not counted", so this test drops ions
        // outside either layout and keeps the cell index inside the table.
        if (i < bins && m < colorBins) ++counts[i * colorBins + m];
    }
    return colorSeries(counts, colorBins, y);
}

tessel::AttributedTitle crossingLabel(const QString& subscript, float time) {
    // Times are kept in µs, so 5.012 is shown as 5012ns.
    const float ns = time * 1000.0f;
    return tessel::attributedAxisTitle(QStringLiteral("t"), subscript, qText(fixedText(ns, 0) + "ns"),
                                       analysis::kLabelFontSize, tessel::FontWeight::regular,
                                       analysis::qColor(tessel::ColorCase::grayCrayola));
}

std::vector<PlotMarker> massLineMarkers(std::span<const float> window, std::span<const float> yRange,
                                        float timeOfFlightOf0eV, const MassLineResults& results, float maximum) {
    const tessel::Color gray(tessel::ColorCase::grayCrayola);
    std::vector<PlotMarker> markers;
    const float M = maximum;
    // These factors must match those passed to crossingTime in computeMassLine, or the level lines
    // would miss the crossing symbols.
    for (const float level : {0.1f * M, 0.5f * M, 0.9f * M, M}) {
        PlotMarker line;
        line.type = PlotMarker::MarkerType::horizontalLine;
        line.x = 1.0;
        line.y = level;
        line.xRange = analysis::widened(window);
        line.color = gray;
        markers.push_back(std::move(line));
    }
    // The helpers append straight to markers, so the order of the calls below is the order of the
    // list.
    auto vertical = [&](float x, tessel::ColorCase color) {
        markers.push_back(PlotMarker::verticalLine(x, yRange, std::nullopt, tessel::Color(color), std::nullopt, 1.0f,
                                                   std::nullopt));
    };
    auto symbol = [&](float x, float y, tessel::AttributedTitle label) {
        PlotMarker marker;
        marker.type = PlotMarker::MarkerType::symbol;
        marker.x = x;
        marker.y = y;
        marker.attributedLabel = std::move(label);
        marker.color = gray;
        markers.push_back(std::move(marker));
    };
    vertical(timeOfFlightOf0eV, tessel::ColorCase::burntOrangeCrayola);
    vertical(results.timeAtPeak, tessel::ColorCase::cornflowerBlueCrayola);
    symbol(results.timeAtPeak, M, crossingLabel(QStringLiteral("p"), results.timeAtPeak));
    // The table points into results rather than copying the pairs, which is fine because it does
    // not outlive this call.
    const std::pair<const std::array<float, 2>*, std::pair<const char*, float>> levels[] = {
        {&results.timeAt10Percent, {"10%", 0.1f * M}},
        {&results.timeAt50Percent, {"50%", 0.5f * M}},
        {&results.timeAt90Percent, {"90%", 0.9f * M}}};
    for (const auto& [times, level] : levels) {
        const QString subscript = QString::fromLatin1(level.first);
        vertical((*times)[0], tessel::ColorCase::grayCrayola);
        vertical((*times)[1], tessel::ColorCase::grayCrayola);
        symbol((*times)[0], level.second, crossingLabel(subscript, (*times)[0]));
        symbol((*times)[1], level.second, crossingLabel(subscript, (*times)[1]));
    }
    return markers;
}

tessel::AttributedTitle resolutionText(const QString& subscript, float resolution, float width) {
    const QColor color = analysis::labelColor();
    const auto weight = tessel::FontWeight::regular;
    tessel::AttributedTitle text =
        tessel::attributedAxisTitle(QString::fromUtf8("m/\u0394m"), subscript,
                                    qText(" = " + roundedText(resolution) + "   "), analysis::kSystemFontSize, weight,
                                    color);
    const tessel::AttributedTitle second =
        tessel::attributedAxisTitle(QString::fromUtf8("\u0394t"), subscript,
                                    qText(" = " + roundedText(width * 1000.0f) + "ns"), analysis::kSystemFontSize,
                                    weight, color);
    // The two parts are joined into one title; the spaces at the end of the first part keep them
    // apart.
    text.insert(text.end(), second.begin(), second.end());
    return text;
}

PlotAnnotations massLineAnnotations(std::span<const float> window, PlotTheme theme, float timeOfFlightOf0eV,
                                    const MassLineResults& results, float maximum) {
    PlotAnnotations annotations;
    // Needs a window of two entries, which are read unchecked. For 4.95 to 5.05 the text stands at
    // 5.045.
    const float x = window[0] + 0.95f * (window[1] - window[0]);
    auto add = [&](const char* subscript, const std::array<float, 2>& times, float height) {
        const float delta = times[1] - times[0];
        // Same formula as massResolution, so the 50% text agrees with the stored result; the 10%
        // figure is worked out only here. Crossings 0.01 apart at a flight time of 5 give 250.
        const float resolution = timeOfFlightOf0eV / (delta * 2.0f);
        annotations.emplace_back(std::vector<double>{x, height}, PlotAnnotation::Coordinates::data,
                                 analysis::themeTextQColor(theme), std::nullopt,
                                 resolutionText(QString::fromLatin1(subscript), resolution, delta), 12.0f,
                                 PlotAnnotation::Alignment::right);
    };
    add("50%", results.timeAt50Percent, 0.5f * maximum);
    add("10%", results.timeAt10Percent, 0.1f * maximum);
    return annotations;
}

TimeAxisTicks timeAxisTicks(std::span<const float> window, float peakTime) {
    TimeAxisTicks ticks;
    if (window.size() < 2) return ticks;
    const float tau0 = window[0] / peakTime;
    const float tau1 = window[1] / peakTime;
    const float a = tau1 - tau0;
    // A span on a boundary takes the finer step, since the first match counts: 0.001 gives 0.0001.
    // A negative or NaN span falls through to 0.1 and is caught further down.
    const float d = (0.0f <= a && a <= 0.001f)     ? 0.0001f
                    : (0.001f <= a && a <= 0.01f)  ? 0.001f
                    : (0.01f <= a && a <= 0.1f)    ? 0.01f
                                                   : 0.1f;
    // For τ from 0.985 to 1.012 the step is 0.01, u0 is 0.985 + (0.01 − 0.005) = 0.99 and u1 is
    // 1.012 − 0.002 = 1.01. That makes 2 steps and three ticks. Rounding the quotient absorbs the
    // float error of fmod.
    const float u0 = tau0 + (d - std::fmod(tau0, d));
    const float u1 = tau1 - std::fmod(tau1, d);
    const float steps = std::round((u1 - u0) / d);
    // A peak time of 0 ends here, as its quotients are not finite. The check must precede the cast
    // to int, which is undefined for such values.
    if (!std::isfinite(steps)) return ticks;
    const float count = std::min(steps + 1.0f, 25.0f);
    // When no multiple of the step lies in the window, u1 is one step below u0, the count is 0 and
    // there are no ticks.
    if (!(count > 0)) return ticks;
    const int decimals = d == 0.0001f ? 4 : 3;
    for (int k = 0; k < static_cast<int>(count); ++k) {
        // Each tick is computed from u0 instead of from the tick before, so rounding errors do not
        // add up along the axis.
        const float tau = u0 + static_cast<float>(k) * d;
        ticks.values.push_back(tau * peakTime);
        ticks.labels.push_back(QString::fromUtf8("\u03c4=") + qText(fixedText(tau, decimals)));
    }
    return ticks;
}

std::optional<MassLine> computeMassLine(const AnalysisInputs& inputs, ColorCode colorCode, PlotTheme theme) {
    const SimulationInputs& simulation = inputs.simulation;
    const ProjectInputs& project = inputs.project;
    const auto window = timeWindow(project.tauRange, referenceTime(simulation));
    const std::int64_t bins = project.tofBins;
    // Checked before the layout is built, so nothing is allocated for a refused number of bins.
    if (!window || bins < 2 || bins > analysis::kMaxBins) return std::nullopt;

    const calcora::HistogramLayout layout = calcora::histogramLayout(bins, (*window)[0], (*window)[1]);
    // The colour code's answer first: the line and the colour counts come from one pass.
    std::optional<ColorBarAnswer> answer;
    if (colorCode != ColorCode::ionDensity) answer = colorBarDefinition(colorCode, inputs);
    // A colour table that would be too large costs only the colour: the line is still computed,
    // without series or colour bar.
    if (answer && !colorLayoutFits(*answer, static_cast<std::size_t>(bins))) answer.reset();
    // Declared outside the call because values may view this storage, which therefore has to live
    // until hitLine has read it.
    std::vector<float> valueStorage;
    const std::span<const float> values =
        answer ? colorBarValueSpan(colorCode, simulation, *answer, valueStorage) : std::span<const float>{};
    const std::optional<calcora::HistogramLayout> valueLayout =
        answer ? std::optional(colorLayout(*answer)) : std::nullopt;
    analysis::HitLine hit = analysis::hitLine(layout, simulation, values, valueLayout ? &*valueLayout : nullptr);
    // A reference, so the filter changes hit.sums in place. The colour counts stay unfiltered;
    // colorSeries uses them only as shares of the filtered line.
    std::vector<float>& line = hit.sums;
    if (line.size() > 3)
        project.processingFilter.apply(line, std::nullopt, false, 5, calcora::WlThresholding::levelVisu, 1.0f);
    const float sum = analysis::orderedSum(line);
    std::vector<float> y(line.size());
    // A line of zeros gives 0 / 0 = NaN in each bin, which linePeak below turns into no result.
    for (std::size_t k = 0; k < line.size(); ++k) y[k] = line[k] / sum;

    std::vector<std::vector<float>> series;
    std::optional<ColorBarDefinition> colorBar;
    if (answer && !hit.colorCounts.empty()) {
        series = colorSeries(hit.colorCounts, valueLayout->bins.size(), y);
        colorBar = colorBarRecord(*answer, answer->range);
    }

    // Searched on the filtered, normalised line, so M is a share of the total and not a sum of
    // weights. Index and maximum are copies and stay valid after y is moved.
    const auto peak = analysis::linePeak(y);
    if (!peak) return std::nullopt;
    const std::size_t k = peak->index;
    const float M = peak->maximum;
    const std::vector<float>& p = layout.bins;
    MassLineResults results;
    results.timeAtPeak = p[k];
    results.timeAt10Percent = crossingTime(y, k, p, 0.1f * M);
    results.timeAt50Percent = crossingTime(y, k, p, 0.5f * M);
    results.timeAt90Percent = crossingTime(y, k, p, 0.9f * M);
    const float delta = results.timeAt50Percent[1] - results.timeAt50Percent[0];
    const float tof0 = simulation.timeOfFlightOf0eV;
    results.timeResolution = tof0 / delta;
    // In a time-of-flight spectrometer mass goes with the square of the time, hence the factor 2.
    // Crossings at 4.995 and 5.005 with a flight time of 5 give 500 for time and 250 for mass.
    results.massResolution = tof0 / (2.0f * delta);

    const std::vector<float> w{(*window)[0], (*window)[1]};
    const std::vector<float> yRange{0.0f, 1.1f * M};
    std::vector<PlotMarker> markers = massLineMarkers(w, yRange, tof0, results, M);
    // Uses the peak just found, not the reference time of the window, so τ = 1 lies exactly at the
    // drawn peak.
    const TimeAxisTicks ticks = timeAxisTicks(w, results.timeAtPeak);
    PlotAnnotations annotations = massLineAnnotations(w, theme, tof0, results, M);
    // The last use of y, series, markers and annotations, which are moved in; p still belongs to
    // the layout and is copied.
    MassLinePlotData data(p, std::move(y), std::move(series), w, QString::fromUtf8("Time of Flight (\u00b5s)"),
                          yRange, std::nullopt, QStringLiteral("Line Shape"), ticks.values, ticks.labels,
                          std::move(annotations), std::move(markers), std::move(colorBar), theme);
    return MassLine{std::move(data), results};
}

}  // namespace corvelian
