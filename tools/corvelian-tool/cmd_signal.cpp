// corvelian-tool signal cwt|peaks|tvregdiff|edges|simplify|cg FILE [options]:
// the numerical library's signal tools on numbers from a text file, with the
// result as JSON. FILE holds one row of numbers per line (blank lines and
// lines starting with '#' are skipped; numbers are separated by spaces, tabs
// or commas). cwt and tvregdiff read the first column, peaks and simplify the
// first two (x, y); cg reads the keyed lines of SignalInput.h.
#include "Command.h"
#include "FileText.h"
#include "Json.h"
#include "SignalInput.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Calcora/Interpolation/SimplifyPolyline.h"
#include "Calcora/Log.h"
#include "Calcora/Peaks/CunningEdge.h"
#include "Calcora/Peaks/PeaksFinder.h"
#include "Calcora/SparseMatrix.h"
#include "Calcora/TvRegDiff.h"
#include "Calcora/Wavelets/ContinuousWavelet.h"

namespace {

// Each tool turns a number file and its options into calls of the numerical library and prints one
// JSON object. The run function picks the tool and builds Options from the names that tool
// accepts; the tool's function then reads its columns, checks values and the expected size, calls
// the library and only afterwards starts to write, so a refused argument leaves standard output
// empty. The cg tool differs: it writes while it solves. Bad arguments travel as
// std::invalid_argument, which run turns into a usage error, while an unreadable file raises a
// runtime_error that leaves run.
constexpr std::uintmax_t kLargestInput = std::uintmax_t{1} << 28;  // bytes of a number file
constexpr std::size_t kLargestOutput = std::size_t{1} << 26;       // numbers in one answer

using tool::signal::parseNumber;
using tool::signal::quoted;
using tool::signal::Rows;
using tool::signal::tokens;

// The lookup waits for the first call because the entry is made by the registration at the end of
// this file. The name here must stay the same as the one registered there, since the pointer is
// used without a test.
const tool::Command& self() {
    static const tool::Command* command = tool::Registry::instance().find("signal");
    return *command;
}

std::string readText(const std::string& path) {
    std::string reason;
    std::optional<std::string> text = tool::readFileUpTo(path, kLargestInput, &reason);
    if (!text) throw std::runtime_error("cannot read " + path + ": " + reason);
    // The text is moved out of the optional; returning *text alone would copy a file that may be
    // 256 MiB long.
    return std::move(*text);
}

// The result is indexed by column, not by line: callers take [0] for the first column and [1] for
// the second.
Rows readRows(const std::string& path, std::size_t columns) {
    return tool::signal::readRows(readText(path), path, columns);
}

std::vector<float> toFloat(const std::vector<double>& values) {
    return std::vector<float>(values.begin(), values.end());
}

// --name value options; `flags` take no value.
class Options {
public:
    Options(const std::vector<std::string>& args, std::size_t first, const std::set<std::string>& valued,
            const std::set<std::string>& flags) {
        // Starts behind the tool's name and the file. An option given twice keeps its last value,
        // since the map entry is overwritten.
        for (std::size_t i = first; i < args.size(); ++i) {
            const std::string& name = args[i];
            if (flags.count(name)) {
                // A flag is stored with empty text, so has answers for flags and valued options
                // alike.
                values_[name] = "";
            } else if (valued.count(name)) {
                if (i + 1 >= args.size()) throw std::invalid_argument(name + " needs a value");
                // The next argument is taken whatever it looks like, so "--j1 -1" works although
                // the value starts with a dash.
                values_[name] = args[++i];
            } else {
                throw std::invalid_argument("unknown option " + quoted(name));
            }
        }
    }
    bool has(const std::string& name) const { return values_.count(name) != 0; }
    // An absent option gives nullopt instead of a number, which lets a tool pass the choice on to
    // the library, as tvregdiff does with --dx.
    std::optional<double> number(const std::string& name) const {
        if (!has(name)) return std::nullopt;
        return parseNumber(values_.at(name), name);
    }
    double number(const std::string& name, double fallback) const { return number(name).value_or(fallback); }
    std::optional<std::int64_t> integer(const std::string& name, std::int64_t lo, std::int64_t hi) const {
        const auto v = number(name);
        if (!v) return std::nullopt;
        // The range test is written as a negated "inside", so NaN fails it too; floor then refuses
        // fractions such as 2.5, while 5.0 passes as 5. The bounds in use reach 2^40 at most,
        // which a double holds exactly.
        if (!(*v >= static_cast<double>(lo) && *v <= static_cast<double>(hi)) || std::floor(*v) != *v)
            throw std::invalid_argument(name + " must be an integer in " + std::to_string(lo) + " ... " +
                                        std::to_string(hi));
        return static_cast<std::int64_t>(*v);
    }
    // An absent option and one without any numbers both give an empty list, so callers that need
    // entries check the size.
    std::vector<double> list(const std::string& name) const {
        std::vector<double> out;
        if (!has(name)) return out;
        for (const auto word : tokens(values_.at(name)))
            out.push_back(parseNumber(word, name));
        return out;
    }
    std::string text(const std::string& name, const std::string& fallback) const {
        return has(name) ? values_.at(name) : fallback;
    }

private:
    std::map<std::string, std::string> values_;
};

void writeMatrix(tool::JsonWriter& json, std::string_view name, const std::vector<std::vector<double>>& rows) {
    json.key(name).beginArray();
    for (const auto& row : rows)
        json.array(row);
    json.endArray();
}

// Single-precision rows are handed over as they are, with no copy widened to double.
void writeMatrix(tool::JsonWriter& json, std::string_view name, const std::vector<std::vector<float>>& rows) {
    json.key(name).beginArray();
    for (const auto& row : rows)
        json.array(row);
    json.endArray();
}

// Takes a double so that callers can multiply large counts without integer wrap-around. The limit
// is 2^26 = 67108864 numbers: 1000 scales of 100000 complex values make 2e8 and are refused before
// the work begins.
void checkOutputSize(double numbers) {
    if (numbers > static_cast<double>(kLargestOutput)) throw std::invalid_argument("the answer would be too large");
}

// --- cwt
int runCwt(const std::string& path, const Options& o) {
    const std::vector<double> signal = readRows(path, 1)[0];
    const std::string name = o.text("--wavelet", "morlet");
    // An unknown name throws inside the conditional, so mother always holds one of the three
    // wavelets.
    const calcora::WaveletType mother = name == "morlet" ? calcora::WaveletType::morlet
                                        : name == "dog2" ? calcora::WaveletType::dog2
                                        : name == "dog4"
                                            ? calcora::WaveletType::dog4
                                            : throw std::invalid_argument("--wavelet: morlet, dog2 or dog4");
    // The range check comes first, which makes the narrowing to int below lossless. Without the
    // option the parameter stays nullopt and the choice is the library's.
    const auto p = o.integer("--parameter", 0, 100);
    const std::optional<int> parameter = p ? std::optional<int>(static_cast<int>(*p)) : std::nullopt;
    const double dt = o.number("--dt", 1.0);
    const double dj = o.number("--dj", 0.25);
    // The negated comparisons refuse NaN as well as zero and negative steps; both values take part
    // in the scale estimate below, where dj is a divisor.
    if (!(dt > 0) || !std::isfinite(dt) || !(dj > 0) || !std::isfinite(dj))
        throw std::invalid_argument("--dt and --dj must be positive");
    // This is the index of the last scale, not a count: j1 = 10 stands for 11 scales, and -1 for
    // none in the estimate below.
    const auto j1 = o.integer("--j1", -1, 100000);
    const bool padding = !o.has("--no-padding");
    std::size_t n = signal.size();
    // The estimate uses the padded length, as more scales fit into it: 1000 values count as 1024
    // here.
    if (padding) n = std::bit_ceil(n);
    const double s0 = o.number("--s0", 2.0 * dt);
    // Estimates the number of scales before the transform runs. With 1000 values, padding, dt = 1,
    // s0 = 2 and dj = 0.25 it is log2(1024 / 2) / 0.25 + 1 = 37.
    const double scales =
        j1 ? static_cast<double>(*j1) + 1 : std::floor(std::log2(static_cast<double>(n) * dt / s0) / dj) + 1;
    // The factor 2 counts real and imaginary parts, so 37 scales of 1000 values make 74000
    // numbers. The max keeps a first scale far beyond the series from giving a negative count.
    checkOutputSize(2.0 * std::max(scales, 0.0) * static_cast<double>(signal.size()));

    const auto result = calcora::continuousWaveletTransform(signal, mother, parameter, s0, dt, dj, j1, padding);
    tool::JsonWriter json(std::cout, false);
    json.beginObject();
    json.field("scales", result.scales);
    json.field("periods", result.periods);
    // Complex coefficients go out as two matrices of the same shape, with one row per entry of the
    // result.
    std::vector<std::vector<double>> real, imag;
    for (const auto& c : result.coefficients) {
        real.push_back(c.realp);
        imag.push_back(c.imagp);
    }
    writeMatrix(json, "real", real);
    writeMatrix(json, "imag", imag);
    json.endObject();
    json.finish();
    return 0;
}

// --- peaks
int runPeaks(const std::string& path, const Options& o) {
    const Rows rows = readRows(path, 2);
    const std::vector<double>& x = rows[0];
    const std::string methodName = o.text("--method", "wavelet");
    const auto method = methodName == "localMaxima" ? calcora::PeaksFinder::Method::localMaxima
                        : methodName == "wavelet"   ? calcora::PeaksFinder::Method::wavelet
                                                    : throw std::invalid_argument("--method: localMaxima or wavelet");
    // The spacing defaults to the gap between the first two x values, or 1 for a single point.
    // Descending x gives a negative step, which the next check refuses unless --dt is given.
    const double dt = o.number("--dt", x.size() > 1 ? x[1] - x[0] : 1.0);
    if (!(dt > 0) || !std::isfinite(dt)) throw std::invalid_argument("--dt must be positive");
    std::vector<double> range = o.list("--width-range");
    if (range.size() != 2) throw std::invalid_argument("--width-range LO,HI is needed");
    const double width = o.number("--peak-width", range[0]);
    // The matched filter and the windows grow with these: keep them within the data.
    const double span = dt * static_cast<double>(x.size());
    // With dt = 0.5 and 100 points the span is 50, so HI must stay below 100 and the peak width
    // below 5e6. The negated form also refuses NaN.
    if (!(width / dt < 1e7) || !(range[1] < 2.0 * span)) throw std::invalid_argument("widths beyond the data");
    const auto scales = o.integer("--scales", 2, 1000).value_or(20);
    checkOutputSize(2.0 * static_cast<double>(scales) * static_cast<double>(x.size()));
    calcora::PeaksFinder finder(width, range, scales, o.integer("--gaps", 0, 1000).value_or(2),
                                o.integer("--min-ridge", 0, 1000).value_or(5), o.number("--noise-window", 10 * dt),
                                o.number("--min-s2n", 3.0));
    const auto peaks = finder.findPeaks(method, x, toFloat(rows[1]), static_cast<float>(o.number("--noise", 0.0)), dt);
    tool::JsonWriter json(std::cout, false);
    json.beginObject().key("peaks");
    // A missing result is written as null, which keeps it apart from an empty list of peaks.
    if (peaks) {
        json.array(*peaks);
    } else {
        json.null();
    }
    json.endObject();
    json.finish();
    return 0;
}

// --- tvregdiff
int runTvRegDiff(const std::string& path, const Options& o) {
    const std::vector<double> data = readRows(path, 1)[0];
    // Stays empty without --u0; the library is then called with an empty starting vector.
    std::vector<double> u0;
    if (o.has("--u0")) {
        u0 = readRows(o.text("--u0", ""), 1)[0];
        // The start has one more entry than the data: 100 values need 101.
        if (u0.size() != data.size() + 1) throw std::invalid_argument("--u0 must hold one value more than the data");
    }
    const auto iterations = o.integer("--iterations", 0, 100000).value_or(1);
    // This bounds iterations times values rather than the printed numbers, since the answer itself
    // stays short. At 100000 iterations up to 67108 values pass.
    checkOutputSize(static_cast<double>(iterations) * static_cast<double>(data.size()) / 100.0);
    calcora::TvRegDiff tv(iterations, o.number("--alpha", 0.2), o.number("--ep", 1e-6), o.has("--diagnostic"));
    const auto scale = o.has("--large") ? calcora::TvRegDiff::Scale::large : calcora::TvRegDiff::Scale::small;
    const std::vector<double> u = tv.differentiate(data, u0, scale, o.number("--dx"));
    tool::JsonWriter json(std::cout, false);
    json.beginObject();
    json.field("u", u);
    json.field("dx", tv.dx());
    json.field("n", tv.n());
    json.endObject();
    json.finish();
    return 0;
}

// --- edges
int runEdges(const std::string& path, const Options& o) {
    const std::vector<double> data = readRows(path, 1)[0];
    std::vector<std::int64_t> scales;
    for (const double s : o.list("--scales")) {
        // A scale must be a whole number no greater than the data length: with 500 values, 501 is
        // refused. This also makes the conversion to an integer exact.
        if (!(s >= 1 && s <= static_cast<double>(data.size())) || std::floor(s) != s)
            throw std::invalid_argument("--scales: integers from 1 to the number of values");
        scales.push_back(static_cast<std::int64_t>(s));
    }
    if (scales.empty()) throw std::invalid_argument("--scales S1,S2,... is needed");
    checkOutputSize(static_cast<double>(scales.size()) * static_cast<double>(data.size()));
    const std::vector<float> thresholds = toFloat(o.list("--thresholds"));
    std::optional<float> timestep;
    std::optional<std::vector<float>> timeRange;
    // Presence is tested first, so the fallback of 1.0 is not used; without the option the
    // detector gets nullopt.
    if (o.has("--timestep")) timestep = static_cast<float>(o.number("--timestep", 1.0));
    if (o.has("--time-range")) timeRange = toFloat(o.list("--time-range"));
    const auto margin = o.integer("--margin", 0, 1000000).value_or(0);

    calcora::CunningEdge detector;
    // Fetched before the detection starts and read after it, so the counts can be printed even
    // when there is no result.
    const auto progress = detector.progress();
    // The call to get waits for the outcome, so the progress counts below are read after the
    // detection has ended.
    const auto result = detector.detectEdges(toFloat(data), scales, thresholds, timestep, timeRange, margin).get();
    tool::JsonWriter json(std::cout, false);
    json.beginObject();
    if (result) {
        json.field("edges", result->edges);
        writeMatrix(json, "levels", result->levels);
        // Responses are printed on request only, as they add a further matrix to the answer.
        if (o.has("--responses")) writeMatrix(json, "responses", result->responses);
    } else {
        json.key("edges").null();
    }
    json.key("progress").beginObject();
    json.field("total", progress->totalUnitCount());
    json.field("completed", progress->completedUnitCount());
    json.endObject();
    json.endObject();
    json.finish();
    return 0;
}

// --- simplify
int runSimplify(const std::string& path, const Options& o) {
    const Rows rows = readRows(path, 2);
    const std::vector<double>& x = rows[0];
    const std::vector<float> y = toFloat(rows[1]);
    // The range 0 to 7 matters beyond the message: method is dereferenced below without a test, so
    // a wider range needs a method behind each new number.
    const auto method = calcora::SimplifyPolyline::methodFromRawValue(o.integer("--method", 0, 7).value_or(5));
    const auto show = o.integer("--show", 1, std::int64_t{1} << 40);
    if (!show) throw std::invalid_argument("--show N is needed");
    const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
    // Lengths not given come from the data: x from its first and last values, y from its extremes,
    // so y between -2 and 3 gives 5.
    calcora::SimplifyPolyline simplifier(static_cast<std::int64_t>(x.size()), *show,
                                         o.number("--x-length", x.back() - x.front()), o.number("--x-show-length", 0.0),
                                         static_cast<float>(o.number("--y-length", *hi - *lo)));
    const auto thinned = simplifier.simplify(*method, x, y);
    // Called after simplify on the same object, as are keys and the figures printed below; keep
    // this order when changing the output.
    const auto applied = simplifier.apply(y);
    tool::JsonWriter json(std::cout, false);
    json.beginObject();
    json.field("x", thinned.x);
    json.field("y", thinned.y);
    json.key("keys").beginArray();
    for (const std::size_t k : simplifier.keys())
        json.value(static_cast<std::uint64_t>(k));
    json.endArray();
    json.field("applied", applied);
    json.field("pointsPerInterval", simplifier.pointsPerInterval());
    json.field("nCulled", simplifier.nCulled());
    json.field("tolerance", simplifier.tolerance());
    json.field("scale", simplifier.scale());
    json.endObject();
    json.finish();
    return 0;
}

// --- cg: a matrix from its diagonals, a product and a preconditioned solve.
// Lines: "size N", "kind ordinary|triangular|unitTriangular|symmetric",
// "triangle upper|lower", "diagonal OFFSET v...", "rhs v...", "x0 v...",
// "product v...", "iterations K", "tolerance T", "jacobi" (precondition with
// the matrix's own diagonal). The answer: the product, every iterate and the
// solution.
int runCg(const std::string& path) {
    const tool::signal::CgProblem p = tool::signal::readCgProblem(readText(path), path);
    const std::int64_t size = p.size;
    // Allows for one vector per iteration and two more, such as the product and the solution: 100
    // iterations at size 1000 count as 102000 numbers.
    checkOutputSize(static_cast<double>(p.iterations + 2) * static_cast<double>(size));

    tool::JsonWriter json(std::cout, false);
    json.beginObject();
    // The matrix is built for a product or a solve alone: each holds a value per column, so the file pays
    // for the matrix's columns, while a bare size line would not.
    if (!p.product.empty() || !p.rhs.empty()) {
        const auto a =
            calcora::SparseMatrix::fromDiagonals(p.diagonals, p.offsets, size, size, p.kind, p.triangle);
        // The product and the solve are independent: a file may ask for either or both, and each
        // adds its own fields.
        if (!p.product.empty()) json.field("product", (a * calcora::SparseVector(p.product)).data());
        if (!p.rhs.empty()) {
            // Multiplies by the matrix for the solver and overwrites y with the result. The two
            // flags are ignored, and the square matrix makes the result as long as x.
            const auto apply = [&a](bool, bool, std::span<const double> x, std::span<double> y) {
                const auto ax = a * calcora::SparseVector(std::vector<double>(x.begin(), x.end()));
                std::copy(ax.data().begin(), ax.data().end(), y.begin());
            };
            // Each iterate is written as it comes instead of being held: a few lines may ask for many.
            json.key("iterates").beginArray();
            // The callback writes into the array opened just above, so nothing else may be written
            // to json until the solve returns. The preconditioner is the matrix itself with
            // "jacobi" and a null pointer without it.
            const auto solution = calcora::conjugateGradientSolve(
                apply, calcora::SparseVector(p.rhs), p.x0, p.iterations, p.jacobi ? &a : nullptr, p.tolerance,
                [&json](std::span<const double> x) {
                    json.beginArray();
                    for (const double v : x)
                        json.value(v);
                    json.endArray();
                });
            json.endArray();
            json.field("solution", solution.data());
        }
    }
    json.endObject();
    json.finish();
    return 0;
}

int run(const std::vector<std::string>& args) {
    if (args.size() < 2) return tool::usageError(self(), "expected a tool and a file");
    // The library's log records go to standard error, away from the answer.
    calcora::log::setSink([](const calcora::log::Record& r) { std::cerr << r.message << "\n"; });
    const std::string& which = args[0];
    const std::string& path = args[1];
    try {
        // Options is built before the tool's function is entered, so an unknown option is refused
        // before the file is read. The names listed here must match those the function asks for:
        // one missing from the list could never be given.
        if (which == "cwt")
            return runCwt(
                path, Options(args, 2, {"--wavelet", "--parameter", "--s0", "--dt", "--dj", "--j1"}, {"--no-padding"}));
        if (which == "peaks")
            return runPeaks(path, Options(args, 2,
                                          {"--method", "--peak-width", "--width-range", "--scales", "--gaps",
                                           "--min-ridge", "--noise-window", "--min-s2n", "--noise", "--dt"},
                                          {}));
        if (which == "tvregdiff")
            return runTvRegDiff(path, Options(args, 2, {"--iterations", "--alpha", "--ep", "--dx", "--u0"},
                                              {"--large", "--diagnostic"}));
        if (which == "edges")
            return runEdges(path,
                            Options(args, 2, {"--scales", "--thresholds", "--timestep", "--time-range", "--margin"},
                                    {"--responses"}));
        if (which == "simplify")
            return runSimplify(
                path, Options(args, 2, {"--method", "--show", "--x-length", "--x-show-length", "--y-length"}, {}));
        if (which == "cg") {
            if (args.size() != 2) return tool::usageError(self(), "cg takes no options");
            return runCg(path);
        }
    } catch (const std::invalid_argument& e) {
        // Only invalid_argument is handled here; the runtime_error from readText goes on to the
        // caller of run.
        return tool::usageError(self(), e.what());
    }
    // Reached only when no name matched, because each branch above returns or throws.
    return tool::usageError(self(), "unknown tool " + quoted(which));
}

// Constructed during static initialisation, before main runs, so self can find the entry once a
// command is executed.
tool::Registration reg{tool::Command{
    "signal", "cwt|peaks|tvregdiff|edges|simplify|cg FILE [options]",
    "signal tools on a text file of numbers (one row per line), the result as JSON: cwt [--wavelet morlet|dog2|dog4] "
    "[--parameter P] [--s0 S] [--dt DT] [--dj DJ] [--j1 J] [--no-padding]; peaks --width-range LO,HI [--method "
    "localMaxima|wavelet] [--peak-width W] [--scales N] [--gaps G] [--min-ridge R] [--noise-window W] [--min-s2n S] "
    "[--noise N] [--dt DT]; tvregdiff [--iterations K] [--alpha A] [--ep E] [--dx DX] [--u0 FILE] [--large] "
    "[--diagnostic]; edges --scales S,... --thresholds T,... [--timestep T --time-range A,B] [--margin M] "
    "[--responses]; simplify --show N [--method 0-7] [--x-length L] [--x-show-length L] [--y-length L]; cg FILE of "
    "keyed lines (size, kind, triangle, diagonal, rhs, x0, product, iterations, tolerance, jacobi)",
    run}};

}  // namespace
