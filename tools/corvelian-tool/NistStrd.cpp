/*
 * Reads NIST regression data sets and supplies the formula that goes with each name. readProblem
 * splits the text into lines, finds the line ranges named in the header and reads the parameters,
 * the residual sum and the data from them; a required part that does not fit ends in fail. Lines
 * and words are views into the caller's text, while the names and numbers in the result are
 * copies. modelFor is independent of the reading: it looks a name up in a table built once and
 * wraps the formula for one point into a function over whole vectors.
 */
#include "NistStrd.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace tool::nist {
namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error("not a NIST StRD data set: " + message);
}

// The text's lines, kept as where each starts: a file of nothing but line ends
// costs four bytes a line, not a string each.
class Lines {
public:
    // Keeps a view, so the text must outlive this object. The size check comes first because the
    // starts are stored in 32 bits. The search ends with the text, so a final line end opens no
    // further line: a, line end, b, line end gives the starts 0 and 2.
    explicit Lines(std::string_view text) : text_(text) {
        if (text.size() > std::numeric_limits<std::uint32_t>::max()) fail("the file is larger than 4 GiB");
        std::size_t at = 0;
        while (at < text.size()) {
            starts_.push_back(static_cast<std::uint32_t>(at));
            const auto end = text.find('\n', at);
            if (end == std::string_view::npos) break;
            at = end + 1;
        }
    }

    std::size_t size() const { return starts_.size(); }

    // Line i (from 0), without its line end.
    std::string_view operator[](std::size_t i) const {
        // i must be below size(). The line end is searched for again here, since just the starts
        // are stored.
        std::string_view line = text_.substr(starts_[i]);
        line = line.substr(0, line.find('\n'));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

private:
    std::string_view text_;
    std::vector<std::uint32_t> starts_;
};

// No line of a data set holds more words than this; a longer one is refused
// without reading the rest of it.
constexpr std::size_t kMostWords = 16;

// The line's words, at most kMostWords + 1 of them.
std::vector<std::string_view> tokens(std::string_view line) {
    constexpr std::string_view space = " \t\n\v\f\r";
    std::vector<std::string_view> out;
    std::size_t at = line.find_first_not_of(space);
    // Stops at 17 words, one more than a line may hold, so that a caller can tell a line that is
    // too long from one that is just full.
    while (at != std::string_view::npos && out.size() <= kMostWords) {
        const auto end = line.find_first_of(space, at);
        out.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end == std::string_view::npos ? end : line.find_first_not_of(space, end);
    }
    return out;
}

// The number a word stands for, or none unless the whole word was used: "42)" gives none.
// from_chars takes no leading plus sign, so it is skipped here.
std::optional<double> number(std::string_view token) {
    const char* begin = token.data();
    const char* end = begin + token.size();
    if (begin != end && *begin == '+') ++begin;
    double value = 0.0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

struct LineRange {
    std::size_t first = 0;  // 1-based, inclusive
    std::size_t last = 0;
};

// "Starting Values   (lines 41 to 42)" -> 41, 42
std::optional<LineRange> findRange(const Lines& lines, std::string_view label) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const auto at = line.find(label);
        if (at == std::string::npos) continue;
        const auto open = line.find("(lines", at);
        if (open == std::string::npos) continue;
        const auto parts = tokens(line.substr(open + 6));
        if (parts.size() < 3 || parts[1] != "to") continue;
        std::string_view lastText = parts[2];
        if (!lastText.empty() && lastText.back() == ')') lastText.remove_suffix(1);
        const auto first = number(parts[0]);
        const auto last = number(lastText);
        // The upper bound keeps the numbers small enough to convert; whether the text has that
        // many lines is checked by readProblem.
        if (!first || !last || *first < 1 || *last < *first || *last > 1e7) continue;
        return LineRange{static_cast<std::size_t>(*first), static_cast<std::size_t>(*last)};
    }
    return std::nullopt;
}

}  // namespace

Problem readProblem(const std::string& text) {
    const Lines lines(text);
    Problem problem;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const auto at = line.find("Dataset Name:");
        if (at == std::string::npos) continue;
        const auto parts = tokens(line.substr(at + 13));
        if (!parts.empty()) problem.name = std::string(parts[0]);
        // The first line with the label decides, even when no name follows it: the name then stays
        // empty and the check below refuses the text.
        break;
    }
    if (problem.name.empty()) fail("no \"Dataset Name:\" line");

    const auto starts = findRange(lines, "Starting Values");
    const auto certified = findRange(lines, "Certified Values");
    // The blank in the label keeps it from matching the word "Dataset".
    const auto data = findRange(lines, "Data ");
    if (!starts || !certified || !data) fail("the header does not give the lines of the values and the data");
    for (const auto* range : {&*starts, &*certified, &*data}) {
        // Ranges count from 1, so last may equal the number of lines. The loops below rely on this
        // check when they read lines[i - 1].
        if (range->last > lines.size()) fail("the header names lines past the end of the file");
    }

    for (std::size_t i = starts->first; i <= starts->last; ++i) {
        const std::string_view line = lines[i - 1];
        const auto equals = line.find('=');
        if (equals == std::string::npos) fail("line " + std::to_string(i) + " holds no parameter");
        const auto name = tokens(line.substr(0, equals));
        const auto values = tokens(line.substr(equals + 1));
        // A line "b1 = 500 250 238.9 2.7" gives the first start 500, the second start 250, the
        // certified value 238.9 and its deviation 2.7.
        if (name.size() != 1 || values.size() != 4) fail("line " + std::to_string(i) + " is not a parameter line");
        double parsed[4];
        for (int k = 0; k < 4; ++k) {
            const auto v = number(values[static_cast<std::size_t>(k)]);
            if (!v) fail("line " + std::to_string(i) + " holds a value that is no number");
            parsed[k] = *v;
        }
        // The five vectors grow together, so one index means the same parameter in each of them.
        problem.parameterNames.emplace_back(name[0]);
        problem.start1.push_back(parsed[0]);
        problem.start2.push_back(parsed[1]);
        problem.certified.push_back(parsed[2]);
        problem.certifiedDeviation.push_back(parsed[3]);
    }
    if (problem.parameterNames.empty()) fail("no parameters");
    for (std::size_t i = certified->first; i <= certified->last; ++i) {
        const std::string_view line = lines[i - 1];
        const std::string_view label = "Residual Sum of Squares:";
        const auto at = line.find(label);
        if (at == std::string::npos) continue;
        const auto parts = tokens(line.substr(at + label.size()));
        // The loop runs to the end of the range, so the last matching line with a word after the
        // label wins. Without such a line the sum stays empty, which is not an error.
        if (!parts.empty()) problem.residualSumOfSquares = number(parts[0]);
    }

    std::size_t columns = 0;
    for (std::size_t i = data->first; i <= data->last; ++i) {
        const auto parts = tokens(lines[i - 1]);
        if (parts.empty()) continue;
        if (parts.size() > kMostWords) fail("line " + std::to_string(i) + " holds more than " + std::to_string(kMostWords) + " numbers");
        // The first line that is not blank sets the column count. If it holds three numbers there
        // are two predictors, and each later line must hold three numbers as well.
        if (columns == 0) {
            columns = parts.size();
            if (columns < 2) fail("line " + std::to_string(i) + " holds no predictor");
            problem.predictors.assign(columns - 1, {});
        }
        if (parts.size() != columns) fail("line " + std::to_string(i) + " has another number of columns");
        for (std::size_t k = 0; k < columns; ++k) {
            const auto v = number(parts[k]);
            if (!v) fail("line " + std::to_string(i) + " holds a value that is no number");
            // The first column is the response. A line "10.07 77.6" adds 10.07 to response and
            // 77.6 to predictors[0], so index i is the same observation in both.
            if (k == 0) {
                problem.response.push_back(*v);
            } else {
                problem.predictors[k - 1].push_back(*v);
            }
        }
    }
    if (problem.response.empty()) fail("no data");
    return problem;
}

namespace {

using Values = std::vector<double>;
// One model value from (x, the second predictor or 0, parameters).
using PointModel = std::function<double(double x, double x2, const Values& b)>;

// What the table knows of a data set. The formula reads its b by fixed indices, so the parameter
// count must cover the highest index used; the function made by modelFor tests the length of b
// against it before calling the formula.
struct Entry {
    std::size_t parameters;
    std::size_t predictors;
    bool logResponse;
    PointModel model;
};

// The map is built at the first call and shared by later ones. Formulas that several data sets use
// are named first, the others stand in their entries. Parameters count from 0 here, so b[0] is the
// one the data sets call b1.
const std::map<std::string, Entry>& table() {
    using std::atan;
    using std::cos;
    using std::exp;
    using std::pow;
    using std::sin;
    constexpr double pi = std::numbers::pi;
    const auto expClass3 = [](double x, double, const Values& b) { return exp(-b[0] * x) / (b[1] + b[2] * x); };
    // A decaying exponential plus two peaks, centred at b[3] and b[6]. The exponent has no factor
    // of one half, so at a distance of b[4] from its centre the first peak has fallen to 1/e of
    // its height b[2].
    const auto gauss = [](double x, double, const Values& b) {
        return b[0] * exp(-b[1] * x) + b[2] * exp(-(x - b[3]) * (x - b[3]) / (b[4] * b[4])) +
               b[5] * exp(-(x - b[6]) * (x - b[6]) / (b[7] * b[7]));
    };
    const auto lanczos = [](double x, double, const Values& b) {
        return b[0] * exp(-b[1] * x) + b[2] * exp(-b[3] * x) + b[4] * exp(-b[5] * x);
    };
    // The constant term below the line is fixed at 1, as scaling both cubics by one factor would
    // not change the quotient. That leaves seven parameters, and at x = 0 the value is b[0].
    const auto cubicOverCubic = [](double x, double, const Values& b) {
        return (b[0] + b[1] * x + b[2] * x * x + b[3] * x * x * x) / (1 + b[4] * x + b[5] * x * x + b[6] * x * x * x);
    };
    const auto misra1a = [](double x, double, const Values& b) { return b[0] * (1 - exp(-b[1] * x)); };
    static const std::map<std::string, Entry> entries{
        {"Bennett5", {3, 1, false, [](double x, double, const Values& b) { return b[0] * pow(b[1] + x, -1 / b[2]); }}},
        {"BoxBOD", {2, 1, false, misra1a}},
        {"Chwirut1", {3, 1, false, expClass3}},
        {"Chwirut2", {3, 1, false, expClass3}},
        {"DanWood", {2, 1, false, [](double x, double, const Values& b) { return b[0] * pow(x, b[1]); }}},
        {"ENSO",
         {9, 1, false,
          [](double x, double, const Values& b) {
              // Three cycles on top of the level b[0]: one with the fixed period 12, two whose
              // periods b[3] and b[6] are fitted. A period comes before its two amplitudes, so
              // b[3] belongs to b[4] and b[5].
              return b[0] + b[1] * cos(2 * pi * x / 12) + b[2] * sin(2 * pi * x / 12) + b[4] * cos(2 * pi * x / b[3]) +
                     b[5] * sin(2 * pi * x / b[3]) + b[7] * cos(2 * pi * x / b[6]) + b[8] * sin(2 * pi * x / b[6]);
          }}},
        {"Eckerle4",
         {3, 1, false,
          [](double x, double, const Values& b) {
              // Unlike in the shared gauss, the exponent here has the factor one half, and the
              // height depends on the width: at x = b[2] the value is b[0] / b[1].
              const double z = (x - b[2]) / b[1];
              return (b[0] / b[1]) * exp(-0.5 * z * z);
          }}},
        {"Gauss1", {8, 1, false, gauss}},
        {"Gauss2", {8, 1, false, gauss}},
        {"Gauss3", {8, 1, false, gauss}},
        {"Hahn1", {7, 1, false, cubicOverCubic}},
        {"Kirby2",
         {5, 1, false,
          [](double x, double, const Values& b) {
              return (b[0] + b[1] * x + b[2] * x * x) / (1 + b[3] * x + b[4] * x * x);
          }}},
        {"Lanczos1", {6, 1, false, lanczos}},
        {"Lanczos2", {6, 1, false, lanczos}},
        {"Lanczos3", {6, 1, false, lanczos}},
        {"MGH09",
         {4, 1, false,
          [](double x, double, const Values& b) { return b[0] * (x * x + x * b[1]) / (x * x + x * b[2] + b[3]); }}},
        {"MGH10", {3, 1, false, [](double x, double, const Values& b) { return b[0] * exp(b[1] / (x + b[2])); }}},
        {"MGH17",
         {5, 1, false,
          [](double x, double, const Values& b) { return b[0] + b[1] * exp(-x * b[3]) + b[2] * exp(-x * b[4]); }}},
        {"Misra1a", {2, 1, false, misra1a}},
        {"Misra1b",
         {2, 1, false, [](double x, double, const Values& b) { return b[0] * (1 - pow(1 + b[1] * x / 2, -2)); }}},
        {"Misra1c",
         {2, 1, false, [](double x, double, const Values& b) { return b[0] * (1 - pow(1 + 2 * b[1] * x, -0.5)); }}},
        {"Misra1d",
         {2, 1, false, [](double x, double, const Values& b) { return b[0] * b[1] * x * pow(1 + b[1] * x, -1); }}},
        {"Nelson",
         {3, 2, true, [](double x1, double x2, const Values& b) { return b[0] - b[1] * x1 * exp(-b[2] * x2); }}},
        {"Rat42", {3, 1, false, [](double x, double, const Values& b) { return b[0] / (1 + exp(b[1] - b[2] * x)); }}},
        {"Rat43",
         {4, 1, false,
          [](double x, double, const Values& b) { return b[0] / pow(1 + exp(b[1] - b[2] * x), 1 / b[3]); }}},
        {"Roszman1",
         {4, 1, false,
          [](double x, double, const Values& b) { return b[0] - b[1] * x - atan(b[2] / (x - b[3])) / pi; }}},
        {"Thurber", {7, 1, false, cubicOverCubic}},
    };
    return entries;
}

}  // namespace

std::optional<Model> modelFor(const std::string& name) {
    const auto& entries = table();
    const auto found = entries.find(name);
    if (found == entries.end()) return std::nullopt;
    // Copied, and copied again into the function below, so the returned model holds no reference
    // into the table.
    const Entry entry = found->second;
    Model model{entry.parameters, entry.predictors, entry.logResponse, nullptr};
    model.function = [entry](const Values& x, const Values& b, const std::optional<Values>& external) {
        Values out(x.size());
        // Too few parameters give an empty result instead of a read past the end of b. Surplus
        // ones are ignored.
        if (b.size() < entry.parameters) return Values{};
        for (std::size_t i = 0; i < x.size(); ++i) {
            // The second predictor is 0 where the external values are absent or end before x does.
            // Formulas with a single predictor ignore it.
            const double x2 = external && i < external->size() ? (*external)[i] : 0.0;
            out[i] = entry.model(x[i], x2, b);
        }
        return out;
    };
    return model;
}

// The names come out sorted, as the map keeps its keys in order.
std::vector<std::string> modelNames() {
    std::vector<std::string> names;
    for (const auto& [name, entry] : table())
        names.push_back(name);
    return names;
}

}  // namespace tool::nist
