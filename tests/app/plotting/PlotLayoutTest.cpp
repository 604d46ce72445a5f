/*
 * Checks how a plot divides its widget into hosting views, when those views are created, replaced
 * and removed, and when a graph gets its replot. The colour-bar tests go through withBar(), which
 * builds one figure with or without a bar and lets the tests read back geometry, axes and image
 * items. The lifecycle tests look at the view's children straight after a call, without running
 * the event loop. The later tests put a window on screen and count replots against paints, for
 * which ShownLater sets up the graph in a fixed order.
 */
#include "PlotTestSupport.h"

#include "app/plotting/PlotHostingView.h"
#include "app/plotting/PlotImageItem.h"
#include "plot-gallery/PlotGallery.h"
#include "support/RenderCheck.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

using corvelian::ColorBarDefinition;
using corvelian::PlotHostingView;
using corvelian::PlotTheme;
using corvelian::SketchData;
using corvelian::SketchPlot;
using plottest::oneGraph;

ColorBarDefinition bar(ColorBarDefinition::AxisType type) {
    ColorBarDefinition definition;
    definition.colorTable = corvelian::PlotCT::idlRainbow;
    definition.type = type;
    // The lower end is above zero so that the same range also serves the logarithmic bar; its
    // decades are 1, 10, 100 and 1000.
    definition.range = {1, 1000};
    definition.title = QStringLiteral("Ion Density (arb. units)");
    return definition;
}

// The colour-bar plot draws its bar, when the data has one, on a 100-point view at the figure's right.
plottest::OneGraph withBar(std::optional<ColorBarDefinition> definition) {
    SketchData data;
    data.colorBar = definition;
    return oneGraph(
        [](SketchPlot& p, QCustomPlot*) {
            const SketchData* d = p.data();
            // The definition is read from the plot's own data, so a later rebuild finds it there
            // as well.
            if (p.colorbarGraph() && d->colorBar) p.makeColorBar(&*d->colorBar);
        },
        PlotTheme::white, data, {640, 480});
}

std::vector<const corvelian::PlotImageItem*> imageItems(QCustomPlot* graph) {
    std::vector<const corvelian::PlotImageItem*> images;
    for (int i = 0; i < graph->itemCount(); ++i) {
        if (const auto* image = qobject_cast<corvelian::PlotImageItem*>(graph->item(i))) images.push_back(image);
    }
    return images;
}

TEST(ColorbarLayout, WithoutABarTheFigureFillsThePlotView) {
    const auto built = withBar(std::nullopt);
    ASSERT_EQ(built.plot->plotViews().size(), 1u);
    EXPECT_EQ(built.plot->colorbarView(), nullptr);
    EXPECT_EQ(built.plot->figureView()->geometry(), QRect(0, 0, 640, 480));
    EXPECT_EQ(built.plot->plotGraphs().size(), 1u);
}

TEST(ColorbarLayout, WithABarTheFigureEndsWhereTheHundredPointBarBegins) {
    const auto built = withBar(bar(ColorBarDefinition::AxisType::linear));
    const auto views = built.plot->plotViews();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0], built.plot->figureView());
    EXPECT_EQ(views[1], built.plot->colorbarView());
    // 640 - 100 = 540: the figure ends at the x where the bar starts, with no gap or overlap.
    EXPECT_EQ(views[0]->geometry(), QRect(0, 0, 540, 480));
    EXPECT_EQ(views[1]->geometry(), QRect(540, 0, 100, 480));
    EXPECT_EQ(built.plot->plotView()->findChildren<PlotHostingView*>(Qt::FindDirectChildrenOnly).size(), 2);
}

TEST(ColorbarLayout, TheBarsScaleFollowsItsAxisTypeAndADiscreteBarIsNotDrawn) {
    struct Case {
        ColorBarDefinition::AxisType type;
        QCPAxis::ScaleType scale;
        int images;
    };
    const Case cases[] = {
        {ColorBarDefinition::AxisType::log, QCPAxis::stLogarithmic, 1},
        {ColorBarDefinition::AxisType::linear, QCPAxis::stLinear, 1},
        {ColorBarDefinition::AxisType::discrete, QCPAxis::stLinear, 0},
    };
    for (const Case& c : cases) {
        const auto built = withBar(bar(c.type));
        QCustomPlot* graph = built.plot->colorbarGraph();
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->yAxis->scaleType(), c.scale) << int(c.type);
        EXPECT_EQ(graph->yAxis2->scaleType(), c.scale) << int(c.type);
        EXPECT_EQ(imageItems(graph).size(), std::size_t(c.images)) << int(c.type);
        // For the discrete type no image is drawn and yAxis2 stays hidden, so visibility has to go
        // along with the image count.
        EXPECT_EQ(graph->yAxis2->visible(), c.images == 1) << int(c.type) << ": a discrete bar keeps the default axes";
    }
    // The log bar labels its decades; the linear bar's image is the whole table, last row on top.
    const auto log = withBar(bar(ColorBarDefinition::AxisType::log));
    EXPECT_EQ(plottest::viewOf(log.plot->colorbarGraph()->yAxis).labels,
              (std::vector<std::string>{"1", "10", "100", "1000"}));
    const auto linear = withBar(bar(ColorBarDefinition::AxisType::linear));
    const auto images = imageItems(linear.plot->colorbarGraph());
    ASSERT_EQ(images.size(), 1u);
    const auto* image = images.front();
    EXPECT_EQ(image->image().size(), QSize(1, 256));
    const corvelian::PlotColorTable table = corvelian::colorTable(corvelian::PlotCT::idlRainbow);
    // Image rows count downwards: row 0 is the top and takes the table's last colour, row 255 the
    // bottom and takes the first.
    EXPECT_EQ(image->image().pixelColor(0, 0), table.colors().back().toQColor());
    EXPECT_EQ(image->image().pixelColor(0, 255), table.colors().front().toQColor());
}

TEST(ColorbarLayout, AnEmptyFormatterBlanksTheBarsLabels) {
    auto definition = bar(ColorBarDefinition::AxisType::linear);
    definition.range = {0, 1};
    definition.formatter = ColorBarDefinition::FormatterType::empty;
    const auto built = withBar(definition);
    const auto view = plottest::viewOf(built.plot->colorbarGraph()->yAxis);
    // viewOf returns an empty view when an axis has ticks and labels both off, and the loop below
    // would then check nothing; so the ticks come first.
    EXPECT_FALSE(view.ticks.empty());
    for (const std::string& label : view.labels)
        EXPECT_EQ(label, "");
}

TEST(PlotLifecycle, UpdatesWaitForAViewAndSetupReplacesTheViewsChildren) {
    SketchPlot plot([](SketchPlot&, const SketchData&, const auto&) {});
    plot.updatePlot();  // no view yet: nothing happens
    EXPECT_TRUE(plot.plotViews().empty());

    QWidget view;
    view.resize(300, 200);
    auto* stray = new QLabel(QStringLiteral("old"), &view);
    // A QPointer turns null when its object is destroyed. No event loop runs before the check
    // below, so setupPlot must delete the old child at once; deleteLater would leave it alive
    // here.
    QPointer<QLabel> watch(stray);
    plot.setupPlot(&view);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(plot.plotView(), &view);
    ASSERT_EQ(plot.plotViews().size(), 1u);
    EXPECT_EQ(view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_TRUE(plot.plotGraphs().empty()) << "setup lays out views but builds no figure";

    // Rebuilding without data gives one graph and the black theme; data must not be needed for the
    // first update.
    plot.updatePlot();  // no data: an empty figure without failing
    EXPECT_EQ(plot.plotGraphs().size(), 1u);
    EXPECT_EQ(plot.theme(), PlotTheme::black);
    plot.setPlotData(std::make_shared<SketchData>());
    // Twice in a row, with no events in between: the second rebuild has to remove the views of the
    // first, not add to them.
    plot.updatePlot();
    plot.updatePlot();
    EXPECT_EQ(view.findChildren<PlotHostingView*>(Qt::FindDirectChildrenOnly).size(), 1)
        << "rebuilding replaces the hosting views";
    EXPECT_EQ(plot.plotGraphs().size(), 1u);
}

TEST(PlotLifecycle, RemovingAViewWithoutASuperviewChangesNothing) {
    const auto built = withBar(std::nullopt);
    // A view that has no parent, and then null, are both to be ignored; the figure's own view
    // stays.
    PlotHostingView loose;
    built.plot->removePlotView(&loose);
    built.plot->removePlotView(nullptr);
    EXPECT_EQ(built.plot->plotViews().size(), 1u);
    built.plot->removeAllPlotViews();
    EXPECT_TRUE(built.plot->plotViews().empty());
    EXPECT_TRUE(built.host->plotView()->findChildren<PlotHostingView*>(Qt::FindDirectChildrenOnly).isEmpty());
}

TEST(HostingViews, SyncCopiesGeometryPositionByPositionOnlyWhenTheCountsMatch) {
    QWidget screen, offscreen, other;
    auto* a = new PlotHostingView(&screen);
    auto* b = new PlotHostingView(&screen);
    a->setGeometry(0, 0, 540, 480);
    b->setGeometry(540, 0, 100, 480);
    auto* c = new PlotHostingView(&offscreen);
    auto* d = new PlotHostingView(&offscreen);
    c->setGeometry(1, 1, 10, 10);
    d->setGeometry(2, 2, 10, 10);
    auto* e = new PlotHostingView(&other);
    e->setGeometry(3, 3, 10, 10);

    // First the target, then the source. One child against two: nothing is copied, not even for
    // the first position. With two against two, the n-th child takes the geometry of the n-th, in
    // the order of creation.
    corvelian::syncHostingViewFrames(&other, &screen);
    EXPECT_EQ(e->geometry(), QRect(3, 3, 10, 10));
    corvelian::syncHostingViewFrames(&offscreen, &screen);
    EXPECT_EQ(c->geometry(), a->geometry());
    EXPECT_EQ(d->geometry(), b->geometry());
}

TEST(HostingViews, SharedHeightsOfStackedViews) {
    struct Case {
        int index, count;
        double marginA, marginB;
        double multiplier, constant;
    };
    // With one view or none the full height is kept and the margins are ignored. In the other
    // cases the constant is -1 - (A + B) / n, plus B for the first view and plus A for the last.
    // For two views with margins 10 and 20 that gives 4 and -6, together -2, so the heights sum to
    // the full height less 1 per view.
    const Case cases[] = {
        {0, 1, 0, 0, 1, 0},
        {0, 0, 7, 9, 1, 0},
        {0, 2, 10, 20, 0.5, -1 - 15 + 20},
        {1, 2, 10, 20, 0.5, -1 - 15 + 10},
        {1, 3, 10, 20, 1.0 / 3, -1 - 10},
        {2, 3, 10, 20, 1.0 / 3, -1 - 10 + 10},
    };
    for (const Case& c : cases) {
        const auto shared = corvelian::sharedConstraint(c.index, c.count, c.marginA, c.marginB);
        EXPECT_DOUBLE_EQ(shared.multiplier, c.multiplier) << c.index << "/" << c.count;
        EXPECT_DOUBLE_EQ(shared.constant, c.constant) << c.index << "/" << c.count;
    }
}

TEST(PlotHostView, MakesThePlotsViewAndKeepsItFillingTheHost) {
    int updates = 0;
    SketchPlot plot([](SketchPlot&, const SketchData&, const auto&) {});
    corvelian::PlotHostView host(plot, [&](QWidget* view) {
        EXPECT_EQ(view, plot.plotView());
        ++updates;
    });
    ASSERT_NE(plot.plotView(), nullptr);
    EXPECT_EQ(plot.plotView()->parentWidget(), &host);
    host.resize(320, 240);
    host.updateHost();
    EXPECT_EQ(plot.plotView()->geometry(), QRect(0, 0, 320, 240));
    EXPECT_EQ(updates, 1);
}

}  // namespace

namespace {

// What the widgets show on screen is what the PNG and the PDF page draw.
TEST(PlotHostView, TheShownFigureIsTheDrawnFigure) {
    for (const auto& figure : corvelian::plotGalleryFigures()) {
        if (figure.name != "colorbar-linear") continue;
        auto plot = figure.make(PlotTheme::black);
        corvelian::PlotHostView host(*plot);
        host.resize(480, 360);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        plot->updatePlot();
        QTest::qWait(50);
        const QImage shown = host.grab().toImage();
        const QImage drawn = corvelian::renderPlotImage(*plot);
        const auto difference = testsupport::compareImages(shown, drawn, 24);
        ASSERT_TRUE(difference.sameSize);
        // 480 × 360 is 172800 pixels, so fewer than 864 may differ by more than the tolerance of
        // 24.
        EXPECT_LT(double(difference.differing) / double(difference.total), 0.005) << difference.differing;
    }
}

}  // namespace

namespace {

// A hosting view shown in a window on screen, its graph's figure left for the
// showing; counts the graph's replots and what they stood at when it was painted.
struct ShownLater {
    QWidget window;
    PlotHostingView* view = nullptr;
    QCustomPlot* graph = nullptr;
    std::unique_ptr<QSignalSpy> replots;
    std::vector<qsizetype> replotsAtPaints;

    ShownLater() {
        window.resize(400, 300);
        window.show();
        view = new PlotHostingView(&window);  // hidden until shown
        view->setGeometry(0, 0, 400, 300);
        graph = new QCustomPlot();
        QCoreApplication::removePostedEvents(graph,
                                             QEvent::MetaCall);  // its own first replot, as the builders take it back
        view->setHostedGraph(graph);
        // The spy starts after the graph's own replot was taken back, so its count covers only
        // replots from here on.
        replots = std::make_unique<QSignalSpy>(graph, &QCustomPlot::afterReplot);
        auto* paints = new PaintWatch(this, graph);
        // Installed after setHostedGraph, because Qt calls the filter installed last first; only
        // so does it see a paint before a filter the view has put on the graph.
        graph->installEventFilter(paints);
        view->replotWhenDone();  // the builders' replot, left for the showing
    }

    struct PaintWatch final : QObject {
        PaintWatch(ShownLater* shown, QObject* parent) : QObject(parent), shown_(shown) {}
        bool eventFilter(QObject*, QEvent* event) override {
            // Counted once the paint is handled (this filter runs before the view's).
            if (event->type() == QEvent::Paint) {
                // The count is read through a queued call, which runs when control is back in the
                // event loop, so a replot made during the paint is included. With this object as
                // context, Qt drops the call if the object is destroyed first.
                QMetaObject::invokeMethod(
                    this, [this] { shown_->replotsAtPaints.push_back(shown_->replots->count()); },
                    Qt::QueuedConnection);
            }
            return false;
        }
        ShownLater* shown_;
    };
};

// Shown in a window on screen, a graph waiting for its figure is drawn once,
// before the window paints it, not at its showing: a figure built again in
// the meantime (the first result of a new view) is drawn in its place, also
// when the window's update comes before the replot the builders asked for.
TEST(HostingViews, AFigureShownInAWindowOnScreenIsDrawnOnceBeforeItIsPainted) {
    enum class Meanwhile { nothing, rebuilt, rebuiltThenWindowUpdate };
    for (const Meanwhile meanwhile : {Meanwhile::nothing, Meanwhile::rebuilt, Meanwhile::rebuiltThenWindowUpdate}) {
        const int name = static_cast<int>(meanwhile);
        ShownLater shown;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
        shown.view->show();
        // No event has run since show(), so a replot counted here would have been made by the
        // showing itself.
        EXPECT_EQ(shown.replots->count(), 0) << "drawn at the showing";
        // A second request before the first was carried out; the two must end in one replot.
        if (meanwhile != Meanwhile::nothing) shown.view->replotWhenDone();
        if (meanwhile == Meanwhile::rebuiltThenWindowUpdate) {
            QEvent update(QEvent::UpdateRequest);
            // sendEvent delivers at once, ahead of the replots still queued, which puts the
            // window's update first.
            QCoreApplication::sendEvent(shown.window.windowHandle(), &update);
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return !shown.replotsAtPaints.empty(); }));
        // Lets a surplus replot still in the queue run, so that the exact count below would show
        // it.
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.replots->count(), 1) << name;
        EXPECT_EQ(shown.replotsAtPaints.front(), 1) << name;  // drawn before painted
        EXPECT_EQ(shown.graph->viewport(), shown.graph->rect());
    }
}

// A paint of the graph before the window's update (a grab) draws the figure first.
TEST(HostingViews, AFigurePaintedBeforeTheWindowsUpdateIsDrawnFirst) {
    ShownLater shown;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    shown.view->show();
    // grab() paints at once, without the event loop, so the one replot has to happen inside this
    // call.
    const QImage grabbed = shown.view->grab().toImage();
    EXPECT_EQ(shown.replots->count(), 1);
    EXPECT_EQ(grabbed.size(), QSize(400, 300));
    // The axes are drawn, not only the background.
    const QRgb corner = grabbed.pixel(0, 0);
    bool drawn = false;
    for (int y = 0; y < grabbed.height() && !drawn; ++y)
        for (int x = 0; x < grabbed.width() && !drawn; ++x)
            drawn = grabbed.pixel(x, y) != corner;
    EXPECT_TRUE(drawn);
}

}  // namespace
