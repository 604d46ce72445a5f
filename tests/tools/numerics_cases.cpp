// numerics_cases < CASES
//
// A helper of the Python comparison of the general numerics (table lookup and
// interpolation, polint, Romberg and Gauss–Kronrod integration, Brent's root
// search and its bracketing, the histogram and the moments) with a second
// writing of them (tests/support/numerics_reference.py): reads one case a
// line, runs it through the library and prints one result line.
//
// Numbers travel as C hexadecimal floats ("0x1.8p+1", "inf", "-nan"), so no
// value is rounded on the way; 32-bit elements travel as doubles holding them
// exactly. A case line is an operation and its arguments separated by spaces;
// lists are a count followed by their elements, and "-" stands for an absent
// optional argument. The result line is result tokens (numbers, "none" for an
// absent result, "error N" for a NumericsError of code N), then "|" and the
// hexadecimal of the UTF-8 lines the library printed ("-" for none).
//
// The functions handed to the integrator and the root search are picked by
// name with two parameters (see integrand()); the Python side evaluates the
// same expressions with the same C library, and the helper reports how often
// each was called.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Calcora/Histogram.h"
#include "Calcora/Interpolate.h"
#include "Calcora/NumericsError.h"
#include "Calcora/Quadrature.h"
#include "Calcora/Romberg.h"
#include "Calcora/RootFinding.h"
#include "CaseLines.h"

namespace {

using cases::Arguments;
using cases::hexNumber;

struct Parameters {
    double p = 0;
    double q = 0;
};

// The catalogue of functions, f(x) with the parameters p and q; the Python
// side writes the same expressions in the same order.
double integrand(const std::string& name, double x, const Parameters& k) {
    const double p = k.p, q = k.q;
    if (name == "pow") return q * std::pow(x, p);
    if (name == "shiftpow") return std::pow(x - q, p);
    if (name == "rshiftpow") return std::pow(q - x, p);
    if (name == "exp") return q * std::exp(p * x);
    if (name == "cos") return std::cos(p * x) + q;
    if (name == "gauss") return std::exp(-p * ((x - q) * (x - q)));
    if (name == "cubic") return x * x * x - p * x - q;
    if (name == "step") return x < p ? -1.0 : 1.0;
    if (name == "recip") return 1.0 / (x - p);
    if (name == "line") return p * x + q;
    if (name == "atan") return std::atan(p * (x - q));
    if (name == "square") return x * x - p;
    if (name == "squareplus") return x * x + p;
    if (name == "nan") return std::nan("");
    if (name == "expm") return std::exp(x) - p;
    std::cerr << "unknown function " << name << '\n';
    std::exit(2);
}

using cases::Tokens;

template <typename Container>
void appendNumbers(Tokens& out, const Container& values) {
    for (const auto v : values)
        out.push_back(hexNumber(static_cast<double>(v)));
}

template <typename T>
Tokens histogramTokens(const calcora::Histogram<T>& h) {
    Tokens out{std::to_string(h.total), hexNumber(h.minValue), hexNumber(h.maxValue), hexNumber(h.binSize),
               std::to_string(h.bins.size())};
    appendNumbers(out, h.bins);
    appendNumbers(out, h.counts);
    for (const auto& list : h.indices) {
        out.push_back(std::to_string(list.size()));
        for (const std::int64_t i : list)
            out.push_back(std::to_string(i));
    }
    return out;
}

Tokens run(const std::string& op, Arguments& a) {
    using namespace calcora;
    if (op == "locate32") {
        const std::vector<float> table = a.singles();
        return {std::to_string(locate(table, static_cast<float>(a.number())))};
    }
    if (op == "locate64") {
        const std::vector<double> table = a.list();
        return {std::to_string(locate(table, a.number()))};
    }
    if (op == "interpolate32" || op == "interpolate32[]") {
        const std::vector<float> y = a.singles(), x = a.singles(), v = a.singles();
        Tokens out;
        if (op == "interpolate32[]") {
            appendNumbers(out, interpolate(y, x, v));
        } else {
            for (const float value : v)
                out.push_back(hexNumber(interpolate(y, x, value)));
        }
        return out;
    }
    if (op == "interpolate64" || op == "interpolate64[]" || op == "interpolateMeasurement") {
        const std::vector<double> y = a.list(), x = a.list(), v = a.list();
        Tokens out;
        if (op == "interpolate64[]") {
            appendNumbers(out, interpolate(y, x, v));
        } else if (op == "interpolateMeasurement") {
            // Units differ between and within the arrays: none is converted.
            const auto measured = [](const std::vector<double>& values, const char* unit) {
                std::vector<Measurement> out;
                for (std::size_t i = 0; i < values.size(); ++i)
                    out.push_back({values[i], i % 2 ? std::string(unit) : std::string("km")});
                return out;
            };
            appendNumbers(out, interpolate(measured(y, "V"), measured(x, "ns"), measured(v, "mm")));
        } else {
            for (const double value : v)
                out.push_back(hexNumber(interpolate(y, x, value)));
        }
        return out;
    }
    if (op == "polint") {
        const std::vector<double> xa = a.list(), ya = a.list();
        const long long n = a.integer();
        const double x = a.number();
        const auto [y, dy] = polint(xa, ya, n, x);
        return {hexNumber(y), hexNumber(dy)};
    }
    if (op == "fromCode") {
        const auto rule = improperIntegralFromCode(a.integer());
        if (!rule) return {"none"};
        return {std::to_string(static_cast<int>(*rule)), std::to_string(detail::ruleGroup(*rule))};
    }
    if (op == "mapped") {
        const auto rule = improperIntegralFromCode(a.integer());
        const double lower = a.number(), upper = a.number();
        return {hexNumber(detail::mappedLower(*rule, lower, upper)),
                hexNumber(detail::mappedUpper(*rule, lower, upper))};
    }
    if (op == "romberg") {
        const std::string name = a.word();
        const Parameters k{a.number(), a.number()};
        const auto rule = improperIntegralFromCode(a.integer());
        const double lower = a.number(), upper = a.number(), eps = a.number();
        long long calls = 0;
        const auto f = [&](double x, const Parameters& kk) {
            ++calls;
            return integrand(name, x, kk);
        };
        try {
            const double value = rombergIntegrate(f, k, *rule, lower, upper, eps);
            return {hexNumber(value), std::to_string(calls)};
        } catch (const NumericsError& e) {
            return {"error", std::to_string(e.integerCode()), std::to_string(calls)};
        }
    }
    if (op == "gaussKronrod") {
        const std::string name = a.word();
        const Parameters k{a.number(), a.number()};
        const double lower = a.number(), upper = a.number(), absTolerance = a.number(), relTolerance = a.number();
        const int maxIntervals = static_cast<int>(a.integer());
        // Where the integrand was asked for values: the smallest and largest
        // abscissa, and whether every block held 21 of them.
        double smallest = INFINITY, largest = -INFINITY;
        bool blocksOf21 = true;
        long long blocks = 0;
        const auto f = [&](const double* x, double* y, std::size_t count) {
            ++blocks;
            blocksOf21 = blocksOf21 && count == 21;
            for (std::size_t i = 0; i < count; ++i) {
                smallest = std::min(smallest, x[i]);
                largest = std::max(largest, x[i]);
                y[i] = integrand(name, x[i], k);
            }
        };
        const QuadratureResult r = integrateGaussKronrod21(f, lower, upper, absTolerance, relTolerance, maxIntervals);
        return {hexNumber(r.value),  hexNumber(r.errorEstimate), std::to_string(r.intervals), r.converged ? "1" : "0",
                hexNumber(smallest), hexNumber(largest),         blocksOf21 ? "1" : "0",      std::to_string(blocks)};
    }
    if (op == "zbrent") {
        const std::string name = a.word();
        const Parameters k{a.number(), a.number()};
        const double x1 = a.number(), x2 = a.number(), tol = a.number();
        long long calls = 0;
        const auto root = zbrent(
            [&](double x) {
                ++calls;
                return integrand(name, x, k);
            },
            x1, x2, tol);
        return {root ? hexNumber(*root) : std::string("none"), std::to_string(calls)};
    }
    if (op == "bracketRoot") {
        const std::string name = a.word();
        const Parameters k{a.number(), a.number()};
        const std::vector<double> range = a.list();
        const long long tries = a.integer();
        const bool lowerOnly = a.integer() != 0;
        const bool upperOnly = a.integer() != 0;
        long long calls = 0;
        const auto bracket = bracketRoot(
            [&](double x) {
                ++calls;
                return integrand(name, x, k);
            },
            range, static_cast<long>(tries), lowerOnly, upperOnly);
        Tokens out;
        if (bracket) {
            appendNumbers(out, *bracket);
        } else {
            out.push_back("none");
        }
        out.push_back(std::to_string(calls));
        return out;
    }
    if (op == "histogram32") {
        const std::vector<float> data = a.singles();
        const auto size = a.optionalNumber();
        const auto count = a.optionalInteger();
        const auto low = a.optionalNumber(), high = a.optionalNumber();
        const auto single = [](std::optional<double> v) -> std::optional<float> {
            if (!v) return std::nullopt;
            return static_cast<float>(*v);
        };
        return histogramTokens(histogram<float>(data, single(size), count, single(low), single(high)));
    }
    if (op == "histogram64") {
        const std::vector<double> data = a.list();
        const auto size = a.optionalNumber();
        const auto count = a.optionalInteger();
        const auto low = a.optionalNumber(), high = a.optionalNumber();
        return histogramTokens(histogram<double>(data, size, count, low, high));
    }
    if (op == "binIndices") {
        const long long count = a.integer();
        const auto low = static_cast<float>(a.number()), high = static_cast<float>(a.number());
        const std::vector<float> values = a.singles();
        const HistogramLayout layout = histogramLayout(count, low, high);
        std::vector<std::uint32_t> bins(values.size());
        histogramBinIndices(layout, values, bins);
        Tokens out{hexNumber(layout.minValue), hexNumber(layout.maxValue), hexNumber(layout.binSize),
                   std::to_string(layout.bins.size())};
        appendNumbers(out, layout.bins);
        for (const std::uint32_t b : bins)
            out.push_back(std::to_string(b));
        // The same values binned in parts of uneven sizes at uneven offsets,
        // as callers do on pieces of one array: the bins must not change.
        std::vector<std::uint32_t> inParts(values.size());
        for (std::size_t begin = 0, part = 3; begin < values.size(); begin += part, part = part * 7 % 4099 + 1) {
            const std::size_t end = std::min(values.size(), begin + part);
            histogramBinIndices(layout, std::span(values).subspan(begin, end - begin),
                                std::span(inParts).subspan(begin, end - begin));
        }
        out.push_back(inParts == bins ? "parts-agree" : "parts-differ");
        return out;
    }
    if (op == "moment32" || op == "moment64") {
        Tokens out;
        if (op == "moment32") {
            const auto m = moment(a.singles());
            if (!m) return {"none"};
            appendNumbers(out, *m);
        } else {
            const auto m = moment(a.list());
            if (!m) return {"none"};
            appendNumbers(out, *m);
        }
        return out;
    }
    std::cerr << "unknown operation " << op << '\n';
    std::exit(2);
}

}  // namespace

int main() {
    return cases::runCaseLines([](const std::string& op, Arguments& a) -> Tokens {
        try {
            return run(op, a);
        } catch (const calcora::NumericsError& e) {
            return {"error", std::to_string(e.integerCode())};
        }
    });
}
