// How many computations a committed edit costs in the window, and what the
// plot shows after it: the gesture, then the state the application reports.

#include "ShellUiSupport.h"

#include "Paneware/NumberField.h"
#include "Paneware/PrimaryButton.h"
#include "app/analysis/AnalysisInputs.h"
#include "app/analysis/MassLine.h"
#include "app/views/analysis/AnalysisViews.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/ProjectTabs.h"
#include "app/plotting/PlasmaDistributionPlot.h"
#include "app/views/editing/SimulationDialog.h"
#include "app/plotting/PlotHostingView.h"
#include "app/plotting/PlotHostView.h"
#include "Paneware/MovingHighlight.h"
#include "support/RenderCheck.h"
#include "support/HeldPool.h"
#include "support/MenuItem.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QScreen>
#include <QSignalSpy>
#include <qcustomplot.h>

#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <utility>

using namespace corvelian;

namespace {

// The window over a copy of the analysis fixture, its mass line computed and shown.
struct MassLineWindow {
    testsupport::TempDir dir;
    shellui::Shell s;
    DocumentWindow* window = nullptr;

    MassLineWindow() {
        const auto path = dir / "analysis.qnf";
        std::filesystem::copy_file(testsupport::fixturesDir() / "analysis" / "analysis.qnf", path);
        s.shell->start({shellui::qpath(path)});
        window = s.currentWindow();
        if (!window || !QTest::qWaitForWindowExposed(window->window())) window = nullptr;
        if (window && !testsupport::waitUntil([&] { return view() && settled(); })) window = nullptr;
    }

    AnalysisView* view() const { return window ? window->analysisView() : nullptr; }
    AnalysisViewModel& model() const { return view()->model(); }
    DataModel& data() const { return window->session().dataModel(); }

    // The plot shows a result, nothing computes or waits to.
    bool settled() const {
        AnalysisViewModel& m = view()->model();
        return m.data() && !m.isProcessing() && !m.debouncer().isPending() && data().isIdle();
    }

    // Product › "Project", the plasma temperature typed, "OK" clicked.
    void editTemperature(const QString& temperature) const {
        QAction* item = testsupport::menuItem(s.onlyContainer()->menuBar(), "Product", "Project");
        ASSERT_NE(item, nullptr);
        item->trigger();
        ProjectDialog* dialog = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            dialog = qobject_cast<ProjectDialog*>(window->sheets().currentSheet());
            return dialog && dialog->isVisible();
        }));
        paneware::NumberField* field = dialog->plasmaTab()->temperatureField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, temperature);
        QTest::keyClick(field, Qt::Key_Return);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    }

    // The next category (the energy distribution) picked by key in the data view.
    void pickNextCategoryByKey() const {
        QComboBox* picker = window->dataView()->categoryCombo();
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_Down);
        ASSERT_EQ(window->session().navigationModel().selectedCategory(), Category::energyDistribution);
    }

    // The category's initial typed into the data view's picker (its keyboard search).
    void pickCategoryByKey(Category category) const {
        QComboBox* picker = window->dataView()->categoryCombo();
        picker->setFocus();
        QTest::keyClicks(picker, QString::fromLatin1(title(category).substr(0, 1)));
        ASSERT_EQ(window->session().navigationModel().selectedCategory(), category);
    }

    // The line of the document as it is now, computed directly.
    std::vector<float> lineNow() const {
        const auto simulation = model().simulation();
        const auto line = computeMassLine(analysisInputs(window->session().project(), *simulation),
                                          static_cast<MassLineViewModel&>(model()).colorCode(),
                                          s.preferences.plotTheme());
        return line ? line->plotData.y : std::vector<float>{};
    }
};

const std::vector<float>& shownLine(const AnalysisView& view) {
    return dynamic_cast<const MassLinePlotData&>(*view.dataPlot().plotData()).y;
}

// Whether the window shows the view's plot as drawn now in every graph (what
// the window painted, read back from its screen, against the graph drawn now).
bool windowShowsPlot(const AnalysisView& view) {
    QWidget* top = view.window();
    const auto onScreen = [&](QCustomPlot* graph) {
        const QPoint at = graph->mapTo(top, QPoint(0, 0));
        return top->screen()
            ->grabWindow(top->winId(), at.x(), at.y(), graph->width(), graph->height())
            .toImage()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const auto drawnNow = [](QCustomPlot* graph) {
        return graph->toPixmap(graph->width(), graph->height())
            .toImage()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    for (QCustomPlot* graph : view.dataPlot().plotGraphs()) {
        if (!graph->isVisible()) return false;
        const auto difference = testsupport::compareImages(onScreen(graph), drawnNow(graph), 24);
        if (!difference.sameSize || double(difference.differing) / double(difference.total) >= 0.005) return false;
    }
    return true;
}

// The temperature edited, the pool's threads held once its re-weighting is
// done and before the plot's computation starts (not after the edit, however
// it ends: the receiver goes first).
void editHoldingItsComputation(const MassLineWindow& w, testsupport::HeldPool& pool, const QString& temperature) {
    const auto computations = w.model().computationCount();
    bool holding = false;
    QObject receiver;
    const auto holdPool = QObject::connect(&w.data(), &DataModel::idle, &receiver, [&] {
        if (!std::exchange(holding, true)) pool.hold();
    });
    w.editTemperature(temperature);
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.model().computationCount() == computations + 1; }));
    QObject::disconnect(holdPool);
    ASSERT_TRUE(pool.holdsAll());
}

// The widest line of the figure's "emptyReason" text against the width of the
// graph it stands over, where the graph cuts it off; nothing without one.
std::optional<std::pair<int, int>> emptyReasonWidths(const AnalysisView& view) {
    for (QCustomPlot* graph : view.dataPlot().plotGraphs()) {
        for (int i = 0; i < graph->itemCount(); ++i) {
            auto* text = qobject_cast<QCPItemText*>(graph->item(i));
            if (!text || text->objectName() != "emptyReason") continue;
            const QFontMetrics metrics(text->font());
            int widest = 0;
            for (const QString& line : text->text().split(QLatin1Char('\n')))
                widest = std::max(widest, metrics.horizontalAdvance(line));
            return std::pair{widest, graph->width()};
        }
    }
    return std::nullopt;
}

#define REQUIRE_WINDOW(w) ASSERT_NE((w).window, nullptr) << "the window did not show the fixture's mass line"

TEST(PlotFollowsEdits, OkInTheProjectDialogComputesAndPublishesOnce) {
    MassLineWindow w;
    REQUIRE_WINDOW(w);
    const std::vector<float> before = shownLine(*w.view());
    const auto computations = w.model().computationCount();
    QSignalSpy published(&w.model(), &AnalysisViewModel::dataChanged);

    w.editTemperature(QStringLiteral("2.5"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return published.count() > 0 && w.settled(); }));
    EXPECT_EQ(w.model().computationCount(), computations + 1);
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(w.view()->dataPlot().plotData(), w.model().data());  // drawn from the published result
    EXPECT_NE(shownLine(*w.view()), before);
    EXPECT_EQ(shownLine(*w.view()), w.lineNow());
}

// After the edit the window shows the new line in every graph: neither the
// line before nor a trace of the busy highlight.
TEST(PlotFollowsEdits, TheWindowShowsTheEditedLineOnceComputed) {
    MassLineWindow w;
    REQUIRE_WINDOW(w);
    ASSERT_TRUE(testsupport::waitUntil([&] { return windowShowsPlot(*w.view()); }));
    const std::vector<float> before = shownLine(*w.view());
    QSignalSpy published(&w.model(), &AnalysisViewModel::dataChanged);

    w.editTemperature(QStringLiteral("2.5"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return published.count() > 0 && w.settled(); }));
    ASSERT_NE(shownLine(*w.view()), before);
    EXPECT_EQ(shownLine(*w.view()), w.lineNow());
    EXPECT_TRUE(testsupport::waitUntil([&] { return windowShowsPlot(*w.view()); }));
}

// A plasma temperature the field takes (above 0) but so low that the
// Maxwell-Boltzmann distribution gives no ion a weight: the mass line and the
// energy distribution draw nothing and say why and what helps, instead of
// blaming the time-of-flight range or drawing a line of no numbers.
TEST(PlotFollowsEdits, ATemperatureThatWeightsNoIonEmptiesThePlotsAndSaysWhy) {
    MassLineWindow w;
    REQUIRE_WINDOW(w);
    const AnalysisViewModel::EmptyReason says{
        QStringLiteral("No ion of this simulation has a weight in the Maxwell-Boltzmann distribution at a plasma "
                       "temperature of 1e-38 eV"),
        QStringLiteral("Project \u203a Plasma Properties \u203a take a higher Plasma Temperature")};
    const auto shows = [&](const AnalysisViewModel::EmptyReason& reason) {
        AnalysisViewModel& m = w.view()->model();
        return !m.isProcessing() && !m.debouncer().isPending() && w.data().isIdle() && !m.data() &&
               m.emptyReason() == reason;
    };
    w.editTemperature(QStringLiteral("1e-38"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return shows(says); }))
        << w.model().emptyReason().value_or(AnalysisViewModel::EmptyReason{}).reason.toStdString();
    ASSERT_NO_FATAL_FAILURE(w.pickNextCategoryByKey());
    EXPECT_TRUE(testsupport::waitUntil([&] { return shows(says); }))
        << w.model().emptyReason().value_or(AnalysisViewModel::EmptyReason{}).reason.toStdString();
    // Where the window shows the reason, whole: over the energy histogram,
    // which spans the figure, not over a third-wide velocity graph.
    const auto fits = [&] {
        const auto widths = emptyReasonWidths(*w.view());
        return widths && widths->first < widths->second;
    };
    EXPECT_TRUE(testsupport::waitUntil(fits)) << "line " << emptyReasonWidths(*w.view()).value_or(std::pair{0, 0}).first
                                              << " wide over a graph "
                                              << emptyReasonWidths(*w.view()).value_or(std::pair{0, 0}).second;

    // A temperature the ions have weights at plots again.
    w.editTemperature(QStringLiteral("2.5"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return w.settled() && !w.model().emptyReason(); }));
}

// An energy grid the simulation editor takes (above 0) but too fine for the
// launch energies to be binned: the energy histogram says why and what helps
// instead of standing blank above the velocity distributions.
TEST(PlotFollowsEdits, AnEnergyGridTooFineForAHistogramSaysWhy) {
    MassLineWindow w;
    REQUIRE_WINDOW(w);
    ASSERT_NO_FATAL_FAILURE(w.pickNextCategoryByKey());
    QAction* item = testsupport::menuItem(w.s.onlyContainer()->menuBar(), "Product", "Simulation Editor");
    ASSERT_NE(item, nullptr);
    item->trigger();
    SimulationDialog* dialog = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        dialog = qobject_cast<SimulationDialog*>(w.window->sheets().currentSheet());
        return dialog && dialog->isVisible();
    }));
    auto* field = dialog->findChild<paneware::NumberField*>(QStringLiteral("Energy Grid"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("1e-30"));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);

    const auto gapShown = [&]() -> QString {
        auto* plot = dynamic_cast<PlasmaDistributionPlot*>(&w.view()->dataPlot());
        if (!plot || !plot->energyView() || !plot->energyView()->hostedGraph()) return {};
        QCustomPlot* graph = plot->energyView()->hostedGraph();
        for (int i = 0; i < graph->itemCount(); ++i) {
            auto* text = qobject_cast<QCPItemText*>(graph->item(i));
            if (text && text->objectName() == "energyGap") return text->text();
        }
        return {};
    };
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return gapShown() == QStringLiteral("The launch energies make no histogram at an Energy Grid of 1e-30 eV\n"
                                            "Product \u203a Simulation Editor \u203a take a coarser Energy Grid");
    })) << gapShown().toStdString();
}

// Two edits while the first one's computation runs (the pool's threads held
// until both are in): its result is not shown, the second one's is.
TEST(PlotFollowsEdits, AResultOvertakenByAnEditIsNotShown) {
    MassLineWindow w;
    REQUIRE_WINDOW(w);
    const auto computations = w.model().computationCount();
    QSignalSpy published(&w.model(), &AnalysisViewModel::dataChanged);
    testsupport::HeldPool pool(plotComputationPool());
    ASSERT_NO_FATAL_FAILURE(editHoldingItsComputation(w, pool, QStringLiteral("2.5")));
    w.editTemperature(QStringLiteral("4"));
    pool.release();

    ASSERT_TRUE(testsupport::waitUntil([&] { return published.count() > 0 && w.settled(); }));
    EXPECT_EQ(w.model().computationCount(), computations + 2);
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(shownLine(*w.view()), w.lineNow());
}

// An edit whose re-weighting runs while the computation of the edit before
// still holds what it read: that reading keeps the weights it took (the new
// weights go to a column of their own), the window shows the newest line.
TEST(PlotFollowsEdits, AnEditWhileAComputationReadsLeavesItsReadingAsItWas) {
    MassLineWindow w;
    REQUIRE_WINDOW(w);
    QSignalSpy published(&w.model(), &AnalysisViewModel::dataChanged);
    testsupport::HeldPool pool(plotComputationPool());
    ASSERT_NO_FATAL_FAILURE(editHoldingItsComputation(w, pool, QStringLiteral("2.5")));
    // Read as the held computation read it, and its values kept apart.
    const SimulationInputs reading = simulationInputs(*w.model().simulation());
    const std::vector<float> weightsRead = reading.weight.values();

    w.editTemperature(QStringLiteral("4"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.model().debouncer().isPending() == false && w.data().isIdle(); }));
    const std::vector<float> weightsNow =
        w.model().simulation()->ions().results().column(IonResults::Column::weight);
    ASSERT_NE(weightsNow, weightsRead);  // the second edit re-weighted the ions
    EXPECT_EQ(reading.weight.values(), weightsRead);
    pool.release();

    ASSERT_TRUE(testsupport::waitUntil([&] { return published.count() > 0 && w.settled(); }));
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(shownLine(*w.view()), w.lineNow());
    EXPECT_EQ(simulationInputs(*w.model().simulation()).weight.values(), weightsNow);
}

TEST(PlotFollowsEdits, AnotherCategoryComputesItsPlotOnce) {
    MassLineWindow w;
    REQUIRE_WINDOW(w);
    ASSERT_NO_FATAL_FAILURE(w.pickNextCategoryByKey());
    AnalysisView* view = w.view();
    ASSERT_NE(view, nullptr);
    QSignalSpy published(&view->model(), &AnalysisViewModel::dataChanged);
    ASSERT_TRUE(testsupport::waitUntil([&] { return published.count() > 0 && w.settled(); }));
    EXPECT_EQ(view->model().computationCount(), 1);
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(view->dataPlot().plotData(), view->model().data());
}

// The window with the next category picked by key while the plots' threads
// are held: the new view's computation waits until the pool is released
// (which the pool's end does, before the window goes).
struct PickedWhileHeld {
    MassLineWindow w;
    testsupport::HeldPool pool{plotComputationPool()};
    AnalysisView* view = nullptr;

    // The next category by the arrow key, or the one given by its initial.
    void pick(std::optional<Category> category = std::nullopt) {
        REQUIRE_WINDOW(w);
        ASSERT_TRUE(pool.holdAll());
        if (category) {
            ASSERT_NO_FATAL_FAILURE(w.pickCategoryByKey(*category));
        } else {
            ASSERT_NO_FATAL_FAILURE(w.pickNextCategoryByKey());
        }
        view = w.view();
        ASSERT_NE(view, nullptr);
    }
};

// A category picked by key while the plots' threads are busy: its computation
// is asked for at the pick, and until the result comes the new view shows
// the busy highlight over the empty figure, drawn on screen at the view's
// size (neither blank nor the plot before); then it draws the result.
TEST(PlotFollowsEdits, APickedCategoryShowsItsEmptyFigureBusyUntilTheResult) {
    PickedWhileHeld picked;
    ASSERT_NO_FATAL_FAILURE(picked.pick());
    MassLineWindow& w = picked.w;
    testsupport::HeldPool& pool = picked.pool;
    AnalysisView* view = picked.view;
    EXPECT_EQ(view->model().computationCount(), 1);
    EXPECT_TRUE(view->model().isProcessing());
    EXPECT_TRUE(view->highlight().isActive());

    // The figure as the window paints it, once laid out: the empty figure.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto graphs = view->dataPlot().plotGraphs();
        return view->isVisible() && !graphs.empty() && graphs.front()->isVisible() &&
               graphs.front()->width() > 200 && graphs.front()->size() == graphs.front()->parentWidget()->size();
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->dataPlot().plotData(), nullptr);
    QCustomPlot* graph = view->dataPlot().plotGraphs().front();
    const QImage shown = graph->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage drawn = graph->toPixmap(graph->width(), graph->height())
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto difference = testsupport::compareImages(shown, drawn, 24);
    ASSERT_TRUE(difference.sameSize);
    EXPECT_LT(double(difference.differing) / double(difference.total), 0.005) << difference.differing;

    QSignalSpy published(&view->model(), &AnalysisViewModel::dataChanged);
    pool.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return published.count() > 0 && w.settled(); }));
    EXPECT_EQ(view->model().computationCount(), 1);
    EXPECT_EQ(view->dataPlot().plotData(), view->model().data());
    EXPECT_FALSE(view->highlight().isActive());
}

// Counts the replots of the graphs it is given to watch and of every graph
// given a parent while it exists (a graph made for a figure).
class ReplotCounter : public QObject {
public:
    ReplotCounter() { qApp->installEventFilter(this); }
    ~ReplotCounter() override { qApp->removeEventFilter(this); }

    void watch(QCustomPlot* graph) {
        if (counts_.contains(graph)) return;
        counts_[graph] = 0;
        connect(graph, &QCustomPlot::afterReplot, this, [this, graph] { ++counts_[graph]; });
        connect(graph, &QObject::destroyed, this, [this, graph] { counts_.erase(graph); });
    }
    int count(QCustomPlot* graph) const {
        const auto found = counts_.find(graph);
        return found == counts_.end() ? 0 : found->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ParentChange) {
            if (auto* graph = qobject_cast<QCustomPlot*>(watched)) watch(graph);
        }
        return false;
    }

private:
    std::map<QCustomPlot*, int> counts_;
};

// A category picked by key draws each graph of its new view once when the
// view comes on screen, before the window paints it (the empty figure, at the
// size it is shown at, not first at a provisional one), then each graph of the result once (the ion
// beam's figure not also at the narrower size its colour bar leaves it
// before its result is built on it, its new colour bar not first empty).
class PickedCategoryDraws : public ::testing::TestWithParam<Category> {};

TEST_P(PickedCategoryDraws, ItsGraphsOnceAtTheShowingThenOnceWithTheResult) {
    PickedWhileHeld picked;
    ASSERT_NO_FATAL_FAILURE(picked.pick(GetParam()));
    MassLineWindow& w = picked.w;
    testsupport::HeldPool& pool = picked.pool;
    AnalysisView* view = picked.view;
    const auto graphs = view->dataPlot().plotGraphs();
    ASSERT_FALSE(graphs.empty());
    std::vector<std::unique_ptr<QSignalSpy>> replots;
    for (QCustomPlot* graph : graphs) replots.push_back(std::make_unique<QSignalSpy>(graph, &QCustomPlot::afterReplot));

    const auto shown = [&] {
        for (QCustomPlot* graph : graphs) {
            if (!graph->isVisible() || graph->size() != graph->parentWidget()->size()) return false;
        }
        return view->isVisible();
    };
    ASSERT_TRUE(testsupport::waitUntil(shown));
    // Drawn before the window paints the view, and then no more.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return std::all_of(replots.begin(), replots.end(), [](const auto& spy) { return spy->count() > 0; });
    }));
    QCoreApplication::processEvents();  // whatever was queued with the showing
    ASSERT_EQ(view->dataPlot().plotData(), nullptr);
    for (std::size_t i = 0; i < graphs.size(); ++i) EXPECT_EQ(replots[i]->count(), 1) << "graph " << i;

    // The replots of every graph from here on, a graph made for the result among them.
    ReplotCounter counter;
    for (QCustomPlot* graph : graphs) counter.watch(graph);
    pool.release();
    const auto drawnAgain = [&] {
        if (!view->dataPlot().plotData() || !w.settled()) return false;
        for (QCustomPlot* graph : view->dataPlot().plotGraphs()) {
            if (counter.count(graph) == 0) return false;
        }
        return true;
    };
    ASSERT_TRUE(testsupport::waitUntil(drawnAgain));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->dataPlot().plotData(), view->model().data());
    const auto resultGraphs = view->dataPlot().plotGraphs();
    for (std::size_t i = 0; i < resultGraphs.size(); ++i) {
        EXPECT_EQ(counter.count(resultGraphs[i]), 1) << "graph " << i;
        EXPECT_EQ(resultGraphs[i]->viewport(), resultGraphs[i]->rect()) << "graph " << i;  // drawn at its size
    }
}

INSTANTIATE_TEST_SUITE_P(PlotFollowsEdits, PickedCategoryDraws,
                         ::testing::Values(Category::energyDistribution, Category::ionBeam),
                         [](const auto& info) {
                             return std::string(info.param == Category::ionBeam ? "IonBeam" : "EnergyDistribution");
                         });

// A category picked by key: once its result is computed, the window shows the
// result's picture in every graph of the new view (what the window painted,
// read back from its screen, against the graph drawn now), not the empty
// figure shown while it computed.
class PickedCategoryShown : public ::testing::TestWithParam<Category> {};

TEST_P(PickedCategoryShown, TheWindowShowsTheResultOnceComputed) {
    MassLineWindow w;
    REQUIRE_WINDOW(w);
    ASSERT_NO_FATAL_FAILURE(w.pickCategoryByKey(GetParam()));
    AnalysisView* view = w.view();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->dataPlot().plotData() && w.settled(); }));
    ASSERT_EQ(view->dataPlot().plotData(), view->model().data());

    EXPECT_TRUE(testsupport::waitUntil([&] { return windowShowsPlot(*view); }));
}

INSTANTIATE_TEST_SUITE_P(PlotFollowsEdits, PickedCategoryShown,
                         ::testing::Values(Category::energyDistribution, Category::ionBeam),
                         [](const auto& info) {
                             return std::string(info.param == Category::ionBeam ? "IonBeam" : "EnergyDistribution");
                         });

}  // namespace

namespace {

// File › "Open..." on a copy of the analysis fixture over an untitled window,
// the new window's mass line watched from the start: what it published, in
// order (no reason for a line with data).
struct OpenedWatched {
    testsupport::TempDir dir;
    shellui::Shell s;
    DocumentWindow* window = nullptr;
    std::vector<std::optional<AnalysisViewModel::EmptyReason>> published;

    void open() {
        const auto path = dir / "analysis.qnf";
        std::filesystem::copy_file(testsupport::fixturesDir() / "analysis" / "analysis.qnf", path);
        s.shell->start({});
        ASSERT_NE(s.currentWindow(), nullptr);
        s.dialogs.openAnswers.push_back(shellui::qpath(path));
        testsupport::menuItem(s.onlyContainer()->menuBar(), "File", "Open...")->trigger();
        window = s.currentWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->session().filePath(), QFileInfo(shellui::qpath(path)).absoluteFilePath());
        AnalysisView* view = window->analysisView();
        ASSERT_NE(view, nullptr);
        QObject::connect(&view->model(), &AnalysisViewModel::dataChanged, &view->model(),
                         [this, m = &view->model()] { published.push_back(m->data() ? std::nullopt : m->emptyReason()); });
    }
};

}  // namespace

// A document opened while its ions still unpack: its mass line waits for
// them, busy, and is computed once from them, never saying meanwhile that no
// ion reaches the sensor.
TEST(PlotFollowsEdits, AnOpenedDocumentsLineWaitsForItsIonsAndIsComputedOnce) {
    OpenedWatched o;
    ASSERT_NO_FATAL_FAILURE(o.open());
    AnalysisView* view = o.window->analysisView();
    EXPECT_TRUE(view->highlight().isActive());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        AnalysisViewModel& m = view->model();
        return m.data() && !m.isProcessing() && !m.debouncer().isPending() && o.window->session().dataModel().isIdle();
    }));
    EXPECT_EQ(view->model().computationCount(), 1);
    for (const auto& reason : o.published)
        EXPECT_FALSE(reason && reason->reason == emptyReasons::noIonOnSensor) << reason->reason.toStdString();
    EXPECT_TRUE(o.s.dialogs.alerts.empty());
}
