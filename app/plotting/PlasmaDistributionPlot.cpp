/*
 * Lays out four hosting views, builds a graph in each from the current data, and answers record
 * queries by integer code. An update discards the views and lays out new ones before the graphs
 * are built, so pointers to earlier views do not survive it. Building tags the plots with codes,
 * and recordCount and number turn a code back into a plot through decode. The codes set while
 * building and those decode accepts therefore have to change together.
 */
#include "app/plotting/PlasmaDistributionPlot.h"

#include "app/plotdata/PlotThemeColors.h"
#include "app/plotting/AnalysisPlotSupport.h"
#include "app/plotting/PlotHostingView.h"
#include "app/plotting/ScatterPlot.h"

#include <qcustomplot.h>

#include <QGridLayout>

#include <numbers>

namespace corvelian {

namespace {

constexpr float kLabelRotation = std::numbers::pi_v<float> / 2;

struct SiteCode {
    ImpactSite site;
    int code;
};
// Read in both directions, by site in lossIdentifier and by code in decode, so each site and each
// code may stand here once. The codes must also avoid −1 and the range from 0 up, which decode
// gives other meanings.
constexpr SiteCode kSiteCodes[] = {
    {ImpactSite::unidentified, -16}, {ImpactSite::ionSensor, -12}, {ImpactSite::ionSensorPlane, -14},
    {ImpactSite::impactTarget, -11}, {ImpactSite::wall, -17},      {ImpactSite::grid, -10},
    {ImpactSite::stopped, -15},
};

}  // namespace

int PlasmaDistributionPlot::lossIdentifier(ImpactSite site) {
    for (const SiteCode& entry : kSiteCodes) {
        if (entry.site == site) return entry.code;
    }
    // A site without an entry shares the code of the unidentified one, so decode does not give
    // that site back.
    return -16;
}

// The ranges are tested on the wide integer before anything is narrowed to int. Integer division
// picks the distribution: 20 and 25 both name the fit of distribution 2, and 312 names marker 12
// of distribution 3. Codes 91 to 99 name nothing. A code may decode and still have no data behind
// it, as 0 does; recordCount sorts that out.
std::optional<PlasmaDistributionPlot::Identifier> PlasmaDistributionPlot::decode(long long code) {
    using Kind = Identifier::Kind;
    if (code == energyIdentifier) return Identifier{Kind::energyValues};
    for (const SiteCode& entry : kSiteCodes) {
        if (entry.code == code) return Identifier{Kind::energyLossValues, entry.site};
    }
    if (code >= 0 && code <= 9) return Identifier{.kind = Kind::values, .distribution = int(code)};
    if (code >= 10 && code <= 90) return Identifier{.kind = Kind::fit, .distribution = int(code / 10)};
    if (code >= 100 && code <= 999) {
        return Identifier{.kind = Kind::marker, .distribution = int(code / 100), .marker = int(code % 100)};
    }
    return std::nullopt;
}

PlasmaDistributionPlot::PlasmaDistributionPlot(QObject* parent) : PlotOf(parent) {}

PlotHostingView* PlasmaDistributionPlot::energyView() const {
    return energyView_;
}

QCustomPlot* PlasmaDistributionPlot::mainGraph() const {
    // Until the energy view hosts a graph, the base class chooses.
    if (energyView_ != nullptr && energyView_->hostedGraph() != nullptr) return energyView_->hostedGraph();
    return DataPlot::mainGraph();
}

void PlasmaDistributionPlot::setupPlot(QWidget* view) {
    if (view == nullptr) return;
    setPlotView(view);
    layoutPlotViews();
}

void PlasmaDistributionPlot::layoutPlotViews() {
    removeAllPlotViews();
    // Cleared with the removed views, so that an early return leaves no pointer to one of them.
    energyView_ = nullptr;
    QWidget* view = plotView();
    if (view == nullptr) return;
    auto* grid = freshLayout<QGridLayout>(view);
    for (int c = 0; c < 3; ++c) {
        grid->addWidget(addPlotView(), 1, c);
        grid->setColumnStretch(c, 1);
    }
    // Added last, because buildFigures takes views 0 to 2 for the velocity components. In the grid
    // it still stands on top, in row 0 across the three columns.
    energyView_ = addPlotView();
    grid->addWidget(energyView_, 0, 0, 1, 3);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 1);
    layoutNow(view);
}

void PlasmaDistributionPlot::updatePlot() {
    if (plotView() == nullptr) return;
    layoutPlotViews();
    buildFigures();
}

void PlasmaDistributionPlot::buildFigures() {
    const auto views = plotViews();
    // The loop below indexes the first three views, and the energy view is the fourth.
    if (views.size() < 4) return;
    const PlasmaDistributionPlotData* d = data();
    // A record without velocity distributions (no thermal speed) shows three empty frames.
    const bool distributions = d && !d->velocityDistributionData.empty();
    for (int i = 0; i < 3; ++i) {
        QCustomPlot* graph = makeGraph(views[static_cast<std::size_t>(i)], graphPaddings, areaPaddings);
        if (graph == nullptr) continue;
        // With fewer than three distributions, the remaining graphs get the empty frame.
        if (distributions && static_cast<std::size_t>(i) < d->velocityDistributionData.size()) {
            buildVelocityFigure(graph, d->velocityDistributionData[static_cast<std::size_t>(i)], i);
        } else {
            buildEmptyFigure(graph);
        }
    }
    if (QCustomPlot* graph = makeGraph(energyView_, graphPaddings, areaPaddings)) buildEnergyFigure(graph);
}

void PlasmaDistributionPlot::buildVelocityFigure(QCustomPlot* graph,
                                                 const PlasmaDistributionPlotData::DistributionPlotData& d, int index) {
    if (d.attributedTitle) setGraphTitle(std::nullopt, themedTitle(*d.attributedTitle, theme()), graph, {0, 20});
    const auto x = rangeOf<double>(d.xRange, {0.0, 1.0});
    const auto y = rangeOf<double>(d.yRange, {0.0, 10.0});
    std::optional<tessel::AttributedTitle> xTitle;
    if (d.attributedXTitle) xTitle = themedTitle(*d.attributedXTitle, theme());
    QCPAxis* bottom = makeXAxis(graph, {.attributedTitle = xTitle, .titleOffset = 15, .range = x, .ticks = true});
    QCPAxis* top = makeXAxis(graph, {.range = x, .emptyLabels = true, .secondAxis = true});
    QCPAxis* left = makeYAxis(graph, YAxisOptions<double>{.title = d.yTitle, .range = y, .noLabels = true});
    QCPAxis* right = makeYAxis(graph, YAxisOptions<double>{.range = y, .secondAxis = true});
    setPlotRanges(graph, bottom, top, left, right);

    ScatterPlot* values = makeScatterPlot(graph, {.lineWidth = 1.5f, .labelRotation = kLabelRotation});
    // Steps fall midway between neighbouring points, so each level is centred on its x value.
    if (values) values->setLineStyle(QCPGraph::lsStepCenter);
    // The index counts from 0 but the codes from 1: index 1 is tagged 2 here and 20 for its fit,
    // which decode divides by 10 to reach 2 again.
    setIdentifier(values, index + 1);
    if (!d.yFit.empty()) {
        ScatterPlot* fit = makeScatterPlot(graph, {.lineColor = toQColor(tessel::Color(tessel::ColorCase::burntOrangeCrayola)),
                                                   .lineWidth = 2.0f,
                                                   .labelRotation = kLabelRotation});
        if (fit) fit->setLineStyle(QCPGraph::lsStepCenter);
        setIdentifier(fit, 10 * (index + 1));
    }
    addAnnotations(d.annotations, graph, theme());
}

void PlasmaDistributionPlot::buildEnergyFigure(QCustomPlot* graph) {
    const PlasmaDistributionPlotData* d = data();
    if (d == nullptr || !d->energyDistributionData) {
        buildEmptyFigure(graph);
        // The reason is written only when there is a record that lacks its energy distribution;
        // without a record the frame stays bare here.
        if (d != nullptr && !d->energyGap.isEmpty() && graph->axisRect() != nullptr)
            addCentredText(graph, QStringLiteral("energyGap"), d->energyGap);
        return;
    }
    const auto& e = *d->energyDistributionData;
    if (e.title) setGraphTitle(e.title, std::nullopt, graph, {0, 20});
    const auto x = rangeOf<double>(e.xRange, {0.0, 1.0});
    const auto y = rangeOf<double>(e.yRange, {0.0, 10.0});
    QCPAxis* bottom = makeXAxis(graph, {.title = e.xTitle, .titleOffset = 15, .range = x, .ticks = true});
    QCPAxis* top = makeXAxis(graph, {.range = x, .emptyLabels = true, .secondAxis = true});
    QCPAxis* left = makeYAxis(graph, YAxisOptions<double>{.title = e.yTitle, .range = y, .noLabels = true});
    QCPAxis* right = makeYAxis(graph, YAxisOptions<double>{.range = y, .secondAxis = true});
    setPlotRanges(graph, bottom, top, left, right);

    // The end sites' lines are added before the total, which is then drawn over them where they
    // meet.
    for (const auto& [site, series] : e.yLost) {
        ScatterPlot* lost = makeScatterPlot(
            graph, {.lineColor = toQColor(impactSiteColor(site)), .lineWidth = 1.0f, .labelRotation = kLabelRotation});
        setIdentifier(lost, lossIdentifier(site));
    }
    ScatterPlot* total = makeScatterPlot(graph, {.lineWidth = 1.5f, .labelRotation = kLabelRotation});
    setIdentifier(total, energyIdentifier);
    addAnnotations(e.annotations, graph, theme());
}

void PlasmaDistributionPlot::buildEmptyFigure(QCustomPlot* graph) {
    const std::array<double, 2> ten{0.0, 10.0};
    QCPAxis* bottom = makeXAxis(graph, {.range = xRange(), .emptyLabels = true});
    QCPAxis* top = makeXAxis(graph, {.range = xRange(), .grid = true, .emptyLabels = true, .secondAxis = true});
    QCPAxis* left = makeYAxis(graph, YAxisOptions<double>{.range = ten, .noLabels = true});
    QCPAxis* right = makeYAxis(graph, YAxisOptions<double>{.range = ten, .secondAxis = true});
    setPlotRanges(graph, bottom, top, left, right);
}

std::size_t PlasmaDistributionPlot::recordCount(int identifier) const {
    const PlasmaDistributionPlotData* d = data();
    const auto id = decode(identifier);
    if (d == nullptr || !id) return 0;
    using Kind = Identifier::Kind;
    // Turns the code's distribution, counted from 1, into an index. Distribution 0 becomes −1 and,
    // like one past the end of the data, yields null and so no records.
    const auto distribution = [&]() -> const PlasmaDistributionPlotData::DistributionPlotData* {
        const int index = id->distribution - 1;
        if (index < 0 || static_cast<std::size_t>(index) >= d->velocityDistributionData.size()) return nullptr;
        return &d->velocityDistributionData[static_cast<std::size_t>(index)];
    };
    switch (id->kind) {
        case Kind::values:
            // The shorter array counts, so that each record counted has both an x and a y.
            if (const auto* v = distribution()) return std::min(v->x.size(), v->y.size());
            return 0;
        case Kind::fit:
            if (const auto* v = distribution()) return std::min(v->xFit.size(), v->yFit.size());
            return 0;
        case Kind::energyValues:
            return d->energyDistributionData ? std::min(d->energyDistributionData->x.size(),
                                                        d->energyDistributionData->y.size())
                                             : 0;
        case Kind::energyLossValues: {
            if (!d->energyDistributionData) return 0;
            const auto& lost = d->energyDistributionData->yLost;
            const auto found = lost.find(id->site);
            // A site that lost no ions may have no series at all, which counts as zero records.
            return found == lost.end() ? 0 : std::min(found->second.size(), d->energyDistributionData->x.size());
        }
        case Kind::marker:
            return 0;  // the records carry no markers
    }
    return 0;
}

std::optional<double> PlasmaDistributionPlot::number(int identifier, int field, std::size_t record) const {
    const PlasmaDistributionPlotData* d = data();
    // This test carries the ones left out below: a record below the count means that the code
    // decoded, that its distribution exists and that energy data is there where the code needs it.
    // If recordCount were to count more loosely, the unchecked dereference and indexing below
    // would go out of bounds.
    if (d == nullptr || record >= recordCount(identifier)) return std::nullopt;
    const auto id = decode(identifier);
    using Kind = Identifier::Kind;
    switch (id->kind) {
        case Kind::values:
            return d->velocityDistributionData[static_cast<std::size_t>(id->distribution - 1)].number(field, record);
        case Kind::fit:
            return d->velocityDistributionData[static_cast<std::size_t>(id->distribution - 1)].fitNumber(field, record);
        case Kind::energyValues:
            return d->energyNumber(field, record);
        case Kind::energyLossValues:
            return d->lostNumber(id->site, field, record);
        // Not reached while recordCount answers 0 for markers; it keeps the switch complete.
        case Kind::marker:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace corvelian
