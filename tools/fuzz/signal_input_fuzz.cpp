// libFuzzer target: any text as the number files of `corvelian-tool signal`,
// read as rows of one and of two numbers and as cg's keyed lines. Rows come
// back as columns of one length, or the reader throws std::runtime_error. A cg
// problem it accepts is computed as the tool computes it: the matrix built
// from its diagonals, its product and its preconditioned solve give vectors
// of the matrix's size. Never a crash, a hang or an allocation without bound.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).
// Seeds: small number files and cg files (scripts/fuzz-seeds-signal.sh).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "Calcora/SparseMatrix.h"
#include "SignalInput.h"

namespace {

// The tool refuses answers of more numbers than this.
constexpr double kLargestOutput = 1 << 26;

void readRows(std::string_view text, std::size_t columns) {
    try {
        const tool::signal::Rows rows = tool::signal::readRows(text, "input", columns);
        if (rows.size() != columns || rows[0].empty()) __builtin_trap();
        for (const auto& column : rows)
            if (column.size() != rows[0].size()) __builtin_trap();
    } catch (const std::runtime_error&) {
    }
}

void solve(std::string_view text) {
    tool::signal::CgProblem p;
    try {
        p = tool::signal::readCgProblem(text, "input");
    } catch (const std::runtime_error&) {
        return;
    }
    const auto size = static_cast<std::size_t>(p.size);
    if (p.product.empty() && p.rhs.empty()) return;
    if (static_cast<double>(p.iterations + 2) * static_cast<double>(size) > kLargestOutput) return;
    const auto a = calcora::SparseMatrix::fromDiagonals(p.diagonals, p.offsets, p.size, p.size, p.kind, p.triangle);
    if (!p.product.empty() && (a * calcora::SparseVector(p.product)).data().size() != size) __builtin_trap();
    if (!p.rhs.empty()) {
        const auto apply = [&a, size](bool, bool, std::span<const double> x, std::span<double> y) {
            const auto ax = a * calcora::SparseVector(std::vector<double>(x.begin(), x.end()));
            if (ax.data().size() != size || y.size() != size) __builtin_trap();
            std::copy(ax.data().begin(), ax.data().end(), y.begin());
        };
        std::int64_t seen = 0;
        const auto solution = calcora::conjugateGradientSolve(
            apply, calcora::SparseVector(p.rhs), p.x0, p.iterations, p.jacobi ? &a : nullptr, p.tolerance,
            [&seen, size](std::span<const double> x) {
                if (x.size() != size) __builtin_trap();
                ++seen;
            });
        if (solution.data().size() != size || seen > p.iterations) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    readRows(text, 1);
    readRows(text, 2);
    solve(text);
    return 0;
}
