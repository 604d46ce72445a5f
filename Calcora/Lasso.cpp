/*
 * Fits quantile regressions with a penalty on the coefficients' absolute values by solving a
 * bounded linear program with a primal-dual interior-point method. Program holds the data rows and
 * penalty rows together with their transpose; regress sets the penalty, builds cost and right-hand
 * side, runs frischNewton and turns its dual solution into coefficients, residuals and two
 * selection scores. splineLassoScan does this for a truncated power spline basis over a series of
 * penalties and keeps the best-scoring fit. One Program and its Workspace serve successive fits,
 * so each fit has to reset the penalty, bounds and start first, as regress does.
 */
#include "Calcora/Lasso.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

#include "Calcora/LassoKernels.h"
#include "Calcora/NumericsError.h"
#include "Calcora/StandardOutput.h"
#include "Tessel/NumberText.h"

extern "C" {
// LAPACK's Cholesky solvers (Fortran interface; the trailing argument is the
// hidden length of the character argument).
void dposv_(const char* uplo, const int* n, const int* nrhs, double* a, const int* lda, double* b, const int* ldb,
            int* info, std::size_t uploLength);
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda, double* b,
             const int* ldb, int* info, std::size_t uploLength);
}

namespace calcora {
namespace {

using tessel::shortestText;

// Stands for "no limit" in the ratio tests: if no component shrinks, the bound survives and is
// then cut to a full step of 1.
constexpr double kStepBound = 1e20;

// A dense row-major matrix whose rows are padded with zeros as the kernels
// need them (`stride` values apart).
struct Matrix {
    std::vector<double> values;
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::size_t stride = 0;

    Matrix() = default;
    Matrix(std::size_t rowCount, std::size_t columnCount)
        : values(rowCount * lassokernels::padded(columnCount), 0.0),
          rows(rowCount),
          columns(columnCount),
          stride(lassokernels::padded(columnCount)) {}

    const double* data() const { return values.data(); }
    double* row(std::size_t i) { return values.data() + i * stride; }
    const double* row(std::size_t i) const { return values.data() + i * stride; }
};

// BLAS and LAPACK take int sizes here, so a count is checked before the narrowing casts elsewhere
// rely on it.
int blasSize(std::size_t count, const char* what) {
    if (count >= (std::size_t{1} << 31))
        throw NumericsError::invalidArgument(std::string(what) + " must be below 2^31");
    return static_cast<int>(count);
}

// p columns of the first row; every row must have them.
std::size_t columnCount(const DesignRows& rows) {
    const std::size_t p = rows.empty() ? 0 : rows.front().size();
    for (const auto& row : rows) {
        if (row.size() != p) throw NumericsError::invalidArgument("every row of the matrix must have the same length");
    }
    return p;
}

// Copies only the real columns; the padding at the end of each row keeps the zeros from the
// constructor.
Matrix flatten(const DesignRows& rows) {
    Matrix m(rows.size(), columnCount(rows));
    for (std::size_t i = 0; i < rows.size(); ++i)
        std::copy(rows[i].begin(), rows[i].end(), m.row(i));
    return m;
}

// M = Σ d_i a_i a_iᵀ in the upper triangle of the column-major p × p matrix M,
// the rows taken in order. `work` holds the padded accumulation.
void normalMatrix(const Matrix& a, const double* d, double* M, std::vector<double>& work) {
    const std::size_t p = a.columns;
    const std::size_t ld = a.stride;
    work.assign(ld * p, 0.0);
    lassokernels::accumulateNormal(a.data(), a.rows, p, a.stride, d, work.data(), ld);
    // Column j takes its entries 0 to j. What lies below the diagonal of M is left alone, as the
    // solvers are called with "U" and do not read it.
    for (std::size_t j = 0; j < p; ++j)
        std::copy(work.data() + j * ld, work.data() + j * ld + j + 1, M + j * p);
}

// Solves (Σ d_i a_i a_iᵀ) v = v in place. Afterwards M holds the Cholesky factor, which the
// corrector step uses again. A positive return value means the matrix was not positive definite,
// and v is then no solution. The caller must have checked the column count with blasSize.
int solveNormal(const Matrix& a, const double* d, double* v, double* M, std::vector<double>& scaled) {
    normalMatrix(a, d, M, scaled);
    const int p = static_cast<int>(a.columns);
    const int one = 1;
    int info = 0;
    dposv_("U", &p, &one, M, &p, v, &p, &info, 1);
    return info;
}

// out = α·Aᵀv + β·out (a p-vector from an N-vector).
void transposedProduct(const Matrix& a, double alpha, const double* v, double beta, double* out) {
    lassokernels::transposedProduct(a.data(), a.rows, a.columns, a.stride, alpha, v, beta, out);
}

// The transpose of A, columns × rows, for the row products.
struct Transposed {
    std::vector<double> values;
    std::size_t stride = 0;

    Transposed() = default;
    explicit Transposed(const Matrix& a) : values(a.columns * a.rows), stride(a.rows) {
        for (std::size_t i = 0; i < a.rows; ++i) {
            const double* row = a.row(i);
            for (std::size_t k = 0; k < a.columns; ++k)
                values[k * stride + i] = row[k];
        }
    }
};

// out = α·A·v + β·out (the N row products).
void rowProducts(const Matrix& a, const Transposed& at, double alpha, const double* v, double beta, double* out) {
    lassokernels::rowProducts(at.values.data(), a.rows, a.columns, at.stride, alpha, v, beta, out);
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
    return cblas_ddot(static_cast<int>(a.size()), a.data(), 1, b.data(), 1);
}

void axpy(double alpha, const std::vector<double>& x, std::vector<double>& y) {
    cblas_daxpy(static_cast<int>(x.size()), alpha, x.data(), 1, y.data(), 1);
}

// The solver's vectors, kept from one solve to the next.
struct Workspace {
    std::vector<double> s, z, w, d, dx, ds, dz, dw, dr, dy, rhs, M, normal;
};

// The bounds u and the start x are changed in place.
FrischNewtonResult frischNewton(const Matrix& a, const Transposed& at, const std::vector<double>& c,
                                const std::vector<double>& b, std::vector<double>& u, std::vector<double>& x,
                                std::int64_t maxIterations, double beta, double eps, Workspace& work) {
    const std::size_t N = a.rows;
    const std::size_t p = a.columns;
    const int n = blasSize(N, "the number of rows");
    blasSize(p, "the number of columns");
    if (c.size() != N || u.size() != N || x.size() != N || b.size() != p)
        throw NumericsError::invalidArgument("the cost, bound and start vectors need one value per row, the "
                                             "right-hand side one per column");

    FrischNewtonResult result;
    result.iterations = {0, 0, static_cast<std::int64_t>(N)};
    // Resizing may leave values from the previous solve, which is harmless because each of these
    // vectors is written before it is read.
    for (auto* v : {&work.s, &work.z, &work.w, &work.dx, &work.ds, &work.dz, &work.dw, &work.dr})
        v->resize(N);
    work.d.assign(N, 1.0);
    work.dy.resize(p);
    work.rhs.resize(p);
    work.M.assign(p * p, 0.0);
    auto& [s, z, w, d, dx, ds, dz, dw, dr, dy, rhs, M, scaled] = work;
    std::vector<double> y(p);

    // The least-squares start.
    transposedProduct(a, 1.0, c.data(), 0.0, y.data());
    // With all weights 1 this solves the normal equations for A·y ≈ c. On failure the result
    // carries LAPACK's code and an empty y, which callers use to recognise an unsolved program.
    if (const int info = solveNormal(a, d.data(), y.data(), M.data(), scaled); info != 0) {
        result.status = info;
        return result;
    }
    // s serves as scratch here: it holds the residual c − A·y until the loop below has split it
    // into z and w.
    cblas_dcopy(n, c.data(), 1, s.data(), 1);
    rowProducts(a, at, -1.0, y.data(), 1.0, s.data());
    for (std::size_t i = 0; i < N; ++i) {
        // Both branches keep z − w equal to the residual: 0.3 gives z = 0.3, w = 0. Near zero both
        // parts get eps added, since z = w = 0 would make the weight d divide by zero in the first
        // iteration.
        if (std::abs(s[i]) < eps) {
            z[i] = std::max(s[i], 0.0) + eps;
            w[i] = std::max(-s[i], 0.0) + eps;
        } else {
            z[i] = std::max(s[i], 0.0);
            w[i] = std::max(-s[i], 0.0);
        }
        // The slack to the upper bound. x has to start strictly between 0 and u, because the
        // iteration divides by both x and s.
        s[i] = u[i] - x[i];
    }
    double gap = dot(z, x) + dot(w, s);

    // The workspace is captured by member: clang 14 cannot capture structured bindings.
    const auto ratioTests = [&x, &s = work.s, &z = work.z, &w = work.w, &dx = work.dx, &ds = work.ds, &dz = work.dz,
                             &dw = work.dw](std::size_t i, double& deltap, double& deltad) {
        // Finds the longest step that keeps x and s (deltap) and z and w (deltad) from going
        // negative. With x = 0.5 and dx = -2 the limit is 0.25; a beta of 0.99 later shortens it
        // to 0.2475, so the point stays inside.
        if (dx[i] < 0) deltap = std::min(deltap, -x[i] / dx[i]);
        if (ds[i] < 0) deltap = std::min(deltap, -s[i] / ds[i]);
        if (dz[i] < 0) deltad = std::min(deltad, -z[i] / dz[i]);
        if (dw[i] < 0) deltad = std::min(deltad, -w[i] / dw[i]);
    };

    // A NaN gap fails the comparison and ends the loop as well, so the caller has to check that
    // the coefficients are finite.
    while (gap > eps && result.iterations[0] < maxIterations) {
        ++result.iterations[0];
        result.status = 0;

        // Predictor (affine-scaling) step.
        for (std::size_t i = 0; i < N; ++i) {
            d[i] = 1.0 / (z[i] / x[i] + w[i] / s[i]);
            // ds and dz are borrowed for z − w and its weighted form while the right-hand side is
            // built; the real steps replace them below.
            ds[i] = z[i] - w[i];
            dz[i] = d[i] * ds[i];
        }
        cblas_dcopy(static_cast<int>(p), b.data(), 1, dy.data(), 1);
        // Adds b − Aᵀx, the amount by which the equality constraints are still missed. The start
        // therefore need not satisfy them.
        transposedProduct(a, -1.0, x.data(), 1.0, dy.data());
        transposedProduct(a, 1.0, dz.data(), 1.0, dy.data());
        // The solve overwrites dy, and the corrector needs this right-hand side again.
        cblas_dcopy(static_cast<int>(p), dy.data(), 1, rhs.data(), 1);
        if (const int info = solveNormal(a, d.data(), dy.data(), M.data(), scaled); info != 0) {
            result.status = info;
            return result;
        }
        rowProducts(a, at, 1.0, dy.data(), -1.0, ds.data());
        double deltap = kStepBound;
        double deltad = kStepBound;
        for (std::size_t i = 0; i < N; ++i) {
            dx[i] = d[i] * ds[i];
            // x + s has to stay equal to the bound, so the slack moves by exactly the opposite
            // amount.
            ds[i] = -dx[i];
            dz[i] = -z[i] * (dx[i] / x[i] + 1.0);
            dw[i] = -w[i] * (ds[i] / s[i] + 1.0);
            ratioTests(i, deltap, deltad);
        }
        // beta below 1 stops short of the boundary, and no step is longer than the full Newton
        // step.
        deltap = std::min(beta * deltap, 1.0);
        deltad = std::min(beta * deltad, 1.0);

        if (std::min(deltap, deltad) < 1.0) {
            // Corrector: re-centre towards mu with the factor kept from the predictor.
            ++result.iterations[1];
            double mu = dot(x, z) + dot(s, w);
            // The gap that the predictor step would leave. Its ratio to the present gap sets the
            // target: a gap of 8 that would fall to 4 gives 8 · 0.5³ = 1, spread over the 2N
            // products x·z and s·w.
            const double g = mu + deltap * dot(dx, z) + deltad * dot(dz, x) + deltap * deltad * dot(dz, dx) +
                             deltap * dot(ds, w) + deltad * dot(dw, s) + deltap * deltad * dot(ds, dw);
            const double ratio = g / mu;
            mu = mu * (ratio * ratio * ratio) / (2.0 * static_cast<double>(N));
            // Carries the centring target and the predictor's second-order products, so it has to
            // be computed before dx, ds, dz and dw are overwritten.
            for (std::size_t i = 0; i < N; ++i)
                dr[i] = d[i] * (mu * (1.0 / s[i] - 1.0 / x[i]) + dx[i] * dz[i] / x[i] - ds[i] * dw[i] / s[i]);
            // Brings the saved right-hand side back into dy; the predictor's dy, now in rhs, is
            // not used again.
            cblas_dswap(static_cast<int>(p), rhs.data(), 1, dy.data(), 1);
            transposedProduct(a, 1.0, dr.data(), 1.0, dy.data());
            const int pi = static_cast<int>(p);
            const int one = 1;
            int info = 0;
            dpotrs_("U", &pi, &one, M.data(), &pi, dy.data(), &pi, &info, 1);
            result.status = info;
            // u becomes scratch for A·dy. Its bounds are no longer needed, as s has carried the
            // distance to them since the start.
            rowProducts(a, at, 1.0, dy.data(), 0.0, u.data());
            deltap = kStepBound;
            deltad = kStepBound;
            for (std::size_t i = 0; i < N; ++i) {
                // Both products need the predictor's steps, which the next lines replace.
                const double dxdz = dx[i] * dz[i];
                const double dsdw = ds[i] * dw[i];
                dx[i] = d[i] * (u[i] - z[i] + w[i]) - dr[i];
                ds[i] = -dx[i];
                dz[i] = -z[i] + (mu - z[i] * dx[i] - dxdz) / x[i];
                dw[i] = -w[i] + (mu - w[i] * ds[i] - dsdw) / s[i];
                ratioTests(i, deltap, deltad);
            }
            deltap = std::min(beta * deltap, 1.0);
            deltad = std::min(beta * deltad, 1.0);
        }

        // x and s share one step length and y, z and w the other; mixing them would break x + s =
        // u or A·y + z − w = c.
        axpy(deltap, dx, x);
        axpy(deltap, ds, s);
        axpy(deltad, dy, y);
        axpy(deltad, dz, z);
        axpy(deltad, dw, w);
        gap = dot(z, x) + dot(w, s);
    }
    printLine("#: " + tessel::integerText(result.iterations[0]) + " gap: " + shortestText(gap));
    result.y = std::move(y);
    return result;
}

// The check function ρ_τ.
double checkLoss(double r, double tau) {
    return r > 0 ? tau * r : (tau - 1.0) * r;
}

// The regression's linear program: the data rows X, then one penalty row λ·e_j
// per penalised coefficient, with its transpose; the penalty is set per fit.
struct Program {
    Matrix a;
    Transposed at;
    std::size_t n = 0;
    std::vector<double> columnSums;  // of the data rows
    std::vector<double> bounds, start;
    Workspace work;

    // n data rows of p values, row i written by fill(i, row).
    Program(std::size_t rows, std::size_t p, const std::function<void(std::size_t, double*)>& fill)
        : a(rows + (p == 0 ? 0 : p - 1), p), n(rows) {
        if (rows == 0 || p == 0)
            throw NumericsError::invalidArgument("the regression needs at least one row and one column");
        for (std::size_t i = 0; i < n; ++i)
            fill(i, a.row(i));
        at = Transposed(a);
        columnSums.resize(p);
        for (std::size_t j = 0; j < p; ++j) {
            // Summed once over the data rows alone, as they stay the same whatever the penalty is.
            long double sum = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                sum += a.row(i)[j];
            columnSums[j] = static_cast<double>(sum);
        }
    }

    // Writes the matrix and its transpose together, since the solver uses both in one step. Column
    // 0, the constant term in the spline basis, gets no penalty: with 5 data rows and 3 columns,
    // row 5 holds lambda in column 1 and row 6 in column 2.
    void setPenalty(double lambda) {
        for (std::size_t r = 0; r + 1 < a.columns; ++r) {
            a.row(n + r)[r + 1] = lambda;
            at.values[(r + 1) * at.stride + n + r] = lambda;
        }
    }
};

LassoFit regress(Program& program, const std::vector<double>& y, double tau, double lambda, double beta, double eps) {
    program.setPenalty(lambda);
    const Matrix& A = program.a;
    const std::size_t n = program.n;
    const std::size_t p = A.columns;
    const std::size_t N = A.rows;

    // The data rows cost -y and the penalty rows 0, their target value. Because of this sign the
    // solver's y comes out as the negated coefficients.
    std::vector<double> c(N, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        c[i] = -y[i];
    std::vector<double> b(p, 0.0);
    // Each row adds its entries times one minus its quantile. Penalty rows count as tau = 0.5,
    // hence lambda / 2, and each costs lambda·|coefficient| / 2 in the objective.
    for (std::size_t j = 0; j < p; ++j)
        b[j] = (1.0 - tau) * program.columnSums[j] + (j == 0 ? 0.0 : lambda / 2.0);

    // Refilled for each fit because the solver overwrites both; 0.5 lies strictly inside the range
    // 0 to 1.
    program.bounds.assign(N, 1.0);
    program.start.assign(N, 0.5);
    const FrischNewtonResult solved =
        frischNewton(A, program.at, c, b, program.bounds, program.start, 75, beta, eps, program.work);
    printLine("info: " + std::to_string(solved.status) + " number of iterrations: " +
              tessel::arrayText(std::vector<std::int64_t>(solved.iterations.begin(), solved.iterations.end())));

    LassoFit fit;
    fit.tau = tau;
    fit.lambda = lambda;
    fit.iterations = solved.iterations;
    fit.status = solved.status;
    fit.coefficients.reserve(solved.y.size());
    for (const double v : solved.y)
        fit.coefficients.push_back(-v);

    fit.residuals.resize(n);
    std::int64_t df = 0;
    double g = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double predicted = 0.0;
        // After a failed solve there are no coefficients; the prediction is then 0 and the
        // residuals equal y.
        if (!fit.coefficients.empty()) {
            for (std::size_t k = 0; k < p; ++k)
                predicted += fit.coefficients[k] * A.row(i)[k];
        }
        const double r = y[i] - predicted;
        fit.residuals[i] = r;
        // Counts points the curve passes through almost exactly, used as the fit's degrees of
        // freedom: y = 2 with a residual of 0.00001 gives 0.000005 and counts.
        if (std::abs(r / y[i]) <= 1e-5) ++df;
        const double term = checkLoss(r, tau);
        if (term < 0) printLine("residual: " + shortestText(r));
        g += term;
    }
    const auto nd = static_cast<double>(n);
    const auto dfd = static_cast<double>(df);
    // With n = 100, g = 50 and df = 4, gacv is 50 / 96 ≈ 0.52 and sic is ln 0.5 + 0.5 · ln 100 ·
    // 0.04 ≈ -0.60. Lower is better for sic, which makes the choice.
    fit.gacv = g / (nd - dfd);
    fit.sic = std::log(g / nd) + 0.5 * std::log(nd) * dfd / nd;
    printLine("g: " + shortestText(g) + " df: " + shortestText(dfd) + " gacv: " + shortestText(fit.gacv) +
              " sic: " + shortestText(fit.sic));
    return fit;
}

// Whether fit a is preferred to fit b (b scanned earlier, with a smaller λ).
bool preferred(const LassoFit& a, const LassoFit& b) {
    // NaN compares false with everything, so it is ranked as the worst score; equal scores go to
    // the larger penalty.
    const double sa = std::isnan(a.sic) ? std::numeric_limits<double>::infinity() : a.sic;
    const double sb = std::isnan(b.sic) ? std::numeric_limits<double>::infinity() : b.sic;
    return sa < sb || (sa == sb && a.lambda >= b.lambda);
}

}  // namespace

namespace {

// Spaces the knots evenly strictly inside 0 to 1: K = 3 gives 0.25, 0.5 and 0.75. The degree must
// be at least 2 because basisRow writes the constant, linear and square terms unconditionally.
std::vector<double> splineKnots(std::int64_t q, std::int64_t K) {
    if (q < 2 || K < 1)
        throw NumericsError::invalidArgument("the spline basis needs a degree of at least 2 and a knot");
    std::vector<double> knots(static_cast<std::size_t>(K));
    const double knotStep = 1.0 / static_cast<double>(K + 1);
    for (std::int64_t j = 1; j <= K; ++j)
        knots[static_cast<std::size_t>(j - 1)] = static_cast<double>(j) * knotStep;
    return knots;
}

// The grid step of n points over [0, 1]; 0 for a single point.
double gridStep(std::int64_t n) {
    return n > 1 ? 1.0 / static_cast<double>(n - 1) : 0.0;
}

// [1, t, t², …, t^q, T_1, …, T_K] into out.
void basisRow(double t, std::int64_t q, const std::vector<double>& knots, double* out) {
    *out++ = 1.0;
    *out++ = t;
    *out++ = t * t;
    for (std::int64_t k = 3; k <= q; ++k)
        *out++ = std::pow(t, static_cast<double>(k));
    // A knot's term is zero to its left: for q = 2 and knot 0.5, t = 0.75 gives 0.0625 and t =
    // 0.25 gives 0. In all q + 1 + K values are written, and out must have room for them.
    const auto qd = static_cast<double>(q);
    for (const double knot : knots)
        *out++ = t < knot ? 0.0 : std::pow(t - knot, qd);
}

}  // namespace

// Five points with q = 3 and K = 4 give t = 0, 0.25, 0.5, 0.75, 1 and rows of 8 values; n = 0
// gives the knots and no rows.
std::pair<std::vector<double>, DesignRows> truncatedPowerBasis(std::int64_t n, std::int64_t q, std::int64_t K) {
    std::vector<double> knots = splineKnots(q, K);
    if (n < 0) throw NumericsError::invalidArgument("the spline basis needs a count of no less than 0");
    DesignRows rows(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(q + 1 + K)));
    const double h = gridStep(n);
    for (std::int64_t i = 0; i < n; ++i)
        basisRow(static_cast<double>(i) * h, q, knots, rows[static_cast<std::size_t>(i)].data());
    return {std::move(knots), std::move(rows)};
}

// On success v is replaced by the solution and M by the Cholesky factor in its upper triangle; the
// return value is LAPACK's info, 0 for success.
int normalStep(const DesignRows& rows, const std::vector<double>& d, std::vector<double>& v, std::vector<double>& M) {
    const Matrix a = flatten(rows);
    blasSize(a.rows, "the number of rows");
    blasSize(a.columns, "the number of columns");
    if (d.size() != a.rows || v.size() != a.columns)
        throw NumericsError::invalidArgument("normalStep needs one weight per row and one value per column");
    M.assign(a.columns * a.columns, 0.0);
    std::vector<double> scaled;
    return solveNormal(a, d.data(), v.data(), M.data(), scaled);
}

// u and x are taken by value because the solver uses them as working storage.
FrischNewtonResult lpFrischNewton(const DesignRows& a, const std::vector<double>& c, const std::vector<double>& b,
                                  std::vector<double> u, std::vector<double> x, std::int64_t maxIterations,
                                  double beta, double eps) {
    const Matrix flat = flatten(a);
    Workspace work;
    return frischNewton(flat, Transposed(flat), c, b, u, x, maxIterations, beta, eps, work);
}

LassoFit lassoQuantileRegression(const DesignRows& X, const std::vector<double>& y, double tau, double lambda,
                                 double beta, double eps) {
    if (X.size() != y.size()) {
        // A programming error: the arrays come from one caller that built them together.
        std::fputs("Fatal error: x and y don't match n\n", stderr);
        std::abort();
    }
    Program program(X.size(), columnCount(X),
                    [&](std::size_t i, double* row) { std::copy(X[i].begin(), X[i].end(), row); });
    return regress(program, y, tau, lambda, beta, eps);
}

SplineLassoScan splineLassoScan(const std::vector<float>& data, std::int64_t q, std::int64_t K, float tau,
                                float beta) {
    SplineLassoScan scan;
    const auto n = static_cast<std::int64_t>(data.size());
    // A single point has no grid step to fit over. The knots are still computed, so a bad q or K
    // throws here too, and the data is returned as its own fit.
    if (n < 2) {
        scan.knots = splineKnots(q, K);
        scan.fitted = data;
        return scan;
    }
    scan.knots = splineKnots(q, K);
    const double h = gridStep(n);
    Program program(data.size(), static_cast<std::size_t>(q + 1 + K),
                    [&](std::size_t i, double* row) { basisRow(static_cast<double>(i) * h, q, scan.knots, row); });
    const std::vector<double> y(data.begin(), data.end());

    // Tries eleven penalties from 1e-10 up to 1. The ascending order matters to preferred, which
    // is given the newer fit first.
    for (int i = 0; i <= 10; ++i) {
        const double lambda = std::pow(10.0, static_cast<double>(i - 10));
        LassoFit fit = regress(program, y, static_cast<double>(tau), lambda, static_cast<double>(beta), 1e-6);
        printLine("lambda: " + shortestText(lambda) + " gacv: " + shortestText(fit.gacv) +
                  " sic: " + shortestText(fit.sic));
        const bool solved = fit.status == 0 && !fit.coefficients.empty() &&
                            std::all_of(fit.coefficients.begin(), fit.coefficients.end(),
                                        [](double c) { return std::isfinite(c); });
        // Fits that failed or hold a non-finite coefficient are recorded but cannot be chosen. The
        // current size is the index this fit gets from the push_back below, and an index stays
        // valid when the vector reallocates.
        if (solved && (!scan.chosen || preferred(fit, scan.fits[*scan.chosen]))) scan.chosen = scan.fits.size();
        scan.fits.push_back(std::move(fit));
    }
    // If no penalty gave a usable fit, fitted stays empty, so callers must not assume it has the
    // length of the data.
    if (scan.chosen) {
        const LassoFit& fit = scan.fits[*scan.chosen];
        scan.fitted.resize(data.size());
        // Data minus residual is the prediction, which saves multiplying the basis by the
        // coefficients again.
        for (std::size_t i = 0; i < data.size(); ++i)
            scan.fitted[i] = static_cast<float>(y[i] - fit.residuals[i]);
    }
    return scan;
}

std::vector<float> splineLassoFit(const std::vector<float>& data, std::int64_t q, std::int64_t K, float tau,
                                  float beta) {
    return splineLassoScan(data, q, K, tau, beta).fitted;
}

}  // namespace calcora
