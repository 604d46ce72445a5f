// What a user waits for in the application's window over a document of one
// simulation of 1,000,000 ions (offscreen):
//
// - BM_EditToPicture: Product › "Project", a new plasma temperature typed
//   into the dialog, a pause as long as the view model's debounce (as a user
//   takes at least), OK pressed; the clock runs from the click until the mass
//   line on screen has been drawn again from the new data (its view model
//   published the data and every graph of the plot ended a replot and was
//   painted on the window since).
//   Baseline in the same run: the re-weighting of the ions with the new
//   distribution plus the mass line's computation (its inputs read into
//   memory touched before, as the view model does), called directly.
// - BM_CategoryChange/<category>: the sidebar's category picker set to the
//   category (from the other one) until its plot is drawn. Baseline: the
//   plot's computation alone (its inputs read the same way).
//
// Counters: "picture_ms" (mean of the road), "baseline_ms", "ratio_vs_baseline"
// (road over baseline), "x_100ms_target" (the longest road over 100 ms),
// "stall_ms" (the longest gap between the ticks of a 1 ms timer on the GUI
// thread on the way, in any iteration), "gui_cpu_ms" (the GUI thread's
// processor time on the way, which the machine's load hardly changes), "idle_stall_ms" (the same timer over
// the idle window for as long: the machine's own jitter).
//
// Under callgrind (`valgrind --tool=callgrind --instr-atstart=no
// --separate-threads=yes`) only the roads are counted: from the gesture until
// the picture is shown, each thread's instructions on its own (the GUI
// thread's are the deterministic figure of what a user waits for there).
//
// The document is a recording of `corvelian-tool fly2-sample` imported by
// `corvelian-tool import-fly2`, written once into a temporary folder.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <qcustomplot.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <memory>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "app/analysis/AnalysisInputs.h"
#include "app/analysis/IonBeamMapComputation.h"
#include "app/analysis/MassLine.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/common/Category.h"
#include "bench/GuiBenchSupport.h"
#include "app/common/PreferenceManager.h"
#include "app/common/ReportingLevel.h"
#include "app/documents/DocumentController.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/shell/DataView.h"
#include "app/shell/DocumentWindow.h"
#include "app/common/DialogService.h"
#include "app/shell/ShellApplication.h"
#include "app/shell/TabContainer.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/SimulationListModel.h"
#include "app/views/analysis/AnalysisViews.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/ProjectTabs.h"
#include "app/views/editing/SimulationListView.h"
#include "Paneware/NumberField.h"
#include "Paneware/PrimaryButton.h"
#include "tests/support/MenuItem.h"

using namespace corvelian;

namespace {

constexpr int kIons = 1000000;
QString documentPath;

using Clock = std::chrono::steady_clock;

// The processor time of the calling thread, in ms.
double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using benchsupport::runUntil;
using benchsupport::StallWatch;

// A pick in a combo box as the user makes it.
void pick(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

using benchsupport::NoDialogs;

// The window of the one document, its simulation selected; made once.
struct Scene {
    std::unique_ptr<PreferenceManager> preferences;
    std::unique_ptr<NoDialogs> dialogs;
    std::unique_ptr<ShellApplication> shell;
    DocumentSession* session = nullptr;
    DocumentWindow* window = nullptr;
    std::shared_ptr<Simulation> simulation;

    AnalysisView* view() const { return qobject_cast<AnalysisView*>(window->dataView()->plotView()); }
};

// Made at the first benchmark, let go before the application.
std::unique_ptr<Scene> theScene;

Scene* openScene() {
    if (theScene) return theScene.get();
    theScene = [] {
        auto made = std::make_unique<Scene>();
        made->preferences = std::make_unique<PreferenceManager>(std::make_shared<MemoryPreferenceStore>());
        made->preferences->setReportingLevel(ReportingLevel::error);
        made->dialogs = std::make_unique<NoDialogs>();
        made->shell = std::make_unique<ShellApplication>(*made->preferences, *made->dialogs);
        made->shell->start({documentPath});
        const auto sessions = made->shell->documents().sessions();
        if (sessions.empty()) return std::unique_ptr<Scene>();
        made->session = sessions.front();
        made->window = made->shell->windowOfSession(*made->session);
        if (!made->window) return std::unique_ptr<Scene>();
        const bool ready = runUntil([&] {
            QWindow* handle = made->window->window()->windowHandle();
            return handle && handle->isExposed() && made->session->setUpFinished().isFinished() &&
                   made->session->dataModel().isIdle();
        });
        if (!ready || made->session->dataModel().simulations().empty()) return std::unique_ptr<Scene>();
        made->simulation = made->session->dataModel().simulations().front();
        // The row clicked, as a user picks the simulation.
        SimulationListView* list = made->window->simulationList();
        const QModelIndex row = list->model().indexOf(made->simulation->id);
        QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, list->list()->visualRect(row).center());
        if (made->session->navigationModel().selectedSimulationID() != made->simulation->id)
            return std::unique_ptr<Scene>();
        return made;
    }();
    return theScene.get();
}

// Whether the window shows the computed plot of the category with nothing pending.
bool settled(const Scene& scene, Category category) {
    AnalysisView* view = scene.view();
    if (!view || scene.session->navigationModel().selectedCategory() != category) return false;
    AnalysisViewModel& model = view->model();
    return model.data() && !model.isProcessing() && !model.debouncer().isPending() &&
           scene.session->dataModel().isIdle();
}

// Watches one graph for a replot begun after it was made and a paint of the
// graph on the window since that replot began: the picture drawn and shown
// (a replot that refreshes at once paints inside itself; one that leaves the
// refresh to the window is shown by the window's next paint).
class GraphShown final : public QObject {
public:
    GraphShown(QCustomPlot* graph, std::function<void()> shown) : QObject(graph), shown_(std::move(shown)) {
        connect(graph, &QCustomPlot::beforeReplot, this, [this] { begun_ = true; });
        connect(graph, &QCustomPlot::afterReplot, this, [this] {
            if (!begun_) return;
            replotted_ = true;
            finishIfShown();
        });
        graph->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && begun_) {
            painted_ = true;
            // Ended after the paint is handled (this runs before it).
            QMetaObject::invokeMethod(this, [this] { finishIfShown(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void finishIfShown() {
        if (!replotted_ || !painted_ || done_) return;
        done_ = true;
        shown_();
        deleteLater();
    }

    std::function<void()> shown_;
    bool begun_ = false, replotted_ = false, painted_ = false, done_ = false;
};

// Set when the view on screen has published new data and every graph of its
// plot has been drawn after that and shown on the window.
class DrawnWatch {
public:
    // `view()` gives the view to watch when its data comes (a category change makes a new one).
    explicit DrawnWatch(std::function<AnalysisView*()> view) : view_(std::move(view)) {}
    ~DrawnWatch() { QObject::disconnect(data_); }

    void arm() {
        drawn_ = false;
        QObject::disconnect(data_);
        watched_ = nullptr;
        hook();
    }
    // Called while waiting: a view that came since arm() is hooked too.
    bool drawn() {
        if (!drawn_) hook();
        return drawn_;
    }

private:
    void hook() {
        AnalysisView* view = view_();
        if (!view || view == watched_) return;
        QObject::disconnect(data_);
        watched_ = view;
        // Connected after the view's own reaction, which updates the plot.
        data_ = QObject::connect(&view->model(), &AnalysisViewModel::dataChanged, &view->model(), [this, view] {
            if (!view->model().data()) return;
            const auto graphs = view->dataPlot().plotGraphs();
            auto waiting = std::make_shared<int>(static_cast<int>(graphs.size()));
            if (*waiting == 0) drawn_ = true;
            for (QCustomPlot* graph : graphs)
                new GraphShown(graph, [this, waiting] {
                    if (--*waiting == 0) drawn_ = true;
                });
        });
    }

    std::function<AnalysisView*()> view_;
    // Guarded: a new view can be made at the address of the one just deleted
    // (a category change deletes the view), and must be hooked all the same.
    QPointer<AnalysisView> watched_;
    QMetaObject::Connection data_;
    bool drawn_ = false;
};

// The computation's inputs read now, into memory that earlier baselines
// touched already (as the view model's snapshots are).
AnalysisInputs& baselineInputs(const Scene& scene) {
    static AnalysisInputs inputs;
    inputs.project = projectInputs(scene.session->project());
    fillSimulationInputs(inputs.simulation, *scene.simulation);
    return inputs;
}

// The simulation's columns the inputs shared let go once the baseline is
// done, as the view model's snapshot is when its computation ends: held on,
// they would make the window's next re-weighting write into copies of them.
void letGoOfSharedColumns(AnalysisInputs& inputs) {
    inputs.simulation.isHittingSensor = {};
    inputs.simulation.weight = {};
    inputs.simulation.jacobian = {};
}

// Lets the event loop run for `milliseconds`.
void pause(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    runUntil([&] { return clock.elapsed() >= milliseconds; });
}

// The idle window under the same timer, for as long as `milliseconds`.
double idleStall(double milliseconds) {
    StallWatch watch(1);
    QElapsedTimer clock;
    clock.start();
    watch.start();
    runUntil([&] { return clock.elapsed() > std::max(milliseconds, 100.0); });
    return watch.stop();
}

// The roads of one benchmark: sums over its iterations, longest values.
struct Roads {
    double road = 0, longest = 0, baseline = 0, stall = 0, guiCpu = 0;

    // One road: `act` (the user's gesture) until the plot is drawn; false when it never is.
    bool measure(benchmark::State& state, DrawnWatch& drawn, StallWatch& watch, const std::function<void()>& act) {
        drawn.arm();
        watch.start();
        const auto begin = Clock::now();
        const double cpuBefore = threadCpuMilliseconds();
        CALLGRIND_START_INSTRUMENTATION;
        act();
        const bool shown = runUntil([&] { return drawn.drawn(); });
        CALLGRIND_STOP_INSTRUMENTATION;
        if (!shown) return false;
        const double milliseconds = millisecondsSince(begin);
        guiCpu += threadCpuMilliseconds() - cpuBefore;
        stall = std::max(stall, watch.stop());
        road += milliseconds;
        longest = std::max(longest, milliseconds);
        state.SetIterationTime(milliseconds / 1e3);
        return true;
    }

    void report(benchmark::State& state) const {
        const double n = static_cast<double>(state.iterations());
        state.counters["gui_cpu_ms"] = guiCpu / n;
        state.counters["picture_ms"] = road / n;
        state.counters["baseline_ms"] = baseline / n;
        state.counters["ratio_vs_baseline"] = road / baseline;
        state.counters["x_100ms_target"] = longest / 100.0;
        state.counters["stall_ms"] = stall;
        state.counters["idle_stall_ms"] = idleStall(road / n);
    }
};

void BM_EditToPicture(benchmark::State& state) {
    Scene* scene = openScene();
    if (!scene) {
        state.SkipWithError("the document did not open with its simulation selected");
        return;
    }
    pick(scene->window->dataView()->categoryCombo(), static_cast<int>(Category::massLine));
    if (!runUntil([&] { return settled(*scene, Category::massLine); })) {
        state.SkipWithError("the mass line did not come");
        return;
    }
    DrawnWatch drawn([scene] { return scene->view(); });
    StallWatch watch(1);
    QAction* projectItem = testsupport::menuItem(scene->shell->containers().front()->menuBar(),
                                                 QStringLiteral("Product"), QStringLiteral("Project"));
    if (!projectItem) {
        state.SkipWithError("no Product › Project");
        return;
    }
    // The same work called directly: re-weighting, then the mass line.
    const auto directWork = [scene] {
        auto* model = qobject_cast<MassLineViewModel*>(&scene->view()->model());
        const auto begin = Clock::now();
        updateWeights(*scene->simulation, scene->session->project().energyDistribution());
        AnalysisInputs& inputs = baselineInputs(*scene);
        benchmark::DoNotOptimize(computeMassLine(inputs, model->colorCode(), scene->preferences->plotTheme()));
        const double milliseconds = millisecondsSince(begin);
        letGoOfSharedColumns(inputs);
        return milliseconds;
    };
    directWork();  // once before, as the window's road ran before the first round
    Roads roads;
    int round = 0;
    for (auto _ : state) {
        projectItem->trigger();
        DocumentSheets& sheets = scene->window->sheets();
        ProjectDialog* dialog = nullptr;
        if (!runUntil([&] {
                dialog = qobject_cast<ProjectDialog*>(sheets.currentSheet());
                return dialog && dialog->isVisible();
            })) {
            state.SkipWithError("the project dialog did not open");
            return;
        }
        ProjectPlasmaTab* plasma = dialog->plasmaTab();
        const int maxwell = plasma->distributionPicker()->findText(QStringLiteral("Maxwell-Boltzman"));
        if (maxwell >= 0 && plasma->distributionPicker()->currentIndex() != maxwell)
            pick(plasma->distributionPicker(), maxwell);
        paneware::NumberField* temperature = plasma->temperatureField();
        const QString typed = QString::number(1000 + 250 * (round++ % 4));
        temperature->setFocus();
        temperature->selectAll();
        QTest::keyClicks(temperature, typed);
        QTest::keyClick(temperature, Qt::Key_Return);
        // A user takes longer than the view model's debounce between two
        // edits; without the pause the previous edit's plot request, a few
        // ms back, would make this one part of a stream.
        pause(AnalysisViewModel::kDebounceMilliseconds);

        if (!roads.measure(state, drawn, watch, [&] { QTest::mouseClick(dialog->okButton(), Qt::LeftButton); })) {
            state.SkipWithError("the mass line was not drawn again");
            return;
        }
        if (!runUntil([&] { return sheets.currentSheet() == nullptr && settled(*scene, Category::massLine); })) {
            state.SkipWithError("the window did not settle");
            return;
        }
        roads.baseline += directWork();
    }
    roads.report(state);
}
BENCHMARK(BM_EditToPicture)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// The computation of the category's plot, called directly.
double computationAlone(const Scene& scene, Category category) {
    const auto begin = Clock::now();
    AnalysisInputs& inputs = baselineInputs(scene);
    const PlotTheme theme = scene.preferences->plotTheme();
    if (category == Category::ionBeam) {
        auto* model = qobject_cast<IonBeamViewModel*>(&scene.view()->model());
        benchmark::DoNotOptimize(computeIonBeamMap(inputs, model->colorCode(), IonBeamMap::ionSensor, theme));
    } else {
        auto* model = qobject_cast<MassLineViewModel*>(&scene.view()->model());
        benchmark::DoNotOptimize(computeMassLine(inputs, model->colorCode(), theme));
    }
    const double milliseconds = millisecondsSince(begin);
    letGoOfSharedColumns(inputs);
    return milliseconds;
}

void BM_CategoryChange(benchmark::State& state) {
    const auto category = static_cast<Category>(state.range(0));
    const Category other = category == Category::massLine ? Category::ionBeam : Category::massLine;
    Scene* scene = openScene();
    if (!scene) {
        state.SkipWithError("the document did not open with its simulation selected");
        return;
    }
    QComboBox* picker = scene->window->dataView()->categoryCombo();
    DrawnWatch drawn([scene] { return scene->view(); });
    StallWatch watch(1);
    Roads roads;
    letGoOfSharedColumns(baselineInputs(*scene));  // its memory touched once, as the window's snapshots' was
    for (auto _ : state) {
        pick(picker, static_cast<int>(other));
        if (!runUntil([&] { return settled(*scene, other); })) {
            state.SkipWithError("the other category did not settle");
            return;
        }
        if (!roads.measure(state, drawn, watch, [&] { pick(picker, static_cast<int>(category)); })) {
            state.SkipWithError("the category's plot was not drawn");
            return;
        }
        if (!runUntil([&] { return settled(*scene, category); })) {
            state.SkipWithError("the window did not settle");
            return;
        }
        roads.baseline += computationAlone(*scene, category);
    }
    roads.report(state);
}
BENCHMARK(BM_CategoryChange)
    ->ArgName("category")
    ->Arg(static_cast<int>(Category::ionBeam))
    ->Arg(static_cast<int>(Category::massLine))
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    PreferenceManager::makeShared(std::make_shared<MemoryPreferenceStore>());
    PreferenceManager::shared().setReportingLevel(ReportingLevel::error);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QTemporaryDir folder;
    documentPath = folder.filePath(QStringLiteral("Million.qnf"));
    if (!benchsupport::writeImportedDocument(QStringLiteral(CORVELIAN_TOOL_PATH), documentPath, kIons)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theScene.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
