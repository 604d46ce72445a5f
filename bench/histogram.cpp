// Histogram of 1,000,000 single-precision values with per-bin index lists,
// against numpy's histogram of the same values and range (Debian's python3,
// run once per bin count; its best time of several runs is reported as a
// manual-time benchmark and as the ratio counter of ours).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "Calcora/Histogram.h"

namespace {

constexpr std::size_t kCount = 1'000'000;
constexpr float kLo = -5.0f;
constexpr float kHi = 5.0f;

const std::vector<float>& data() {
    static const std::vector<float> values = [] {
        std::mt19937 rng(6);
        std::normal_distribution<float> normal(0.0f, 1.5f);
        std::vector<float> v(kCount);
        for (auto& x : v)
            x = normal(rng);
        return v;
    }();
    return values;
}

// numpy's best time in seconds for the given number of bins, or a negative
// value when numpy could not be run.
double numpySeconds(long bins) {
    static std::map<long, double> cache;
    if (auto it = cache.find(bins); it != cache.end()) return it->second;
    const auto folder = std::filesystem::temp_directory_path();
    const auto dataPath = folder / ("corvelian-bench-histogram-" + std::to_string(::getpid()) + ".f32");
    {
        std::ofstream out(dataPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data().data()),
                  static_cast<std::streamsize>(data().size() * sizeof(float)));
    }
    // The same positions: n values from lo to hi are n − 1 numpy bins.
    const std::string command =
        "/usr/bin/python3 -c \"import numpy as np, timeit; d = np.fromfile('" + dataPath.string() +
        "', dtype=np.float32); print(min(timeit.repeat(lambda: np.histogram(d, bins=" + std::to_string(bins - 1) +
        ", range=(" + std::to_string(kLo) + ", " + std::to_string(kHi) + ")), number=1, repeat=20)))\"";
    double seconds = -1.0;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1.0;
        ::pclose(pipe);
    }
    std::filesystem::remove(dataPath);
    cache[bins] = seconds;
    return seconds;
}

void BM_Histogram(benchmark::State& state) {
    const long bins = state.range(0);
    const auto& values = data();
    for (auto _ : state) {
        auto h = calcora::histogram(values, std::nullopt, bins, kLo, kHi);
        benchmark::DoNotOptimize(h);
    }
    const double numpy = numpySeconds(bins);
    if (numpy > 0) {
        state.counters["numpy_ms"] = numpy * 1e3;
        // Our time per run divided by numpy's: below 1 is faster than numpy.
        state.counters["ratio_vs_numpy"] = benchmark::Counter(
            numpy * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}
// The machine is shared: the best of several repetitions is compared with numpy's best.
BENCHMARK(BM_Histogram)
    ->Arg(200)
    ->Arg(2000)
    ->Repetitions(10)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_NumpyHistogram(benchmark::State& state) {
    const double numpy = numpySeconds(state.range(0));
    if (numpy <= 0) {
        state.SkipWithError("numpy could not be run with /usr/bin/python3");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(numpy);
}
BENCHMARK(BM_NumpyHistogram)->Arg(200)->Arg(2000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
