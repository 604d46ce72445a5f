/*
 * Parses text into numbers: either plain columns, or keyword lines that describe a matrix by its
 * diagonals together with some vectors and settings. Both readers go through forEachLine, which
 * cuts a line into words with tokens and passes them on with their place as "name:line".
 * parseNumber puts that place in front of its error, so a bad word can be found in the input.
 * readCgProblem takes its lines in whatever order they come and checks how they fit together once
 * all are read.
 */
#include "SignalInput.h"

#include "ShownText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tool::signal {

namespace {

// With the largest size, 1 << 24 columns, this leaves room for 16 diagonals.
constexpr double kLargestMatrixWork = 1u << 28;  // columns times diagonals of cg's matrix

// Each line's words; blank lines and comments skipped. Calls visit(words, where).
// A line ends in LF, CR LF or a lone CR (a file saved with classic Mac line
// ends would otherwise be one row).
template <class Visit>
void forEachLine(std::string_view text, const std::string& name, Visit&& visit) {
    // Blank lines and comments are counted too, so the number in where is the line's place in the
    // text. The words are views into text and last as long as it does.
    std::string_view rest = text;
    std::size_t number = 0;
    while (!rest.empty()) {
        ++number;
        const std::size_t end = rest.find_first_of("\r\n");
        const std::string_view line = rest.substr(0, end);
        // CR LF is skipped as one line end; taken as two, it would add an empty line and put the
        // later line numbers out.
        if (end == std::string_view::npos) rest = {};
        else rest = rest.substr(rest.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1);
        const auto words = tokens(line);
        // tokens yields no empty word, so front() has a character to read. Only a # that starts
        // the first word makes a comment; elsewhere in the line it is part of a word.
        if (words.empty() || words[0].front() == '#') continue;
        visit(words, name + ":" + std::to_string(number));
    }
}

}  // namespace

std::string quoted(std::string_view text) { return shownText(text, 40, "'", "..."); }

// The whole word must be a number in the range of a double, otherwise this throws. from_chars
// takes no leading plus sign, so it is skipped.
double parseNumber(std::string_view text, const std::string& where) {
    double value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (!text.empty() && *begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end) throw std::runtime_error(where + ": not a number: " + quoted(text));
    return value;
}

// A run of blanks, tabs, commas and CRs counts as one separator, so "1,,2" gives two words and an
// empty column is not kept.
std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',' || line[i] == '\r'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',' && line[i] != '\r')
            ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The result is ordered by column: the lines "1,2" and "3,4" give rows[0] = {1, 3} and rows[1] =
// {2, 4}. columns must be at least 1, as rows[0] is read at the end. Words past the wanted columns
// are ignored without being parsed.
Rows readRows(std::string_view text, const std::string& name, std::size_t columns) {
    Rows rows(columns);
    forEachLine(text, name, [&](const std::vector<std::string_view>& words, const std::string& where) {
        if (words.size() < columns)
            throw std::runtime_error(where + ": " + std::to_string(columns) + " numbers expected");
        for (std::size_t c = 0; c < columns; ++c)
            rows[c].push_back(parseNumber(words[c], where));
    });
    if (rows[0].empty()) throw std::runtime_error(name + ": no numbers");
    return rows;
}

CgProblem readCgProblem(std::string_view text, const std::string& name) {
    CgProblem p;
    const auto values = [](const std::vector<std::string_view>& words, std::size_t from, const std::string& where) {
        std::vector<double> out;
        for (std::size_t i = from; i < words.size(); ++i)
            out.push_back(parseNumber(words[i], where));
        return out;
    };
    const auto integer = [](std::string_view word, const std::string& where, std::int64_t lo, std::int64_t hi) {
        const double v = parseNumber(word, where);
        // Written as a negated range test so that a NaN, which fails both comparisons, is refused
        // too. The range is checked before the cast, so the value fits the integer. "1e3" passes
        // as 1000, while 2.5 does not.
        if (!(v >= static_cast<double>(lo) && v <= static_cast<double>(hi)) || std::floor(v) != v)
            throw std::runtime_error(where + ": an integer in " + std::to_string(lo) + " ... " + std::to_string(hi) +
                                     " expected");
        return static_cast<std::int64_t>(v);
    };
    forEachLine(text, name, [&](const std::vector<std::string_view>& words, const std::string& where) {
        const std::string_view key = words[0];
        const auto second = [&]() -> std::string_view {
            if (words.size() < 2) throw std::runtime_error(where + ": a value is missing");
            return words[1];
        };
        if (key == "size") {
            p.size = integer(second(), where, 1, 1 << 24);
        } else if (key == "kind") {
            const auto v = second();
            // A throw as the last branch does not affect the type of the expression, which stays
            // that of the enum.
            p.kind = v == "ordinary"         ? calcora::SparseKind::ordinary
                     : v == "triangular"     ? calcora::SparseKind::triangular
                     : v == "unitTriangular" ? calcora::SparseKind::unitTriangular
                     : v == "symmetric"      ? calcora::SparseKind::symmetric
                                             : throw std::runtime_error(where + ": unknown kind " + quoted(v));
        } else if (key == "triangle") {
            const auto v = second();
            p.triangle = v == "upper"   ? calcora::SparseTriangle::upper
                         : v == "lower" ? calcora::SparseTriangle::lower
                                        : throw std::runtime_error(where + ": unknown triangle " + quoted(v));
        } else if (key == "diagonal") {
            // Each diagonal line adds one entry to both vectors, so offsets[j] belongs to
            // diagonals[j]. The other keywords replace what an earlier line of the same kind set.
            p.offsets.push_back(integer(second(), where, -(1 << 24), 1 << 24));
            p.diagonals.push_back(values(words, 2, where));
        } else if (key == "rhs") {
            p.rhs = values(words, 1, where);
        } else if (key == "x0") {
            p.x0 = values(words, 1, where);
        } else if (key == "product") {
            p.product = values(words, 1, where);
        } else if (key == "iterations") {
            p.iterations = integer(second(), where, 0, 100000);
        } else if (key == "tolerance") {
            p.tolerance = parseNumber(second(), where);
        } else if (key == "jacobi") {
            p.jacobi = true;
        } else {
            throw std::runtime_error(where + ": unknown line " + quoted(key));
        }
    });
    const std::int64_t size = p.size;
    // The size line accepts nothing below 1, so 0 is taken to mean that there was none.
    if (size == 0 || p.diagonals.empty()) throw std::runtime_error(name + ": size and diagonals are needed");
    // Building the matrix looks at every diagonal in every column.
    if (static_cast<double>(size) * static_cast<double>(p.diagonals.size()) > kLargestMatrixWork)
        throw std::runtime_error(name + ": a matrix of " + std::to_string(size) + " columns and " +
                                 std::to_string(p.diagonals.size()) + " diagonals is more than the tool builds");
    // Keep within the constructor's limits: every generated row inside the matrix, one value at least.
    std::size_t stored = 0;
    // Value i of a diagonal lies in column i and row i - offset. With size 3 and offset 1, the
    // values "0 5 6" put 5 in row 0 and 6 in row 1, and the leading 0 is skipped. With offset -1 a
    // third value would fall in row 3, outside the matrix, so just two may be given.
    for (std::size_t j = 0; j < p.diagonals.size(); ++j) {
        const auto used = std::min<std::int64_t>(size, std::ssize(p.diagonals[j]));
        for (std::int64_t i = std::max<std::int64_t>(0, p.offsets[j]); i < used; ++i, ++stored)
            if (i - p.offsets[j] >= size) throw std::runtime_error(name + ": a diagonal reaches outside the matrix");
    }
    // This happens for example when each offset is at least size, or when the diagonal lines hold
    // no values after the offset.
    if (stored == 0) throw std::runtime_error(name + ": the diagonals store no value");
    if (!p.rhs.empty() && std::ssize(p.rhs) != size) throw std::runtime_error(name + ": rhs must hold size values");
    // Compared with rhs, whose length was checked just before, so an x0 line without a rhs line is
    // refused as well.
    if (!p.x0.empty() && p.x0.size() != p.rhs.size()) throw std::runtime_error(name + ": x0 must hold size values");
    if (!p.product.empty() && std::ssize(p.product) != size)
        throw std::runtime_error(name + ": product must hold size values");
    return p;
}

}  // namespace tool::signal
