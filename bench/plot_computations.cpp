// The plot computations on 1,000,000 ions: the mass line (100 bins, smooth(2),
// coloured by ion energy), the temperature dependence over 100 temperatures
// (Maxwell-Boltzmann) and the ion-beam map of the sensor (ion energy) in 50 × 50
// and 500 × 500 cells; each against the same computation written with numpy
// (bincount, unique for the per-energy weights) in the same run, best of
// several runs (ratio_vs_numpy: our time over numpy's, below 1 is faster). The
// 500 × 500 map also reports its time over the 50 × 50 map's (ratio_vs_50x50).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/analysis/AnalysisInputs.h"
#include "app/analysis/EnergyPlotModel.h"
#include "app/analysis/IonBeamMapComputation.h"
#include "app/analysis/MassLine.h"
#include "app/common/Log.h"
#include "bench/AppBenchMain.h"

namespace {

using namespace corvelian;

// Spread over 101 launch energies, this is about 9,901 ions for each.
constexpr std::size_t kCount = 1'000'000;

// A small generator with a fixed start value, so each run gets the same sequence. The state must
// never be zero: shifts and exclusive ors of zero stay zero, and all draws would be 0.
struct XorShift32 {
    std::uint32_t state = 2463534242u;
    float uniform() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Drops the low 8 bits and divides the remaining 24 by 2^24. A float holds 24 significant
        // bits, so the quotient is exact and the largest result is 16777215 / 16777216, always
        // below 1.
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

// Ions of 0 … 10 eV (101 launch energies) whose flight times spread around
// 10 µs, two thirds of them on a sensor of 15 mm, with weights, Jacobians and
// impact points.
const SimulationInputs& simulation() {
    // Generated on the first call and reused by each benchmark and by the numpy files, so both
    // sides compute on the same ions.
    static const SimulationInputs inputs = [] {
        XorShift32 random;
        IonColumns c;
        std::vector<std::uint8_t> hits(kCount);
        std::vector<float> weights(kCount), jacobians(kCount), py(kCount), pz(kCount), px(kCount, 0.0f);
        std::vector<float> vx(kCount), vy(kCount), vz(kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            // Steps of 0.1 that start over after 101 ions, from 0 for i = 0 to 10 for i = 100.
            const float energy = 0.1f * static_cast<float>(i % 101);
            c.id.push_back(static_cast<std::int64_t>(i + 1));
            c.launchEnergy.push_back(energy);
            // Flight times end up between about 9.05 (energy 10: 10 - 0.3 x 3.16) and 10.2, inside
            // the range 9 to 11 that the numpy program bins.
            c.timeOfFlight.push_back(10.0f - 0.3f * std::sqrt(energy) * random.uniform() + 0.2f * random.uniform());
            c.azimuth.push_back(0);
            c.elevation.push_back(0.5f);
            hits[i] = random.uniform() < 0.67f;
            weights[i] = random.uniform();
            jacobians[i] = random.uniform();
            // Positions reach 16 on either side, beyond the 15 of the sensor, so the map also has
            // to reject ions outside its edges. About (30 / 32)^2 = 88 % lie within.
            py[i] = 32 * random.uniform() - 16;
            pz[i] = 32 * random.uniform() - 16;
            vx[i] = random.uniform(), vy[i] = random.uniform() - 0.5f, vz[i] = random.uniform() - 0.5f;
            c.impactEnergy.push_back(energy);
            c.endOfLife.push_back(EndOfLife::hitElectrode);
            // The site is derived from the same flag as hits, so the two descriptions of an ion
            // cannot disagree.
            c.impactSite.push_back(hits[i] ? ImpactSite::ionSensor : ImpactSite::ionSensorPlane);
        }
        // Takes the components by value and moves them into the column. The callers keep their
        // vectors, which matters because vx, vy and vz are used for two columns. Each ion is
        // marked as having all three components.
        auto vec = [](std::vector<float> a, std::vector<float> b, std::vector<float> d) {
            Vec3Column column;
            column.size.assign(a.size(), 3);
            column.component = {std::move(a), std::move(b), std::move(d)};
            return column;
        };
        c.launchVelocity = vec(vx, vy, vz);
        c.impactPosition = vec(px, py, pz);
        c.impactVelocity = vec(vx, vy, vz);
        const std::vector<float> zeros(kCount, 0.0f);
        return simulationInputs(IonArray(std::move(c), zeros, hits, weights, jacobians, zeros, zeros, zeros), 100,
                                0.1f, 10, 10);
    }();
    return inputs;
}

// The settings have a counterpart written into the numpy program, such as its 100 time bins and
// its smoothing over neighbours. Change both sides together, or the ratio compares different work.
// Only the map benchmark passes its own mapBins.
AnalysisInputs inputs(std::int64_t mapBins = 50) {
    AnalysisInputs in;
    in.simulation = simulation();
    in.project.tofBins = 100;
    in.project.energyBins = 100;
    in.project.mapBins = mapBins;
    in.project.processingFilter = calcora::DenoisingFilter::smooth(2);
    return in;
}

// The numpy program: one computation named by its first argument, timed best of several runs.
constexpr const char* kNumpyProgram = R"PY(
import sys, timeit
import numpy as np
np.seterr(all='ignore')
f = np.float32
folder, kind, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])
def col(name, t=f): return np.fromfile(folder + '/' + name, dtype=t)
tof, w, jac, E, py, pz = (col(n) for n in ['tof', 'weight', 'jacobian', 'energy', 'py', 'pz'])
hit = col('hit', np.uint8).astype(bool)
table = np.arange(256, dtype=np.uint32) * 65793 + 0xff

def positions(lo, hi, n):
    size = f((hi - lo) / f(n - 1))
    p = f(lo) + np.arange(n, dtype=f) * size
    p[0] = lo
    return p

def bin_of(v, p):
    b = np.minimum(np.searchsorted(p[1:], v, side='left'), len(p) - 1)
    return np.where((v >= p[0]) & (v <= p[-1]), b, len(p))

def locate(a, x):
    n = len(a)
    if n == 0: return -1
    up = a[n - 1] >= a[0]
    lo, hi = -1, n
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if (x >= a[mid]) == up: lo = mid
        else: hi = mid
    return 0 if x == a[0] else (n - 2 if x == a[n - 1] else lo)

def crossing(y, k, p, level):
    n = len(y)
    left, right = p[0], p[-1]
    a = locate(y[:k], level)
    if a >= 0:
        left = p[a]
        if level >= y[a] and y[a + 1] >= level:
            left = p[a] + (level - y[a]) / ((y[a + 1] - y[a]) / (p[a + 1] - p[a]))
    b = locate(y[k:], level)
    if b >= 0:
        b += k
        right = p[b]
        if b < n - 1 and y[b] >= level >= y[b + 1]:
            right = p[b] + (level - y[b]) / ((y[b + 1] - y[b]) / (p[b + 1] - p[b]))
    return left, right

def mass_line():
    p = positions(f(9), f(11), 100)
    tb = bin_of(tof, p)
    tb[~hit] = 100
    line = np.bincount(tb, weights=w, minlength=101)[:100].astype(f)
    low = line.min()
    s = line - low
    smooth = s.copy()
    smooth[1:-1] = (s[:-2] + s[1:-1] + s[2:]) / f(3)
    y = (smooth + low) / (smooth + low).sum()
    q = positions(E.min(), E.max(), 65)
    cb = bin_of(E, q)
    ok = (tb < 100) & (cb < 65)
    counts = np.bincount(tb[ok] * 65 + cb[ok], minlength=6500).reshape(100, 65)
    share = np.cumsum(counts, axis=1) / np.maximum(counts.sum(axis=1), 1)[:, None]
    series = (y[:, None] * share).T
    k = int(np.argmax(y))
    return series, [crossing(y, k, p, y[k] * share) for share in (0.1, 0.5, 0.9)]

def temperatures():
    p = positions(f(9), f(11), 100)
    hb = bin_of(tof, p)[hit]
    energies, energy_of = np.unique(E, return_inverse=True)
    step = f(f(9.5) / f(100))
    points = []
    for i in range(100):
        T = f(f(i) * step + f(0.5))
        x = np.round(energies / step) * step / T
        weights = (np.sqrt(x) * np.exp(f(-1.5) * x)).astype(f)[energy_of] * jac
        total, on_sensor = weights.sum(), weights[hit].sum()
        y = np.bincount(hb, weights=weights[hit], minlength=101)[:100]
        k = int(np.argmax(y))
        left, right = crossing(y, k, p, y[k] * 0.5)
        points.append((T, right - left, p[k] / (2 * (right - left)), 100 * on_sensor / total))
    return points

def beam_map(n):
    i = np.floor((py / f(15) + f(1)) * f(0.5) * f(n))
    j = np.floor((pz / f(15) + f(1)) * f(0.5) * f(n))
    ok = hit & (i >= 0) & (j >= 0) & (i < n) & (j < n)
    index = (j * n + i)[ok].astype(np.int64)
    W = np.bincount(index, weights=w[ok], minlength=n * n)
    V = np.bincount(index, weights=(E * w)[ok], minlength=n * n)
    cells = np.where(W > 0, V / np.where(W > 0, W, 1), np.nan)
    lo, hi = E.min(), E.max()
    rows = np.round((cells - lo) / (hi - lo) * 255)
    pixels = np.where(np.isfinite(rows) & (rows >= 0) & (rows <= 255), table[np.nan_to_num(rows).astype(int) & 255], 0)
    return pixels.reshape(n, n)[::-1]

run = {'massline': mass_line, 'temperature': temperatures, 'map50': lambda: beam_map(50),
       'map500': lambda: beam_map(500)}[kind]
print(min(timeit.repeat(run, number=1, repeat=repeat)))
)PY";

// Writes the columns to a folder of its own, lets Python time one computation on them and returns
// the best time in seconds, or -1 on failure. The result is cached by kind, since each benchmark
// is repeated and would otherwise start Python each time. A failure is cached as well and not
// tried again.
double numpySeconds(const std::string& kind) {
    static std::map<std::string, double> cache;
    if (const auto found = cache.find(kind); found != cache.end()) return found->second;
    const auto folder =
        std::filesystem::temp_directory_path() / ("corvelian-bench-plots-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const SimulationInputs& s = simulation();
    const IonColumns& c = s.columns();
    // Dumps the elements as they lie in memory, without a header, so the element types have to
    // match what the program reads: 32-bit floats, and single bytes for hit. The names have to
    // match those it opens. Each stream closes when the lambda returns, so the data is written out
    // before Python starts.
    auto write = [&](const char* name, const auto& values) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(values.data()),
                  static_cast<std::streamsize>(values.size() * sizeof(values[0])));
    };
    write("tof", c.timeOfFlight), write("weight", s.weight), write("jacobian", s.jacobian);
    write("energy", c.launchEnergy), write("hit", s.isHittingSensor);
    write("py", c.impactPosition.component[1]), write("pz", c.impactPosition.component[2]);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before it is run.
    std::ofstream(folder / "plots.py") << kNumpyProgram;
    // The arguments are the folder, the kind and 5 repetitions. kind has to be a key of the
    // dictionary at the end of the program; any other ends Python with an error and without
    // output.
    const std::string command =
        "/usr/bin/python3 " + (folder / "plots.py").string() + " " + folder.string() + " " + kind + " 5";
    double seconds = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        // When Python or numpy is missing, or the program fails, no number arrives and the result
        // becomes -1.
        if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
        ::pclose(pipe);
    }
    // pclose has waited for Python to finish, so its input files are no longer needed.
    std::filesystem::remove_all(folder);
    return cache[kind] = seconds;
}

// To be called after the timed loop, when the iteration count is final. Without a numpy time it
// adds no counters and the benchmark still reports its own.
void reportAgainstNumpy(benchmark::State& state, const std::string& kind) {
    const double numpy = numpySeconds(kind);
    if (numpy <= 0) return;
    state.counters["numpy_ms"] = numpy * 1e3;
    // The rate flag divides by the elapsed time and the invert flag turns the quotient over, which
    // leaves elapsed / (numpy x iterations). With 10 iterations in 0.5 s and numpy at 0.1 s: 0.1 x
    // 10 = 1, 1 / 0.5 = 2, inverted 0.5, so we take half of numpy's time.
    state.counters["ratio_vs_numpy"] = benchmark::Counter(numpy * static_cast<double>(state.iterations()),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Installs a sink that drops each entry, so that writing log lines does not count in the timings.
// Each benchmark calls it before its loop.
void quietLog() {
    logging::setLogSink([](const logging::LogEntry&) {});
}

void BM_MassLine(benchmark::State& state) {
    quietLog();
    // Prepared outside the loop; the result of each computation is destroyed inside it, so its
    // release is part of our time.
    const AnalysisInputs in = inputs();
    for (auto _ : state) benchmark::DoNotOptimize(computeMassLine(in, ColorCode::ionEnergy, PlotTheme::black));
    reportAgainstNumpy(state, "massline");
}
BENCHMARK(BM_MassLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

void BM_TemperatureDependence(benchmark::State& state) {
    quietLog();
    const AnalysisInputs in = inputs();
    for (auto _ : state) benchmark::DoNotOptimize(fetchEnergyPlotData(in, PlotTheme::black));
    reportAgainstNumpy(state, "temperature");
}
// Wall time is used because Python's timeit also measures wall time, and the ratio counter divides
// by whichever clock is chosen here.
BENCHMARK(BM_TemperatureDependence)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The best of five runs of a map, in seconds.
double bestMapSeconds(const AnalysisInputs& in) {
    // A start value far above any real run, so the first measurement always replaces it.
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(computeIonBeamMap(in, ColorCode::ionEnergy, IonBeamMap::ionSensor, PlotTheme::black));
        // The clock is read after the statement above has ended, so destroying the map is
        // included, as it is in the timed loop.
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    return best;
}

void BM_IonBeamMap(benchmark::State& state) {
    quietLog();
    const auto n = state.range(0);
    const AnalysisInputs in = inputs(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(computeIonBeamMap(in, ColorCode::ionEnergy, IonBeamMap::ionSensor, PlotTheme::black));
    // Anything other than 50 is compared with numpy's 500 x 500 map, so a further Arg needs its
    // own kind here and in the numpy program.
    reportAgainstNumpy(state, n == 50 ? "map50" : "map500");
    // Both sizes are measured afresh with the same method, outside the timed loop. The ions are
    // the same while the cells grow from 2,500 to 250,000, so the ratio shows how much of the cost
    // depends on the cells rather than on the ions.
    if (n != 50) state.counters["ratio_vs_50x50"] = bestMapSeconds(in) / bestMapSeconds(inputs(50));
}
BENCHMARK(BM_IonBeamMap)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runAppBenchmarks(argc, argv); }
