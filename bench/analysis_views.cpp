// The analysis views over a simulation of 1,000,000 ions: from the
// simulation's reload to the drawn mass line and to the drawn ion-beam map,
// against the computation alone in the same run (ratio_vs_computation); the
// longest pause of the GUI thread meanwhile, as a 5 ms timer sees it
// (gui_stall_ms, against idle_stall_ms: the same timer over an idle event
// loop, the machine's own jitter); and how many computations 20 plot requests within 50 ms
// start (computations_per_20_requests).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "app/analysis/AnalysisInputs.h"
#include "app/analysis/IonBeamMapComputation.h"
#include "app/analysis/MassLine.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include <qcustomplot.h>

#include "app/plotting/IonBeamPlot.h"
#include "app/plotting/MassLinePlot.h"
#include "app/plotting/OffscreenPlotPage.h"
#include "app/plotting/PlotHostView.h"
#include "app/common/DialogService.h"
#include "app/common/Log.h"
#include "app/common/PreferenceManager.h"
#include "app/common/PreferenceStore.h"
#include "app/viewmodels/analysis/AnalysisViewModels.h"
#include "bench/GuiBenchSupport.h"
#include "bench/StraightFlights.h"

namespace {

using namespace corvelian;

constexpr std::size_t kCount = 1'000'000;

using benchsupport::NoDialogs;

// Straight flights along +x from a target at the origin to a sensor 100 mm
// away: energies 0.2 … 11 eV by 0.2, elevations 0 … 90° by 1, azimuths by 1.8°.
struct World {
    std::shared_ptr<Project> project;
    std::shared_ptr<Simulation> simulation;
};

World makeWorld() {
    benchsupport::StraightFlights flights;
    for (std::size_t i = 0; i < kCount; ++i) {
        const double energy = 0.2 * double(i % 55 + 1);
        const double az = (double(i / 55 % 200) * 1.8 - 180) * M_PI / 180;
        const double el = (80.0 + double(i / 11000 % 91) / 9.0) * M_PI / 180;  // within 10° of the axis: most ions hit
        const double speed = std::sqrt(energy) * 1.389;
        const double v[3] = {speed * std::sin(el), speed * std::cos(el) * std::sin(az),
                             speed * std::cos(el) * std::cos(az)};
        const bool arrives = v[0] > 1e-9;
        flights.add(energy, az, el, v, arrives ? 100 / v[0] : 0, arrives);
    }
    SimulationParameters p;
    p.mass = 100;
    p.energyStep = 0.2f;
    p.azimuthStep = 1.8f;
    p.elevationStep = 1;
    p.userTofRange = {0, 100};
    p.userTauRange = {0.9f, 1.1f};
    World world;
    world.simulation = std::make_shared<Simulation>(
        p, flights.take());
    world.project = std::make_shared<Project>(PreferenceManager::shared());
    const DiskElectrode target(ElectrodeType::solid, {0, 0, 0}, {1, 0, 0}, 15);
    const DiskElectrode sensor(ElectrodeType::solid, {100, 0, 0}, {-1, 0, 0}, 15);
    world.project->modifyGeometry([&](InstrumentGeometry& g) {
        g.target = target;
        g.ionSensor = sensor;
    });
    computeIonDirections(*world.simulation, target);
    computeJacobians(*world.simulation);
    identifyHits(*world.simulation, sensor, target);
    computeZeroEnergyTOF(*world.simulation);
    updateWeights(*world.simulation, world.project->energyDistribution());
    return world;
}

World& world() {
    static World made = makeWorld();
    return made;
}

// Measures the longest gap between the ticks of a 5 ms timer on the GUI thread.
class StallWatch {
public:
    StallWatch() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.restart());
        });
    }
    void start() {
        longest_ = 0;
        clock_.start();
        timer_.start();
    }
    qint64 stop() {
        timer_.stop();
        return std::max(longest_, clock_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// A view model with its plot on a hidden host; the reload-to-drawn time of one run.
template <class Model, class Plot>
void reloadToDrawn(benchmark::State& state, const std::function<void(Model&)>& configure,
                   const std::function<double()> computationAlone) {
    logging::setLogSink([](const logging::LogEntry&) {});
    World& w = world();
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    NoDialogs dialogs;
    Model model(preferences, dialogs);
    Plot plot;
    PlotHostView host(plot);
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(800, 500);
    host.show();
    host.updateHost();
    model.setProject(w.project);
    model.setSimulation(w.simulation);
    configure(model);
    model.setupSubscriptions();
    QEventLoop loop;
    bool drawn = false;
    double building = 0, drawing = 0;
    std::chrono::steady_clock::time_point built;
    int waiting = 0;
    QObject::connect(&model, &AnalysisViewModel::dataChanged, [&] {
        const auto begin = std::chrono::steady_clock::now();
        plot.setPlotData(model.data());
        plot.updatePlot();
        built = std::chrono::steady_clock::now();
        building += std::chrono::duration<double>(built - begin).count();
        // Drawn when every new graph has made the replot it queued (what the screen shows).
        const auto graphs = plot.plotGraphs();
        waiting = static_cast<int>(graphs.size());
        for (QCustomPlot* graph : graphs) {
            QObject::connect(graph, &QCustomPlot::afterReplot, graph, [&, graph] {
                QObject::disconnect(graph, &QCustomPlot::afterReplot, nullptr, nullptr);
                if (--waiting > 0) return;
                drawing += std::chrono::duration<double>(std::chrono::steady_clock::now() - built).count();
                drawn = true;
                loop.quit();
            });
        }
    });
    StallWatch watch;
    double views = 0, alone = 0;
    qint64 stall = 0;
    for (auto _ : state) {
        drawn = false;
        watch.start();
        const auto begin = std::chrono::steady_clock::now();
        emit w.simulation->reload();
        if (!drawn) loop.exec();
        const auto end = std::chrono::steady_clock::now();
        stall = std::max(stall, watch.stop());
        const double seconds = std::chrono::duration<double>(end - begin).count();
        // Whatever the draw left behind settles outside the measured time.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        views += seconds;
        state.SetIterationTime(seconds);
        alone += computationAlone();
    }
    // The same timer over an idle event loop: what the machine's load alone gives.
    watch.start();
    {
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    state.counters["idle_stall_ms"] = double(watch.stop());
    // 20 requests within 50 ms: one computation.
    const auto before = model.computationCount();
    for (int i = 0; i < 20; ++i) {
        model.presentPlot();
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 2) QCoreApplication::processEvents();
    }
    while (model.debouncer().isPending() || model.isProcessing()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    state.counters["computations_per_20_requests"] = double(model.computationCount() - before);
    state.counters["computation_ms"] = alone * 1e3 / double(state.iterations());
    state.counters["ratio_vs_computation"] = views / alone;
    state.counters["gui_stall_ms"] = double(stall);
    state.counters["build_ms"] = building * 1e3 / double(state.iterations());
    state.counters["draw_ms"] = drawing * 1e3 / double(state.iterations());
    logging::setLogSink({});
}

void BM_MassLineFromReload(benchmark::State& state) {
    reloadToDrawn<MassLineViewModel, MassLinePlot>(
        state, [](MassLineViewModel& m) { m.setColorCode(ColorCode::ionEnergy); m.debouncer().cancel(); },
        [] {
            World& w = world();
            const auto begin = std::chrono::steady_clock::now();
            const AnalysisInputs inputs = analysisInputs(*w.project, *w.simulation);
            benchmark::DoNotOptimize(computeMassLine(inputs, ColorCode::ionEnergy, PlotTheme::black));
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        });
}
BENCHMARK(BM_MassLineFromReload)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

void BM_IonBeamMapFromReload(benchmark::State& state) {
    reloadToDrawn<IonBeamViewModel, IonBeamPlot>(
        state, [](IonBeamViewModel& m) { m.setMap(IonBeamMap::ionSensor); },
        [] {
            World& w = world();
            const auto begin = std::chrono::steady_clock::now();
            const AnalysisInputs inputs = analysisInputs(*w.project, *w.simulation);
            benchmark::DoNotOptimize(
                computeIonBeamMap(inputs, ColorCode::ionDensity, IonBeamMap::ionSensor, PlotTheme::black));
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        });
}
BENCHMARK(BM_IonBeamMapFromReload)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PreferenceManager::makeShared(std::make_shared<MemoryPreferenceStore>());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
