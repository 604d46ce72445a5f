// The signal tools against their numpy/scipy counterparts, in the same run
// (Debian's python3; its best time of several runs is reported as a
// manual-time benchmark and as the ratio counter of ours, below 1 = faster):
// - the continuous wavelet transform of 2^16 samples at 64 Morlet scales,
//   against the same transform written with numpy's FFT;
// - total-variation differentiation of 10,000 points, 10 iterations, against
//   the same iteration in numpy/scipy (sparse D, LinearOperator + cg with the
//   same preconditioner, tolerance and step limit).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "Calcora/TvRegDiff.h"
#include "Calcora/Wavelets/ContinuousWavelet.h"

namespace {

// Already a power of two, so the script's rounding up gives 65536 again and appends no zeros; one
// more sample would double its FFT length to 131072.
constexpr std::size_t kCwtLength = std::size_t{1} << 16;
// Both sides are given 63, the index of the last scale: the script runs j from 0 to J1 inclusive,
// which makes 64 rows.
constexpr std::int64_t kCwtScales = 64;
constexpr double kCwtStep = 0.2;  // octaves: scales from 2 to 2 · 2^12.6 samples
constexpr std::size_t kTvLength = 10'000;
constexpr std::int64_t kTvIterations = 10;

// A kink at t = 0.4 under a sine and noise of deviation 0.05. The seed is fixed, so each start of
// the program measures the same samples.
std::vector<double> noisySignal(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal(0.0, 0.05);
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        y[i] = std::abs(t - 0.4) + 0.3 * std::sin(40.0 * t) + normal(rng);
    }
    return y;
}

const std::vector<double>& cwtSignal() {
    static const std::vector<double> y = noisySignal(kCwtLength, 1);
    return y;
}

const std::vector<double>& tvSignal() {
    static const std::vector<double> y = noisySignal(kTvLength, 2);
    return y;
}

// The same computations in numpy/scipy; each prints its best time in seconds.
const char* const kCwtScript = R"(
import numpy as np, sys, timeit
y = np.fromfile(sys.argv[1]); dt, dj, J1, k0 = 1.0, float(sys.argv[2]), int(sys.argv[3]), 6
def transform():
    n1 = len(y); x = y - y.mean(); n = 1 << (n1 - 1).bit_length()
    x = np.r_[x, np.zeros(n - n1)]
    k = np.r_[np.arange(0, n // 2 + 1), -np.arange((n - 1) // 2, 0, -1)] * 2 * np.pi / (n * dt)
    f = np.fft.fft(x) / n
    positive = k > 0
    out = np.empty((J1 + 1, n1), complex)
    for j in range(J1 + 1):
        s = 2 * dt * 2 ** (j * dj)
        daughter = np.zeros(n)
        daughter[positive] = np.sqrt(s * k[1] * n) * np.pi ** -0.25 * np.exp(-(s * k[positive] - k0) ** 2 / 2)
        out[j] = (np.fft.ifft(f * daughter) * n)[:n1]
    return out
print(min(timeit.repeat(transform, number=1, repeat=5)))
)";

// A(u) is the running trapezoid integral of u and AT its transpose; n points give n + 1 unknowns.
// Each iteration solves (alpha L + AT A) s = g by conjugate gradients and subtracts s from u.
// Where neighbouring values of u are equal, ep keeps the weight in E finite: 1 / sqrt(1e-6) =
// 1000.
const char* const kTvScript = R"(
import numpy as np, scipy.sparse as sp, sys, timeit
from scipy.sparse.linalg import LinearOperator, cg
data = np.fromfile(sys.argv[1]); iterations = int(sys.argv[2]); alpha, ep = 0.2, 1e-6
def differentiate():
    n = len(data); dx = 1.0 / n
    D = sp.diags([-np.ones(n), np.ones(n)], [0, 1], shape=(n, n + 1)).tocsr() / dx
    A = lambda u: dx * (np.cumsum(u) - 0.5 * (u + u[0]))[1:]
    def AT(w):
        return (sum(w) * np.ones(n + 1) - np.r_[sum(w) / 2.0, np.cumsum(w) - w / 2.0]) * dx
    u = np.r_[0, np.diff(data), 0]
    ATb = AT(data[0] - data)
    for _ in range(iterations):
        E = sp.diags(1 / np.sqrt((D @ u) ** 2 + ep), 0)
        L = dx * D.T @ E @ D
        g = alpha * (L @ u) + ATb + AT(A(u))
        P = alpha / dx * L.diagonal() + 1
        op = LinearOperator((n + 1, n + 1), matvec=lambda v: alpha * (L @ v) + AT(A(v)))
        s, _ = cg(op, g, tol=1e-4, atol=0, maxiter=100, M=LinearOperator((n + 1, n + 1), matvec=lambda v: v / P))
        u = u - s
    return u
print(min(timeit.repeat(differentiate, number=1, repeat=3)))
)";

// Python's best time in seconds, or a negative value when it could not run.
double pythonSeconds(const std::string& key, const char* script, const std::vector<double>& data,
                     const std::string& arguments) {
    // Only the key is looked up, so one key must stand for one script, data set and argument list.
    // A failed run is kept too, as a negative time, and is not tried again.
    static std::map<std::string, double> cache;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const auto folder = std::filesystem::temp_directory_path();
    const auto stem = "corvelian-bench-signal-" + std::to_string(::getpid()) + "-" + key;
    const auto dataPath = folder / (stem + ".f64");
    const auto scriptPath = folder / (stem + ".py");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before Python opens it. np.fromfile reads raw doubles by default.
    std::ofstream(dataPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * sizeof(double)));
    std::ofstream(scriptPath) << script;
    const std::string command =
        "/usr/bin/python3 -W ignore " + scriptPath.string() + " " + dataPath.string() + " " + arguments;
    double seconds = -1.0;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        // A script that fails before printing leaves nothing to read, which gives -1. pclose then
        // waits for Python to end, so the files are not removed under it.
        if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1.0;
        ::pclose(pipe);
    }
    std::filesystem::remove(dataPath);
    std::filesystem::remove(scriptPath);
    cache[key] = seconds;
    return seconds;
}

double numpyCwtSeconds() {
    // std::to_string writes six decimals: 0.2 goes over as 0.200000, but a step with more digits
    // would reach the script rounded.
    return pythonSeconds("cwt", kCwtScript, cwtSignal(),
                         std::to_string(kCwtStep) + " " + std::to_string(kCwtScales - 1));
}

double scipyTvSeconds() {
    return pythonSeconds("tv", kTvScript, tvSignal(), std::to_string(kTvIterations));
}

// Adds no counters without a reference time. The inverted rate is measured time / (reference *
// iterations): 10 iterations in 0.5 s against a reference of 0.1 s give 0.5.
void reportRatio(benchmark::State& state, double reference, const char* name) {
    if (reference <= 0) return;
    state.counters[std::string(name) + "_ms"] = reference * 1e3;
    // Our time per run divided by the reference's: below 1 is faster.
    state.counters["ratio"] = benchmark::Counter(reference * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

auto minimum = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };

void BM_ContinuousWaveletMorlet(benchmark::State& state) {
    for (auto _ : state) {
        // The script holds the same settings: k0 = 6, first scale 2, dt = 1, then the step and
        // last index passed to it. Change both sides together, or the ratio compares different
        // work.
        auto w = calcora::continuousWaveletTransform(cwtSignal(), calcora::WaveletType::morlet, 6, 2.0, 1.0, kCwtStep,
                                                     kCwtScales - 1, true);
        benchmark::DoNotOptimize(w);
    }
    // Asked for after the loop, so Python's run stays out of the measured time; later repetitions
    // get the cached value.
    reportRatio(state, numpyCwtSeconds(), "numpy");
}
BENCHMARK(BM_ContinuousWaveletMorlet)
    ->Repetitions(5)
    ->ComputeStatistics("min", minimum)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_TvRegDiff(benchmark::State& state) {
    for (auto _ : state) {
        // 0.2 and 1e-6 are also the script's alpha and ep and must change with them. Construction
        // is inside the loop and counts in our time.
        calcora::TvRegDiff tv(kTvIterations, 0.2, 1e-6, false);
        auto u = tv.differentiate(tvSignal(), {}, calcora::TvRegDiff::Scale::small, std::nullopt);
        benchmark::DoNotOptimize(u);
    }
    reportRatio(state, scipyTvSeconds(), "scipy");
}
BENCHMARK(BM_TvRegDiff)
    ->Repetitions(5)
    ->ComputeStatistics("min", minimum)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The reference's own best time, as a manual-time benchmark.
void BM_Reference(benchmark::State& state, double (*seconds)()) {
    const double best = seconds();
    if (best <= 0) {
        state.SkipWithError("numpy/scipy could not be run with /usr/bin/python3");
        return;
    }
    // The loop does no work of its own: the stored best time is reported as the duration of the
    // iteration.
    for (auto _ : state)
        state.SetIterationTime(best);
}
// Without UseManualTime the nearly empty loop itself would be timed. One iteration is enough,
// since the value is constant.
BENCHMARK_CAPTURE(BM_Reference, numpy_cwt, numpyCwtSeconds)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reference, scipy_tvregdiff, scipyTvSeconds)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
