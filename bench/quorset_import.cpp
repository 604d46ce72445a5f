// Importing a large Quorset project file: 4 simulations × 250,000 ions (the
// nine required ion columns, turning points and x-plane crossings, about 100 MB)
// between some 60 items of the project. The import runs on the GUI thread, so
// its time is how long the interface is blocked.
//
// Baseline: reading the same file's bytes into memory in one go. The counter
// "x_read" is the import's time over the baseline's (from the same run).
//
// A second file holds one simulation of 1,000,000 ions followed by 2,000 items
// of two bytes each (the pattern that makes the analysis after every item
// costly): BM_QuorsetImportManyItems. A third, of 40 kB, holds 20,000 records
// without ions (two bytes each) followed by 2,000 items that move the ion sensor
// (the pattern that costs records times items, or records squared, when each
// record or disc item touches every simulation read so far):
// BM_QuorsetImportManyRecords.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/analysis/QuorsetImport.h"
#include "app/common/PreferenceManager.h"
#include "tests/app/analysis/QuorsetStreamWriter.h"
#include "bench/AppBenchMain.h"

using namespace corvelian;
using quorsettest::QuorsetStreamWriter;

namespace {

constexpr std::uint32_t kSimulations = 4;
constexpr std::uint32_t kIons = 250000;

void projectItems(QuorsetStreamWriter& w, int round) {
    w.tag(105).str("large project " + std::to_string(round));
    w.tag(100).f64(2451545.0 + round).tag(106).i16(4).tag(111).u8(1).u8(2).u8(3).u8(4);
    for (std::uint16_t tag : {112, 114, 150, 151, 152, 172, 173, 181})
        w.tag(tag).f32(10.0f + static_cast<float>(tag));
    for (std::uint16_t tag : {118, 120, 132, 134, 149, 159})
        w.tag(tag).i16(50);
    w.tag(131).f32(1e-6f).f32(9e-6f).tag(133).f32(0.5f).f32(10).tag(135).f32(0.9f).f32(1.1f);
    w.tag(155).range(0, 10, -5, 5).tag(156).range(0, 10, -5, 5);
}

std::filesystem::path save(const QuorsetStreamWriter& w, const char* name) {
    const auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(w.bytes().data()), static_cast<std::streamsize>(w.size()));
    return path;
}

std::filesystem::path writeLargeFile() {
    QuorsetStreamWriter w;
    projectItems(w, 0);
    projectItems(w, 1);
    for (std::uint32_t s = 0; s < kSimulations; ++s) {
        w.tag(200).tag(201).f32(56).tag(203).f32(2500).tag(216).u16(static_cast<std::uint16_t>(s));
        w.tag(218).f32(1e-6f).f32(9e-6f).tag(219).f32(0.95f).f32(1.05f);
        quorsettest::writeIonColumns(w, {.count = kIons, .turning = true, .crossings = true});
    }
    projectItems(w, 2);
    w.tag(400).i16(3).tag(401).i16(2).tag(404).f32s({1, 2, 3, 4, 5, 6});
    return save(w, "corvelian_bench_quorset.dat");
}

const std::filesystem::path& largeFile() {
    static const std::filesystem::path path = writeLargeFile();
    return path;
}

const std::filesystem::path& manyItemsFile() {
    static const std::filesystem::path path = [] {
        QuorsetStreamWriter w;
        w.tag(200);
        quorsettest::writeIonColumns(w, {.count = 1000000});
        for (int i = 0; i < 2000; ++i)
            w.tag(111);  // item count 0: no value
        return save(w, "corvelian_bench_quorset_items.dat");
    }();
    return path;
}

const std::filesystem::path& manyRecordsFile() {
    static const std::filesystem::path path = [] {
        QuorsetStreamWriter w;
        for (int i = 0; i < 20000; ++i)
            w.tag(200);
        for (int i = 0; i < 2000; ++i)
            w.tag(112).f32(static_cast<float>(i));
        return save(w, "corvelian_bench_quorset_records.dat");
    }();
    return path;
}

double readSeconds = 0;

void BM_ReadFileBytes(benchmark::State& state) {
    const auto& path = largeFile();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes(std::filesystem::file_size(path));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
        readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void BM_QuorsetImport(benchmark::State& state) {
    const auto& path = largeFile();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto project = importQuorsetProject(path, PreferenceManager::shared());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(project.get());
    }
    if (readSeconds > 0) state.counters["x_read"] = seconds / readSeconds;
}

void BM_QuorsetImportManyItems(benchmark::State& state) {
    const auto& path = manyItemsFile();
    for (auto _ : state) {
        auto project = importQuorsetProject(path, PreferenceManager::shared());
        benchmark::DoNotOptimize(project.get());
    }
}

void BM_QuorsetImportManyRecords(benchmark::State& state) {
    const auto& path = manyRecordsFile();
    for (auto _ : state) {
        auto project = importQuorsetProject(path, PreferenceManager::shared());
        benchmark::DoNotOptimize(project.get());
    }
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QuorsetImport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QuorsetImportManyItems)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QuorsetImportManyRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runAppBenchmarks(argc, argv, std::nullopt, {}, [] {
        for (const char* name :
             {"corvelian_bench_quorset.dat", "corvelian_bench_quorset_items.dat", "corvelian_bench_quorset_records.dat"})
            std::filesystem::remove(std::filesystem::temp_directory_path() / name);
    });
}
