// Reading a LeCroy trace of 100 MB of 16-bit samples (COMM_TYPE 1) into
// scaled single-precision amplitudes, beside numpy (Debian's python3) reading
// the same samples from the same file with fromfile and scaling them in
// single precision in place; numpy is timed inside Python around those calls.
// Both read from the page cache.
//
// Counters of BM_LecroyConvert: "x_numpy" is numpy's best time over ours (more
// is faster); "peak_over_raw_plus_float" is the growth of the process's peak
// resident memory during one conversion over the bytes of the raw sample block
// plus those of the float result; "file_MB", "samples".

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tessel/LeCroyImport.h"
#include "bench/BenchSupport.h"
#include "tests/Tessel/LecroyTraceWriter.h"

namespace {

constexpr std::size_t kSamples = 50'000'000;  // 100 MB
constexpr float kGain = 1.25e-4f;
constexpr float kOffset = -0.95f;

struct TraceFile {
    std::filesystem::path path;
    std::int64_t sampleStart = 0;
    double bytes = 0;

    TraceFile() {
        path = std::filesystem::temp_directory_path() / ("corvelian-lecroy-bench-" + std::to_string(::getpid()) + ".trc");
        lecroygen::Trace t;
        t.gain = kGain;
        t.offset = kOffset;
        t.waveArray1 = static_cast<long long>(kSamples * 2);
        t.trigtimeArray = 16;
        const lecroygen::Bytes descriptor = lecroygen::descriptorBytes(t);
        std::ofstream out(path, std::ios::binary);
        char prefix[12];
        std::snprintf(prefix, sizeof prefix, "#9%09zu", descriptor.size() + t.trigtimeArray + kSamples * 2);
        out.write(prefix, 11);
        out.write(reinterpret_cast<const char*>(descriptor.data()), static_cast<std::streamsize>(descriptor.size()));
        const std::vector<char> trigtime(t.trigtimeArray, 0);
        out.write(trigtime.data(), static_cast<std::streamsize>(trigtime.size()));
        sampleStart = 11 + static_cast<std::int64_t>(descriptor.size()) + t.trigtimeArray;
        std::vector<std::int16_t> chunk(1 << 20);
        for (std::size_t done = 0; done < kSamples; done += chunk.size()) {
            for (std::size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = static_cast<std::int16_t>((done + i) * 2654435761u >> 16);
            const std::size_t n = std::min(chunk.size(), kSamples - done);
            out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n * 2));
        }
        out.close();
        bytes = static_cast<double>(std::filesystem::file_size(path));
    }
    ~TraceFile() { std::filesystem::remove(path); }
};

TraceFile& traceFile() {
    static TraceFile file;
    return file;
}

// numpy's best time in seconds, negative when numpy could not be run.
double numpySeconds() {
    static double seconds = [] {
        const TraceFile& f = traceFile();
        char gain[64], offset[64];
        std::snprintf(gain, sizeof gain, "%.9g", static_cast<double>(kGain));
        std::snprintf(offset, sizeof offset, "%.9g", static_cast<double>(-kOffset));
        const std::string command =
            "/usr/bin/python3 -c \"import numpy as np, timeit\n"
            "def read():\n"
            "    a = np.fromfile('" + f.path.string() + "', dtype='<i2', count=" + std::to_string(kSamples) +
            ", offset=" + std::to_string(f.sampleStart) + ").astype(np.float32)\n"
            "    np.multiply(a, np.float32(" + gain + "), out=a)\n"
            "    np.add(a, np.float32(" + offset + "), out=a)\n"
            "    return a\n"
            "print(min(timeit.repeat(read, number=1, repeat=10)))\"";
        double s = -1.0;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            if (std::fscanf(pipe, "%lf", &s) != 1) s = -1.0;
            ::pclose(pipe);
        }
        return s;
    }();
    return seconds;
}

void BM_NumpyFromfile(benchmark::State& state) {
    const double numpy = numpySeconds();
    if (numpy <= 0) {
        state.SkipWithError("numpy could not be run with /usr/bin/python3");
        return;
    }
    for (auto _ : state) state.SetIterationTime(numpy);
}

void BM_LecroyConvert(benchmark::State& state) {
    const TraceFile& f = traceFile();
    const tessel::LecroyImport importer;
    double best = 0, peakRatio = 0;
    const double rawPlusFloat = kSamples * 2.0 + kSamples * 4.0;
    for (auto _ : state) {
        const double baseline = benchsupport::resetPeak();
        const auto start = std::chrono::steady_clock::now();
        {
            const tessel::LecroyTrace trace = importer.convert(f.path, false);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(seconds);
            best = best == 0 ? seconds : std::min(best, seconds);
            peakRatio = std::max(peakRatio, (benchsupport::peakBytes() - baseline) / rawPlusFloat);
            if (trace.amplitudes.size() != kSamples) state.SkipWithError("samples lost");
            benchmark::DoNotOptimize(trace.amplitudes.data());
        }
    }
    if (const double numpy = numpySeconds(); numpy > 0) state.counters["x_numpy"] = numpy / best;
    state.counters["peak_over_raw_plus_float"] = peakRatio;
    state.counters["file_MB"] = f.bytes / 1e6;
    state.counters["samples"] = static_cast<double>(kSamples);
}

BENCHMARK(BM_NumpyFromfile)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LecroyConvert)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
