// A large Fly2 recording on its whole road through a document, in one run:
// `corvelian-tool fly2-sample --ions N` (N from CORVELIAN_BENCH_IONS, default
// 2,000,000) written into a temporary folder, then
//
// BM_PandasReadCsv     Debian's pandas reading the recording with read_csv
//                      (C engine), timed inside Python around the call alone.
// BM_ImportIntoDocument  the import as the tool's import-fly2 runs it (reading,
//                      directions, weights, grid check; hits, zero-energy time
//                      of flight, speeds, Jacobians, weights) into a new
//                      project, and the document saved to a file. Counters:
//                      "x_pandas" pandas' time over the import's (more is
//                      faster); "peak_over_columns" the growth of the process's
//                      peak resident memory over the bytes of the ion columns
//                      the import produced.
// BM_ReadAndAnalyse    the same reading and analysis without the document
//                      (the import's part before the save); counters
//                      "read_ms" the median time of the reading alone
//                      (importFly2, run before each iteration) and
//                      "analysis_ms" the median whole time less that.
// BM_Save              saving that document alone (packing, compression, file).
// BM_DecompressBlobs   decompressing the saved document's ion blobs alone.
// BM_OpenAndUnpack     opening the saved file and unpacking every simulation
//                      with its weights (as a document window does). Counter
//                      "x_decompress": its time over the blobs' decompression.
// The benchmarks of the saved document also run alone (say,
// --benchmark_filter=Open): the document is then imported first, untimed, and
// BM_OpenAndUnpack decompresses the blobs itself for its counter.

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/analysis/ImportPipeline.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "bench/AppBenchMain.h"
#include "bench/BenchSupport.h"
#include "bench/Fly2BenchSupport.h"
#include "platform/StandardOutput.h"

using namespace corvelian;

namespace {

struct Recording {
    QTemporaryDir folder;
    std::string path;
    std::string document;
    long ions = 0;
};

Recording& recording() {
    static Recording r;
    return r;
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The values the sample's own description gives for its import.
std::shared_ptr<Simulation> newSimulation(const QString& title) {
    SimulationParameters p;
    p.title = title;
    p.mass = 100;
    p.accelerationVoltage = 2500;
    p.energyStep = 0.2f;
    p.azimuthStep = 5;
    p.elevationStep = 5;
    return std::make_shared<Simulation>(p);
}

double pandasSeconds = 0, decompressSeconds = 0;

void BM_PandasReadCsv(benchmark::State& state) {
    benchsupport::timePandasReadCsv(state, recording().path, pandasSeconds);
}

// Imports the recording into a new project and saves it as the document; `saved` is called with the
// simulation once the file is written, while the document is still open.
void importIntoDocument(const std::function<void(const Simulation&)>& saved) {
    const Recording& r = recording();
    const platform::ScopedOutputSink quiet([](std::string_view) {});
    CorvelianDocument document{PreferenceManager::shared()};
    Project& project = document.project();
    auto simulation = newSimulation(QStringLiteral("sample"));
    importFly2Simulation(*simulation, r.path, ImportContext{document.sharedProject(), project.geometry().target});
    analyzeImportedSimulation(*simulation, project.geometry().ionSensor, project.geometry().target,
                              project.energyDistribution());
    project.setSimulations({simulation});
    document.save(QString::fromStdString(r.document));
    saved(*simulation);
}

// The benchmarks of the saved document run alone too (filtered): the first one makes it.
const std::string& savedDocument() {
    const Recording& r = recording();
    if (!QFileInfo::exists(QString::fromStdString(r.document))) importIntoDocument([](const Simulation&) {});
    return r.document;
}

void BM_ImportIntoDocument(benchmark::State& state) {
    Recording& r = recording();
    double best = 0, peakOverColumns = 0, columns = 0;
    for (auto _ : state) {
        const double baseline = benchsupport::resetPeak();
        const auto start = std::chrono::steady_clock::now();
        importIntoDocument([&](const Simulation& simulation) {
            const double s = seconds(start);
            state.SetIterationTime(s);
            best = best == 0 ? s : std::min(best, s);
            columns = benchsupport::ionColumnBytes(simulation.ions());
            peakOverColumns = (benchsupport::peakBytes() - baseline) / columns;
            if (simulation.numberOfIons() != r.ions) state.SkipWithError("ions lost");
        });
    }
    if (pandasSeconds > 0) state.counters["x_pandas"] = pandasSeconds / best;
    state.counters["peak_over_columns"] = peakOverColumns;
    state.counters["columns_MB"] = columns / 1e6;
    state.counters["ions"] = static_cast<double>(r.ions);
}

void BM_ReadAndAnalyse(benchmark::State& state) {
    const Recording& r = recording();
    const platform::ScopedOutputSink quiet([](std::string_view) {});
    auto project = std::make_shared<Project>(PreferenceManager::shared());
    std::vector<double> reads, wholes;
    for (auto _ : state) {
        {
            auto simulation = newSimulation(QStringLiteral("read"));
            const auto start = std::chrono::steady_clock::now();
            importFly2(*simulation, r.path);
            reads.push_back(seconds(start));
        }
        auto simulation = newSimulation(QStringLiteral("sample"));
        const auto start = std::chrono::steady_clock::now();
        importFly2Simulation(*simulation, r.path, ImportContext{project, project->geometry().target});
        analyzeImportedSimulation(*simulation, project->geometry().ionSensor, project->geometry().target,
                                  project->energyDistribution());
        wholes.push_back(seconds(start));
        state.SetIterationTime(wholes.back());
        if (simulation->numberOfIons() != r.ions) state.SkipWithError("ions lost");
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["read_ms"] = median(reads) * 1e3;
    state.counters["analysis_ms"] = (median(wholes) - median(reads)) * 1e3;
}

void BM_Save(benchmark::State& state) {
    const auto document = CorvelianDocument::open(QString::fromStdString(savedDocument()), PreferenceManager::shared());
    document->project().setupProject(false, WeightingStep(&updateWeights));
    const QString copy = QString::fromStdString(recording().document + ".copy");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        document->save(copy);
        state.SetIterationTime(seconds(start));
    }
}

// Decompresses every ion blob of the opened document once; the seconds it took.
double decompressBlobs(const CorvelianDocument& document) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& s : document.project().simulations()) {
        platform::Bytes bytes = platform::decompress(s->compression, s->compressedData().span());
        benchmark::DoNotOptimize(bytes.data());
    }
    const double s = seconds(start);
    decompressSeconds = decompressSeconds == 0 ? s : std::min(decompressSeconds, s);
    return s;
}

void BM_DecompressBlobs(benchmark::State& state) {
    const auto document = CorvelianDocument::open(QString::fromStdString(savedDocument()), PreferenceManager::shared());
    for (auto _ : state) state.SetIterationTime(decompressBlobs(*document));
}

void BM_OpenAndUnpack(benchmark::State& state) {
    const QString path = QString::fromStdString(savedDocument());
    // Run alone, it measures its own baseline: the best of three decompressions.
    if (decompressSeconds == 0) {
        const auto document = CorvelianDocument::open(path, PreferenceManager::shared());
        for (int i = 0; i < 3; ++i) decompressBlobs(*document);
    }
    double best = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto document = CorvelianDocument::open(path, PreferenceManager::shared());
        const auto failures = document->project().setupProject(true, WeightingStep(&updateWeights));
        const double s = seconds(start);
        if (!failures.empty()) state.SkipWithError("a simulation did not unpack");
        state.SetIterationTime(s);
        best = best == 0 ? s : std::min(best, s);
    }
    if (decompressSeconds > 0) state.counters["x_decompress"] = best / decompressSeconds;
}

BENCHMARK(BM_PandasReadCsv)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportIntoDocument)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndAnalyse)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressBlobs)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndUnpack)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Writes the recording with the tool; false when that fails.
bool writeRecording() {
    Recording& r = recording();
    const char* env = std::getenv("CORVELIAN_BENCH_IONS");
    r.ions = env ? std::atol(env) : 2000000;
    r.path = r.folder.filePath(QStringLiteral("sample.dat")).toStdString();
    r.document = r.folder.filePath(QStringLiteral("sample.qnf")).toStdString();
    QProcess tool;
    tool.start(QStringLiteral(CORVELIAN_TOOL_PATH), {QStringLiteral("fly2-sample"), QString::fromStdString(r.path),
                                                     QStringLiteral("--ions"), QString::number(r.ions)});
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0) {
        std::cerr << "bench_large_document: corvelian-tool fly2-sample failed: "
                  << tool.readAllStandardError().toStdString() << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runAppBenchmarks(
        argc, argv, ReportingLevel::warning,
        [] {
            if (!writeRecording()) std::exit(1);
            std::cerr << "load average before: " << benchsupport::loadAverage() << "\n";
        },
        [] { std::cerr << "load average after: " << benchsupport::loadAverage() << "\n"; });
}
