#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Calcora/SparseMatrix.h"

// Total-variation regularised differentiation of a noisy, uniformly sampled
// series (Chartrand's method, small-scale form): the derivative u on the
// n + 1 grid points is found by lagged-diffusivity iterations, each solving a
// linear system with conjugate gradients over a matrix-free operator.
namespace calcora {

// Prefix sums: element k is the sum of elements 0 ... k.
std::vector<double> runningSum(const std::vector<double>& values);

class TvRegDiff {
public:
    // Stored as the raw value.
    enum class Scale : int {
        small = 0,
        large = 1,
    };
    static std::optional<Scale> scaleFromRawValue(std::int64_t raw);

    TvRegDiff() = default;
    TvRegDiff(std::int64_t iterations, double alpha, double ep, bool diagnostic)
        : iterations(iterations), alpha(alpha), ep(ep), diagnostic(diagnostic) {}

    std::int64_t iterations = 100;  // outer iterations
    double alpha = 0.2;             // regularisation weight
    double ep = 1e-6;               // keeps the total-variation weight finite
    bool diagnostic = true;         // one line per iteration on standard output

    // The derivative of `data` (n values, spacing dx; absent: 1/n) on n + 1
    // grid points, starting from u0 (n + 1 values; empty: the plain
    // differences with 0 at both ends). A u0 of any other length stops the
    // process ("u0 must have <n + 1> elements"). Empty data give an empty
    // result; fewer than one iteration gives the start. The large scale has
    // no method: it records dx and gives an empty result. Records dx, n and
    // the diffusion matrix of the last iteration.
    std::vector<double> differentiate(const std::vector<double>& data, const std::vector<double>& u0, Scale scale,
                                      std::optional<double> dx);

    // The trapezoidal antiderivative A: n + 1 values to n, A(u)_k the integral
    // of u from grid point 0 to k + 1 (on the current dx).
    std::vector<double> antiderivative(const std::vector<double>& u) const;
    // Its adjoint Aᵀ: n values to n + 1.
    std::vector<double> antiderivativeAdjoint(const std::vector<double>& w) const;
    // y = α L x + Aᵀ A x over the n + 1 values: the operator of the inner
    // solve. Transposed or accumulating requests stop the process.
    void applyOperator(bool accumulate, bool transpose, std::span<const double> x, std::span<double> y) const;

    std::int64_t n() const { return n_; }
    const SparseMatrix& L() const { return L_; }
    double dx() const { return dx_; }

private:
    std::int64_t n_ = 0;
    SparseMatrix L_;
    double dx_ = 0;
};

}  // namespace calcora
