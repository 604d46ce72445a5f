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
// The document is a recording of `corvelian-tool fly2-sample` imported by
// `corvelian-tool import-fly2`, written once into a temporary folder. An alert
// on the way (the document did not open) ends the benchmark with its text.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/viewmodels/DataModel.h"
#include "app/model/Project.h"
#include "bench/GuiBenchSupport.h"
#include "app/common/PreferenceManager.h"
#include "app/common/ReportingLevel.h"
#include "app/documents/DocumentController.h"
#include "app/documents/DocumentSession.h"
#include "app/shell/DocumentWindow.h"
#include "app/shell/ShellApplication.h"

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
        edited->setEnergyDistribution(EnergyDistribution::maxwellBoltzman(
            session->project().energyDistribution().temperature() + 0.5f));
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
        auto shell = std::make_unique<ShellApplication>(preferences, dialogs);
        shell->start({documentPath});
        DocumentSession* session = shell->documents().currentSession();
        if (!session) {
            if (!stoppedByAlert(state, dialogs)) state.SkipWithError("the document did not open");
            return;
        }
        DocumentWindow* window = shell->windowOfSession(*session);
        const bool ready = runUntil([&] {
            return !dialogs.alerts().isEmpty() ||
                   (window && window->window()->windowHandle() && window->window()->windowHandle()->isExposed() &&
                    session->setUpFinished().isFinished() && session->dataModel().isIdle());
        });
        if (stoppedByAlert(state, dialogs)) return;
        if (!ready) {
            state.SkipWithError("the window did not come up or the set-up did not end");
            return;
        }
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
        QElapsedTimer clock;
        clock.start();
        watch.start();
        runUntil([&] { return clock.elapsed() > static_cast<qint64>(seconds * 1000); });
        stallIdle = std::max(stallIdle, watch.stop());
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
