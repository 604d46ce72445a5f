// Saving and opening a project of 4 simulations × 250,000 ions compressed with
// LZFSE, beside the time to merely LZFSE-decompress the same four blobs.
//
// Opening = unarchiving and decoding the project, then for each simulation
// decompressing, unarchiving and decoding its container and rebuilding its ions
// (one after the other, as the baseline decompresses one after the other).
// Counters: "peak_over_raw" is the growth of the process's peak resident memory
// during one opening divided by the raw bytes of the 33 columns (4 bytes per
// numeric element, 1 per code or flag); "x_decompress" is the opening's time over
// the plain decompression's (from the same run).
//
// Saving a project of 20,000 simulations without ions (as an import of many
// small items makes): "peak_MB" is the growth of the process's peak resident
// memory during one save, "peak_KB_per_simulation" the same per simulation,
// "file_KB_per_simulation" what each simulation takes in the file.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "app/model/CorvelianDocument.h"
#include "app/model/IonContainerCoding.h"
#include "app/common/PreferenceManager.h"
#include "app/common/ReportingLevel.h"
#include "bench/BenchSupport.h"
#include "bench/AppBenchMain.h"

using namespace corvelian;

namespace {

// Both counts feed the one static fixture, so the decompress, open and save benchmarks on it share
// the same 4 × 250,000 = 1,000,000 ions; changing either number shifts the figures of all of them.
constexpr std::size_t kSimulations = 4;
constexpr std::size_t kIons = 250000;

// A deterministic stream of varied floats (simulation output does not repeat much).
struct Noise {
    std::uint32_t state = 12345;
    // Steps the state modulo 2^32 (unsigned wrap-around is intended), drops the low 8 bits and
    // divides the remaining 24 by 2^24. A float holds 24 bits exactly, so the result stays in [0,
    // 1) and never rounds up to 1.
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

// Fills the columns ion by ion from a single noise stream, so the order of the draws is part of
// the data: an added or moved next() changes every later value and with it the compressed size.
std::shared_ptr<Simulation> simulation(std::size_t index) {
    SimulationParameters p;
    p.title = QString("Simulation %1").arg(index);
    p.mass = 56;
    p.energyStep = 0.2f;
    p.azimuthStep = 5;
    p.elevationStep = 5;
    p.userTofRange = {0, 6.93f};
    p.userTauRange = {0.95f, 1.05f};
    p.hasTurningData = true;
    p.xPlanePosition = 150;
    // The seed depends only on the index (0 gives 1, 1 gives 7920), so the simulations differ from
    // one another while each run builds the same data.
    Noise noise{static_cast<std::uint32_t>(index * 7919 + 1)};
    IonColumns c;
    c.reserve(kIons);
    std::vector<float> speed(kIons), jacobian(kIons);
    std::vector<std::uint8_t> hits(kIons);
    // The columns written by index in the loop need their full length beforehand; the ones filled
    // with push_back must stay empty until then, or they would end up longer than kIons.
    c.launchVelocity.allocate(kIons);
    c.impactPosition.allocate(kIons);
    c.impactVelocity.allocate(kIons);
    c.positionAtTurn.allocate(kIons);
    c.xPlaneCrossingPoint.allocate(kIons);
    c.timeAtTurn.value.resize(kIons);
    c.timeAtTurn.present.resize(kIons);
    c.timeAtXPlaneCrossing.value.resize(kIons);
    c.timeAtXPlaneCrossing.present.resize(kIons);
    for (std::size_t i = 0; i < kIons; ++i) {
        const float energy = 0.2f * static_cast<float>(i % 50);
        c.id.push_back(static_cast<std::int64_t>(i + 1));
        c.launchEnergy.push_back(energy);
        // Energy varies fastest (50 values), then azimuth (72), then elevation (19). Ion 3725 gets
        // energy 0.2 × 25 = 5, azimuth 5 × (74 % 72) = 10 and elevation 5 × 1 = 5. The grid
        // repeats after 50 × 72 × 19 = 68,400 ions.
        c.azimuth.push_back(5.0f * static_cast<float>((i / 50) % 72));
        c.elevation.push_back(5.0f * static_cast<float>((i / 3600) % 19));
        c.timeOfFlight.push_back(5 + noise.next());
        c.impactEnergy.push_back(2500 + energy);
        c.endOfLife.push_back(EndOfLife::hitElectrode);
        c.impactSite.push_back(static_cast<ImpactSite>(i % 7));
        for (std::size_t k = 0; k < 3; ++k) {
            c.launchVelocity.component[k][i] = noise.next();
            c.impactPosition.component[k][i] = 100 * noise.next();
            c.impactVelocity.component[k][i] = -10 * noise.next();
            c.positionAtTurn.component[k][i] = 200 * noise.next();
        }
        c.launchVelocity.size[i] = c.impactPosition.size[i] = c.impactVelocity.size[i] = 3;
        c.positionAtTurn.size[i] = 3;
        c.timeAtTurn.value[i] = 2 + noise.next();
        c.timeAtTurn.present[i] = 1;
        // Ions 0, 3, 6 and so on have no crossing: value, flag and size are all 0 together. They
        // also draw no noise for it, so such an ion takes 15 draws and the others 18.
        const bool crosses = i % 3 != 0;
        c.timeAtXPlaneCrossing.value[i] = crosses ? 1 + noise.next() : 0;
        c.timeAtXPlaneCrossing.present[i] = crosses;
        c.xPlaneCrossingPoint.size[i] = crosses ? 2 : 0;
        c.xPlaneCrossingPoint.component[0][i] = crosses ? noise.next() : 0;
        c.xPlaneCrossingPoint.component[1][i] = crosses ? noise.next() : 0;
        speed[i] = std::sqrt(energy);
        jacobian[i] = noise.next();
        // Set for exactly the ions whose impact site was cast from 1 above (ions 1, 8, 15), which
        // keeps flag and site code in step.
        hits[i] = i % 7 == 1;
    }
    // The parentheses in the constant columns matter: with braces, each vector would hold just the
    // two floats 250000 and 1.
    IonArray ions(std::move(c), std::move(speed), std::move(hits), std::vector<float>(kIons, 1),
                  std::move(jacobian), std::vector<float>(kIons, 1), std::vector<float>(kIons, 1),
                  std::vector<float>(kIons, 1));
    return std::make_shared<Simulation>(p, std::move(ions), platform::Compression::lzfse);
}

// Writes the document once and reads it back, then takes the blobs from the reopened copy, so that
// the plain decompression works on what an opening finds in the file.
struct Fixture {
    CorvelianDocument document{PreferenceManager::shared()};
    std::shared_ptr<const std::vector<std::uint8_t>> file;
    std::vector<SharedBytes> blobs;
    double rawColumnBytes = 0;

    Fixture() {
        std::vector<std::shared_ptr<Simulation>> all;
        for (std::size_t i = 0; i < kSimulations; ++i) all.push_back(simulation(i));
        document.project().setSimulations(all);
        file = std::make_shared<const std::vector<std::uint8_t>>(document.write());
        const auto opened = CorvelianDocument::read(file, PreferenceManager::shared());
        for (const auto& s : opened->project().simulations()) {
            blobs.push_back(s->compressedData());
            const IonContainer c =
                unpackIonBlob(s->compressedData().span(), platform::Compression::lzfse);
            const double n = static_cast<double>(c.count());
            std::size_t numeric = 0;
            // The four-byte columns (numbers, ids); the codes and flags take one byte each.
            forEachStoredColumn(c, [&](auto field, std::string_view, const auto& column) {
                // Counts stored elements, not ions, so a column shorter or longer than the ion
                // count is weighed by its real size. Columns of another element size are skipped
                // here; the fixed 3 bytes per ion below stand for the one-byte ones and must
                // follow if their number changes.
                if constexpr (sizeof(typename decltype(field)::Kind::Element) == 4) numeric += column.size();
            });
            rawColumnBytes += 4.0 * static_cast<double>(numeric) + 3.0 * n;
        }
    }
};

Fixture& fixture() {
    // Built on the first call, which each benchmark makes before its timed loop, so the setup is
    // not measured.
    static Fixture f;
    return f;
}

// Handed from BM_Decompress to BM_Open; holds the last iteration's time, and 0 until the former
// has run.
double decompressSeconds = 0;

void BM_Decompress(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& blob : f.blobs) {
            platform::Bytes bytes = platform::decompress(platform::Compression::lzfse, blob.span());
            benchmark::DoNotOptimize(bytes.data());
        }
        decompressSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

void BM_Open(benchmark::State& state) {
    Fixture& f = fixture();
    double peakOverRaw = 0;
    double seconds = 0;
    for (auto _ : state) {
        const double baseline = benchsupport::resetPeak();
        const auto start = std::chrono::steady_clock::now();
        auto document = CorvelianDocument::read(f.file, PreferenceManager::shared());
        // Extracted one by one to match the sequential baseline; running these in parallel would
        // make x_decompress meaningless.
        for (const auto& s : document->project().simulations()) s->extractIons(true);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Read while the document is still alive, so its memory counts. Its destruction comes
        // after both this and the clock's stop.
        peakOverRaw = (benchsupport::peakBytes() - baseline) / f.rawColumnBytes;
        benchmark::DoNotOptimize(document.get());
    }
    state.counters["peak_over_raw"] = peakOverRaw;
    state.counters["raw_MB"] = f.rawColumnBytes / 1e6;
    // Left out when BM_Decompress was filtered away, instead of dividing by zero.
    if (decompressSeconds > 0) state.counters["x_decompress"] = seconds / decompressSeconds;
}

void BM_OpenConcurrently(benchmark::State& state) {
    Fixture& f = fixture();
    double peakOverRaw = 0;
    for (auto _ : state) {
        const double baseline = benchsupport::resetPeak();
        auto document = CorvelianDocument::read(f.file, PreferenceManager::shared());
        // One call sets up the whole project in place of the loop in BM_Open; only the memory is
        // compared, not the time over the baseline.
        document->project().setupProject(true);
        peakOverRaw = (benchsupport::peakBytes() - baseline) / f.rawColumnBytes;
        benchmark::DoNotOptimize(document.get());
    }
    state.counters["peak_over_raw"] = peakOverRaw;
}

void BM_Save(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = f.document.write();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["file_MB"] = static_cast<double>(f.file->size()) / 1e6;
}

constexpr std::size_t kSmallSimulations = 20000;

struct ManySmall {
    CorvelianDocument document{PreferenceManager::shared()};

    ManySmall() {
        std::vector<std::shared_ptr<Simulation>> all;
        all.reserve(kSmallSimulations);
        for (std::size_t i = 0; i < kSmallSimulations; ++i) {
            SimulationParameters p;
            p.title = QString("Item %1").arg(i);
            // Cycles through 1 to 300: item 299 gets 300, item 300 gets 1 again.
            p.mass = static_cast<float>(1 + i % 300);
            all.push_back(std::make_shared<Simulation>(p));
        }
        document.project().setSimulations(all);
    }
};

void BM_SaveManySmall(benchmark::State& state) {
    // Static and made before the loop, so the 20,000 simulations belong to the memory baseline and
    // not to the growth.
    static ManySmall m;
    double peak = 0;
    std::size_t fileBytes = 0;
    for (auto _ : state) {
        const double baseline = benchsupport::resetPeak();
        std::vector<std::uint8_t> bytes = m.document.write();
        // The written bytes are still held here, so the peak includes the finished file itself.
        peak = benchsupport::peakBytes() - baseline;
        fileBytes = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    const double n = static_cast<double>(kSmallSimulations);
    state.counters["peak_MB"] = peak / 1e6;
    // Bytes to KB, then per simulation: a growth of 40 MB gives 40,000 KB / 20,000 = 2.
    state.counters["peak_KB_per_simulation"] = peak / 1e3 / n;
    state.counters["file_KB_per_simulation"] = static_cast<double>(fileBytes) / 1e3 / n;
}

}  // namespace

// Must stay registered ahead of BM_Open, which divides by the time this one leaves behind.
BENCHMARK(BM_Decompress)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(3);
// Wall time is the measure here, because the default, the main thread's processor time, leaves out
// work done on other threads.
BENCHMARK(BM_OpenConcurrently)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveManySmall)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return benchsupport::runAppBenchmarks(argc, argv, ReportingLevel::error); }
