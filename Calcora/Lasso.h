#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Low-quantile regression splines with an L1 (lasso) penalty: a smooth lower
// envelope of a sampled signal.
//
// Four layers: the truncated-power spline basis on an even grid over [0, 1];
// the bounded linear program solved by the Frisch–Newton primal–dual
// interior-point method (Mehrotra predictor–corrector) on dense normal
// equations through BLAS and LAPACK; the L1-penalised quantile regression as
// that program, with its residuals, GACV and SIC; and the spline fit that scans
// the penalty weight over eleven decades.
//
// Every function is pure and may run on any thread. The solver, the regression
// and the scan write their progress lines to standard output (printLine); lines
// of concurrent calls interleave.
namespace calcora {

using DesignRows = std::vector<std::vector<double>>;

// The knots k_j = j/(K + 1), j = 1 … K, and n rows [1, t, t², …, t^q, T_1, …, T_K]
// over t_i = i/(n − 1), with T_j = (t − k_j)^q for t ≥ k_j and 0 below (0 on a
// knot). n = 0 gives no rows; n = 1 one row at t = 0. Needs q ≥ 2 and K ≥ 1
// (NumericsError::invalidArgument otherwise).
std::pair<std::vector<double>, DesignRows> truncatedPowerBasis(std::int64_t n, std::int64_t q, std::int64_t K);

// M = Σ d_i a_i a_iᵀ (upper triangle of the p × p column-major M), then the
// Cholesky factor of M in M and the solution of M v' = v in v (LAPACK dposv).
// Returns LAPACK's status: 0, or k > 0 when the leading minor of order k is not
// positive definite.
int normalStep(const DesignRows& rows, const std::vector<double>& d, std::vector<double>& v, std::vector<double>& M);

// [main iterations, corrector steps, N].
using IterationRecord = std::array<std::int64_t, 3>;

struct FrischNewtonResult {
    std::vector<double> y;  // the dual vector (p values); empty after a failed factorisation
    IterationRecord iterations{};
    int status = 0;  // 0, or the LAPACK status of the failing factorisation or solve
};

// Minimises cᵀx subject to Σ x_i a_i = b and 0 ≤ x_i ≤ u_i from the interior
// starting point x, for at most maxIterations steps or until the duality gap
// is at most eps; beta (< 1) keeps each step inside the bounds. Writes
// "#: <iterations> gap: <gap>" at the end. N and p must be below 2^31
// (NumericsError::invalidArgument otherwise, as for vectors of the wrong length).
FrischNewtonResult lpFrischNewton(const DesignRows& a, const std::vector<double>& c, const std::vector<double>& b,
                                  std::vector<double> u, std::vector<double> x, std::int64_t maxIterations,
                                  double beta, double eps);

struct LassoFit {
    std::vector<double> coefficients;  // β, intercept first; empty when the solver failed
    std::vector<double> residuals;     // y_i − X_i·β (y when there are no coefficients)
    double tau = 0;
    double lambda = 0;
    double gacv = 0;
    double sic = 0;
    IterationRecord iterations{};
    int status = 0;  // the solver's status
};

// Minimises Σ ρ_τ(y_i − X_i·β) + (λ/2)·Σ_{j≥1} |β_j| (the intercept is not
// penalised) as a bounded linear program with p − 1 penalty rows, at most 75
// iterations, writing "info: <status> number of iterrations: [main, corrector,
// N]" and "g: … df: … gacv: … sic: …". A failed factorisation leaves the fit
// without coefficients; nothing is thrown for it. X needs at least one row of
// p ≥ 1 entries, all rows alike (NumericsError::invalidArgument), and as many
// rows as y has values: otherwise the program stops ("x and y don't match n").
LassoFit lassoQuantileRegression(const DesignRows& X, const std::vector<double>& y, double tau, double lambda,
                                 double beta, double eps);

// The eleven regressions of a spline fit and the one chosen.
struct SplineLassoScan {
    std::vector<double> knots;
    std::vector<LassoFit> fits;   // λ = 1e-10, 1e-9, …, 1 in this order
    std::optional<std::size_t> chosen;  // the fit with the smallest SIC among those with finite coefficients
    std::vector<float> fitted;          // the data minus the chosen fit's residuals; empty without one
};

// Fits the data (on an even grid over [0, 1]) with a degree-q spline of K
// knots at quantile tau for λ = 10^(i − 10), i = 0 … 10, with tolerance 1e-6,
// writing a "lambda: … gacv: … sic: …" line for each. Of the fits whose solve
// succeeded with finite coefficients the one with the smallest SIC is chosen
// (NaN counts as largest; on a tie the larger λ). Fewer than two values: no regression, the data come
// back as the fitted values.
SplineLassoScan splineLassoScan(const std::vector<float>& data, std::int64_t q, std::int64_t K, float tau, float beta);

// The fitted values of splineLassoScan: one per data value, or empty when every
// regression failed.
std::vector<float> splineLassoFit(const std::vector<float>& data, std::int64_t q, std::int64_t K, float tau,
                                  float beta);

}  // namespace calcora
