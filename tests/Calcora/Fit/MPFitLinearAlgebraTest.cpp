// The fitter's linear algebra against MINPACK (Debian's cminpack, column-major
// arrays and 1-based pivots) on seeded random full-rank problems, and the
// edge cases where the fitter's routines differ from MINPACK's on purpose.

#include <cminpack.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Calcora/Fit/MPFit.h"
#include "../LogCapture.h"
#include "FitTestSupport.h"

namespace calcora {
namespace {

using Index = std::int64_t;

struct Problem {
    std::size_t m, n;
    FitMatrix a;  // m rows of n
};

// Draws 1 to 5 columns and 1 to 5 more rows than columns, so there are always more rows than
// unknowns. The standard fixes the output of mt19937 but not of the distributions, so a seed gives
// the same matrix only with the same standard library.
Problem randomProblem(unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> columns(1, 5);
    std::uniform_real_distribution<double> value(-3.0, 3.0);
    Problem problem;
    problem.n = static_cast<std::size_t>(columns(engine));
    problem.m = problem.n + static_cast<std::size_t>(columns(engine));
    problem.a.assign(problem.m, std::vector<double>(problem.n));
    for (auto& row : problem.a) {
        for (auto& e : row)
            e = value(engine);
    }
    return problem;
}

// Element (i, j) goes to i + j * m, the layout cminpack expects with a leading dimension of m.
// With m = 3, element (1, 2) lands at 1 + 2 * 3 = 7.
std::vector<double> columnMajor(const FitMatrix& a, std::size_t m, std::size_t n) {
    std::vector<double> out(m * n);
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < n; ++j)
            out[i + j * m] = a[i][j];
    }
    return out;
}

// The tolerance is relative for expected values above 1 in size and absolute below: 500 allows
// 5e-8, while 0.001 allows 1e-10. A purely relative bound would be too strict near 0.
void expectClose(double actual, double expected, const std::string& what) {
    EXPECT_NEAR(actual, expected, 1e-10 * std::max(1.0, std::fabs(expected))) << what;
}

// R with columns in pivot order, packed as the iteration packs it.
FitMatrix packedR(const FitMatrix& factored, const std::vector<Index>& ipvt, const std::vector<double>& rdiag) {
    const std::size_t n = ipvt.size();
    FitMatrix r(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i; j < n; ++j) {
            // The factored matrix keeps its columns in their original places, so column j of R is
            // found through ipvt[j]; with ipvt = {2, 0, 1}, r[0][1] is factored[0][0]. The
            // diagonal comes from rdiag because it is returned apart from the matrix. Entries
            // below the diagonal stay 0.
            r[i][j] = i == j ? rdiag[i] : factored[i][static_cast<std::size_t>(ipvt[j])];
        }
    }
    return r;
}

// The test parameter is the seed of the random problem.
class AgainstMinpack : public ::testing::TestWithParam<unsigned> {};

// Chains the routines as a fit does: the factorisation gives R and the pivots, which then feed the
// step parameter, the solve and the covariance. Each stage is compared with its MINPACK
// counterpart on the same input.
TEST_P(AgainstMinpack, QrFactorisationLmParameterSolveAndCovariance) {
    const Problem problem = randomProblem(GetParam());
    const std::size_t m = problem.m, n = problem.n;
    const int mi = static_cast<int>(m), ni = static_cast<int>(n);
    MPFit fit(fittest::polynomial());

    // The factorisation works in place, so it gets a copy; the reference below needs the original
    // matrix.
    FitMatrix a = problem.a;
    std::vector<Index> ipvt(n);
    std::vector<double> rdiag(n), acnorm(n);
    fit.qrFactorization(a, ipvt, rdiag, acnorm, true);

    std::vector<double> ref = columnMajor(problem.a, m, n);
    std::vector<int> refIpvt(n);
    std::vector<double> refRdiag(n), refAcnorm(n), wa(n);
    qrfac(mi, ni, ref.data(), mi, 1, refIpvt.data(), ni, refRdiag.data(), refAcnorm.data(), wa.data());
    for (std::size_t j = 0; j < n; ++j) {
        // Fatal on a mismatch, since a different pivot order would make the comparisons after it
        // meaningless. The + 1 turns the fitter's 0-based pivots into MINPACK's 1-based ones.
        ASSERT_EQ(ipvt[j] + 1, refIpvt[j]) << "pivot " << j;
        expectClose(rdiag[j], refRdiag[j], "rdiag");
        expectClose(acnorm[j], refAcnorm[j], "acnorm");
        // MINPACK moves the pivoted columns physically while the fitter leaves them in place, so
        // its column has to be looked up through ipvt. Only the part above the diagonal is R.
        for (std::size_t k = j + 1; k < n; ++k)
            expectClose(a[j][static_cast<std::size_t>(ipvt[k])], ref[j + k * m], "R");
    }

    const FitMatrix r = packedR(a, ipvt, rdiag);
    // Seeds 1001 to 1040 keep these draws apart from the stream that built the matrix, which uses
    // 1 to 40.
    std::mt19937 engine(GetParam() + 1000);
    // The scale factors stay clear of 0, so the scaled step length depends on each parameter. The
    // vector qtb is drawn freely and is not computed from the problem.
    std::uniform_real_distribution<double> positive(0.5, 2.0), value(-1.0, 1.0);
    std::vector<double> diag(n), qtb(n);
    for (auto& d : diag)
        d = positive(engine);
    for (auto& q : qtb)
        q = value(engine);

    // The Levenberg-Marquardt parameter for a wide, a tight and a very tight trust region.
    for (double delta : {100.0, 0.1, 1e-3}) {
        // Both sides start each delta from a fresh copy of R, since the routines write into it.
        FitMatrix ours = r;
        std::vector<double> x, sdiag;
        // The last argument is the starting guess and must equal refPar's 0.0. The search stops
        // once the scaled step is within 10 percent of delta, so another guess could end at a
        // different but equally acceptable value, and the close comparison would fail.
        const double par = fit.lmParameter(ours, ipvt, diag, qtb, delta, x, sdiag, 0.0);

        std::vector<double> refR = columnMajor(r, n, n), refX(n), refSdiag(n), wa1(n), wa2(n);
        double refPar = 0.0;
        lmpar(ni, refR.data(), ni, refIpvt.data(), diag.data(), qtb.data(), delta, &refPar, refX.data(),
              refSdiag.data(), wa1.data(), wa2.data());
        expectClose(par, refPar, "par at delta " + std::to_string(delta));
        for (std::size_t j = 0; j < n; ++j)
            expectClose(x[j], refX[j], "step");
    }

    {
        FitMatrix ours = r;
        std::vector<double> x, sdiag;
        fit.qrSolve(ours, ipvt, diag, qtb, x, sdiag);
        std::vector<double> refR = columnMajor(r, n, n), refX(n), refSdiag(n), wa1(n);
        qrsolv(ni, refR.data(), ni, refIpvt.data(), diag.data(), qtb.data(), refX.data(), refSdiag.data(), wa1.data());
        for (std::size_t j = 0; j < n; ++j) {
            expectClose(x[j], refX[j], "solution");
            expectClose(sdiag[j], refSdiag[j], "sdiag");
            for (std::size_t i = 0; i < n; ++i) {
                expectClose(ours[i][j], refR[i + j * n], "r after the solve");  // upper kept, lower written
            }
        }
    }

    {
        const auto cov = fit.computeCovarianceMatrix(r, ipvt, 1e-14);
        // Fatal, because the optional is dereferenced below.
        ASSERT_TRUE(cov);
        std::vector<double> refR = columnMajor(r, n, n), wa1(n);
        // Overwrites refR with the covariance in the original parameter order, so it can be
        // compared with the fitter's result without applying the pivots again.
        covar(ni, refR.data(), ni, refIpvt.data(), 1e-14, wa1.data());
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j)
                expectClose((*cov)[i][j], refR[i + j * n], "covariance");
        }
    }
}

// The upper end is exclusive, so this runs seeds 1 to 40.
INSTANTIATE_TEST_SUITE_P(SeededProblems, AgainstMinpack, ::testing::Range(1u, 41u));

TEST(MPFitNorm, BothFormsAndTheirRanges) {
    MPFit fit(fittest::polynomial());
    for (bool fast : {true, false}) {
        fit.fastNorm = fast;
        EXPECT_EQ(fit.euclideanNorm({0, 0, 0}), 0.0);
        EXPECT_EQ(fit.euclideanNorm({}), 0.0);
        EXPECT_DOUBLE_EQ(fit.euclideanNorm({3, -4}), 5.0);
    }
    // The slow form scales before it squares, which keeps the result representable at both ends of
    // the range.
    fit.fastNorm = false;
    EXPECT_DOUBLE_EQ(fit.euclideanNorm({3e-200, 4e-200}), 5e-200);
    EXPECT_DOUBLE_EQ(fit.euclideanNorm({3e200, 4e200}), 5e200);
    // The fast form squares directly: 3e-200 squared is about 9e-400 and underflows to 0, while
    // 3e200 squared is about 9e400 and overflows to infinity. Both results are pinned here as the
    // expected behaviour.
    fit.fastNorm = true;
    EXPECT_EQ(fit.euclideanNorm({3e-200, 4e-200}), 0.0);
    EXPECT_EQ(fit.euclideanNorm({3e200, 4e200}), std::numeric_limits<double>::infinity());
}

TEST(MPFitQr, PivotTiesAndZeroColumns) {
    MPFit fit(fittest::polynomial());
    {
        // Equal norms: no exchange; the zero column comes last and its rdiag is 0.
        FitMatrix a{{0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
        std::vector<Index> ipvt;
        std::vector<double> rdiag, acnorm;
        fit.qrFactorization(a, ipvt, rdiag, acnorm, true);
        // The column norms are 0, 1 and 1. Column 1 is the first of the two largest and goes to
        // the front, giving {1, 0, 2}; then column 2 is exchanged with the zero column. The norms
        // in acnorm stay in original column order, while rdiag follows the pivots.
        EXPECT_EQ(ipvt, (std::vector<Index>{1, 2, 0}));
        EXPECT_EQ(rdiag[2], 0.0);
        EXPECT_EQ(acnorm, (std::vector<double>{0, 1, 1}));
    }
    {
        // Fewer rows than columns: m steps; the later positions keep their running
        // norm estimates, which no row is left to feed.
        FitMatrix a{{1, 0, 3}};
        std::vector<Index> ipvt;
        std::vector<double> rdiag, acnorm;
        fit.qrFactorization(a, ipvt, rdiag, acnorm, true);
        // Column 2 has the largest norm, 3, and changes places with column 0. With a single row
        // the reflection is just a change of sign, so 3 becomes -3 in rdiag and the 1 in column 0
        // becomes -1.
        EXPECT_EQ(ipvt, (std::vector<Index>{2, 1, 0}));
        EXPECT_DOUBLE_EQ(rdiag[0], -3.0);
        EXPECT_EQ(rdiag[1], 0.0);
        EXPECT_EQ(rdiag[2], 0.0);
        EXPECT_DOUBLE_EQ(a[0][0], -1.0);  // the reflection reached the later column
    }
    {
        // No pivoting: the order stays, rows are untouched when there are none.
        FitMatrix none;
        // Start contents no factorisation would produce, so the check shows that the pivot list is
        // left as passed.
        std::vector<Index> ipvt{5};
        std::vector<double> rdiag{7}, acnorm{7};
        fit.qrFactorization(none, ipvt, rdiag, acnorm, false);
        EXPECT_EQ(ipvt, std::vector<Index>{5});
    }
}

TEST(MPFitLmParameter, GaussNewtonStepInsideTheRegionGivesZero) {
    MPFit fit(fittest::polynomial());
    FitMatrix r{{2, 0}, {0, 1}};
    std::vector<double> x, sdiag{9, 9};
    // Gauss-Newton step [0.5, 1], scaled length sqrt(1.25) ~ 1.118 <= 1.1 delta for delta = 1.02
    const double par = fit.lmParameter(r, {0, 1}, {1, 1}, {1, 1}, 1.02, x, sdiag, 0.5);
    // A Gauss-Newton step within the allowed 10 percent over delta is accepted at once, so the
    // passed guess of 0.5 does not survive. The damped solve that would fill sdiag is not needed,
    // and the 9s show it.
    EXPECT_EQ(par, 0.0);
    EXPECT_EQ(x, (std::vector<double>{0.5, 1}));
    EXPECT_EQ(sdiag, (std::vector<double>{9, 9}));  // untouched
    EXPECT_EQ(r[1][0], 0.0);
}

TEST(MPFitLmParameter, RankDeficientRGivesAPartialGaussNewtonDirection) {
    MPFit fit(fittest::polynomial());
    // The second pivot is negligible next to the first and is treated as 0. Its component is set
    // to 0 and the first becomes 1 / 1 = 1; dividing by 1e-17 would have given a step of about
    // 1e17.
    FitMatrix r{{1, 1}, {0, 1e-17}};
    std::vector<double> x, sdiag;
    fit.lmParameter(r, {0, 1}, {1, 1}, {1, 1}, 100, x, sdiag, 0);
    EXPECT_EQ(x, (std::vector<double>{1, 0}));
}

TEST(MPFitCovariance, EdgeCases) {
    MPFit fit(fittest::polynomial());
    {
        // The variance is 1 over the squared pivot, so the negative sign of R drops out.
        const auto cov = fit.computeCovarianceMatrix({{-4}}, {0}, 1e-14);
        ASSERT_TRUE(cov);
        EXPECT_DOUBLE_EQ((*cov)[0][0], 1.0 / 16);
    }
    {
        // Pivot 1 below 1e-14 |R(0,0)|: its row and column, and the ones after, are 0.
        const FitMatrix r{{2, 1, 1}, {0, 1e-15, 1}, {0, 0, 3}};
        const auto cov = fit.computeCovarianceMatrix(r, {2, 0, 1}, 1e-14);
        ASSERT_TRUE(cov);
        // The first pivot belongs to parameter 2, hence 1 / 2^2 at (2, 2). The cut-off is 1e-14 x
        // 2 = 2e-14, and 1e-15 lies below it. The later pivot of 3 is ignored as well, although it
        // is large.
        EXPECT_DOUBLE_EQ((*cov)[2][2], 0.25);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ((*cov)[0][k], 0.0);
            EXPECT_EQ((*cov)[1][k], 0.0);
        }
    }
    {
        // With a first pivot of 0 the cut-off is 0 too. A matrix still comes back, so a filled
        // optional does not promise finite entries.
        const auto cov = fit.computeCovarianceMatrix({{0, 1}, {0, 1}}, {}, 1e-14);
        ASSERT_TRUE(cov);
        EXPECT_FALSE(std::isfinite((*cov)[0][0]));
    }
    {
        const FitMatrix r{{2, 1}, {0, 3}};
        // An empty pivot list stands for the natural order.
        EXPECT_EQ(fit.computeCovarianceMatrix(r, {}, 1e-14), fit.computeCovarianceMatrix(r, {0, 1}, 1e-14));
    }
    {
        calcoratest::LogCapture log;
        EXPECT_FALSE(fit.computeCovarianceMatrix({{1, 2, 3}, {4, 5, 6}}, {}, 1e-14));
        EXPECT_FALSE(fit.computeCovarianceMatrix({}, {}, 1e-14));
        const auto errors = log.withFlag(log::Error);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0].message, "MPFit.computeCovarianceMatrix(): r must be a square matrix");
        EXPECT_EQ(errors[0].function, "computeCovarianceMatrix(_:ipvt:tolerance:)");
    }
    // A pivot order that is no permutation of the rows gives no covariance instead of reading out of range.
    EXPECT_FALSE(fit.computeCovarianceMatrix({{1, 0}, {0, 1}}, {0, 5}, 1e-14));
}

TEST(MPFitTermination, ErrorsFixedAndTiedParameters) {
    MPFit fit(fittest::polynomial());
    auto infos = fittest::records({1, 2, 3, 4});
    infos[1]->setFixed(true);
    infos[3]->setTiedToUUID(infos[0]->uuid());
    infos[3]->setTieFactor(-2);
    // Has to run before terminateFit, which receives no parameter records itself and relies on
    // what was prepared here for the fixed and tied parameters.
    fit.prepareFit({0, 1, 2, 3}, {0, 0, 0, 0}, std::nullopt, std::nullopt, infos, std::nullopt);
    // Free parameters 0, 2 and 3 (the tied one has a zero column and ends last).
    const FitMatrix r{{2, 0, 0}, {0, 4, 0}, {0, 0, 0}};
    calcoratest::LogCapture log;
    // The first argument lists free parameters only: 5 for p0, 6 for p2 and 0 for p3. The fixed p1
    // keeps its start value 2, and the 0 for p3 is replaced by the tie, -2 x 5 = -10.
    const auto result = fit.terminateFit({5, 6, 0}, r, {0, 1, 2}, 3, 2.5);
    EXPECT_EQ(result.parameters, (std::vector<double>{5, 2, 6, -10}));
    // The error is sqrt(1 / 2^2) = 0.5; it is not scaled by chi2 over the degrees of freedom, 2.5
    // / 3.
    EXPECT_DOUBLE_EQ(result.errors[0], 0.5);
    EXPECT_EQ(result.errors[1], 0.0);
    EXPECT_DOUBLE_EQ(result.errors[2], 0.25);
    EXPECT_DOUBLE_EQ(result.errors[3], 1.0);  // |-2| x 0.5
    ASSERT_TRUE(result.covariance);
    // The tied parameter has a zero row and column here although its error is 1.0, because that
    // error comes from its target and not from the covariance.
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ((*result.covariance)[1][k], 0.0);
        EXPECT_EQ((*result.covariance)[3][k], 0.0);
    }
    EXPECT_EQ(result.chi2, 2.5);
    EXPECT_EQ(result.degreesOfFreedom, 3);
    const auto debug = log.withFlag(log::Debug);
    ASSERT_EQ(debug.size(), 1u);
    // No iteration ran to set a success status, which is why this text follows "succeeded".
    EXPECT_EQ(debug[0].message, "MPFit succeeded: Improper input parameters.");
    EXPECT_EQ(debug[0].function, "terminateFit(p:fjac:ipvt:degreesOfFreedom:chi2:)");
}

}  // namespace
}  // namespace calcora
