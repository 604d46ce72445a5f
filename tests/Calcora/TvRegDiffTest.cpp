/*
 * Checks TvRegDiff, which estimates a derivative of n data values as n + 1 numbers by repeatedly
 * solving a regularised linear system. A call to differentiate leaves its spacing, data count and
 * matrix L behind in the object, and the tests rely on that: they run a call first and then probe
 * antiderivative, its adjoint or applyOperator with the recorded state. The inner solve is checked
 * by rebuilding its system from those public pieces. The remaining tests cover the start, the
 * spacing, the large scale, reuse, the printed lines and the requests that stop the process.
 */
#include "Calcora/TvRegDiff.h"
#include "support/OutputCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace calcora;

namespace {

TvRegDiff quiet(std::int64_t iterations) {
    return TvRegDiff(iterations, 0.2, 1e-6, false);
}

// A value with the given spacing and data count, as a call leaves it.
TvRegDiff withSpacing(double dx, std::size_t n) {
    // Zero iterations on zero data is enough, since the operators need the recorded n and dx and
    // not the data themselves.
    TvRegDiff tv = quiet(0);
    tv.differentiate(std::vector<double>(n, 0.0), {}, TvRegDiff::Scale::small, dx);
    return tv;
}

std::vector<double> unit(std::size_t n, std::size_t i) {
    std::vector<double> e(n, 0.0);
    e[i] = 1.0;
    return e;
}

}  // namespace

TEST(TvRegDiff, Defaults) {
    const TvRegDiff tv;
    EXPECT_EQ(tv.iterations, 100);
    EXPECT_EQ(tv.alpha, 0.2);
    EXPECT_EQ(tv.ep, 1e-6);
    EXPECT_TRUE(tv.diagnostic);
    EXPECT_EQ(tv.n(), 0);
    EXPECT_EQ(tv.dx(), 0.0);
    EXPECT_FALSE(tv.L().matrix());
    EXPECT_EQ(TvRegDiff::scaleFromRawValue(1), TvRegDiff::Scale::large);
    EXPECT_FALSE(TvRegDiff::scaleFromRawValue(2));
}

TEST(TvRegDiff, AntiderivativeAndItsAdjoint) {
    const TvRegDiff tv = withSpacing(1.0, 2);
    // Two data values mean three unknowns. Row 0 gives ½ + ½ = 1 and row 1 gives ½ + 1 + ½ = 2;
    // the adjoint of {1, 1} adds the two rows, {½ + ½, ½ + 1, 0 + ½}.
    EXPECT_EQ(tv.antiderivative({1, 1, 1}), (std::vector<double>{1, 2}));
    EXPECT_EQ(tv.antiderivativeAdjoint({1, 1}), (std::vector<double>{1, 1.5, 0.5}));
    // A is the 2 × 3 matrix with rows [½, ½, 0] and [½, 1, ½]; Aᵀ is its exact transpose.
    const std::vector<std::vector<double>> A = {{0.5, 0.5, 0}, {0.5, 1, 0.5}};
    for (std::size_t c = 0; c < 3; ++c) {
        // Applying A to the unit vector c picks out column c, and applying the adjoint to the unit
        // vector r picks out row r, so the two loops compare each entry of both operators with the
        // same table.
        const auto column = tv.antiderivative(unit(3, c));
        for (std::size_t r = 0; r < 2; ++r)
            EXPECT_EQ(column[r], A[r][c]) << r << "," << c;
    }
    for (std::size_t r = 0; r < 2; ++r) {
        const auto row = tv.antiderivativeAdjoint(unit(2, r));
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_EQ(row[c], A[r][c]) << r << "," << c;
    }
    // ⟨A u, w⟩ = ⟨u, Aᵀ w⟩ at another spacing and size.
    const TvRegDiff other = withSpacing(0.3, 40);
    // The fixed seed makes the random vectors repeat from run to run, so a failure can be
    // reproduced.
    std::mt19937 rng(3);
    std::normal_distribution<double> normal;
    std::vector<double> u(41), w(40);
    for (double& v : u)
        v = normal(rng);
    for (double& v : w)
        v = normal(rng);
    const auto au = other.antiderivative(u);
    const auto atw = other.antiderivativeAdjoint(w);
    double left = 0, right = 0;
    for (std::size_t i = 0; i < 40; ++i)
        left += au[i] * w[i];
    for (std::size_t i = 0; i < 41; ++i)
        right += u[i] * atw[i];
    EXPECT_NEAR(left, right, 1e-12);
    EXPECT_EQ(runningSum({1, 2, 3}), (std::vector<double>{1, 3, 6}));
}

TEST(TvRegDiff, StartSpacingAndLengths) {
    // The start is not divided by the spacing: with dx = 0.5 the steps of {1, 3, 6} stay 2 and 3
    // and do not become 4 and 6.
    TvRegDiff tv = quiet(0);
    // No iterations: the start comes back, the plain differences with 0 at both ends.
    EXPECT_EQ(tv.differentiate({1, 3, 6}, {}, TvRegDiff::Scale::small, 0.5), (std::vector<double>{0, 2, 3, 0}));
    EXPECT_EQ(tv.dx(), 0.5);
    EXPECT_EQ(tv.n(), 3);

    TvRegDiff four = quiet(2);
    EXPECT_EQ(four.differentiate({1, 2, 4, 8}, {}, TvRegDiff::Scale::small, std::nullopt).size(), 5u);
    // Without a given spacing dx is one over the data count, here 1 / 4.
    EXPECT_EQ(four.dx(), 0.25);

    // n = 1: D is 1 × 2, the diagonal's two values equal, L is 2 × 2.
    TvRegDiff one = quiet(1);
    EXPECT_EQ(one.differentiate({5}, {}, TvRegDiff::Scale::small, 1.0).size(), 2u);
    EXPECT_EQ(one.L().rows(), 2);
    EXPECT_EQ(one.L().columns(), 2);
    ASSERT_EQ(one.L().data().size(), 3u);  // column 0: sub-diagonal, diagonal; column 1: diagonal
    EXPECT_EQ(one.L().data()[1], one.L().data()[2]);
    EXPECT_EQ(one.L().data()[0], -one.L().data()[1]);

    TvRegDiff empty = quiet(3);
    EXPECT_TRUE(empty.differentiate({}, {}, TvRegDiff::Scale::small, 1.0).empty());
}

TEST(TvRegDiff, LargeScaleRecordsOnlyTheSpacing) {
    TvRegDiff tv = quiet(2);
    tv.differentiate({1, 2, 4, 7, 11}, {}, TvRegDiff::Scale::small, 0.5);
    const auto L = tv.L().data();
    // The two values passed here would give n = 2 if they were recorded; n stays 5 and L keeps the
    // numbers of the earlier small-scale call.
    EXPECT_TRUE(tv.differentiate({1, 2}, {}, TvRegDiff::Scale::large, 2.0).empty());
    EXPECT_EQ(tv.dx(), 2.0);
    EXPECT_EQ(tv.n(), 5);
    EXPECT_EQ(tv.L().data(), L);
}

TEST(TvRegDiff, TheLastCallsStateStaysAndDoesNotAffectTheNext) {
    const std::vector<double> a = {0, 1, 4, 9, 16, 25, 36};
    const std::vector<double> b = {3, 2, 2, 5};
    TvRegDiff reused = quiet(3);
    reused.differentiate(a, {}, TvRegDiff::Scale::small, 0.1);
    EXPECT_EQ(reused.n(), 7);
    EXPECT_EQ(reused.L().rows(), 8);
    // No spacing is given this time, so dx must become 1 / 4 and not stay at the 0.1 of the call
    // before.
    const auto second = reused.differentiate(b, {}, TvRegDiff::Scale::small, std::nullopt);
    EXPECT_EQ(reused.n(), 4);
    EXPECT_EQ(reused.dx(), 0.25);
    EXPECT_EQ(reused.L().rows(), 5);
    TvRegDiff fresh = quiet(3);
    // The comparison is exact, so anything carried over from the longer input, such as a starting
    // point or old matrix entries, would show up even in the last bit.
    EXPECT_EQ(fresh.differentiate(b, {}, TvRegDiff::Scale::small, std::nullopt), second);
}

TEST(TvRegDiff, StepSolvesTheInnerSystem) {
    // Small enough to form α L + AᵀA densely: one iteration's step s must satisfy
    // (α L + AᵀA) s = g to the inner tolerance 1e-4 relative to ||g||.
    const std::vector<double> y = {0.1, 0.3, 0.2, 0.8, 1.1, 1.0, 1.6, 2.2, 2.1};
    TvRegDiff tv = quiet(1);
    const auto u1 = tv.differentiate(y, {}, TvRegDiff::Scale::small, 0.5);
    const std::size_t m = y.size() + 1;
    // Rebuilds the start differentiate makes for itself when u0 is empty: plain differences at 1
    // to n − 1, with 0 kept at both ends.
    std::vector<double> u0(m, 0.0);
    for (std::size_t k = 1; k < y.size(); ++k)
        u0[k] = y[k] - y[k - 1];
    // The iteration subtracts its step, so s is u0 − u1. shifted holds y[0] − y[k], the data term
    // with its sign already turned for the gradient.
    std::vector<double> s(m), shifted(y.size());
    for (std::size_t j = 0; j < m; ++j)
        s[j] = u0[j] - u1[j];
    for (std::size_t k = 0; k < y.size(); ++k)
        shifted[k] = y[0] - y[k];
    // The operator with the recorded L, column by column.
    std::vector<double> hs(m, 0.0), hu(m, 0.0), column(m);
    // One pass per unit vector yields a column of α L + AᵀA, from which both products, with s and
    // with u0, are summed. This works after the call because a single iteration leaves the L that
    // was built from u0.
    for (std::size_t c = 0; c < m; ++c) {
        tv.applyOperator(false, false, unit(m, c), column);
        for (std::size_t r = 0; r < m; ++r) {
            hs[r] += column[r] * s[c];
            hu[r] += column[r] * u0[c];
        }
    }
    const auto atb = tv.antiderivativeAdjoint(shifted);
    double residual = 0, gradient = 0;
    for (std::size_t j = 0; j < m; ++j) {
        // The gradient at the start is (α L + AᵀA) u0 + Aᵀ(A's offset data), where the second part
        // is atb; the step must solve the system for this right-hand side.
        const double g = hu[j] + atb[j];
        residual += (hs[j] - g) * (hs[j] - g);
        gradient += g * g;
    }
    // residual and gradient are sums of squares, hence the roots; the factor 1.001 leaves room for
    // rounding between this dense product and the solver's own residual.
    EXPECT_LT(std::sqrt(residual), 1e-4 * std::sqrt(gradient) * 1.001);
    EXPECT_GT(gradient, 0.0);
}

TEST(TvRegDiff, DiagnosticLinesOnStandardOutput) {
    TvRegDiff tv(3, 0.2, 1e-6, true);
    testsupport::captureOutput();
    tv.differentiate({0, 1, 4, 9, 16, 25}, {}, TvRegDiff::Scale::small, std::nullopt);
    const std::string out = testsupport::capturedOutput();
    std::istringstream lines(out);
    std::string line;
    int number = 0;
    const std::regex format(R"(iteration: (\d+)  relative change: -?\d+\.\d{3}  gradient norm: \d+\.\d{3})");
    while (std::getline(lines, line)) {
        std::smatch match;
        // regex_match has to cover the whole line, so extra text fails too. The relative change
        // may carry a minus sign, the gradient norm may not.
        ASSERT_TRUE(std::regex_match(line, match, format)) << line;
        // Incrementing inside the comparison demands the numbers 1, 2, 3 in order, and leaves the
        // line count in number for the check after the loop.
        EXPECT_EQ(std::stoi(match[1]), ++number);
    }
    EXPECT_EQ(number, 3);

    // The flag is read at each call, so switching it off on an object that has already printed
    // must silence the next one.
    tv.diagnostic = false;
    testsupport::captureOutput();
    tv.differentiate({0, 1, 4}, {}, TvRegDiff::Scale::small, std::nullopt);
    EXPECT_EQ(testsupport::capturedOutput(), "");
}

TEST(TvRegDiffDeathTest, StartOfTheWrongLengthAndUnsupportedRequestsStop) {
    EXPECT_DEATH(quiet(1).differentiate({1, 2, 3}, {0, 0}, TvRegDiff::Scale::small, 1.0),
                 "u0 must have 4 elements: file Calcora/TvRegDiff, line 107");
    const TvRegDiff tv = withSpacing(1.0, 2);
    // Both vectors have the n + 1 = 3 elements the operator works on, so it is the flags that
    // cause the stop: the first asks to accumulate, the second for the transpose.
    std::vector<double> x(3, 1.0), y(3);
    EXPECT_DEATH(tv.applyOperator(false, true, x, y), "Transpose L not implemented: file Calcora/TvRegDiff, line 173");
    EXPECT_DEATH(tv.applyOperator(true, false, x, y), "accumulate not implemented: file Calcora/TvRegDiff, line 177");
}
