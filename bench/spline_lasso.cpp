// The spline lasso fit of 10,000 points (cubic, 40 knots: 44 columns; eleven
// penalty weights), against R's quantreg rq.fit.lasso over the same eleven
// weights on the same design, run once by Rscript (its best time of several
// scans is reported as a manual-time benchmark and as the ratio counter of ours).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Calcora/Lasso.h"
#include "platform/StandardOutput.h"

namespace {

constexpr std::size_t kCount = 10000;
constexpr float kTau = 0.001f;
constexpr float kBeta = 0.9995f;

// A smooth baseline under three narrow peaks, with noise.
const std::vector<float>& data() {
    static const std::vector<float> values = [] {
        std::mt19937 rng(28);
        std::normal_distribution<double> noise(0.0, 0.05);
        std::vector<float> v(kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(kCount - 1);
            double y = 2.0 + std::sin(3.0 * t) + 0.5 * t * t;
            for (const auto& [a, m, s] : {std::array<double, 3>{5, 0.2, 0.01}, {3, 0.5, 0.02}, {8, 0.8, 0.005}})
                y += a * std::exp(-0.5 * ((t - m) / s) * ((t - m) / s));
            v[i] = static_cast<float>(y + noise(rng));
        }
        return v;
    }();
    return values;
}

// The fit's lines go nowhere while it lives: it writes several per weight.
class Quiet {
public:
    Quiet() : sink_([](std::string_view) {}) {}

private:
    platform::ScopedOutputSink sink_;
};

// R's best time in seconds for the eleven regressions, or a negative value
// when R or quantreg could not be run.
double rSeconds() {
    static const double seconds = [] {
        const auto folder = std::filesystem::temp_directory_path();
        const std::string stem = "corvelian-bench-lasso-" + std::to_string(::getpid());
        const auto xPath = folder / (stem + ".X");
        const auto yPath = folder / (stem + ".y");
        const auto rows = calcora::truncatedPowerBasis(static_cast<std::int64_t>(kCount), 3, 40).second;
        {
            std::ofstream x(xPath, std::ios::binary);
            for (const auto& row : rows)
                x.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size() * 8));
            std::ofstream y(yPath, std::ios::binary);
            for (const float v : data()) {
                const double d = v;
                y.write(reinterpret_cast<const char*>(&d), 8);
            }
        }
        char tau[32], beta[32];
        std::snprintf(tau, sizeof tau, "%.17g", static_cast<double>(kTau));
        std::snprintf(beta, sizeof beta, "%.17g", static_cast<double>(kBeta));
        const std::string n = std::to_string(kCount);
        const std::string script =
            "suppressMessages(library(quantreg)); "
            "X <- matrix(readBin('" + xPath.string() + "', 'double', " + n + " * 44), nrow = " + n +
            ", byrow = TRUE); y <- readBin('" + yPath.string() + "', 'double', " + n + "); best <- Inf; "
            "for (r in 1:3) { t0 <- proc.time()[[3]]; for (i in 0:10) { res <- tryCatch(rq.fit.lasso(X, y, tau = " +
            tau + ", lambda = 10^(i - 10), beta = " + beta +
            ", eps = 1e-6), error = function(e) NULL) }; best <- min(best, proc.time()[[3]] - t0) }; cat(best)";
        const std::string command = "Rscript -e \"" + script + "\" 2>/dev/null";
        double s = -1.0;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            if (std::fscanf(pipe, "%lf", &s) != 1) s = -1.0;
            ::pclose(pipe);
        }
        std::filesystem::remove(xPath);
        std::filesystem::remove(yPath);
        return s;
    }();
    return seconds;
}

void BM_SplineLassoFit(benchmark::State& state) {
    const auto& values = data();
    {
        const Quiet quiet;
        for (auto _ : state) {
            auto fitted = calcora::splineLassoFit(values, 3, 40, kTau, kBeta);
            benchmark::DoNotOptimize(fitted);
        }
    }
    const double r = rSeconds();
    if (r > 0) {
        state.counters["R_ms"] = r * 1e3;
        // Our time per fit divided by R's: below 1 is faster than R.
        state.counters["ratio_vs_R"] = benchmark::Counter(r * static_cast<double>(state.iterations()),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}
// The machine is shared: the best of several repetitions is compared with R's best.
BENCHMARK(BM_SplineLassoFit)
    ->Repetitions(5)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_RquantregLasso(benchmark::State& state) {
    const double r = rSeconds();
    if (r <= 0) {
        state.SkipWithError("R's quantreg could not be run with Rscript");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(r);
}
BENCHMARK(BM_RquantregLasso)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
