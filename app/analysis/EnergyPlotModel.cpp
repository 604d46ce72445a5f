/*
 * Computes how mass resolution and sensor efficiency change with plasma temperature, and packs
 * both curves into one plot record. fetchEnergyPlotData checks the inputs, lays out the
 * temperature grid and gives each ion a time-bin code once, since the codes do not depend on
 * temperature. IonWeightTable then supplies the ions' weights for eight temperatures per pass;
 * parallel workers sum them into lines, filter these and measure them with peakWidth. Each worker
 * writes only its own result slots. Logging, the axis range and the mapping of the efficiency
 * follow serially, because the mapping needs the resolutions of all points.
 */
#include "app/analysis/EnergyPlotModel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "Tessel/NumberText.h"
#include "app/analysis/LineBinning.h"
#include "app/analysis/MassLine.h"
#include "app/analysis/ParallelFor.h"
#include "app/analysis/PlotComputationSupport.h"
#include "app/common/Log.h"

namespace corvelian {

using analysis::qText;
using tessel::shortestText;

// Every construction draws a fresh id, so two records built from identical values still compare
// unequal.
EnergyPlotData::EnergyPlotData(PlotTheme theme, std::vector<float> x, std::vector<float> massResolution,
                               std::vector<float> efficiency, std::vector<float> xRange,
                               std::optional<QString> xTitle, std::vector<float> massResolutionRange,
                               std::vector<float> efficiencyRange, std::optional<QString> yTitle,
                               std::span<const float> tickLocations, std::span<const QString> tickLabels,
                               std::optional<QString> title, PlotAnnotations annotations,
                               std::vector<PlotMarker> markers)
    : id(QUuid::createUuid()),
      theme(theme),
      x(std::move(x)),
      massResolution(std::move(massResolution)),
      efficiency(std::move(efficiency)),
      xRange(std::move(xRange)),
      xTitle(std::move(xTitle)),
      massResolutionRange(std::move(massResolutionRange)),
      efficiencyRange(std::move(efficiencyRange)),
      yTitle(std::move(yTitle)),
      title(std::move(title)),
      annotations(std::move(annotations)),
      markers(std::move(markers)) {
    const QColor color = analysis::themeTextQColor(theme);
    // Ticks and labels are added in pairs up to the shorter list, which keeps leftTicks and
    // leftLabels the same length.
    const std::size_t count = std::min(tickLocations.size(), tickLabels.size());
    for (std::size_t i = 0; i < count; ++i) {
        leftLabels.push_back(PlotAxisLabel{tickLabels[i], color, tickLocations[i], 3.0});
        leftTicks.push_back(tickLocations[i]);
    }
}

std::optional<float> EnergyPlotData::number(int field, std::size_t index) const {
    // The index must lie within both lists, even when only x is asked for, so a point is either
    // complete or absent.
    if (index >= x.size() || index >= massResolution.size()) return std::nullopt;
    if (field == 0) return x[index];
    if (field == 1) return massResolution[index];
    return std::nullopt;
}

// Field 1 is the efficiency as drawn, in mass-resolution coordinates; the per-cent value is in
// TemperaturePoint.
std::optional<float> EnergyPlotData::efficiencyNumber(int field, std::size_t index) const {
    if (index >= x.size() || index >= efficiency.size()) return std::nullopt;
    if (field == 0) return x[index];
    if (field == 1) return efficiency[index];
    return std::nullopt;
}

// Launch energies 5, 7, 5 give energies_ = {5, 7} and energyOf_ = {0, 1, 0}, so a distribution is
// evaluated twice instead of three times. The table keeps a reference to the simulation, which
// must outlive it.
IonWeightTable::IonWeightTable(const SimulationInputs& simulation) : simulation_(simulation) {
    const std::vector<float>& energy = simulation.columns().launchEnergy;
    energyOf_.resize(energy.size());
    // Keyed by the bits of the value (−0 taken as +0): equal values share an
    // entry, and a NaN has one as well, which the weights give NaN as they do
    // for that ion.
    std::unordered_map<std::uint32_t, std::uint32_t> index;
    for (std::size_t i = 0; i < energy.size(); ++i) {
        const auto key = std::bit_cast<std::uint32_t>(energy[i] + 0.0f);
        // The size is read before the push below, so a new key is stored with exactly the index
        // its energy is about to take; a known key keeps its first index.
        const auto [at, added] = index.try_emplace(key, static_cast<std::uint32_t>(energies_.size()));
        if (added) energies_.push_back(energy[i]);
        energyOf_[i] = at->second;
    }
}

// Looks up each ion's bin weight through energyOf_ and multiplies it by the ion's jacobian;
// uniform uses the jacobian alone, beam does not use it. The columns are read by ion index without
// a check, so those used must be at least as long as launchEnergy.
template <typename Add>
void IonWeightTable::visit(const EnergyDistribution& distribution, float step, Add&& add) const {
    const std::size_t n = energyOf_.size();
    const std::vector<float>& jacobian = simulation_.jacobian;
    switch (distribution.kind()) {
        case EnergyDistribution::Case::uniform:
            for (std::size_t i = 0; i < n; ++i) add(i, jacobian[i]);
            return;
        case EnergyDistribution::Case::maxwellBoltzman:
        case EnergyDistribution::Case::kappa: {
            const std::vector<float> bin = distribution.binWeights(energies_, step);
            for (std::size_t i = 0; i < n; ++i) add(i, bin[energyOf_[i]] * jacobian[i]);
            return;
        }
        case EnergyDistribution::Case::beam: {
            // The polar ions take their bin's weight, all others the same constant.
            const std::vector<float> bin = distribution.binWeights(energies_, step);
            // With step 1 and temperature 0.5 this is erf(1) = 0.8427. At temperature 0 and a
            // positive step the quotient is infinite and the constant becomes 1.
            const float constant = std::erf(std::sqrt(0.5f * step / distribution.temperature()));
            const std::vector<float>& elevation = simulation_.columns().elevation;
            for (std::size_t i = 0; i < n; ++i) {
                const float e = elevation[i];
                add(i, (e == 1.5707963f || e == -1.5707963f) ? bin[energyOf_[i]] : constant);
            }
            return;
        }
    }
}

// The first distribution's kind decides the branch for all G, so a group must not mix kinds. The
// array w is reused from ion to ion; add has to consume it during the call and not keep a
// reference.
template <std::size_t G, typename Add>
void IonWeightTable::visitGroup(const std::array<EnergyDistribution, G>& distributions, float step, Add&& add) const {
    const std::size_t n = energyOf_.size();
    const std::vector<float>& jacobian = simulation_.jacobian;
    std::array<float, G> w{};
    std::array<std::vector<float>, G> bin;
    const EnergyDistribution::Case kind = distributions[0].kind();
    // The bin weights are worked out before the pass over the ions, once per distribution and
    // distinct energy. Uniform never reads them, so its vectors stay empty.
    if (kind != EnergyDistribution::Case::uniform)
        for (std::size_t t = 0; t < G; ++t) bin[t] = distributions[t].binWeights(energies_, step);
    switch (kind) {
        case EnergyDistribution::Case::uniform:
            for (std::size_t i = 0; i < n; ++i) {
                // Under uniform the weight does not depend on temperature, so all G entries are
                // the same.
                w.fill(jacobian[i]);
                add(i, w);
            }
            return;
        case EnergyDistribution::Case::maxwellBoltzman:
        case EnergyDistribution::Case::kappa:
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t e = energyOf_[i];
                const float j = jacobian[i];
                for (std::size_t t = 0; t < G; ++t) w[t] = bin[t][e] * j;
                add(i, w);
            }
            return;
        case EnergyDistribution::Case::beam: {
            std::array<float, G> constant{};
            for (std::size_t t = 0; t < G; ++t)
                constant[t] = std::erf(std::sqrt(0.5f * step / distributions[t].temperature()));
            const std::vector<float>& elevation = simulation_.columns().elevation;
            for (std::size_t i = 0; i < n; ++i) {
                const float e = elevation[i];
                const bool polar = e == 1.5707963f || e == -1.5707963f;
                for (std::size_t t = 0; t < G; ++t) w[t] = polar ? bin[t][energyOf_[i]] : constant[t];
                add(i, w);
            }
            return;
        }
    }
}

std::vector<float> IonWeightTable::weights(const EnergyDistribution& distribution, float step) const {
    std::vector<float> w(energyOf_.size());
    visit(distribution, step, [&](std::size_t i, float weight) { w[i] = weight; });
    return w;
}

std::optional<std::pair<float, float>> peakWidth(std::span<const float> x, std::span<const float> y,
                                                 float fraction) {
    // Cutting both to the shorter length keeps the peak's index valid in x.
    const std::size_t n = std::min(x.size(), y.size());
    const auto peak = analysis::linePeak(y.first(n));
    if (!peak) return std::nullopt;
    const auto [left, right] = crossingTime(y.first(n), peak->index, x.first(n), peak->maximum * fraction);
    return std::make_pair(right - left, x[peak->index]);
}

namespace {

// What one temperature gives, before the points are gathered.
struct TemperatureResult {
    // Stays false for a temperature whose line has no width; the gathering loop then leaves that
    // slot out.
    bool hasPoint = false;
    TemperaturePoint point;
};

// The per-ion code of the fused pass: a time bin below `bins` for a hitting
// ion in the window, bins for one outside it, bins + 1 for an ion that misses.
std::vector<std::uint32_t> ionCodes(const calcora::HistogramLayout& layout, const SimulationInputs& simulation) {
    std::vector<std::uint32_t> codes = analysis::hitTimeBins(layout, simulation);
    const auto bins = static_cast<std::uint32_t>(layout.bins.size());
    // The miss code is written after the time bins and replaces them, so an ion that misses never
    // adds to the line, even if its flight time lies in the window.
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (!simulation.isHittingSensor[i]) codes[i] = bins + 1;
    // An ion without a time or hit flag counts as one that misses.
    codes.resize(simulation.columns().launchEnergy.size(), bins + 1);
    // One code per launch energy is needed because the summing pass indexes this list with the ion
    // numbers of IonWeightTable.
    return codes;
}

// Resolutions closer than this count as one value on the axis: a
// thousandth (the finest step its labels show), or a hundredth of a per cent
// of the value (the rounding noise of the peak widths, which would otherwise
// fill the axis and draw as steps of the same label).
bool sameResolution(float lo, float hi) {
    // Around 500 the limit is 0.05, so 500 and 500.04 count as one; around 5 the relative part is
    // only 0.0005 and the floor of 0.001 applies. The caller must pass lo no larger than hi.
    const float finest = std::max(0.001f, 1e-4f * std::max(std::fabs(lo), std::fabs(hi)));
    return hi - lo < finest;
}

std::array<float, 2> massResolutionRange(std::span<const float> values) {
    bool any = false;
    float lo = 0, hi = 0;
    for (const float v : values) {
        // An infinity or NaN would otherwise spread into the margins and from there into every
        // mapped efficiency and tick.
        if (!std::isfinite(v)) continue;
        if (!any || v < lo) lo = v;
        if (!any || hi < v) hi = v;
        any = true;
    }
    if (!any) return {0, 1};
    if (hi == lo || sameResolution(lo, hi)) {
        const float centre = hi == lo ? lo : lo + (hi - lo) / 2;
        float pad = std::fabs(centre) / 10;
        // A lone value of 20 gets a pad of 2 and the range [18, 22]. For 0 and 0.0005 the tenth of
        // the centre is smaller than their distance and would cut both off, so the pad becomes 1.
        if (pad == 0 || pad < hi - lo) pad = 1.0f;  // about 0: a unit around it holds every value
        return {centre - pad, centre + pad};
    }
    // Resolutions from 100 to 200 get a margin of 10 and the range [90, 210].
    const float margin = (hi - lo) / 10;
    return {lo - margin, hi + margin};
}

// The line number is a parameter because __LINE__ in here would name this helper instead of the
// place that logs.
void logPoint(const std::string& message, long line) {
    logging::logMessage(LogChannel::EnergyPlotModel, message, "fetchPlotData(pdf:)", line);
}

}  // namespace

std::optional<TemperatureDependence> fetchEnergyPlotData(const AnalysisInputs& inputs, PlotTheme theme) {
    const ProjectInputs& project = inputs.project;
    const SimulationInputs& simulation = inputs.simulation;
    const auto window = timeWindow(project.tauRange, referenceTime(simulation));
    const auto energyRange = analysis::risingRange(project.energyRange);
    const std::int64_t tofBins = project.tofBins;
    const std::int64_t energyBins = project.energyBins;
    // The test for tofBins below 2 must come before the division by it. Dividing kMaxCells, rather
    // than multiplying the two counts, keeps the size check free of overflow. An energyBins of 0
    // passes and leads to a plot without points.
    if (!window || !energyRange || tofBins < 2 || tofBins > analysis::kMaxBins || energyBins < 0 ||
        energyBins > analysis::kMaxTemperatures || energyBins > analysis::kMaxCells / tofBins) {
        return std::nullopt;
    }

    const float step = ((*energyRange)[1] - (*energyRange)[0]) / static_cast<float>(energyBins);
    std::vector<float> grid(static_cast<std::size_t>(energyBins));
    // A range of [0, 10] with 5 bins gives step 2 and the temperatures 0, 2, 4, 6, 8; the upper
    // end itself is not computed. Multiplying by i keeps rounding errors from adding up along the
    // grid.
    for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<float>(i) * step + (*energyRange)[0];

    const calcora::HistogramLayout layout = calcora::histogramLayout(tofBins, (*window)[0], (*window)[1]);
    const auto bins = static_cast<std::uint32_t>(layout.bins.size());
    const std::vector<std::uint32_t> code = ionCodes(layout, simulation);
    const IonWeightTable table(simulation);
    const EnergyDistribution distribution = project.energyDistribution;

    // Eight temperatures share each pass over the ions: their sums are
    // independent, so the processor overlaps them; each is still added in ion
    // order, as one pass per temperature would.
    constexpr std::size_t G = 8;
    // Rounds up: 20 temperatures make 3 groups, the last holding 4.
    const std::size_t groups = (grid.size() + G - 1) / G;
    std::vector<TemperatureResult> results(grid.size());
    // The groups cover separate ranges of results, so the workers need no lock, and the sums and y
    // buffers belong to one call of this lambda.
    analysis::parallelFor(groups, 1, [&](std::size_t begin, std::size_t end) {
        // Sums without branches: the codes bins and bins + 1 add into two spare slots.
        const std::size_t stride = bins + 2;
        // Temperature t owns the slots from t · stride on. With 100 bins the stride is 102, and
        // bin 5 of temperature 2 is slot 209.
        std::vector<float> sums(G * stride);
        std::vector<float> y(bins);
        for (std::size_t group = begin; group < end; ++group) {
            const std::size_t first = group * G;
            const std::size_t count = std::min(G, grid.size() - first);
            // A last group of fewer temperatures repeats its last one.
            const auto distributions = [&]<std::size_t... t>(std::index_sequence<t...>) {
                return std::array<EnergyDistribution, G>{
                    distribution.withTemperature(grid[first + std::min(t, count - 1)])...};
            }(std::make_index_sequence<G>());
            // The buffer serves every group of this call, so the previous group's sums have to be
            // cleared first.
            std::fill(sums.begin(), sums.end(), 0.0f);
            std::array<float, G> total{}, hitSum{};
            table.visitGroup(distributions, step, [&](std::size_t i, const std::array<float, G>& w) {
                const std::uint32_t c = code[i];
                // Code bins, a hit outside the time window, still counts as on the sensor: it
                // raises the efficiency although it is not part of the line.
                const bool onSensor = c <= bins;
                for (std::size_t t = 0; t < G; ++t) {
                    total[t] += w[t];
                    hitSum[t] += onSensor ? w[t] : 0.0f;
                    sums[t * stride + c] += w[t];
                }
            });
            // Runs to count, not G, so the repeated temperatures that fill up the last group give
            // no points.
            for (std::size_t t = 0; t < count; ++t) {
                const std::size_t g = first + t;
                const float T = grid[g];
                // Copies only the real bins; the two spare slots behind them stay out of the line.
                std::copy_n(sums.begin() + static_cast<std::ptrdiff_t>(t * stride), bins, y.begin());
                if (y.size() > 3)
                    project.processingFilter.apply(y, std::nullopt, false, 5, calcora::WlThresholding::levelVisu,
                                                   1.0f);
                // Measured on the filtered line, as the filter works on y in place.
                const auto width = peakWidth(layout.bins, y, 0.5f);
                if (!width) continue;
                // A total of 8 with 6 on the sensor gives lost = 0.25 and an efficiency of 75 %.
                const float lost = (total[t] - hitSum[t]) / total[t];
                TemperaturePoint& point = results[g].point;
                point.temperature = T;
                point.width = width->first;
                // A peak at 2.1 µs with a width of 0.2 µs gives 2.1 / 0.4 = 5.25.
                point.massResolution = width->second / (2.0f * width->first);
                point.efficiencyPercent = (1.0f - lost) * 100.0f;
                point.logMessage = "energy: " + shortestText(T) + "eV width: " + shortestText(point.width) +
                                   " mass resolution: " + shortestText(std::round(point.massResolution)) +
                                   " efficiency: " + shortestText(point.efficiencyPercent) + "%";
                results[g].hasPoint = true;
            }
        }
    });

    std::vector<TemperaturePoint> points;
    // Logging waits until the parallel part is done, so the lines appear in grid order whichever
    // worker finished first.
    for (TemperatureResult& r : results) {
        if (!r.hasPoint) continue;
        // The message has to be logged before the next statement moves the point, and its text
        // with it, out of r.
        logPoint(r.point.logMessage, __LINE__);
        points.push_back(std::move(r.point));
    }

    std::vector<float> x, resolution, efficiency;
    for (const TemperaturePoint& p : points) {
        x.push_back(p.temperature);
        resolution.push_back(p.massResolution);
    }
    const std::array<float, 2> mr = massResolutionRange(resolution);
    const std::array<float, 2> ef{0, 110};
    // For a resolution range of [90, 210] the ratio is 120 / 110, so 55 % is drawn at 150 and 110
    // % at the top, 210.
    const float ratio = (mr[1] - mr[0]) / (ef[1] - ef[0]);
    auto mapped = [&](float percent) { return (percent - ef[0]) * ratio + mr[0]; };
    for (const TemperaturePoint& p : points) efficiency.push_back(mapped(p.efficiencyPercent));
    std::vector<float> tickLocations;
    std::vector<QString> tickLabels;
    // The ticks go through the same mapping as the curve, so labels and points agree. They end at
    // 100 %, which leaves the last tenth of the 110 % range as headroom.
    for (const float tick : {0.0f, 20.0f, 40.0f, 60.0f, 80.0f, 100.0f}) {
        tickLocations.push_back(mapped(tick));
        tickLabels.push_back(qText(shortestText(std::round(tick)) + "%"));
    }
    EnergyPlotData data(theme, std::move(x), std::move(resolution), std::move(efficiency),
                        {0.0f, (*energyRange)[1]}, QStringLiteral("Plasma Temperature (eV)"), {mr[0], mr[1]},
                        {ef[0], ef[1]}, QStringLiteral("Mass Resolution"), tickLocations, tickLabels, std::nullopt,
                        {}, {});
    // The plot record holds its own lists, so the points can be moved out; they keep the
    // efficiencies in per cent and the widths, which the record does not carry.
    return TemperatureDependence{std::move(data), std::move(points)};
}

}  // namespace corvelian
