#pragma once

// The case loop that the numerics, fit and special-function helpers of the
// Python comparisons share: one case a line on standard input, an operation
// and its arguments separated by spaces, one result line each on standard
// output. Numbers and texts travel as CaseText.h writes them; lists are a
// count followed by their elements, "-" stands for an absent argument.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "CaseText.h"
#include "platform/StandardOutput.h"

namespace cases {

using Tokens = std::vector<std::string>;

// The arguments of one case line, read in their order.
class Arguments {
public:
    explicit Arguments(std::istream& in) : in_(in) {}

    std::string word() {
        std::string text;
        in_ >> text;
        return text;
    }
    double number() { return std::strtod(word().c_str(), nullptr); }
    float single() { return static_cast<float>(number()); }
    long long integer() { return std::strtoll(word().c_str(), nullptr, 10); }
    std::optional<double> optionalNumber() {
        const std::string text = word();
        if (text == "-") return std::nullopt;
        return std::strtod(text.c_str(), nullptr);
    }
    std::optional<long long> optionalInteger() {
        const std::string text = word();
        if (text == "-") return std::nullopt;
        return std::strtoll(text.c_str(), nullptr, 10);
    }
    std::vector<double> list() { return elements(integer()); }
    std::optional<std::vector<double>> optionalList() {
        const std::string text = word();
        if (text == "-") return std::nullopt;
        return elements(std::strtoll(text.c_str(), nullptr, 10));
    }
    // A list of 32-bit elements, each travelling as the double that holds it.
    std::vector<float> singles() {
        std::vector<float> values;
        for (const double v : list())
            values.push_back(static_cast<float>(v));
        return values;
    }
    // A text as the hexadecimal of its bytes, "-" for an empty one.
    std::string text() {
        const std::string hex = word();
        if (hex == "-") return {};
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
        return bytes;
    }

private:
    std::vector<double> elements(long long count) {
        std::vector<double> values(static_cast<std::size_t>(count));
        for (double& v : values)
            v = number();
        return values;
    }

    std::istream& in_;
};

// Runs every case line of standard input through run(operation, arguments),
// which gives the result tokens, and writes the result lines when the input
// ends: the tokens, then "|" and the hexadecimal of the lines the library
// printed while running that case ("-" for none).
template <typename Run>
int runCaseLines(Run run) {
    std::string printed;
    const platform::ScopedOutputSink sink([&printed](std::string_view lines) { printed.append(lines); });
    std::string line;
    std::string out;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string op;
        in >> op;
        Arguments arguments(in);
        printed.clear();
        const Tokens tokens = run(op, arguments);
        for (const std::string& t : tokens) {
            out += t;
            out += ' ';
        }
        out += "| ";
        out += hexText(printed);
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace cases
