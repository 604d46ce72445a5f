// Opening a document of one simulation of 1,000,000 ions in the application's
// window, and an edit of its energy distribution (one re-weighting of every
// ion), with the window on screen.
//
// Counters: "window_s" is the mean time from asking for the document to its
// window being exposed, "x_window_target" the longest over the 1 s it may
// take; "stall_open_ms" and "stall_edit_ms" are the longest gaps between the ticks
// of a 5 ms timer on the GUI thread while the ions unpack (from the window's
// exposure until the set-up has ended) and while the edit's reactions run (until the
// document's queue is idle) in any iteration, "x_stall_target" the larger of the two over the
// 50 ms the GUI thread may stall.
//
// BM_SaveInWindow saves that document from its window (File › Save) with the
// preference "keepCompressedData" off, so every ion is packed and compressed
// anew, as after an import. Counters: "save_s" the time of the save,
// "stall_save_ms" the longest gap between the ticks of a 1 ms timer on the GUI
// thread meanwhile, "stall_idle_1ms_ms" the same timer over an idle window for
// as long (the baseline), "x_stall_over_idle" the one over the other, and
// "saving_shown" whether the window showed the save (1) while it ran.
//
// BM_WindowOperation/N/C does one long operation of the window on that document,
// opened, set up and idle, showing category C (0 mass line, 1 energy
// distribution, 2 ion beam, 3 temperature dependence): N 0 closes it (File ›
// Close), 1 exports the plot on show to a PDF (File › "Export to PDF..."), 2
// clicks the plots' bright/dark switch (until the plot is drawn anew). Counters: "op_ms" the operation's time,
// "stall_ms" the longest gap between the ticks of a 1 ms timer on the GUI thread
// meanwhile, "stall_idle_1ms_ms" the same timer over the same window idle for
// a second just before (the baseline at the same load), "x_stall_over_idle"
// the one over the other.
//
// BM_BusyHighlight sweeps the busy highlight of the analysis views over a
// plot-sized parent (1400 × 900) for a second: "paint_ms" the longest frame of
// it, "stall_ms" the longest gap of a 1 ms timer meanwhile, "stall_idle_1ms_ms"
// the same parent idle for as long, "x_stall_over_idle" the one over the other.
//
// The document is a recording of `corvelian-tool fly2-sample` imported by
// `corvelian-tool import-fly2`, written once into a temporary folder. An alert
// on the way (the document did not open) ends the benchmark with its text.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "Paneware/MovingHighlight.h"
#include "app/common/Category.h"
#include "app/common/PreferenceManager.h"
#include "app/common/ReportingLevel.h"
#include "app/documents/DocumentController.h"
#include "app/documents/DocumentSession.h"
#include "app/model/Project.h"
#include "app/shell/DataView.h"
#include "app/shell/DocumentWindow.h"
#include "app/shell/ShellApplication.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/analysis/AnalysisViewModel.h"
#include "app/views/analysis/AnalysisViews.h"
#include "bench/GuiBenchSupport.h"

using namespace corvelian;

namespace {

constexpr int kIons = 1000000;
QString documentPath;

using benchsupport::NoDialogs;
using benchsupport::runUntil;
using benchsupport::StallWatch;

// Skips the benchmark with the first alert shown, if any; true then.
bool stoppedByAlert(benchmark::State& state, const NoDialogs& dialogs) {
    if (dialogs.alerts().isEmpty()) return false;
    state.SkipWithError(("alert: " + dialogs.alerts().front()).toStdString().c_str());
    return true;
}

// The longest gap of a 1 ms timer on the GUI thread while the event loop
// turns with nothing asked of it for `milliseconds`: the baseline.
double idleStall(qint64 milliseconds) {
    StallWatch watch(1);
    QElapsedTimer clock;
    clock.start();
    watch.start();
    runUntil([&] { return clock.elapsed() > milliseconds; });
    return watch.stop();
}

// The shell with the document open in its window: exposed, set up, its
// data model idle and the plot on show computed.
struct OpenDocument {
    std::unique_ptr<ShellApplication> shell;
    DocumentSession* session = nullptr;
    DocumentWindow* window = nullptr;
};

bool plotSettled(DocumentWindow* window) {
    AnalysisView* view = window->analysisView();
    return view && !view->model().isProcessing();
}

std::optional<OpenDocument> openDocument(benchmark::State& state, PreferenceManager& preferences, NoDialogs& dialogs) {
    OpenDocument open;
    open.shell = std::make_unique<ShellApplication>(preferences, dialogs);
    open.shell->start({documentPath});
    open.session = open.shell->documents().currentSession();
    if (!open.session) {
        if (!stoppedByAlert(state, dialogs)) state.SkipWithError("the document did not open");
        return std::nullopt;
    }
    open.window = open.shell->windowOfSession(*open.session);
    const bool ready = runUntil([&] {
        return !dialogs.alerts().isEmpty() ||
               (open.window && open.window->window()->windowHandle() &&
                open.window->window()->windowHandle()->isExposed() && open.session->setUpFinished().isFinished() &&
                open.session->dataModel().isIdle() && plotSettled(open.window));
    });
    if (stoppedByAlert(state, dialogs)) return std::nullopt;
    if (!ready) {
        state.SkipWithError("the window did not come up or the set-up did not end");
        return std::nullopt;
    }
    return open;
}

void BM_OpenAndEdit(benchmark::State& state) {
    double windowSum = 0, windowLongest = 0, stallOpen = 0, stallEdit = 0;
    for (auto _ : state) {
        PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
        preferences.setReportingLevel(ReportingLevel::error);
        NoDialogs dialogs;
        auto shell = std::make_unique<ShellApplication>(preferences, dialogs);
        StallWatch watch(5);

        const auto started = std::chrono::steady_clock::now();
        shell->start({documentPath});
        DocumentSession* session = shell->documents().currentSession();
        if (!session && !shell->documents().sessions().empty()) session = shell->documents().sessions().front();
        if (!session) {
            if (!stoppedByAlert(state, dialogs)) state.SkipWithError("the document did not open");
            return;
        }
        DocumentWindow* window = shell->windowOfSession(*session);
        const bool shown = runUntil([&] {
            return !dialogs.alerts().isEmpty() ||
                   (window && window->window()->windowHandle() && window->window()->windowHandle()->isExposed());
        });
        const auto exposed = std::chrono::steady_clock::now();
        watch.start();
        const bool setUp = shown && runUntil([&] {
                               return !dialogs.alerts().isEmpty() ||
                                      (session->setUpFinished().isFinished() && session->dataModel().isIdle());
                           });
        if (stoppedByAlert(state, dialogs)) return;
        if (!setUp) {
            state.SkipWithError("the window did not come up or the set-up did not end");
            return;
        }
        stallOpen = std::max(stallOpen, watch.stop());
        const double windowSeconds = std::chrono::duration<double>(exposed - started).count();
        windowSum += windowSeconds;
        windowLongest = std::max(windowLongest, windowSeconds);

        auto edited = session->project().copy();
        edited->setEnergyDistribution(
            EnergyDistribution::maxwellBoltzman(session->project().energyDistribution().temperature() + 0.5f));
        watch.start();
        session->project().reinit(*edited);
        const bool reacted = runUntil([&] { return !dialogs.alerts().isEmpty() || session->dataModel().isIdle(); });
        if (stoppedByAlert(state, dialogs)) return;
        if (!reacted) {
            state.SkipWithError("the edit's reactions did not end");
            return;
        }
        stallEdit = std::max(stallEdit, watch.stop());

        session->markModified();  // nothing is asked when the shell goes
        shell.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.SetIterationTime(windowSeconds);
    }
    state.counters["window_s"] = windowSum / static_cast<double>(state.iterations());
    state.counters["x_window_target"] = windowLongest / 1.0;
    state.counters["stall_open_ms"] = stallOpen;
    state.counters["stall_edit_ms"] = stallEdit;
    state.counters["x_stall_target"] = std::max(stallOpen, stallEdit) / 50.0;
}
BENCHMARK(BM_OpenAndEdit)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SaveInWindow(benchmark::State& state) {
    double saveSum = 0, stallSave = 0, stallIdle = 0;
    bool shown = true;
    for (auto _ : state) {
        PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
        preferences.setReportingLevel(ReportingLevel::error);
        preferences.setKeepCompressedData(false);
        NoDialogs dialogs;
        std::optional<OpenDocument> open = openDocument(state, preferences, dialogs);
        if (!open) return;
        auto& shell = open->shell;
        DocumentSession* session = open->session;
        session->markModified();
        bool sawSaving = false;
        QObject::connect(session, &DocumentSession::isSavingChanged, [&](bool saving) { sawSaving |= saving; });
        StallWatch watch(1);
        watch.start();
        const auto started = std::chrono::steady_clock::now();
        const bool saved = shell->documents().save(*session);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        stallSave = std::max(stallSave, watch.stop());
        if (stoppedByAlert(state, dialogs)) return;
        if (!saved || session->isModified()) {
            state.SkipWithError("the save did not end written");
            return;
        }
        shown = shown && sawSaving;
        saveSum += seconds;
        // The baseline: the same timer over the same window, idle, for as long.
        stallIdle = std::max(stallIdle, idleStall(static_cast<qint64>(seconds * 1000)));
        shell.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.SetIterationTime(seconds);
    }
    state.counters["save_s"] = saveSum / static_cast<double>(state.iterations());
    state.counters["stall_save_ms"] = stallSave;
    state.counters["stall_idle_1ms_ms"] = stallIdle;
    state.counters["x_stall_over_idle"] = stallIdle > 0 ? stallSave / stallIdle : 0;
    state.counters["saving_shown"] = shown ? 1 : 0;
}
BENCHMARK(BM_SaveInWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Answers the save panel of "Export as PDF" with a file in a folder of its own.
class ExportDialogs final : public NoDialogs {
public:
    QString target;
    std::optional<QString> saveFile(const FileDialogOptions&, QWidget*) override { return target; }
};

void BM_WindowOperation(benchmark::State& state) {
    const int operation = static_cast<int>(state.range(0));
    const std::optional<Category> category = categoryFromCode(state.range(1));
    double opLongest = 0, stall = 0, stallIdle = 0;
    QTemporaryDir folder;
    for (auto _ : state) {
        PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
        preferences.setReportingLevel(ReportingLevel::error);
        ExportDialogs dialogs;
        dialogs.target = folder.filePath(QStringLiteral("plot.pdf"));
        QFile::remove(dialogs.target);
        std::optional<OpenDocument> open = openDocument(state, preferences, dialogs);
        if (!open) return;
        if (category && *category != Category::massLine) {
            open->window->showCategory(*category);
            // The new plot's view comes and computes; half a second more lets it settle.
            runUntil([&] { return open->session->dataModel().isIdle() && plotSettled(open->window); });
            idleStall(500);
        }
        stallIdle = std::max(stallIdle, idleStall(1000));

        StallWatch watch(1);
        QElapsedTimer clock;
        bool done = false;
        bool busy = false;
        std::function<bool()> finished;
        switch (operation) {
            case 0: {
                watch.start();
                clock.start();
                done = open->shell->documents().close(*open->session);
                finished = [&] { return open->shell->documents().sessions().empty(); };
                break;
            }
            case 1: {
                AnalysisViewModel& model = open->window->analysisView()->model();
                QObject::connect(&model, &AnalysisViewModel::exportFinished,
                                 [&](const QString&, bool written) { done = written; });
                watch.start();
                clock.start();
                open->window->exportPdf();
                finished = [&] { return done; };
                break;
            }
            default: {
                AnalysisViewModel& model = open->window->analysisView()->model();
                // Drawn anew: the computation the switch asks for has run and its result is shown.
                QObject::connect(&model, &AnalysisViewModel::isProcessingChanged, [&](bool processing) {
                    if (processing) busy = true;
                });
                QObject::connect(&model, &AnalysisViewModel::dataChanged, [&] { done = busy; });
                QToolButton* button = open->window->dataView()->themeSwitch();
                watch.start();
                clock.start();
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
                finished = [&] { return done && open->session->dataModel().isIdle() && plotSettled(open->window); };
                break;
            }
        }
        const bool ended = runUntil([&] { return !dialogs.alerts().isEmpty() || finished(); });
        const double milliseconds = clock.nsecsElapsed() / 1e6;
        // What the operation left to paint is painted before the watch stops.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        stall = std::max(stall, watch.stop());
        if (stoppedByAlert(state, dialogs)) return;
        if (!ended || (operation == 0 && !done)) {
            state.SkipWithError("the operation did not end");
            return;
        }
        if (operation == 1 && QFileInfo(dialogs.target).size() == 0) {
            state.SkipWithError("no PDF was written");
            return;
        }
        opLongest = std::max(opLongest, milliseconds);
        if (!open->shell->documents().sessions().empty()) open->session->markModified();
        open->shell.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.SetIterationTime(milliseconds / 1000);
    }
    state.counters["op_ms"] = opLongest;
    state.counters["stall_ms"] = stall;
    state.counters["stall_idle_1ms_ms"] = stallIdle;
    state.counters["x_stall_over_idle"] = stallIdle > 0 ? stall / stallIdle : 0;
}
BENCHMARK(BM_WindowOperation)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({1, 3})
    ->Args({2, 0})
    ->Args({2, 2})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The highlight, timing each of its frames.
class TimedHighlight final : public paneware::MovingHighlight {
public:
    using MovingHighlight::MovingHighlight;
    double longestPaint = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        QElapsedTimer clock;
        clock.start();
        MovingHighlight::paintEvent(event);
        longestPaint = std::max(longestPaint, clock.nsecsElapsed() / 1e6);
    }
};

void BM_BusyHighlight(benchmark::State& state) {
    double paint = 0, stall = 0, stallIdle = 0;
    for (auto _ : state) {
        QWidget parent;
        parent.setAutoFillBackground(true);
        parent.resize(1400, 900);
        auto* highlight = new TimedHighlight(&parent);
        parent.show();
        if (!QTest::qWaitForWindowExposed(&parent)) {
            state.SkipWithError("the window did not come up");
            return;
        }
        stallIdle = std::max(stallIdle, idleStall(1000));

        StallWatch watch(1);
        QElapsedTimer clock;
        watch.start();
        clock.start();
        highlight->setActive(true);
        runUntil([&] { return clock.elapsed() > 1000; });
        stall = std::max(stall, watch.stop());
        paint = std::max(paint, highlight->longestPaint);
        highlight->setActive(false);
    }
    state.counters["paint_ms"] = paint;
    state.counters["stall_ms"] = stall;
    state.counters["stall_idle_1ms_ms"] = stallIdle;
    state.counters["x_stall_over_idle"] = stallIdle > 0 ? stall / stallIdle : 0;
}
BENCHMARK(BM_BusyHighlight)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline of the stalls: the same timer for a second over an untitled
// window with nothing to do, so the machine's own scheduling delays show.
void BM_IdleWindow(benchmark::State& state) {
    double stall = 0;
    for (auto _ : state) {
        PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
        NoDialogs dialogs;
        ShellApplication shell(preferences, dialogs);
        shell.start({});
        StallWatch watch(5);
        QElapsedTimer clock;
        clock.start();
        runUntil([&] { return clock.elapsed() > 300; });
        watch.start();
        clock.restart();
        runUntil([&] { return clock.elapsed() > 1000; });
        stall = std::max(stall, watch.stop());
    }
    state.counters["stall_idle_ms"] = stall;
}
BENCHMARK(BM_IdleWindow)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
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
    return 0;
}
