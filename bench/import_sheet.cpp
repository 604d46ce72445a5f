// The Fly2 import sheet over a generated recording of 500,501 ions (the
// recording of bench_fly2_import): how the window fares while the sheet's
// import runs. BM_ImportSheet imports through the sheet, its event loop turning
// meanwhile; BM_Fly2ImportAlone is the baseline in the same run, the same
// import without a sheet or event loop.
//
// Counters of BM_ImportSheet: "over_baseline" is its time over the baseline's;
// "bar_moves" how often the progress bar took a new value; "max_stall_ms" the
// longest time the GUI thread did not turn its event loop, "stall_idle_ms" the
// same over the sheet left idle for a second after each import (the baseline
// at the same load), "x_stall_over_idle" the one over the other.
//
// BM_ImportSheetCancel, "Cancel" pressed at 30 % and the sheet deleted as its
// window does: "click_ms" the click, "delete_ms" the sheet's deletion,
// "cancel_ms" both; "max_stall_ms" the longest time the GUI thread did not
// turn its event loop from the click until 200 ms after the import's thread
// has ended, "stall_idle_ms" the same over as long with nothing to do (the
// baseline at the same load), "x_stall_over_idle" the one over the other.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "Paneware/PrimaryButton.h"
#include "app/analysis/ImportPipeline.h"
#include "app/common/BackgroundWork.h"
#include "app/common/DialogService.h"
#include "app/common/PreferenceManager.h"
#include "app/common/PreferenceStore.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "app/views/editing/ProgressBarView.h"
#include "bench/AppBenchMain.h"
#include "bench/GuiBenchSupport.h"
#include "tests/app/analysis/Fly2Generator.h"

using namespace corvelian;

namespace {

struct Recording {
    std::filesystem::path folder;
    std::filesystem::path path;
    Recording() {
        folder = std::filesystem::temp_directory_path() / ("corvelian-sheet-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        path = folder / "flights.dat";
        fly2gen::Grid g;
        g.energyStep = 0.2;
        g.energies = 55;
        g.elevationStep = 1;
        g.azimuthStep = 3.6;
        fly2gen::Setup setup;
        setup.xPlane = 150;
        fly2gen::write(path, g, setup);
    }
    ~Recording() { std::filesystem::remove_all(folder); }
};

Recording& recording() {
    static Recording r;
    return r;
}

class Panels final : public benchsupport::NoDialogs {
public:
    std::optional<QString> openFile(const FileDialogOptions&, QWidget*) override {
        return QString::fromStdString(recording().path.string());
    }
    SaveChangesAnswer askToSaveChanges(const QString&, QWidget*) override { return SaveChangesAnswer::cancel; }
};

// Measures the gaps between turns of the event loop while it runs.
struct StallWatch {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 longestAt = 0;  // when the longest gap ended, ms after the start
    QTimer timer;
    StallWatch() {
        clock.start();
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            if (now - last > longest) {
                longest = now - last;
                longestAt = now;
            }
            last = now;
        });
        timer.start();
    }
};

void BM_Fly2ImportAlone(benchmark::State& state) {
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    auto project = std::make_shared<Project>(preferences);
    for (auto _ : state) {
        Simulation simulation;
        importFly2Simulation(simulation, recording().path, ImportContext{project, project->geometry().target});
        benchmark::DoNotOptimize(simulation.numberOfIons());
    }
}
BENCHMARK(BM_Fly2ImportAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportSheet(benchmark::State& state) {
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    Panels panels;
    // The baseline: the same import without a sheet, timed once here.
    double baseline = 0;
    {
        auto project = std::make_shared<Project>(preferences);
        Simulation simulation;
        const auto start = std::chrono::steady_clock::now();
        importFly2Simulation(simulation, recording().path, ImportContext{project, project->geometry().target});
        baseline = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double moves = 0;
    double stall = 0;
    double stallAt = 0;
    double total = 0;
    double idle = 0;
    for (auto _ : state) {
        auto project = std::make_shared<Project>(preferences);
        bool done = false;
        auto* sheet =
            new Fly2ImportSheet(project, preferences, panels, [&](const std::shared_ptr<Simulation>&) { done = true; });
        sheet->show();
        sheet->chooseFile();
        double shown = -1;
        int changes = 0;
        QObject::connect(&sheet->model(), &Fly2ImportModel::importProgressChanged, [&] {
            if (sheet->progressBar()->value() != shown) ++changes;
            shown = sheet->progressBar()->value();
        });
        const auto start = std::chrono::steady_clock::now();
        StallWatch watch;
        sheet->importButton()->click();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        moves += changes;
        stall = std::max(stall, static_cast<double>(watch.longest));
        stallAt = static_cast<double>(watch.longestAt) / 1000 /
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        {
            StallWatch idleWatch;
            while (idleWatch.clock.elapsed() < 1000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            idle = std::max(idle, static_cast<double>(idleWatch.longest));
        }
        delete sheet;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bar_moves"] = moves / n;
    state.counters["max_stall_ms"] = stall;
    state.counters["stall_at"] = stallAt;
    state.counters["stall_idle_ms"] = idle;
    state.counters["x_stall_over_idle"] = idle > 0 ? stall / idle : 0;
    state.counters["seconds"] = total / n;
    state.counters["over_baseline"] = total / n / baseline;
}
BENCHMARK(BM_ImportSheet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ImportSheetCancel(benchmark::State& state) {
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    Panels panels;
    double longest = 0, click = 0, gone = 0, stall = 0, idle = 0;
    using Ms = std::chrono::duration<double, std::milli>;
    for (auto _ : state) {
        auto project = std::make_shared<Project>(preferences);
        auto* sheet = new Fly2ImportSheet(project, preferences, panels, {});
        sheet->show();
        sheet->chooseFile();
        sheet->importButton()->click();
        while (sheet->model().importProgress() < 0.3)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // From "Cancel" until the import's thread has ended and 200 ms more.
        StallWatch watch;
        const auto start = std::chrono::steady_clock::now();
        sheet->cancelButton()->click();
        const auto clicked = std::chrono::steady_clock::now();
        delete sheet;
        const auto deleted = std::chrono::steady_clock::now();
        while (leftWorkCount() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 ended = watch.clock.elapsed();
        while (watch.clock.elapsed() < ended + 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, Ms(deleted - start).count());
        click = std::max(click, Ms(clicked - start).count());
        gone = std::max(gone, Ms(deleted - clicked).count());
        stall = std::max(stall, static_cast<double>(watch.longest));
        // The baseline: the event loop over as long with nothing to do, at the same load.
        StallWatch idleWatch;
        while (idleWatch.clock.elapsed() < ended + 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        idle = std::max(idle, static_cast<double>(idleWatch.longest));
    }
    state.counters["cancel_ms"] = longest;
    state.counters["click_ms"] = click;
    state.counters["delete_ms"] = gone;
    state.counters["max_stall_ms"] = stall;
    state.counters["stall_idle_ms"] = idle;
    state.counters["x_stall_over_idle"] = idle > 0 ? stall / idle : 0;
}
BENCHMARK(BM_ImportSheetCancel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runAppBenchmarks<QApplication>(argc, argv, std::nullopt, [] { recording(); });
}
