// The whole Fly2 import of a generated recording of 500,501 ions (a launch, an
// x-plane crossing and a hit record each): reading, parsing, the ions, launch
// directions, weights and the grid check (the import sheet's task), then hits,
// the zero-energy time of flight, launch speeds, Jacobians and weights (the data
// model's part) — beside Debian's pandas reading the same file with read_csv
// (C engine), timed inside Python around the read_csv call alone.
//
// BM_Fly2Read times the reading alone, BM_Fly2ReadSequentially the same read front
// to back on one core (its baseline). Counters of BM_Fly2Import: "x_pandas" is pandas' time over the import's (more
// is faster); "peak_over_columns" is the growth of the process's peak resident
// memory during one import over the bytes of the ions' columns as the
// simulation holds them; "columns_MB", "file_MB", "ions".

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/analysis/ImportPipeline.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/common/PreferenceManager.h"
#include "bench/BenchSupport.h"
#include "bench/Fly2BenchSupport.h"
#include "platform/StandardOutput.h"
#include "tests/app/analysis/Fly2Generator.h"
#include "bench/AppBenchMain.h"

using namespace corvelian;

namespace {

// 55 energies × 91 elevations × 100 azimuths and one ion without energy.
fly2gen::Grid grid() {
    fly2gen::Grid g;
    g.energyStep = 0.2;
    g.energies = 55;
    g.elevationStep = 1;
    g.azimuthStep = 3.6;
    return g;
}

struct Recording {
    std::filesystem::path folder;
    std::filesystem::path path;
    std::size_t ions = 0;
    double bytes = 0;

    Recording() {
        folder = std::filesystem::temp_directory_path() / ("corvelian-fly2-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        path = folder / "flights.dat";
        fly2gen::Setup setup;
        setup.xPlane = 150;
        const auto written = fly2gen::write(path, grid(), setup);
        ions = written.ions.size();
        bytes = static_cast<double>(written.bytes);
    }
    ~Recording() { std::filesystem::remove_all(folder); }
};

Recording& recording() {
    static Recording r;
    return r;
}

double pandasSeconds = 0;

void BM_PandasReadCsv(benchmark::State& state) {
    const Recording& r = recording();
    benchsupport::timePandasReadCsv(state, r.path.string(), pandasSeconds);
}

void BM_Fly2Import(benchmark::State& state) {
    const Recording& r = recording();
    auto project = std::make_shared<Project>(PreferenceManager::shared());
    project->modifyGeometry([&](InstrumentGeometry& g) {
        g.ionSensor = DiskElectrode(ElectrodeType::solid, {300, 0, 0}, {-1, 0, 0}, 15);
        g.target = DiskElectrode(ElectrodeType::solid, {0, 0, 0}, {1, 0, 0}, 15);
    });
    double best = 0, peakOverColumns = 0, columns = 0;
    for (auto _ : state) {
        SimulationParameters p;
        p.energyStep = 0.2f;
        p.azimuthStep = 3.6f;
        p.elevationStep = 1;
        p.userTofRange = {0, 6.93f};
        p.userTauRange = {0.95f, 1.05f};
        const double baseline = benchsupport::resetPeak();
        const auto start = std::chrono::steady_clock::now();
        {
            // The grid check's listing of the polar ions goes nowhere.
            const platform::ScopedOutputSink quiet([](std::string_view) {});
            auto simulation = std::make_shared<Simulation>(p);
            importFly2Simulation(*simulation, r.path, ImportContext{project, project->geometry().target});
            analyzeImportedSimulation(*simulation, project->geometry().ionSensor, project->geometry().target,
                                      project->energyDistribution());
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(seconds);
            best = best == 0 ? seconds : std::min(best, seconds);
            columns = benchsupport::ionColumnBytes(simulation->ions());
            peakOverColumns = (benchsupport::peakBytes() - baseline) / columns;
            if (simulation->numberOfIons() != static_cast<std::int64_t>(r.ions)) state.SkipWithError("ions lost");
        }
    }
    if (pandasSeconds > 0) state.counters["x_pandas"] = pandasSeconds / best;
    state.counters["peak_over_columns"] = peakOverColumns;
    state.counters["columns_MB"] = columns / 1e6;
    state.counters["file_MB"] = r.bytes / 1e6;
    state.counters["ions"] = static_cast<double>(r.ions);
}

// Reading alone: the recording into the simulation's ions, in pieces on every
// core (Fly2Read) and front to back on one (Fly2ReadSequentially, the baseline).
template <auto Read>
void readFly2(benchmark::State& state) {
    const Recording& r = recording();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Simulation simulation;
        Read(simulation, r.path);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
void BM_Fly2Read(benchmark::State& state) {
    readFly2<[](Simulation& s, const std::filesystem::path& p) { importFly2(s, p); }>(state);
}
void BM_Fly2ReadSequentially(benchmark::State& state) {
    readFly2<[](Simulation& s, const std::filesystem::path& p) { importFly2Sequentially(s, p); }>(state);
}

BENCHMARK(BM_PandasReadCsv)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fly2Import)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fly2Read)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fly2ReadSequentially)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runAppBenchmarks(argc, argv, ReportingLevel::warning, [] { recording(); });
}
