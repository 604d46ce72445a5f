/*
 * Estimates the derivative of evenly spaced, noisy samples by total-variation regularisation: it
 * seeks a u whose integral follows the data while alpha weighs down its jumps. From n samples
 * differentiate returns n + 1 values. Each round rebuilds L_ from the current u, forms the
 * gradient and solves for a step by conjugate gradients. That solve calls back into applyOperator,
 * which reads alpha, dx_ and L_, so these must be set first.
 */
#include "Calcora/TvRegDiff.h"

#include <charconv>
#include <cmath>
#include <string>

#include "Calcora/ArrayStatistics.h"
#include "Calcora/FatalError.h"
#include "Calcora/StandardOutput.h"

namespace calcora {

namespace {

constexpr const char* kSourceFile = "Calcora/TvRegDiff";
constexpr std::int64_t kInnerIterations = 100;
constexpr double kInnerTolerance = 1e-4;

// printf's "%.3f" in the C locale.
std::string fixed3(double value) {
    // The longest finite result has a sign, 309 digits, the point and 3 decimals: 314 characters,
    // so it fits.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::vector<double> runningSum(const std::vector<double>& values) {
    return cumulativeSum(values);
}

std::optional<TvRegDiff::Scale> TvRegDiff::scaleFromRawValue(std::int64_t raw) {
    if (raw == 0) return Scale::small;
    if (raw == 1) return Scale::large;
    return std::nullopt;
}

// Trapezoidal integral from u[0], leaving out the zero at the start. Half of each end value comes
// off the running sum: with dx_ = 1, {1, 3, 5} gives {2, 6}.
std::vector<double> TvRegDiff::antiderivative(const std::vector<double>& u) const {
    if (u.empty()) return {};
    const std::vector<double> c = runningSum(u);
    const double half = 0.5 * dx_;
    const double start = half * u[0];
    std::vector<double> out(u.size() - 1);
    for (std::size_t j = 1; j < u.size(); ++j)
        out[j - 1] = dx_ * c[j] - (half * u[j] + start);
    return out;
}

// The transpose of antiderivative, built from the total minus running sums: with dx_ = 1, {1, 2}
// gives {1.5, 2.5, 1}. Change both together, or AᵀA loses the symmetry that conjugate gradients
// needs.
std::vector<double> TvRegDiff::antiderivativeAdjoint(const std::vector<double>& w) const {
    const double total = sum(w);
    const std::vector<double> c = runningSum(w);
    const double half = 0.5 * dx_;
    const double whole = total * dx_;
    std::vector<double> out(w.size() + 1);
    out[0] = whole - half * total;
    for (std::size_t j = 0; j < w.size(); ++j)
        out[j + 1] = whole - (dx_ * c[j] - half * w[j]);
    return out;
}

// Computes (αL + AᵀA)x without ever forming the dense AᵀA; y is overwritten.
void TvRegDiff::applyOperator(bool accumulate, bool transpose, std::span<const double> x, std::span<double> y) const {
    if (transpose) fatalError("Transpose L not implemented", kSourceFile, 173);
    if (accumulate) fatalError("accumulate not implemented", kSourceFile, 177);
    const std::vector<double> u(x.begin(), x.end());
    const SparseVector lu = L_ * SparseVector(u);
    const std::vector<double> ata = antiderivativeAdjoint(antiderivative(u));
    const std::span<const double> l = lu.values();
    for (std::size_t i = 0; i < y.size() && i < u.size(); ++i)
        y[i] = alpha * l[i] + ata[i];
}

std::vector<double> TvRegDiff::differentiate(const std::vector<double>& data, const std::vector<double>& u0,
                                             Scale scale, std::optional<double> dx) {
    // Without a spacing the samples share a unit length: 50 of them give 0.02.
    dx_ = dx.value_or(1.0 / static_cast<double>(data.size()));
    if (scale == Scale::large || data.empty()) return {};
    const std::int64_t n = std::ssize(data);
    const std::int64_t m = n + 1;
    n_ = n;
    const SparseMatrix D = SparseMatrix::banded({-1.0 / dx_, 1.0 / dx_}, {0, 1}, n, m);

    std::vector<double> u;
    if (!u0.empty()) {
        if (std::ssize(u0) != m) fatalError("u0 must have " + std::to_string(m) + " elements", kSourceFile, 107);
        u = u0;
    } else {
        u.assign(static_cast<std::size_t>(m), 0.0);
        // Both ends stay 0: data {1, 4, 6} starts from {0, 3, 2, 0}.
        for (std::int64_t k = 1; k < n; ++k)
            u[static_cast<std::size_t>(k)] = data[static_cast<std::size_t>(k)] - data[static_cast<std::size_t>(k - 1)];
    }
    // Negated so that ATb is added in the gradient, and relative to data[0] because the integral
    // starts at zero.
    std::vector<double> shifted(data.size());
    for (std::size_t k = 0; k < data.size(); ++k)
        shifted[k] = data[0] - data[k];
    const std::vector<double> ATb = antiderivativeAdjoint(shifted);

    for (std::int64_t ii = 1; ii <= iterations; ++ii) {
        // The diffusion matrix dx · Dᵀ diag(1/sqrt((Du)² + ep)) D, tridiagonal,
        // stored as its lower triangle.
        const SparseVector du = D * SparseVector(u);
        const std::span<const double> t = du.values();
        std::vector<double> e(static_cast<std::size_t>(n));
        // A positive ep keeps the weight finite where u is flat and t[k] is 0.
        for (std::size_t k = 0; k < e.size(); ++k)
            e[k] = -1.0 / std::sqrt(t[k] * t[k] + ep) / dx_;
        std::vector<double> w(static_cast<std::size_t>(m));
        w[0] = -e[0];
        for (std::size_t j = 1; j + 1 < w.size(); ++j)
            w[j] = -e[j - 1] - e[j];
        w.back() = -e.back();
        L_ = SparseMatrix::fromDiagonals({e, w}, {-1, 0}, m, m, SparseKind::symmetric, SparseTriangle::lower);

        // The gradient α L u + ATb + AᵀA u, summed in this order.
        const std::vector<double> ataU = antiderivativeAdjoint(antiderivative(u));
        const SparseVector lu = L_ * SparseVector(u);
        std::vector<double> g(static_cast<std::size_t>(m));
        for (std::size_t j = 0; j < g.size(); ++j)
            g[j] = (alpha * lu.data()[j] + ATb[j]) + ataU[j];

        const SparseMatrix P = SparseMatrix::diagonal(w) * (alpha / dx_) + 1.0;
        // Copied after L_ is replaced, so the solve sees this round's weights.
        const TvRegDiff self = *this;
        const SparseVector b(g);
        const SparseVector s =
            conjugateGradientSolve([&self](bool accumulate, bool transpose, std::span<const double> x,
                                           std::span<double> y) { self.applyOperator(accumulate, transpose, x, y); },
                                   b, {}, kInnerIterations, &P, kInnerTolerance);

        if (diagnostic) {
            printLine("iteration: " + std::to_string(ii) + "  relative change: " +
                      fixed3(s.norm() / SparseVector(u).norm()) + "  gradient norm: " + fixed3(b.norm()));
        }
        // With L_ held fixed, this step brings αLu + AᵀAu + ATb to about zero; the next round then
        // updates the weights.
        for (std::size_t j = 0; j < u.size(); ++j)
            u[j] -= s.data()[j];
    }
    return u;
}

}  // namespace calcora
