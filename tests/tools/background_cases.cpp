// background_cases < CASES
//
// A helper of the Python comparison of the background model's user points and
// subtraction (tests/Calcora/test_background_reference_cases.py): each line is
// one run on a fresh background, first its model code and flat level, then
// its operations; the result line has one group of tokens per operation.
//
//   RUN := MODEL FLAT TABLES OP...     (TABLES: "empty" or "absent")
//   OP  := add T A | remove T | update T A K | nearest T | value T
//        | subtract COUNT T... COUNT D... | table
//
// Numbers travel as C hexadecimal floats (CaseText.h). Results: add gives the
// new index, nearest an index or "none", value a number, subtract the count
// and the values, table the two tables (count and values each, "absent" for
// an absent one); an operation that throws gives "error N" and the run goes on.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Calcora/Background.h"
#include "CaseText.h"

namespace {

using cases::hexNumber;

double number(std::istringstream& in) {
    std::string text;
    in >> text;
    return std::strtod(text.c_str(), nullptr);
}

std::vector<double> list(std::istringstream& in) {
    long long count = 0;
    in >> count;
    std::vector<double> values(static_cast<std::size_t>(count));
    for (double& v : values)
        v = number(in);
    return values;
}

void appendTable(std::string& out, const std::optional<std::vector<float>>& table) {
    if (!table) {
        out += "absent ";
        return;
    }
    out += std::to_string(table->size()) + ' ';
    for (const float v : *table)
        out += hexNumber(v) + ' ';
}

}  // namespace

int main() {
    std::string line;
    std::string out;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        long long model = 0;
        in >> model;
        const double flat = number(in);
        std::string tables;
        in >> tables;
        // The no-argument background has no user tables; the table one has them empty.
        const auto made = tables == "empty"
                              ? std::make_unique<calcora::Background>(std::vector<float>{}, std::vector<float>{})
                              : std::make_unique<calcora::Background>();
        calcora::Background& background = *made;
        background.setModel(model);
        background.setFlatModel(static_cast<float>(flat));
        std::string op;
        while (in >> op) {
            try {
                if (op == "add") {
                    const double t = number(in);
                    const double a = number(in);
                    out += std::to_string(background.addUserPoint({t, a})) + ' ';
                } else if (op == "remove") {
                    background.removeUserPoint(number(in));
                    out += "ok ";
                } else if (op == "update") {
                    const double t = number(in);
                    const double a = number(in);
                    long long k = 0;
                    in >> k;
                    background.updateUserPoint({t, a}, k);
                    out += "ok ";
                } else if (op == "nearest") {
                    const auto k = background.nearestUserPointIndex(number(in));
                    out += (k ? std::to_string(*k) : std::string("none")) + ' ';
                } else if (op == "value") {
                    out += hexNumber(background.valueAtTime(number(in))) + ' ';
                } else if (op == "subtract") {
                    const auto times = list(in);
                    std::vector<float> data;
                    for (const double v : list(in))
                        data.push_back(static_cast<float>(v));
                    const auto result = background.subtracted(times, data);
                    out += std::to_string(result.size()) + ' ';
                    for (const float v : result)
                        out += hexNumber(v) + ' ';
                } else if (op == "table") {
                    appendTable(out, background.userModelTime());
                    appendTable(out, background.userModelAmplitude());
                } else {
                    std::cerr << "unknown operation " << op << '\n';
                    return 2;
                }
            } catch (const calcora::Background::Error& e) {
                out += "error " + std::to_string(static_cast<int>(e.code())) + ' ';
            }
            out += "; ";
        }
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
