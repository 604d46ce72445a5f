/*
 * Builds the plot record of a simulation's launch energies and launch velocities. The driver,
 * makePlasmaDistributionPlotData, takes the energy extent from the ion columns, lets energyData
 * bin the energies, then scales the rotated velocity components by the thermal speed and hands
 * each to velocityDistribution. Both paths run through weightedHistogram, which pairs values and
 * weights by ion index, so the ion columns and simulation.weight must stay parallel. A step that
 * cannot give a result leaves its optional or list empty, and the rest of the record is still
 * filled. The number functions read the finished record by field and index.
 */
#include "app/analysis/PlasmaDistribution.h"

#include <cmath>
#include <exception>
#include <utility>

#include "Calcora/Fit/FitHelpers.h"
#include "app/analysis/AnalysisSupport.h"
#include "app/analysis/ColorBarDefinitions.h"
#include "app/analysis/LineBinning.h"
#include "app/analysis/PlotComputationSupport.h"

namespace corvelian {

using analysis::fixedText;
using analysis::qText;

// Each record gets a fresh id and operator== compares ids alone, so two records computed from the
// same snapshot differ while a copy equals its source.
PlasmaDistributionPlotData::PlasmaDistributionPlotData(PlotTheme theme) : id(QUuid::createUuid()), theme(theme) {}

std::optional<float> PlasmaDistributionPlotData::energyNumber(int field, std::size_t index) const {
    if (!energyDistributionData) return std::nullopt;
    const auto& d = *energyDistributionData;
    if (field == 0 && index < d.x.size()) return d.x[index];
    if (field == 1 && index < d.y.size()) return d.y[index];
    return std::nullopt;
}

std::optional<float> PlasmaDistributionPlotData::lostNumber(ImpactSite site, int field, std::size_t index) const {
    if (!energyDistributionData) return std::nullopt;
    const auto& d = *energyDistributionData;
    // The sites share the bins of d.x, so field 0 ignores the site: a site without a series still
    // has x values here and gives none for field 1.
    if (field == 0) return index < d.x.size() ? std::optional<float>(d.x[index]) : std::nullopt;
    if (field != 1) return std::nullopt;
    const auto series = d.yLost.find(site);
    if (series == d.yLost.end() || index >= series->second.size()) return std::nullopt;
    return series->second[index];
}

std::optional<float> PlasmaDistributionPlotData::DistributionPlotData::number(int field, std::size_t index) const {
    if (field == 0 && index < x.size()) return x[index];
    if (field == 1 && index < y.size()) return y[index];
    return std::nullopt;
}

std::optional<float> PlasmaDistributionPlotData::DistributionPlotData::fitNumber(int field,
                                                                                 std::size_t index) const {
    // Without a successful fit xFit and yFit stay empty, and each index then gives none.
    if (field == 0 && index < xFit.size()) return xFit[index];
    if (field == 1 && index < yFit.size()) return yFit[index];
    return std::nullopt;
}

QString impactSiteName(ImpactSite site) {
    return description(site);
}

tessel::Color impactSiteColor(ImpactSite site) {
    using tessel::ColorCase;
    // There is no default label, so a compiler that warns about switches can point out a new
    // enumerator without a colour. A value outside the cases falls through to the label colour.
    switch (site) {
        case ImpactSite::unidentified: return tessel::Color(ColorCase::burntOrangeCrayola);
        case ImpactSite::ionSensor: return tessel::Color(ColorCase::greenCrayola);
        case ImpactSite::ionSensorPlane: return tessel::Color(ColorCase::redCrayola);
        case ImpactSite::impactTarget: return tessel::Color(ColorCase::cornflowerBlueCrayola);
        case ImpactSite::wall: return tessel::Color(ColorCase::violetPurpleCrayola);
        case ImpactSite::grid: return tessel::Color(ColorCase::burntSiennaCrayola);
        case ImpactSite::stopped: return tessel::Color(ColorCase::yellowCrayola);
    }
    return tessel::Color(ColorCase::macOsLabelColor);
}

PlotAnnotations ionFateAnnotations(const std::map<ImpactSite, std::vector<float>>& yLost, std::span<const float> y,
                                   PlotTheme theme) {
    PlotAnnotations annotations;
    const float total = analysis::orderedSum(y);
    // Written as a negation so that a NaN total is refused along with zero; the shares below
    // divide by it.
    if (!(total > 0)) return annotations;
    // Without a sensor series no ion ended on the sensor, so the loss stays at the whole total,
    // 100%.
    float lost = total;
    if (const auto sensor = yLost.find(ImpactSite::ionSensor); sensor != yLost.end()) {
        const std::size_t n = std::min(y.size(), sensor->second.size());
        lost = 0;
        // With y = {4, 6} and a sensor series {3, 5} the loss is 1 + 1 = 2 of 10, shown as 20.0%.
        // An ion whose site code is not in the list counts in y but in no series, so it adds to
        // the loss.
        for (std::size_t i = 0; i < n; ++i) lost += y[i] - sensor->second[i];
    }
    auto line = [&](double height, QColor color, const std::string& text) {
        annotations.emplace_back(std::vector<double>{0.7, height}, PlotAnnotation::Coordinates::normal, color,
                                 qText(text), std::nullopt, 11.0f, PlotAnnotation::Alignment::bottom);
    };
    line(0.85, analysis::themeTextQColor(theme), "Total Ion Loss: " + fixedText(lost / total * 100.0f, 1) + "%");
    double height = 0.85 - 0.05;
    // The sensor's share gets a line too, so these lines overlap with the loss above: a loss of
    // 20.0% stands beside a sensor share of 80.0%.
    for (const auto& [site, series] : yLost) {
        const float share = analysis::orderedSum(series) / total * 100.0f;
        if (!(share > 0)) continue;
        line(height, toQColor(impactSiteColor(site)),
             impactSiteName(site).toStdString() + ": " + fixedText(share, 1) + "%");
        // The height drops just after a line was written, so a skipped site leaves no gap: the
        // first site shown sits at 0.80, the next at 0.75.
        height -= 0.05;
    }
    return annotations;
}

std::array<std::vector<float>, 3> targetFrameVelocities(const IonColumns& ions, const DiskElectrode& target) {
    const std::size_t n = ions.size();
    std::array<std::vector<float>, 3> v;
    for (std::size_t c = 0; c < 3; ++c) {
        v[c].resize(n);
        for (std::size_t i = 0; i < n; ++i) v[c][i] = analysis::component(ions.launchVelocity, i, c);
    }
    // The comparison is exact: a direction such as {2, 0, 0} still goes through the rotation.
    if (target.direction == std::vector<float>{1, 0, 0}) return v;
    const analysis::DiscRotation rotation(target);
    for (std::size_t i = 0; i < n; ++i) {
        // The results are written back after the call, so the rotation reads all three old
        // components of the ion.
        float r[3];
        rotation.rotate(v[0][i], v[1][i], v[2][i], r);
        for (std::size_t c = 0; c < 3; ++c) v[c][i] = r[c];
    }
    return v;
}

namespace {

struct WeightedHistogram {
    std::vector<float> positions;
    std::vector<float> y;
    float ymax = 0;
};

// The values binned by histogram's rule into n + 1 bins from range[0] to
// range[1], each bin the sum of its values' weights in index order.
WeightedHistogram weightedHistogram(std::span<const float> values, std::span<const float> weights, std::int64_t n,
                                    float lo, float hi, std::vector<std::uint32_t>* binsOut = nullptr) {
    const calcora::HistogramLayout layout = calcora::histogramLayout(n + 1, lo, hi);
    std::vector<std::uint32_t> bins = analysis::binIndices(layout, values);
    WeightedHistogram h;
    h.y = analysis::binnedSums(bins, weights, layout.bins.size());
    h.positions = layout.bins;
    if (!h.y.empty()) {
        h.ymax = h.y[0];
        for (const float v : h.y)
            if (v > h.ymax) h.ymax = v;
    }
    // Handed over last, because binnedSums above still needs the indices.
    if (binsOut) *binsOut = std::move(bins);
    return h;
}

std::optional<PlasmaDistributionPlotData::EnergyDistributionPlotData> energyData(const AnalysisInputs& inputs,
                                                                                 PlotTheme theme, float lowest,
                                                                                 float highest) {
    const SimulationInputs& simulation = inputs.simulation;
    const float s = simulation.energyStep;
    // The negation refuses NaN as well as zero and negative steps, before s is used as a divisor.
    if (!(s > 0) || !std::isfinite(s)) return std::nullopt;
    // Half a step on either side puts the lowest and highest energies in the middle of a step.
    // Energies from 1 to 3 eV with s = 0.5 give 0.75 to 3.25, a count of 2.5 / 0.5 = 5, and a
    // layout asked for 6 bins.
    const float r0 = lowest - s / 2, r1 = highest + s / 2;
    const float count = std::round((r1 - r0) / s);
    // This must come before the cast: converting a float that is not finite or does not fit the
    // integer is undefined.
    if (!std::isfinite(count) || count < 0 || count > static_cast<float>(analysis::kMaxBins)) return std::nullopt;
    const auto n = static_cast<std::int64_t>(count);

    const IonColumns& ions = simulation.columns();
    std::vector<std::uint32_t> bins;
    // The bin indices are kept so that the site series below put each ion in the very bin it has
    // in the total.
    WeightedHistogram h = weightedHistogram(ions.launchEnergy, simulation.weight, n, r0, r1, &bins);
    PlasmaDistributionPlotData::EnergyDistributionPlotData d;
    // Each site's series: the weights of its ions only, in the same bins.
    const auto& cases = allImpactSiteCases();
    constexpr std::size_t kSites = std::tuple_size_v<std::decay_t<decltype(cases)>>;
    std::array<std::vector<float>, kSites> series;
    std::array<bool, kSites> present{};
    for (auto& one : series) one.assign(h.y.size(), 0.0f);
    for (std::size_t i = 0; i < ions.size(); ++i) {
        // The raw code is the index into series, present and cases alike, so allImpactSiteCases
        // must list the sites by code from 0 without gaps. A negative code turns into a huge index
        // and is skipped by the next check.
        const auto site = static_cast<std::size_t>(rawValue(ions.impactSite[i]));
        if (site >= cases.size()) continue;
        // Set before the bin check: a site whose ions fall into no bin still gets a series, all
        // zeros.
        present[site] = true;
        // An index at or past the end belongs to no bin, and adding there would write beyond the
        // series.
        if (bins[i] < h.y.size()) series[site][bins[i]] += simulation.weight[i];
    }
    for (std::size_t site = 0; site < cases.size(); ++site)
        if (present[site]) d.yLost.emplace(cases[site], std::move(series[site]));
    d.x.resize(h.positions.size());
    // From bin start to centre: a bin starting at 0.75 eV with s = 0.5 is plotted at 1.0 eV.
    for (std::size_t i = 0; i < d.x.size(); ++i) d.x[i] = h.positions[i] + s / 2;
    d.y = std::move(h.y);
    // The axis follows the project's setting and not the data, so it can show less or more than
    // the histogram covers.
    d.xRange = analysis::widened(inputs.project.energyRange);
    d.xTitle = QStringLiteral("Ion Energy (eV)");
    d.yRange = {0.0, static_cast<double>(1.1f * h.ymax)};
    d.yTitle = QStringLiteral("Ion Number (arb. units)");
    d.title = inputs.project.energyDistribution.description();
    // Comes after yLost and y are filled, since the shares are computed from them.
    d.annotations = ionFateAnnotations(d.yLost, d.y, theme);
    return d;
}

void fitVelocityDistribution(PlasmaDistributionPlotData::DistributionPlotData& d, float ymax, const QString& c,
                             PlotTheme theme) {
    std::vector<float> x, y, dy;
    for (std::size_t i = 0; i < d.x.size(); ++i) {
        // The cut is one-sided: a bin at -3 takes part, one at 2 does not. Leaving out empty bins
        // also keeps each error below above zero.
        if (d.x[i] < 2.0f && d.y[i] > 0) {
            x.push_back(d.x[i]);
            y.push_back(d.y[i]);
            // The weight is treated like a count, with its square root as the error: 100 gives 10.
            dy.push_back(std::sqrt(d.y[i]));
        }
    }
    calcora::FloatFitResult fit;
    try {
        // In units of σ a thermal component is centred on 0 with width 1, hence the starting
        // values.
        fit = calcora::gaussFit(x, y, dy, {ymax, 0, 1}, false);
    } catch (const std::exception&) {
        // Nothing in d has been changed yet, so a failed fit leaves the histogram without curve,
        // labels or fit.
        return;
    }
    if (fit.parameters.size() < 3) return;
    const auto lo = static_cast<float>(d.xRange[0]), hi = static_cast<float>(d.xRange[1]);
    d.xFit.resize(100);
    // Dividing by 99 makes the 100 points include both ends: from -3 to 3, i = 0 gives -3 and i =
    // 99 gives 3.
    for (std::size_t i = 0; i < 100; ++i) d.xFit[i] = lo + static_cast<float>(i) * (hi - lo) / 99.0f;
    d.yFit = calcora::gaussModel(d.xFit, fit.parameters);
    // Each fitted parameter under its own name: the mean ⟨v/σ⟩, then the width.
    const auto addLabel = [&](const QString& base, const std::string& suffix, double y) {
        const tessel::AttributedTitle label = tessel::attributedAxisTitle(
            base, c, qText(suffix), 11, tessel::FontWeight::regular, analysis::themeTextQColor(theme));
        d.annotations.emplace_back(std::vector<double>{0.1, y}, PlotAnnotation::Coordinates::normal,
                                   analysis::labelColor(), std::nullopt, label, 12.0f, PlotAnnotation::Alignment::bottom);
    };
    addLabel(QString::fromUtf8("\u27e8v"), "/\u03c3\u27e9 = " + fixedText(fit.parameters[1], 3), 0.9);
    addLabel(QStringLiteral("width(v"), "/\u03c3) = " + fixedText(fit.parameters[2], 3), 0.8);
    d.fit = PlasmaDistributionPlotData::GaussianFit{fit.parameters, fit.errors};
}

PlasmaDistributionPlotData::DistributionPlotData velocityDistribution(std::span<const float> values,
                                                                      std::span<const float> weights,
                                                                      const char* component, PlotTheme theme) {
    PlasmaDistributionPlotData::DistributionPlotData d;
    const auto range = minMax(values);
    const float lo = range ? range->first : 0.0f, hi = range ? range->second : 0.0f;
    WeightedHistogram h = weightedHistogram(values, weights, 51, lo, hi);
    const QString c = QString::fromLatin1(component);
    const QColor text = analysis::themeTextQColor(theme);
    const auto regular = tessel::FontWeight::regular;
    d.x = std::move(h.positions);
    d.y = std::move(h.y);
    d.xRange = {lo, hi};
    d.yRange = {0.0, static_cast<double>(1.1f * h.ymax)};
    d.yTitle = QStringLiteral("Number of Ions (arb. units)");
    d.attributedXTitle = tessel::attributedAxisTitle(QStringLiteral("Speed (v"), c, QString::fromUtf8("/\u03c3)"),
                                                     analysis::kSystemFontSize, regular, text);
    tessel::AttributedTitle title = tessel::attributedAxisTitle(QStringLiteral("p(v"), c, QStringLiteral(")"),
                                                                analysis::kSystemFontSize, regular, text);
    // The title is joined from two pieces because each carries a component subscript of its own.
    const tessel::AttributedTitle differential =
        tessel::attributedAxisTitle(QStringLiteral("dv"), c, text, analysis::kSystemFontSize, regular);
    title.insert(title.end(), differential.begin(), differential.end());
    d.attributedTitle = std::move(title);
    // Called last, as it reads x, y and xRange from d. h.ymax is a separate float and survives the
    // move of h.y.
    fitVelocityDistribution(d, h.ymax, c, theme);
    return d;
}

}  // namespace

std::optional<PlasmaDistributionPlotData> makePlasmaDistributionPlotData(const AnalysisInputs& inputs, PlotTheme theme) {
    const EnergyDistribution distribution = inputs.project.energyDistribution;
    // Decided before temperature() is asked for, since this kind has none to give.
    if (distribution.kind() == EnergyDistribution::Case::uniform) return std::nullopt;
    const float theta = distribution.temperature();
    const SimulationInputs& simulation = inputs.simulation;
    const auto energies = minMax(simulation.columns().launchEnergy);
    if (!energies) return std::nullopt;

    PlasmaDistributionPlotData data(theme);
    data.energyDistributionData = energyData(inputs, theme, energies->first, energies->second);
    // There is no return here: the velocity distributions do not depend on the energy grid and are
    // still computed.
    if (!data.energyDistributionData) {
        data.energyGap = QStringLiteral("The launch energies make no histogram at an Energy Grid of %1 eV\n"
                                        "Product \u203a Simulation Editor \u203a take a coarser Energy Grid")
                             .arg(QString::number(static_cast<double>(simulation.energyStep)));
    }
    const float sigma = thermalSpeed(theta, simulation.mass);
    data.thermalSpeed = sigma;
    // σ is the divisor below. The record returned here keeps its energy part and has no velocity
    // distributions.
    if (!(sigma > 0) || !std::isfinite(sigma)) return data;
    std::array<std::vector<float>, 3> v = targetFrameVelocities(simulation.columns(), inputs.project.target);
    const char* names[3] = {"x", "y", "z"};
    for (std::size_t c = 0; c < 3; ++c) {
        // v is a local copy, so scaling in place leaves the snapshot's velocities as they are.
        for (float& value : v[c]) value /= sigma;
        data.velocityDistributionData.push_back(velocityDistribution(v[c], simulation.weight, names[c], theme));
    }
    return data;
}

}  // namespace corvelian
