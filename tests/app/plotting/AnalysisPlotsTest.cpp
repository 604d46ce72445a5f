#include "app/analysis/IonBeamMapComputation.h"
#include "app/plotdata/PlotThemeColors.h"
#include "app/plotting/AnalysisPlotSupport.h"
#include "app/plotting/EnergyPlot.h"
#include "app/plotting/FrameAxisTicker.h"
#include "app/plotting/IonBeamPlot.h"
#include "app/plotting/LabelGuard.h"
#include "app/plotting/MassLinePlot.h"
#include "app/plotting/PlasmaDistributionPlot.h"
#include "app/plotting/PlotHostView.h"
#include "app/plotting/PlotHostingView.h"
#include "app/plotting/PlotTextItem.h"
#include "app/plotting/ScatterPlot.h"
#include "support/RenderCheck.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace corvelian;

constexpr QSize kSize{480, 320};

// A plot in a hidden host of kSize, given its data and updated as the views do.
template <class Plot>
struct Shown {
    std::unique_ptr<Plot> plot = std::make_unique<Plot>();
    std::unique_ptr<PlotHostView> host;

    explicit Shown(std::shared_ptr<const PlotData> data, QSize size = kSize) {
        host = std::make_unique<PlotHostView>(*plot);
        host->resize(size);
        host->updateHost();
        show(std::move(data));
    }
    // Further data, as the view gives the result of its next computation.
    void show(std::shared_ptr<const PlotData> data) {
        if constexpr (std::is_same_v<Plot, IonBeamPlot>) {
            plot->showData(std::move(data));  // as the view gives it: the theme with the data
        } else {
            plot->setPlotData(std::move(data));
            plot->updatePlot();
        }
        layoutNow(host->plotView());
    }
    QImage image() const { return renderPlotImage(*plot); }
};

// The identifiers of a graph's series, in the order they were added.
std::vector<int> identifiers(QCustomPlot* graph) {
    std::vector<int> codes;
    for (int i = 0; graph && i < graph->plottableCount(); ++i) {
        if (auto* fed = dynamic_cast<FedPlottable*>(graph->plottable(i))) codes.push_back(fed->identifier().value_or(-999));
    }
    return codes;
}

// A mass line of 120 bins: a skewed peak, its markers and resolution texts,
// and, with `series` colour series, the stacked series and a bar.
std::shared_ptr<const MassLinePlotData> massLine(PlotTheme theme, std::size_t series) {
    const std::size_t n = 120;
    std::vector<float> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = 9.8f + 0.4f * float(i) / float(n - 1);
        const float t = (x[i] - 10.0f) / 0.03f;
        y[i] = std::exp(-0.5f * t * t) * (t > 0 ? 1.0f : 0.8f) * 0.02f;
    }
    std::vector<std::vector<float>> binned;
    for (std::size_t s = 0; s < series; ++s) {
        std::vector<float> part(n);
        for (std::size_t i = 0; i < n; ++i)
            part[i] = y[i] * float(s + 1) / float(series);
        binned.push_back(std::move(part));
    }
    MassLineResults results;
    results.timeAtPeak = 10.0f;
    results.timeAt10Percent = {9.936f, 10.064f};
    results.timeAt50Percent = {9.967f, 10.035f};
    results.timeAt90Percent = {9.986f, 10.014f};
    results.timeResolution = 147;
    results.massResolution = 73.5f;
    const std::vector<float> window{9.8f, 10.2f};
    const std::vector<float> yRange{0, 0.022f};
    const TimeAxisTicks ticks = timeAxisTicks(window, 10.0f);
    std::optional<ColorBarDefinition> bar;
    if (series > 0) {
        bar = ColorBarDefinition{.colorTable = PlotCT::idlRainbow, .range = {0.5f, 10.0f}, .title = "Ion Energy (eV)"};
    }
    return std::make_shared<const MassLinePlotData>(
        x, y, binned, window, QStringLiteral("Time of Flight (µs)"), yRange, std::nullopt, std::nullopt, ticks.values,
        ticks.labels, massLineAnnotations(window, theme, 9.99f, results, 0.02f),
        massLineMarkers(window, yRange, 9.99f, results, 0.02f), bar, theme);
}

// Mass resolutions from 100 to 320, times `scale`.
std::shared_ptr<const EnergyPlotData> temperatureDependence(PlotTheme theme, float scale = 1) {
    std::vector<float> x, resolution, efficiency;
    for (int i = 0; i < 10; ++i) {
        x.push_back(0.5f + float(i));
        resolution.push_back(scale * (300.0f - 20.0f * float(i)));
        efficiency.push_back(scale * (100.0f + 15.0f * float(i)));  // already in resolution coordinates
    }
    std::vector<float> ticks{100, 140, 180, 220, 260, 300};
    for (float& tick : ticks) tick *= scale;
    const std::vector<QString> labels{"0.0%", "20.0%", "40.0%", "60.0%", "80.0%", "100.0%"};
    return std::make_shared<const EnergyPlotData>(
        theme, x, resolution, efficiency, std::vector<float>{0, 10}, QStringLiteral("Temperature (eV)"),
        std::vector<float>{100 * scale, 320 * scale}, std::vector<float>{0, 110}, QStringLiteral("Mass Resolution"), ticks, labels,
        std::nullopt, PlotAnnotations{}, std::vector<PlotMarker>{});
}

std::shared_ptr<const PlasmaDistributionPlotData> distributions(PlotTheme theme, bool fits, bool velocities = true) {
    auto data = std::make_shared<PlasmaDistributionPlotData>(theme);
    PlasmaDistributionPlotData::EnergyDistributionPlotData energy;
    for (int i = 0; i < 40; ++i) {
        const float e = 0.25f + 0.25f * float(i);
        energy.x.push_back(e);
        energy.y.push_back(100.0f * e * std::exp(-e));
    }
    energy.yLost[ImpactSite::ionSensor] = energy.y;
    for (float& v : energy.yLost[ImpactSite::ionSensor]) v *= 0.7f;
    energy.yLost[ImpactSite::wall] = energy.y;
    for (float& v : energy.yLost[ImpactSite::wall]) v *= 0.3f;
    energy.xRange = {0, 10};
    energy.xTitle = QStringLiteral("Energy (eV)");
    energy.yRange = {0, 40};
    energy.title = QStringLiteral("Maxwell-Boltzmann");
    energy.annotations = ionFateAnnotations(energy.yLost, energy.y, theme);
    data->energyDistributionData = std::move(energy);
    if (velocities) {
        for (int c = 0; c < 3; ++c) {
            PlasmaDistributionPlotData::DistributionPlotData d;
            for (int i = 0; i < 52; ++i) {
                const float v = -3.0f + 6.0f * float(i) / 51.0f;
                d.x.push_back(v);
                d.y.push_back(50.0f * std::exp(-0.5f * v * v) * (1.0f + 0.1f * float((i * 7) % 3)));
            }
            if (fits) {
                for (int i = 0; i < 100; ++i) {
                    const float v = -3.0f + 6.0f * float(i) / 99.0f;
                    d.xFit.push_back(v);
                    d.yFit.push_back(52.0f * std::exp(-0.5f * v * v));
                }
            }
            d.xRange = {-3, 3};
            d.yRange = {0, 60};
            const QString axis = QString(QChar(u'x' + c));
            const QColor text = toQColor(themeTextColor(theme));
            d.attributedXTitle = tessel::attributedAxisTitle(QStringLiteral("Speed (v"), axis, QStringLiteral("/σ)"), 12,
                                                             tessel::FontWeight::regular, text);
            d.attributedTitle = tessel::attributedAxisTitle(QStringLiteral("p(v"), axis, QStringLiteral(")dv") + axis, 12,
                                                            tessel::FontWeight::regular, text);
            data->velocityDistributionData.push_back(std::move(d));
        }
    }
    return data;
}

std::shared_ptr<const IonBeamPlotData> beamMap(PlotTheme theme, IonBeamMap map) {
    const int cells = 40;
    const PlotColorTable table = colorTable(PlotCT::idlRainbow);
    MapImage image{.width = cells, .height = cells};
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            const double u = (column + 0.5) / cells - 0.5, v = 0.5 - (row + 0.5) / cells;
            const double value = std::exp(-(u * u + v * v) / 0.03);
            // Cells far out have no value: pixel 0, drawn transparent.
            image.pixels.push_back(value < 0.05 ? 0u : table.packedPixel(static_cast<std::int64_t>(value * 255)));
        }
    }
    const ProjectInputs project;
    const auto ranges = mapRanges(map, project);
    const auto titles = mapAxisTitles(map);
    return std::make_shared<const IonBeamPlotData>(
        theme, image, ranges[0], ranges[1], titles[0], titles[1], mapTitle(map, project), PlotAnnotations{},
        ColorBarDefinition{.colorTable = PlotCT::idlRainbow, .range = {0, 1}, .title = "Ion Density"},
        std::vector<PlotMarker>{});
}

std::string themeName(PlotTheme theme) {
    return theme == PlotTheme::black ? "black" : "white";
}

struct RenderCase {
    std::string name;
    std::function<QImage(PlotTheme)> draw;
};

std::vector<RenderCase> renderCases() {
    std::vector<RenderCase> cases = {
        {"massline-plain", [](PlotTheme t) { return Shown<MassLinePlot>(massLine(t, 0)).image(); }},
        {"massline-series", [](PlotTheme t) { return Shown<MassLinePlot>(massLine(t, 65)).image(); }},
        {"massline-empty", [](PlotTheme) { return Shown<MassLinePlot>(nullptr).image(); }},
        {"energy", [](PlotTheme t) { return Shown<EnergyPlot>(temperatureDependence(t)).image(); }},
        {"energy-empty", [](PlotTheme) { return Shown<EnergyPlot>(nullptr).image(); }},
        {"plasma-fits", [](PlotTheme t) { return Shown<PlasmaDistributionPlot>(distributions(t, true)).image(); }},
        {"plasma-nofits", [](PlotTheme t) { return Shown<PlasmaDistributionPlot>(distributions(t, false)).image(); }},
        {"plasma-empty", [](PlotTheme) { return Shown<PlasmaDistributionPlot>(nullptr).image(); }},
        {"ionbeam-empty", [](PlotTheme) { return Shown<IonBeamPlot>(nullptr).image(); }},
    };
    for (const IonBeamMap map : allIonBeamMaps) {
        cases.push_back({"ionbeam-" + std::to_string(code(map)),
                         [map](PlotTheme t) { return Shown<IonBeamPlot>(beamMap(t, map)).image(); }});
    }
    return cases;
}

class AnalysisPlotRender : public ::testing::TestWithParam<std::string> {};

// Each figure in both themes against its reference in tests/fixtures/plots
// (CORVELIAN_UPDATE_REFERENCES=1 rewrites them). Empty figures have no theme
// of their own (black).
TEST_P(AnalysisPlotRender, MatchesItsReferences) {
    for (const RenderCase& figure : renderCases()) {
        if (figure.name != GetParam()) continue;
        const bool empty = figure.name.ends_with("-empty");
        for (const PlotTheme theme : {PlotTheme::black, PlotTheme::white}) {
            if (empty && theme == PlotTheme::white) continue;
            const QImage image = figure.draw(theme);
            ASSERT_EQ(image.size(), kSize);
            EXPECT_TRUE(testsupport::matchesReference(image, "plots/analysis-" + figure.name + "-" + themeName(theme) +
                                                                 ".png"));
        }
        return;
    }
    FAIL() << "no figure " << GetParam();
}

std::vector<std::string> renderNames() {
    std::vector<std::string> names;
    for (const RenderCase& figure : renderCases())
        names.push_back(figure.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Figures, AnalysisPlotRender, ::testing::ValuesIn(renderNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// A figure shown after others is built again in place (the graphs drawn in
// the same theme are kept, series, items, second axes and the bar's view come
// and go with the data) and draws, pixel for pixel, what a new plot of the
// same data draws.
TEST(AnalysisPlots, AFigureBuiltAgainDrawsWhatANewOneDraws) {
    struct Outcome {
        QImage again, fresh;
        bool graphKept = false;
        bool barShown = false;
    };
    // Shows each data in turn on one plot, then the last on a new plot.
    const auto run = []<class Plot>(std::vector<std::shared_ptr<const PlotData>> steps) {
        Shown<Plot> shown(steps.front());
        const QCustomPlot* first = shown.plot->figureGraph();
        for (std::size_t i = 1; i < steps.size(); ++i)
            shown.show(steps[i]);
        Shown<Plot> fresh(steps.back());
        return Outcome{shown.image(), fresh.image(), shown.plot->figureGraph() == first,
                       shown.plot->colorbarView() != nullptr};
    };
    struct Case {
        const char* name;
        std::function<Outcome()> outcome;
        bool graphKept;
        bool barShown;
    };
    const auto black = PlotTheme::black, white = PlotTheme::white;
    const Case cases[] = {
        {"mass line: empty, then data", [&] { return run.operator()<MassLinePlot>({nullptr, massLine(black, 0)}); },
         true, false},
        {"mass line: the bar comes",
         [&] { return run.operator()<MassLinePlot>({massLine(black, 0), massLine(black, 65)}); }, true, true},
        {"mass line: the bar goes",
         [&] { return run.operator()<MassLinePlot>({massLine(black, 65), massLine(black, 0)}); }, true, false},
        {"mass line: data, then empty", [&] { return run.operator()<MassLinePlot>({massLine(black, 65), nullptr}); },
         true, false},
        {"mass line: another theme",
         [&] { return run.operator()<MassLinePlot>({massLine(white, 65), massLine(black, 65)}); }, false, true},
        {"ion beam: empty, then a map",
         [&] { return run.operator()<IonBeamPlot>({nullptr, beamMap(black, IonBeamMap::ionSensor)}); }, true, true},
        {"ion beam: another plane",
         [&] {
             return run.operator()<IonBeamPlot>(
                 {beamMap(black, IonBeamMap::ionSensor), beamMap(black, IonBeamMap::zPlane)});
         },
         true, true},
        {"ion beam: a map, then empty",
         [&] { return run.operator()<IonBeamPlot>({beamMap(white, IonBeamMap::ionSensor), nullptr}); }, false, false},
        {"ion beam: white after black",
         [&] {
             return run.operator()<IonBeamPlot>(
                 {nullptr, beamMap(black, IonBeamMap::ionSensor), beamMap(white, IonBeamMap::ionSensor)});
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = c.outcome();
        const auto difference = testsupport::compareImages(outcome.again, outcome.fresh, 0);
        EXPECT_TRUE(difference.sameSize);
        EXPECT_EQ(difference.differing, 0u);
        EXPECT_EQ(outcome.graphKept, c.graphKept);
        EXPECT_EQ(outcome.barShown, c.barShown);
    }
}

// --- what the figures are made of ----------------------------------------------

// A record of another plot's kind counts as none: the empty figure, in black,
// without a colour bar even when the record carries one.
TEST(AnalysisPlots, ARecordOfAnotherKindShowsTheEmptyFigureInBlack) {
    const auto lineWithBar = massLine(PlotTheme::white, 65);
    const auto energy = temperatureDependence(PlotTheme::white);

    Shown<IonBeamPlot> beam(lineWithBar);
    EXPECT_EQ(beam.plot->theme(), PlotTheme::black);
    EXPECT_EQ(beam.plot->colorbarView(), nullptr);
    EXPECT_EQ(beam.plot->recordCount(IonBeamPlot::markerBase), 0u);
    EXPECT_DOUBLE_EQ(beam.plot->figureGraph()->yAxis->range().upper, 10);

    Shown<MassLinePlot> line(energy);
    EXPECT_EQ(line.plot->theme(), PlotTheme::black);
    EXPECT_EQ(line.plot->recordCount(MassLinePlot::valuesIdentifier), 0u);
    EXPECT_EQ(line.plot->figureGraph()->plottableCount(), 0);

    Shown<EnergyPlot> temperature(lineWithBar);
    EXPECT_EQ(temperature.plot->theme(), PlotTheme::black);
    EXPECT_EQ(temperature.plot->recordCount(EnergyPlot::massResolutionIdentifier), 0u);

    Shown<PlasmaDistributionPlot> plasma(energy);
    EXPECT_EQ(plasma.plot->theme(), PlotTheme::black);
    EXPECT_EQ(plasma.plot->recordCount(PlasmaDistributionPlot::energyIdentifier), 0u);
}

TEST(MassLinePlot, WithoutViewIgnoresUpdates) {
    MassLinePlot plot;
    plot.setPlotData(massLine(PlotTheme::white, 0));
    plot.updatePlot();
    EXPECT_EQ(plot.figureGraph(), nullptr);
    EXPECT_TRUE(plot.plotViews().empty());
}

TEST(MassLinePlot, EmptyFigureIsBlackWithTimeAxisAndNoPlots) {
    Shown<MassLinePlot> shown(nullptr);
    shown.plot->setPlotData(massLine(PlotTheme::white, 0));
    shown.plot->updatePlot();
    shown.plot->setPlotData(nullptr);
    shown.plot->updatePlot();
    QCustomPlot* graph = shown.plot->figureGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(shown.plot->theme(), PlotTheme::black);
    EXPECT_EQ(graph->plottableCount(), 0);
    EXPECT_DOUBLE_EQ(graph->xAxis->range().lower, 0);
    EXPECT_DOUBLE_EQ(graph->xAxis->range().upper, 1);
    EXPECT_DOUBLE_EQ(graph->yAxis->range().upper, 10);
    EXPECT_EQ(shown.plot->colorbarView(), nullptr);
}

// The 19 markers: line markers first (in list order), the line, then the symbols.
TEST(MassLinePlot, PlotOrderWithoutColour) {
    Shown<MassLinePlot> shown(massLine(PlotTheme::black, 0));
    EXPECT_EQ(shown.plot->colorbarView(), nullptr);
    const std::vector<int> expected{2000, 2001, 2002, 2003, 2004, 2005, 2007, 2008, 2011, 2012, 2015, 2016,
                                    0,    2006, 2009, 2010, 2013, 2014, 2017, 2018};
    EXPECT_EQ(identifiers(shown.plot->figureGraph()), expected);
}

// 65 series: added from the last to the first, filled across the whole table.
TEST(MassLinePlot, ColourSeriesSpanTheTable) {
    Shown<MassLinePlot> shown(massLine(PlotTheme::black, 65));
    const std::vector<int> codes = identifiers(shown.plot->figureGraph());
    ASSERT_GE(codes.size(), 66u);
    EXPECT_EQ(codes[12], 1064);
    EXPECT_EQ(codes[12 + 64], 1000);
    ASSERT_NE(shown.plot->colorbarView(), nullptr);
    EXPECT_EQ(MassLinePlot::seriesRow(0, 65), 3);
    EXPECT_EQ(MassLinePlot::seriesRow(64, 65), 255);
    EXPECT_EQ(MassLinePlot::seriesRow(0, 1), 255);
    EXPECT_EQ(MassLinePlot::seriesRow(299, 300), 255);
    EXPECT_EQ(MassLinePlot::seriesRow(0, 300), 0);
    const PlotColorTable table = colorTable(PlotCT::idlRainbow);
    auto* first = qobject_cast<QCPGraph*>(shown.plot->figureGraph()->plottable(12));
    auto* last = qobject_cast<QCPGraph*>(shown.plot->figureGraph()->plottable(12 + 64));
    const auto rowColor = [&](std::size_t row) {
        const TableColor& c = table.colors()[row];
        return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
    };
    EXPECT_EQ(first->brush().color(), rowColor(255));
    EXPECT_EQ(last->brush().color(), rowColor(3));
}

TEST(MassLinePlot, DataSourceEdges) {
    Shown<MassLinePlot> shown(massLine(PlotTheme::black, 2));
    const MassLinePlot& plot = *shown.plot;
    EXPECT_EQ(plot.recordCount(0), 120u);
    EXPECT_EQ(plot.recordCount(1001), 120u);
    EXPECT_EQ(plot.recordCount(1002), 0u);   // no third series
    EXPECT_EQ(plot.recordCount(2000), 2u);   // a level line
    EXPECT_EQ(plot.recordCount(2006), 1u);   // the peak symbol
    EXPECT_EQ(plot.recordCount(2999), 0u);   // marker 999: none in the data
    EXPECT_EQ(plot.recordCount(3000), 0u);
    EXPECT_EQ(plot.recordCount(999), 0u);
    EXPECT_FALSE(plot.number(3000, 0, 0));
    EXPECT_FALSE(plot.number(0, 2, 0));
    EXPECT_NEAR(*plot.number(0, 0, 0), 9.8, 1e-6);
    EXPECT_TRUE(plot.dataLabel(2006, 0));
    EXPECT_FALSE(plot.dataLabel(0, 0));
}

// A narrow peak: the two labels of a crossing pair stand on either side of
// their points instead of on top of each other, and no label covers another.
TEST(MassLinePlot, CrossingLabelsOfANarrowPeakDoNotOverlap) {
    Shown<MassLinePlot> shown(massLine(PlotTheme::black, 0));
    QCustomPlot* graph = shown.plot->figureGraph();
    ASSERT_NE(graph, nullptr);
    graph->replot(QCustomPlot::rpImmediateRefresh);
    std::vector<QRectF> boxes;
    for (int i = 0; i < graph->plottableCount(); ++i) {
        if (auto* fed = dynamic_cast<FedPlottable*>(graph->plottable(i)))
            for (const auto& label : fed->labelItems())
                if (label) boxes.push_back(label->pixelBoundingRect());
    }
    ASSERT_EQ(boxes.size(), 7u);  // the peak and three crossing pairs
    for (std::size_t a = 0; a < boxes.size(); ++a)
        for (std::size_t b = a + 1; b < boxes.size(); ++b)
            EXPECT_FALSE(boxes[a].intersects(boxes[b])) << "labels " << a << " and " << b;
}

// --- labels that would overlap ---------------------------------------------------

// The boxes of every text a graph draws: its tick labels and the texts a label
// guard did not drop.
std::vector<QRectF> drawnLabelBoxes(QCustomPlot* graph) {
    std::vector<QRectF> boxes;
    for (QCPAxis* axis : graph->axisRect()->axes()) {
        const auto ticks = LabelGuard::tickLabelRects(axis);
        boxes.insert(boxes.end(), ticks.begin(), ticks.end());
    }
    for (int i = 0; i < graph->itemCount(); ++i) {
        auto* text = qobject_cast<PlotTextItem*>(graph->item(i));
        if (text && !text->isDropped() && !text->text().empty()) boxes.push_back(text->pixelBoundingRect());
    }
    return boxes;
}

struct CrowdedCase {
    const char* name;
    std::function<QImage(QSize, std::vector<QRectF>&)> draw;  // the image; the figure's drawn boxes
};

template <class Plot>
QImage drawnWithBoxes(std::shared_ptr<const PlotData> data, QSize size, std::vector<QRectF>& boxes) {
    Shown<Plot> shown(std::move(data), size);
    QImage image = shown.image();
    boxes = drawnLabelBoxes(shown.plot->figureGraph());
    return image;
}

// The mass line's crossing labels beside its resolution texts, and the
// ion-beam map whose x and y axes both label their corner ("-100", "100").
const std::vector<CrowdedCase> crowdedCases{
    {"massline",
     [](QSize size, std::vector<QRectF>& boxes) {
         return drawnWithBoxes<MassLinePlot>(massLine(PlotTheme::black, 65), size, boxes);
     }},
    {"ionbeam-1",
     [](QSize size, std::vector<QRectF>& boxes) {
         return drawnWithBoxes<IonBeamPlot>(beamMap(PlotTheme::white, IonBeamMap::xPlane), size, boxes);
     }},
};

// At any size no drawn text covers another: a label in the way stands on the
// other side of its point or is dropped, a tick label at a corner is left out.
TEST(PlotLabels, NoDrawnLabelsOverlapAtAnySize) {
    for (const CrowdedCase& figure : crowdedCases) {
        for (const QSize size : {QSize(760, 500), QSize(480, 320), QSize(360, 240), QSize(1200, 800)}) {
            std::vector<QRectF> boxes;
            figure.draw(size, boxes);
            ASSERT_GE(boxes.size(), 5u) << figure.name;  // the boxes were found at all
            for (std::size_t a = 0; a < boxes.size(); ++a)
                for (std::size_t b = a + 1; b < boxes.size(); ++b)
                    EXPECT_FALSE(boxes[a].intersects(boxes[b]))
                        << figure.name << " at " << size.width() << "x" << size.height() << ": texts " << a << " and "
                        << b;
        }
    }
}

// Drawn again at a size where nothing collides, every crossing label is
// back: what the guard drops is dropped for one drawing only.
TEST(PlotLabels, DroppedLabelsComeBackWhenThereIsRoom) {
    Shown<MassLinePlot> shown(massLine(PlotTheme::black, 65), QSize(300, 200));
    auto dropped = [&] {
        std::size_t count = 0;
        QCustomPlot* graph = shown.plot->figureGraph();
        for (int i = 0; i < graph->itemCount(); ++i) {
            auto* text = qobject_cast<PlotTextItem*>(graph->item(i));
            if (text && text->isMovable() && text->isDropped()) ++count;
        }
        return count;
    };
    shown.image();
    EXPECT_GT(dropped(), 0u);
    shown.host->resize(1400, 900);
    shown.host->updateHost();
    layoutNow(shown.host->plotView());
    shown.image();
    EXPECT_EQ(dropped(), 0u);
}

// Every graph of a figure, as its hosting views hold them.
template <class Plot>
std::vector<QCustomPlot*> hostedGraphs(const Shown<Plot>& shown) {
    std::vector<QCustomPlot*> graphs;
    for (PlotHostingView* view : shown.plot->plotViews())
        if (view->hostedGraph() != nullptr) graphs.push_back(view->hostedGraph());
    return graphs;
}

struct TitledAxesCase {
    const char* name;
    std::function<std::vector<QCustomPlot*>(QSize, std::function<void()>&)> show;  // graphs; keeps the figure
};

template <class Plot>
std::vector<QCustomPlot*> shownGraphs(std::shared_ptr<const PlotData> data, QSize size, std::function<void()>& keep) {
    auto shown = std::make_shared<Shown<Plot>>(std::move(data), size);
    shown->image();
    shown->image();  // drawn again, as a window is and as an export draws it once more
    keep = [shown] {};
    return hostedGraphs(*shown);
}

// Under or beside an axis title every number of its axis is drawn, whatever
// the offset the figure asks for its title and however wide the numbers: the
// title stands beyond them, and none is hidden behind it or left out for it.
// The title itself stays whole inside the graph, which makes room for it.
TEST(PlotLabels, AxisTitlesLeaveTheirAxisLabelsDrawn) {
    const std::vector<TitledAxesCase> cases{
        {"energy distribution",
         [](QSize size, std::function<void()>& keep) {
             return shownGraphs<PlasmaDistributionPlot>(distributions(PlotTheme::white, true), size, keep);
         }},
        {"mass line",
         [](QSize size, std::function<void()>& keep) {
             return shownGraphs<MassLinePlot>(massLine(PlotTheme::black, 0), size, keep);
         }},
        {"temperature dependence",
         [](QSize size, std::function<void()>& keep) {
             return shownGraphs<EnergyPlot>(temperatureDependence(PlotTheme::black), size, keep);
         }},
        {"temperature dependence, resolutions in the thousands",
         [](QSize size, std::function<void()>& keep) {
             return shownGraphs<EnergyPlot>(temperatureDependence(PlotTheme::black, 10), size, keep);
         }},
        {"temperature dependence, resolutions in the hundred thousands, white",
         [](QSize size, std::function<void()>& keep) {
             return shownGraphs<EnergyPlot>(temperatureDependence(PlotTheme::white, 1000), size, keep);
         }},
        {"ion beam",
         [](QSize size, std::function<void()>& keep) {
             return shownGraphs<IonBeamPlot>(beamMap(PlotTheme::white, IonBeamMap::ionSensor), size, keep);
         }},
    };
    for (const TitledAxesCase& figure : cases) {
        for (const QSize size : {QSize(480, 320), QSize(949, 635)}) {
            SCOPED_TRACE(std::string(figure.name) + " at " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            std::function<void()> keep;
            const std::vector<QCustomPlot*> graphs = figure.show(size, keep);
            ASSERT_FALSE(graphs.empty());
            int titled = 0;
            for (QCustomPlot* graph : graphs) {
                for (QCPAxis* axis : graph->axisRect()->axes()) {
                    const PlotTextItem* title = axisTitleItem(axis);
                    if (title == nullptr || !axis->tickLabels()) continue;
                    ++titled;
                    const auto* ticker = dynamic_cast<const FrameAxisTicker*>(axis->ticker().data());
                    ASSERT_NE(ticker, nullptr);
                    // Only a label at a corner, where two axes meet, may be left out.
                    const QCPRange range = axis->range();
                    for (const double tick : ticker->droppedLabels)
                        EXPECT_TRUE(tick == range.lower || tick == range.upper) << "label at " << tick << " left out";
                    for (const QRectF& label : LabelGuard::tickLabelRects(axis))
                        EXPECT_FALSE(label.intersects(title->pixelBoundingRect()));
                    const QRectF box = title->pixelBoundingRect();
                    EXPECT_TRUE(QRectF(graph->rect()).contains(box))
                        << "title at " << box.left() << "," << box.top() << " " << box.width() << "x" << box.height()
                        << " outside " << graph->width() << "x" << graph->height();
                }
            }
            EXPECT_GT(titled, 0);
        }
    }
}

// The crowded figures at 760x500 against their references.
TEST(PlotLabels, CrowdedFiguresMatchTheirReferences) {
    for (const CrowdedCase& figure : crowdedCases) {
        std::vector<QRectF> boxes;
        const QImage image = figure.draw(QSize(760, 500), boxes);
        EXPECT_TRUE(testsupport::matchesReference(image, std::string("plots/crowded-") + figure.name + "-760x500.png"));
    }
}

// The marker lines of a graph as drawn, in pixels: each segment of a marker
// plot with a line, as wide as its pen.
std::vector<QRectF> drawnMarkerLines(QCustomPlot* graph) {
    std::vector<QRectF> lines;
    for (int i = 0; i < graph->plottableCount(); ++i) {
        auto* curve = qobject_cast<MarkerPlot*>(graph->plottable(i));
        if (curve == nullptr || curve->lineStyle() == QCPCurve::lsNone || curve->pen().style() == Qt::NoPen) continue;
        const double half = curve->pen().widthF() / 2;
        std::optional<QPointF> previous;
        for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) {
            const QPointF at = curve->coordsToPixels(it->key, it->value);
            if (previous) lines.push_back(QRectF(*previous, at).normalized().adjusted(-half, -half, half, half));
            previous = at;
        }
    }
    return lines;
}

// A mass line whose crossings lie `spread` bins of 1/120 of the window apart
// around a peak in the middle: from lines far apart to lines much closer than
// a label is wide.
std::shared_ptr<const MassLinePlotData> massLineOfSpread(float spread) {
    MassLineResults results;
    const float step = 0.4f / 119.0f;
    results.timeAtPeak = 10.0f;
    results.timeAt90Percent = {10.0f - spread * step, 10.0f + spread * step};
    results.timeAt50Percent = {10.0f - 2 * spread * step, 10.0f + 2 * spread * step};
    results.timeAt10Percent = {10.0f - 3 * spread * step, 10.0f + 3 * spread * step};
    std::vector<float> x(120), y(120);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = 9.8f + float(i) * step;
        const float t = (x[i] - 10.0f) / std::max(spread * step, 1e-4f);
        y[i] = 0.02f * std::exp(-0.1f * t * t);
    }
    const std::vector<float> window{9.8f, 10.2f}, yRange{0, 0.022f};
    const TimeAxisTicks ticks = timeAxisTicks(window, 10.0f);
    return std::make_shared<const MassLinePlotData>(
        x, y, std::vector<std::vector<float>>{}, window, QStringLiteral("Time of Flight (µs)"), yRange, std::nullopt,
        std::nullopt, ticks.values, ticks.labels, massLineAnnotations(window, PlotTheme::white, 9.99f, results, 0.02f),
        massLineMarkers(window, yRange, 9.99f, results, 0.02f), std::nullopt, PlotTheme::white);
}

// Every peak and crossing label stands beside its line: inside the plot area,
// crossed by no marker line (its own included) and covering no other text,
// also where the lines stand closer than a label is wide; with room enough
// every label is drawn, and none needs a plate. In a small plot a label that
// finds no gap wide enough stands on a plate the lines pass under.
TEST(MassLinePlot, CrossingLabelsStandClearOfEveryLineAndText) {
    struct Case {
        std::string name;
        std::shared_ptr<const MassLinePlotData> data;
    };
    const std::vector<Case> cases{{"narrow peak, colour series", massLine(PlotTheme::black, 65)},
                                  {"lines 2 bins apart", massLineOfSpread(2)},
                                  {"lines 6 bins apart", massLineOfSpread(6)},
                                  {"lines 15 bins apart", massLineOfSpread(15)}};
    for (const Case& c : cases) {
        for (const QSize size : {QSize(760, 500), QSize(1200, 800), QSize(480, 320)}) {
            SCOPED_TRACE(c.name + " at " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
            Shown<MassLinePlot> shown(c.data, size);
            shown.image();
            QCustomPlot* graph = shown.plot->figureGraph();
            const QRectF area = graph->axisRect()->rect();
            const std::vector<QRectF> lines = drawnMarkerLines(graph);
            ASSERT_EQ(lines.size(), 12u);
            const std::vector<QRectF> texts = drawnLabelBoxes(graph);
            int labels = 0, dropped = 0;
            for (int i = 0; i < graph->itemCount(); ++i) {
                auto* text = qobject_cast<PlotTextItem*>(graph->item(i));
                if (text == nullptr || !text->isMovable()) continue;
                ++labels;
                if (text->isDropped()) {
                    ++dropped;
                    continue;
                }
                const QRectF box = text->pixelBoundingRect();
                EXPECT_TRUE(area.contains(box)) << "label " << labels;
                // Where no gap between the lines is wide enough (a small plot),
                // the lines pass under the label's plate.
                const bool crossed = std::any_of(lines.begin(), lines.end(),
                                                 [&](const QRectF& line) { return box.intersects(line); });
                EXPECT_EQ(text->plate().isValid(), crossed) << "label " << labels;
                if (size.width() >= 760) EXPECT_FALSE(crossed) << "label " << labels;
                const auto covered = std::count_if(texts.begin(), texts.end(),
                                                   [&](const QRectF& other) { return box.intersects(other); });
                EXPECT_EQ(covered, 1) << "label " << labels;  // itself
            }
            EXPECT_EQ(labels, 7);
            if (size.width() >= 760) EXPECT_EQ(dropped, 0);
        }
    }
}

// The fit labels of a velocity distribution stay readable over a tall spike
// of the histogram: they stand on a plate of the graph's background, which the
// spike passes under, in either theme.
TEST(PlasmaDistributionPlot, FitLabelsStayReadableOverASpike) {
    for (const PlotTheme theme : {PlotTheme::black, PlotTheme::white}) {
        auto spiky = std::make_shared<PlasmaDistributionPlotData>(*distributions(theme, true));
        auto& d = spiky->velocityDistributionData[1];
        d.y[5] = d.y[6] = 60.0f / 1.1f;  // the top of the plot, under the labels at the left
        d.annotations = {};
        const QColor text = toQColor(themeTextColor(theme));
        for (const auto& [base, suffix, y] : {std::tuple{"\u27e8v", "/\u03c3\u27e9 = 0.012", 0.9},
                                              std::tuple{"width(v", "/\u03c3) = 0.987", 0.8}})
            d.annotations.emplace_back(std::vector<double>{0.1, y}, PlotAnnotation::Coordinates::normal, QColor(),
                                       std::nullopt,
                                       tessel::attributedAxisTitle(QString::fromUtf8(base), "y", QString::fromUtf8(suffix),
                                                                   11, tessel::FontWeight::regular, text),
                                       12.0f, PlotAnnotation::Alignment::bottom);
        Shown<PlasmaDistributionPlot> shown(spiky, QSize(949, 635));
        const QImage image = shown.image();
        QCustomPlot* graph = shown.plot->plotViews()[1]->hostedGraph();
        const QPoint origin = shown.plot->plotViews()[1]->geometry().topLeft();
        const QColor background = theme == PlotTheme::black ? QColor(Qt::black) : QColor(Qt::white);
        const auto shows = [&](QRgb pixel) {  // anything but the background
            return std::abs(qRed(pixel) - background.red()) > 100 || std::abs(qGreen(pixel) - background.green()) > 100;
        };
        int boxes = 0;
        for (int i = 0; i < graph->itemCount(); ++i) {
            auto* label = qobject_cast<PlotTextItem*>(graph->item(i));
            if (label == nullptr || label->position->type() != QCPItemPosition::ptPlotCoords) continue;
            ++boxes;
            EXPECT_EQ(label->plate(), background);
            // The spike's pixels would show in the box's edge rows, above and below the text.
            const QRect box = label->pixelBoundingRect().toAlignedRect().translated(origin);
            int spikePixels = 0;
            for (const int y : {box.top() + 1, box.bottom() - 1})
                for (int x = box.left() + 1; x < box.right(); ++x)
                    if (shows(image.pixel(x, y))) ++spikePixels;
            EXPECT_EQ(spikePixels, 0) << "label " << boxes;
        }
        EXPECT_EQ(boxes, 2);
    }
}

// Resolution texts drawn in the theme's text colour: white on black.
TEST(MassLinePlot, LabelColouredTextsFollowTheTheme) {
    const QColor label = toQColor(tessel::Color(tessel::ColorCase::macOsLabelColor));
    const tessel::AttributedTitle title{tessel::plainTitleRun("R", label, 12, tessel::FontWeight::regular),
                                        tessel::plainTitleRun("x", Qt::red, 12, tessel::FontWeight::regular)};
    const auto onBlack = themedTitle(title, PlotTheme::black);
    EXPECT_EQ(onBlack[0].color, toQColor(themeTextColor(PlotTheme::black)));
    EXPECT_EQ(onBlack[1].color, QColor(Qt::red));
    EXPECT_EQ(themedTitle(title, PlotTheme::white)[0].color, toQColor(themeTextColor(PlotTheme::white)));
}

TEST(EnergyPlot, SeriesTwiceAndPaddings) {
    Shown<EnergyPlot> shown(temperatureDependence(PlotTheme::white));
    QCustomPlot* graph = shown.plot->graph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(identifiers(graph), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(shown.plot->recordCount(0), 10u);
    EXPECT_EQ(shown.plot->recordCount(2000), 0u);
    EXPECT_FALSE(shown.plot->number(2000, 0, 0));
    EXPECT_EQ(graph->axisRect()->margins(), QMargins(50, 10, 70, 55));
    // The right axis: the per-cent labels at the data's tick locations.
    const auto symbol = shown.plot->plotSymbol(1, 0);
    ASSERT_TRUE(symbol);
    EXPECT_DOUBLE_EQ(symbol->size(), 8);

    shown.plot->setPlainPlot(true);
    shown.plot->updatePlot();
    EXPECT_EQ(shown.plot->graph()->axisRect()->margins(), QMargins(1, 1, 1, 1));
}

// The ion-fate lines (the loss, then a line per site) stand line under line
// with their left edges on 0.7 of the energy axis, whatever their widths, at
// any size.
TEST(PlasmaDistributionPlot, IonFateLinesStartAtOneEdge) {
    for (const QSize size : {QSize(480, 320), QSize(949, 635), QSize(360, 240)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        Shown<PlasmaDistributionPlot> shown(distributions(PlotTheme::black, true), size);
        shown.image();
        QCustomPlot* graph = shown.plot->energyView()->hostedGraph();
        ASSERT_NE(graph, nullptr);
        std::vector<QRectF> lines;
        for (int i = 0; i < graph->itemCount(); ++i) {
            auto* text = qobject_cast<PlotTextItem*>(graph->item(i));
            if (text && text->position->type() == QCPItemPosition::ptPlotCoords) lines.push_back(text->pixelBoundingRect());
        }
        ASSERT_EQ(lines.size(), 3u);  // "Total Ion Loss", "Ion Sensor", "Wall"
        const QCPRange x = graph->xAxis->range();
        const double edge = graph->xAxis->coordToPixel(x.lower + 0.7 * x.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NEAR(lines[i].left(), edge, 0.5) << "line " << i;
            if (i > 0) EXPECT_NEAR(lines[i].top(), lines[i - 1].bottom(), 0.5) << "line " << i;
        }
        EXPECT_NE(lines[0].width(), lines[2].width());  // the edges meet although the widths differ
    }
}

TEST(PlasmaDistributionPlot, IdentifiersDecode) {
    using Kind = PlasmaDistributionPlot::Identifier::Kind;
    struct Case {
        long long code;
        std::optional<PlasmaDistributionPlot::Identifier> expected;
    };
    const Case cases[] = {
        {-1, {{Kind::energyValues}}},
        {-12, {{Kind::energyLossValues, ImpactSite::ionSensor}}},
        {-17, {{Kind::energyLossValues, ImpactSite::wall}}},
        {-13, std::nullopt},
        {-18, std::nullopt},
        {2, {{.kind = Kind::values, .distribution = 2}}},
        {15, {{.kind = Kind::fit, .distribution = 1}}},
        {90, {{.kind = Kind::fit, .distribution = 9}}},
        {91, std::nullopt},
        {203, {{.kind = Kind::marker, .distribution = 2, .marker = 3}}},
        {1000, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlasmaDistributionPlot::decode(c.code), c.expected) << c.code;
}

TEST(PlasmaDistributionPlot, FiguresFollowTheRecord) {
    Shown<PlasmaDistributionPlot> shown(distributions(PlotTheme::white, false));
    const auto views = shown.plot->plotViews();
    ASSERT_EQ(views.size(), 4u);
    EXPECT_EQ(views[3], shown.plot->energyView());
    // A failed fit: the histogram only.
    EXPECT_EQ(identifiers(views[0]->hostedGraph()), std::vector<int>{1});
    EXPECT_EQ(identifiers(views[2]->hostedGraph()), std::vector<int>{3});
    // One line per site present, then the total.
    EXPECT_EQ(identifiers(views[3]->hostedGraph()), (std::vector<int>{-12, -17, -1}));
    EXPECT_EQ(shown.plot->recordCount(-11), 0u);  // no target series
    EXPECT_EQ(shown.plot->recordCount(-13), 0u);
    EXPECT_EQ(shown.plot->recordCount(-1), 40u);
    EXPECT_EQ(shown.plot->recordCount(10), 0u);
    EXPECT_EQ(shown.plot->theme(), PlotTheme::white);
    // Upper half and the lower thirds.
    EXPECT_NEAR(views[3]->height(), kSize.height() / 2, 2);
    EXPECT_NEAR(views[0]->width(), kSize.width() / 3, 2);

    // Without velocity distributions: three empty frames under the histogram.
    Shown<PlasmaDistributionPlot> energyOnly(distributions(PlotTheme::black, true, false));
    const auto only = energyOnly.plot->plotViews();
    ASSERT_EQ(only.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(only[static_cast<std::size_t>(i)]->hostedGraph()->plottableCount(), 0);
    EXPECT_EQ(only[3]->hostedGraph()->plottableCount(), 3);
    EXPECT_EQ(energyOnly.plot->recordCount(1), 0u);
}

TEST(IonBeamPlot, MapPixelsAndIdentifiers) {
    MapImage map{.pixels = {0u, 0x804020ffu}, .width = 2, .height = 1};
    const auto image = IonBeamPlot::mapImage(map);
    ASSERT_TRUE(image);
    EXPECT_EQ(qAlpha(image->pixel(0, 0)), 0);  // no value: transparent
    EXPECT_EQ(qAlpha(image->pixel(1, 0)), 255);
    EXPECT_FALSE(IonBeamPlot::mapImage({.pixels = {1u}, .width = 2, .height = 1}));

    Shown<IonBeamPlot> shown(beamMap(PlotTheme::white, IonBeamMap::xPlane));
    ASSERT_NE(shown.plot->colorbarView(), nullptr);
    EXPECT_EQ(shown.plot->recordCount(0), 0u);
    EXPECT_EQ(shown.plot->recordCount(2999), 0u);
    EXPECT_EQ(shown.plot->recordCount(3000), 0u);
    EXPECT_EQ(shown.plot->figureGraph()->axisRect()->margins(), QMargins(70, 20, 20, 50));

    // Data through the setter takes its theme; none gives the black empty figure.
    shown.plot->showData(nullptr);
    EXPECT_EQ(shown.plot->theme(), PlotTheme::black);
    EXPECT_EQ(shown.plot->colorbarView(), nullptr);
    EXPECT_DOUBLE_EQ(shown.plot->figureGraph()->yAxis->range().upper, 10);
}

}  // namespace
