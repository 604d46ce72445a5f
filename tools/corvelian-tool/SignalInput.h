#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Calcora/SparseMatrix.h"

// The number files of `corvelian-tool signal`: one row of numbers per line
// (blank lines and lines starting with '#' are skipped; numbers are separated
// by spaces, tabs or commas), and cg's file of keyed lines. The readers take
// the file's text and its name for the messages; they throw
// std::runtime_error naming the file and line of what they cannot read.
namespace tool::signal {

using Rows = std::vector<std::vector<double>>;

// The start of a bad field for an error message; bytes that are no printable
// text are shown as \xNN.
std::string quoted(std::string_view text);

// A decimal number (a leading '+' allowed); throws std::runtime_error naming
// `where` for anything else.
double parseNumber(std::string_view text, const std::string& where);

// The words of a line, split at spaces, tabs, commas and carriage returns.
std::vector<std::string_view> tokens(std::string_view line);

// The first `columns` numbers of each row, one vector per column; a row with
// fewer numbers or a file without one is refused.
Rows readRows(std::string_view text, const std::string& name, std::size_t columns);

// cg's file: "size N", "kind ordinary|triangular|unitTriangular|symmetric",
// "triangle upper|lower", "diagonal OFFSET v...", "rhs v...", "x0 v...",
// "product v...", "iterations K", "tolerance T", "jacobi".
struct CgProblem {
    std::int64_t size = 0;
    std::optional<calcora::SparseKind> kind;
    std::optional<calcora::SparseTriangle> triangle;
    std::vector<std::vector<double>> diagonals;
    std::vector<std::int64_t> offsets;  // one per diagonal
    std::vector<double> rhs, x0, product;
    std::int64_t iterations = 0;
    double tolerance = 1e-5;
    bool jacobi = false;
};

// The problem of a cg file, checked so that its matrix can be built: a size
// and a diagonal, every diagonal inside the matrix and one value stored at
// least, rhs, x0 and product of the matrix's size when given.
CgProblem readCgProblem(std::string_view text, const std::string& name);

}  // namespace tool::signal
