// Rebuilding and drawing the heaviest figures of the analysis views into
// 1200 × 800: (a) the colour-coded mass line — 65 filled step series of 1,000
// bins, the line, 19 markers and a colour bar — and (b) a 500 × 500 ion-beam
// map with its bar; as a PNG (encoding included) and as a one-page PDF.
// matplotlib (Agg) draws the same scenes in the same run; ratio_vs_matplotlib
// is our time divided by matplotlib's (0.33 is three times as fast).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "app/common/PreferenceManager.h"
#include "plot-gallery/PlotGallery.h"

namespace {

using corvelian::PlotTheme;

// Times the rebuild and drawing of two plot scenes with Google Benchmark and sets each time
// against a Python script that draws the same scenes. The script is held as text, written to a
// temporary folder and run once per process; its printed figures end up in a map that the PNG and
// PDF benchmarks share. Each benchmark asks for that map and builds its scene before its timed
// loop, then reports its output size and looks up its counterpart by a key such as "massline_png".
// The constants below feed both sides, so a changed size changes both drawings.
constexpr int kSeries = 65;
constexpr int kBins = 1000;
// Cells along each side, so the map has 500 × 500 = 250,000 of them.
constexpr int kCells = 500;
// The same pixels as the script's figure of 12 × 8 inches at 100 dpi. The script has that size
// written in, so change both together.
const QSize kSize(1200, 800);

// The same scenes in matplotlib; prints "name seconds" per measurement and
// "name_bytes size" per PDF. Data are made before the clock starts, as ours.
constexpr const char* kMatplotlibProgram = R"PY(
import io, sys, time
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
from matplotlib.gridspec import GridSpec

S, B, C = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
plt.rcParams["font.family"] = "DejaVu Sans"
plt.rcParams["font.size"] = 12

def mass_line_at(x):
    rise = np.exp(-0.5 * ((x - 10) / 0.2) ** 2)
    tail = np.where(x > 10, 0.35 * np.exp(-(x - 10) / 0.25), 0)
    return rise + tail * (1 - rise)

def crossing(level, lo, hi):
    rising = mass_line_at(np.array(hi)) > level
    for _ in range(60):
        mid = (lo + hi) / 2
        if (mass_line_at(np.array(mid)) > level) == rising: hi = mid
        else: lo = mid
    return (lo + hi) / 2

x = np.linspace(9.4, 10.9, B)
line = mass_line_at(x)
early = 1 / (1 + np.exp((x - 10) / 0.06))
series = [line * ((s + 1) / S) ** (0.6 + 1.2 * early) for s in range(S)]
cmap = plt.get_cmap("gist_rainbow")
crossings = [(10.0, 1.0, "p")] + [(crossing(h, a, b), h, sub) for sub, h in (("10%", 0.1), ("50%", 0.5), ("90%", 0.9))
                                  for a, b in ((9.4, 10.0), (10.0, 10.9))]

u = (np.arange(C) + 0.5) / C - 0.5
U, V = np.meshgrid(u, -u)
density = np.minimum(1, np.exp(-(U**2 + V**2) / 0.02) + 0.5 * np.exp(-((U - 0.25)**2 + (V + 0.2)**2) / 0.005))

def figure():
    fig = plt.figure(figsize=(12, 8), dpi=100)
    gs = GridSpec(1, 2, width_ratios=[1100, 100], wspace=0.3, figure=fig)
    return fig, fig.add_subplot(gs[0]), fig.add_subplot(gs[1])

def colorbar(cax, lo, hi, title):
    cax.imshow(np.linspace(hi, lo, 256)[:, None], aspect="auto", cmap=cmap, extent=(0, 1, lo, hi),
               interpolation="nearest")
    cax.set_xticks([])
    cax.set_ylabel(title)
    cax.yaxis.set_label_position("left")

def mass_line():
    fig, ax, cax = figure()
    for level in (0.1, 0.5, 0.9, 1.0):
        ax.plot([9.4, 10.9], [level, level], color="0.6", lw=1)
    for t in (9.93, 10.0) + tuple(c[0] for c in crossings[1:]):
        ax.plot([t, t], [0, 1.1], color="0.6", lw=1)
    step = 256 // S
    for s in range(S - 1, -1, -1):
        ax.fill_between(x, series[s], step="mid", color=cmap((s + 1) * step / 255), lw=0)
    ax.plot(x, line, color="k", lw=1.5)
    for t, h, sub in crossings:
        ax.plot([t], [h], "o", color="0.4", ms=6)
        ax.text(t, h + 0.02, "$t_{%s}$%.0fns" % (sub.replace("%", r"\%"), t * 1000), ha="center", va="bottom")
    ax.set_xlim(9.4, 10.9); ax.set_ylim(0, 1.1)
    ax.set_xlabel("Time of Flight (µs)"); ax.set_yticks([])
    top = ax.twiny(); top.set_xlim(9.4, 10.9)
    taus = np.arange(0.95, 1.09, 0.05)
    top.set_xticks(taus * 10); top.set_xticklabels(["τ=%.2f" % t for t in taus])
    colorbar(cax, 0, 10, "Initial Ion Energy (eV)")
    return fig

def beam_map():
    fig, ax, cax = figure()
    ax.imshow(density, cmap=cmap, extent=(-20, 20, -20, 20), interpolation="nearest", aspect="auto")
    ax.set_title("Sensor (Ion Density)"); ax.set_xlabel("y (mm)"); ax.set_ylabel("z (mm)")
    colorbar(cax, 0, 1, "Ion Density (arb. units)")
    return fig

def measure(make, fmt, repeats=5):
    out = io.BytesIO()
    for i in range(repeats + 1):
        if i == 1:
            start = time.perf_counter()
        out = io.BytesIO()
        fig = make()
        fig.savefig(out, format=fmt, dpi=100)
        plt.close(fig)
    return (time.perf_counter() - start) / repeats, len(out.getvalue())

for name, make in (("massline", mass_line), ("map", beam_map)):
    for fmt in ("png", "pdf"):
        seconds, size = measure(make, fmt)
        print("%s_%s %.6f" % (name, fmt, seconds))
        print("%s_%s_bytes %d" % (name, fmt, size))
)PY";

// matplotlib's figures, measured once per run: seconds and bytes by name; empty when it is missing.
const std::map<std::string, double>& matplotlib() {
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count; the static keeps Python from running again each time.
    static const std::map<std::string, double> results = [] {
        std::map<std::string, double> found;
        // Removed with the script when the lambda returns, which is after pclose has waited for
        // Python to end.
        QTemporaryDir dir;
        if (!dir.isValid()) return found;
        const std::string script = QDir(dir.path()).filePath("scenes.py").toStdString();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before Python opens it.
        std::ofstream(script) << kMatplotlibProgram;
        // The order must match the script's sys.argv: series, bins, cells, here "65 1000 500".
        // Error output is dropped, so a failed import of matplotlib simply yields no lines.
        const std::string command = "/usr/bin/python3 " + script + " " + std::to_string(kSeries) + " " +
                                    std::to_string(kBins) + " " + std::to_string(kCells) + " 2>/dev/null";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            // 63 characters plus the terminating zero; the width in the format below must stay one
            // less than this size.
            char name[64];
            double value = 0;
            // Reads pairs such as "map_png 0.250000" until the output ends or a line does not fit.
            // Byte counts come through the same double.
            while (std::fscanf(pipe, "%63s %lf", name, &value) == 2)
                found[name] = value;
            ::pclose(pipe);
        }
        return found;
    }();
    return results;
}

// Any name other than "massline" gives the map, so a new scene needs its own case here.
std::unique_ptr<corvelian::SketchPlot> scene(const std::string& name) {
    return name == "massline" ? corvelian::massLineSketch(PlotTheme::white, kSeries, kBins)
                              : corvelian::mapSketch(PlotTheme::white, kCells);
}

// Call it after the timed loop, because the ratio needs the final iteration count. The key must be
// spelled as the script prints it, scene and format joined by an underscore.
void report(benchmark::State& state, const std::string& key) {
    const auto& theirs = matplotlib();
    const auto found = theirs.find(key);
    if (found == theirs.end()) {
        state.SetLabel("matplotlib not available");
        return;
    }
    state.counters["matplotlib_ms"] = found->second * 1e3;
    // A rate divides the value by the elapsed time and the inversion flips it, leaving our time
    // over theirs. With 10 iterations in 2 s and 0.5 s for matplotlib: 0.5 × 10 / 2 = 2.5,
    // inverted 0.4, which is 0.2 s over 0.5 s.
    state.counters["ratio_vs_matplotlib"] =
        benchmark::Counter(found->second * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (const auto bytes = theirs.find(key + "_bytes"); bytes != theirs.end())
        state.counters["matplotlib_bytes"] = bytes->second;
}

// Rebuild (every graph, axis, series and marker anew from the data) and draw into a PNG.
void BM_Png(benchmark::State& state, const std::string& name) {
    // Fetched here so that the Python run, which takes far longer than a frame, stays outside the
    // timed loop.
    matplotlib();
    auto plot = scene(name);
    // Declared after the plot, so it is destroyed first. The render call below takes no size;
    // kSize enters this benchmark only through the host.
    corvelian::PlotHostView host(*plot);
    host.resize(kSize);
    host.updateHost();
    qint64 bytes = 0;
    for (auto _ : state) {
        plot->updatePlot();
        const QImage image = corvelian::renderPlotImage(*plot);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
        // No event loop runs between iterations, so objects given to deleteLater would pile up
        // without this. Their deletion counts in the measured time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the replaced graphs go
    }
    state.counters["png_bytes"] = double(bytes);
    report(state, name + "_png");
}

// Rebuild and write a one-page PDF.
void BM_Pdf(benchmark::State& state, const std::string& name) {
    matplotlib();
    auto plot = scene(name);
    corvelian::PlotHostView host(*plot);
    host.resize(kSize);
    host.updateHost();
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("page.pdf");
    for (auto _ : state) {
        plot->updatePlot();
        // Each iteration writes the same path. The file output is part of our time, whereas the
        // script saves into memory.
        plot->writePDF(path, QRectF(QPointF(0, 0), QSizeF(kSize)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Read before the temporary folder goes at the end of the function; it is the size of the last
    // page written.
    state.counters["pdf_bytes"] = double(QFileInfo(path).size());
    report(state, name + "_pdf");
}

// Real time matters for the ratio too: the script measures with a wall clock, and the rate counter
// divides by whichever time is chosen here.
BENCHMARK_CAPTURE(BM_Png, massline, std::string("massline"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Png, map, std::string("map"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Pdf, massline, std::string("massline"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Pdf, map, std::string("map"))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already set is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    corvelian::PreferenceManager::makeShared(std::make_shared<corvelian::MemoryPreferenceStore>());
    // Takes the library's own flags out of argv, so whatever the next line still finds is unknown
    // and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Deletes what the last benchmarks left to deleteLater while the application object still
    // exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
