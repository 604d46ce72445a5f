/*
 * Tests compressed-column sparse matrices, the vectors they multiply and a conjugate gradient
 * solver built on both. Small layouts are compared array by array, while products are compared
 * with a dense expansion that applies the kind and triangle rules independently. Descriptor tests
 * check that copies point at their own storage and that views point at the caller's. The solver
 * tests wrap a matrix in a System, hand its operator to conjugateGradientSolve and count steps
 * through the callback. Death tests pin the messages printed when a precondition is broken.
 */
#include "Calcora/SparseMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace calcora;

namespace {

using Dense = std::vector<std::vector<double>>;

// The matrix the stored entries stand for, read plainly from the three arrays.
Dense dense(const SparseMatrix& a) {
    // Rows are the outer index, so the result is read as m[row][column] although the matrix is
    // stored by column.
    Dense m(static_cast<std::size_t>(a.rows()), std::vector<double>(static_cast<std::size_t>(a.columns()), 0.0));
    const auto attributes = *a.attributes();
    const bool lower = attributes.triangle == SparseTriangle::lower;
    for (std::size_t c = 0; c < static_cast<std::size_t>(a.columns()); ++c) {
        // Column c owns the positions from columnStarts[c] up to, but not including,
        // columnStarts[c + 1]; equal starts mean an empty column.
        for (auto p = a.columnStarts()[c]; p < a.columnStarts()[c + 1]; ++p) {
            const auto r = static_cast<std::size_t>(a.rowIndices()[static_cast<std::size_t>(p)]);
            const double v = a.data()[static_cast<std::size_t>(p)];
            if (attributes.kind == SparseKind::ordinary) {
                // Adding rather than assigning makes repeated entries at one position sum up.
                m[r][c] += v;
                continue;
            }
            // For the other kinds only the declared triangle counts; entries stored on the wrong
            // side are skipped, while the diagonal passes for both triangles.
            if (lower ? r < c : r > c) continue;
            // A stored diagonal is ignored for this kind, because the ones are filled in after the
            // loop whether or not anything was stored.
            if (attributes.kind == SparseKind::unitTriangular && r == c) continue;
            m[r][c] += v;
            // The mirrored entry is added only off the diagonal; without r != c each diagonal
            // value would count twice.
            if (attributes.kind == SparseKind::symmetric && r != c) m[c][r] += v;
        }
    }
    if (attributes.kind == SparseKind::unitTriangular)
        for (std::size_t i = 0; i < m.size() && i < m[i].size(); ++i)
            m[i][i] = 1;
    return m;
}

// Plain dense product used as the reference; x must not be longer than the rows of m.
std::vector<double> times(const Dense& m, const std::vector<double>& x) {
    std::vector<double> y(m.size(), 0.0);
    for (std::size_t r = 0; r < m.size(); ++r)
        for (std::size_t c = 0; c < x.size(); ++c)
            y[r] += m[r][c] * x[c];
    return y;
}

std::vector<double> randomValues(std::mt19937& rng, std::size_t n) {
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> v(n);
    for (double& x : v)
        x = u(rng);
    return v;
}

}  // namespace

TEST(SparseMatrix, BandedForwardDifference) {
    const double c = 2.5;
    const std::int64_t n = 4;
    const auto d = SparseMatrix::banded({-c, c}, {0, 1}, n, n + 1);
    EXPECT_EQ(d.rows(), n);
    EXPECT_EQ(d.columns(), n + 1);
    // Column 0 meets only the main diagonal and column 4 only the upper one, so they hold one
    // entry each and the three between hold two, 8 in all.
    EXPECT_EQ(d.columnStarts(), (std::vector<std::int64_t>{0, 1, 3, 5, 7, 8}));
    // Within a column the rows follow the order of the offsets, not ascending order: column 1
    // holds row 1 (offset 0) before row 0 (offset 1).
    EXPECT_EQ(d.rowIndices(), (std::vector<std::int32_t>{0, 1, 0, 2, 1, 3, 2, 3}));
    const Dense m = dense(d);
    for (std::int64_t r = 0; r < n; ++r) {
        for (std::int64_t col = 0; col <= n; ++col) {
            const double expected = col == r ? -c : col == r + 1 ? c : 0.0;
            EXPECT_EQ(m[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)], expected) << r << "," << col;
        }
    }
    const auto attributes = *d.attributes();
    EXPECT_EQ(attributes.kind, SparseKind::ordinary);
    EXPECT_EQ(attributes.triangle, SparseTriangle::upper);
    EXPECT_FALSE(attributes.transpose);
    EXPECT_EQ(d.matrix()->structure.blockSize, 1);
}

TEST(SparseMatrix, FromDiagonalsFollowsTheOffsetsWithinAColumn) {
    const std::vector<double> t = {10, 11, 12};
    const std::vector<double> w = {1, 2, 3, 4};
    const auto l = SparseMatrix::fromDiagonals({t, w}, {-1, 0}, 4, 4, SparseKind::symmetric, SparseTriangle::lower);
    EXPECT_EQ(l.columnStarts(), (std::vector<std::int64_t>{0, 2, 4, 6, 7}));
    EXPECT_EQ(l.rowIndices(), (std::vector<std::int32_t>{1, 0, 2, 1, 3, 2, 3}));
    // Each value list is indexed by column here: column 0 takes 10 from t and 1 from w, and column
    // 3 takes only 4, since offset -1 would fall on row 4.
    EXPECT_EQ(l.data(), (std::vector<double>{10, 1, 11, 2, 12, 3, 4}));
    // The kind sits from bit 2 upwards and the triangle in bit 1, so symmetric and lower give 12 +
    // 2 = 14.
    EXPECT_EQ(l.matrix()->structure.attributes.bits(), (3 << 2) | (1 << 1));

    // A super-diagonal starts at column 1 with its first value and never takes its last.
    const auto u = SparseMatrix::fromDiagonals({{7, 8, 9}}, {1}, 3, 3);
    // The 9 would belong in column 3, which a 3-column matrix does not have.
    EXPECT_EQ(u.data(), (std::vector<double>{7, 8}));
    EXPECT_EQ(u.rowIndices(), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(u.columnStarts(), (std::vector<std::int64_t>{0, 0, 1, 2}));
}

TEST(SparseMatrix, DiagonalAndArithmeticOnStoredValues) {
    const auto d = SparseMatrix::diagonal({2, 3});
    EXPECT_EQ(d.columnStarts(), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(d.attributes()->kind, SparseKind::symmetric);
    // Adding a scalar touches stored values only; it is not the mathematical addition to each
    // element of the matrix.
    const auto plus = d + 1.0;
    EXPECT_EQ(plus.data(), (std::vector<double>{3, 4}));
    EXPECT_EQ(plus.rowIndices(), d.rowIndices()) << "no off-diagonal entries appear";
    EXPECT_EQ((d * 2.0).data(), (std::vector<double>{4, 6}));
    EXPECT_EQ((d / 4.0).data(), (std::vector<double>{0.5, 0.75}));
    auto e = d;
    e *= 3.0;
    e += 1.0;
    e /= 2.0;
    // Traced for both values: (2 · 3 + 1) / 2 = 3.5 and (3 · 3 + 1) / 2 = 5.
    EXPECT_EQ(e.data(), (std::vector<double>{3.5, 5}));
    EXPECT_EQ(d.data(), (std::vector<double>{2, 3})) << "the original is untouched";
}

TEST(SparseMatrix, CopiesViewTheirOwnArrays) {
    const auto a = SparseMatrix::banded({1, 2}, {0, 1}, 3, 4);
    const auto copy = a.copied();
    ASSERT_TRUE(copy);
    const auto view = *copy->matrix();
    // The descriptor holds raw pointers, so a copy must point them at its own arrays; otherwise it
    // would dangle once the source is destroyed.
    EXPECT_EQ(view.data, copy->data().data());
    EXPECT_NE(view.data, a.matrix()->data);
    EXPECT_EQ(view.structure.columnStarts, copy->columnStarts().data());
    EXPECT_EQ(view.structure.rowIndices, copy->rowIndices().data());
    EXPECT_EQ(view.structure.rowCount, 3);
    EXPECT_EQ(view.structure.columnCount, 4);
    // A default-constructed matrix has no descriptor, and copying it yields an empty result rather
    // than an empty matrix.
    EXPECT_FALSE(SparseMatrix().copied());
    EXPECT_FALSE(SparseMatrix().matrix());
    EXPECT_EQ(SparseMatrix().rows(), 0);
}

TEST(SparseMatrix, ProductHonoursKindAndTriangle) {
    std::mt19937 rng(17);
    const std::size_t n = 7;
    for (const SparseKind kind :
         {SparseKind::ordinary, SparseKind::symmetric, SparseKind::triangular, SparseKind::unitTriangular}) {
        for (const SparseTriangle triangle : {SparseTriangle::upper, SparseTriangle::lower}) {
            // Both triangles stored, so the kind and triangle decide what counts.
            const auto a = SparseMatrix::fromDiagonals(
                {randomValues(rng, n - 2), randomValues(rng, n), randomValues(rng, n), randomValues(rng, n - 1)},
                {-2, 0, 1, -1}, n, n, kind, triangle);
            const auto x = randomValues(rng, n);
            const auto y = a * SparseVector(x);
            // The expected vector comes from the dense expansion, so the kind and triangle rules
            // are worked out separately from the product under test.
            const auto expected = times(dense(a), x);
            ASSERT_EQ(y.count(), static_cast<std::int64_t>(n));
            for (std::size_t i = 0; i < n; ++i)
                EXPECT_NEAR(y.data()[i], expected[i], 1e-14)
                    << "kind " << static_cast<int>(kind) << " triangle " << static_cast<int>(triangle);
        }
    }
    // A symmetric matrix stored as its lower triangle acts as the full matrix.
    const auto s =
        SparseMatrix::fromDiagonals({{5, 6}, {1, 2, 3}}, {-1, 0}, 3, 3, SparseKind::symmetric, SparseTriangle::lower);
    // Row 1 gives 5 + 2 + 6 = 13, where the 6 comes from the mirrored entry; the stored triangle
    // alone would give 7.
    EXPECT_EQ((s * SparseVector({1, 1, 1})).data(), (std::vector<double>{6, 13, 9}));
}

TEST(SparseMatrixDeathTest, ProductOfMismatchedOperandsStops) {
    const auto a = SparseMatrix::banded({1, 2}, {0, 1}, 3, 3);
    EXPECT_DEATH(
        a * SparseVector({1, 2}),
        R"(SparseMatrix\.\*\(_:_:\):201 vector length does not match matrix' columns number!: file Calcora/SparseMatrix, line 201)");
    // A default vector counts as length 0, so against 3 columns the length check fires before the
    // nil check.
    EXPECT_DEATH(a * SparseVector(),
                 R"(SparseMatrix\.\*\(_:_:\):201 vector length does not match matrix' columns number!)");
    // Here both lengths are 0, so the length check passes and the missing vector is what stops the
    // product.
    EXPECT_DEATH(SparseMatrix() * SparseVector(), R"(SparseMatrix\.\*\(_:_:\):205 vector is nil!)");
}

TEST(SparseMatrixDeathTest, ConstructorsOutsideTheirLimitsStop) {
    // Offset 2 is out of range because there are only two values, with indices 0 and 1.
    EXPECT_DEATH(SparseMatrix::banded({1, 2}, {0, 2}, 3, 3), "SparseMatrix.banded: every offset must index the values");
    EXPECT_DEATH(SparseMatrix::banded({1}, {0}, 0, 0), "SparseMatrix.banded: a matrix must store at least one value");
    // Offset -1 in three rows has room for two values; the third would land in column 2, row 3.
    EXPECT_DEATH(SparseMatrix::fromDiagonals({{1, 2, 3}}, {-1}, 3, 3),
                 "SparseMatrix.fromDiagonals: a diagonal reaches below the last row");
    EXPECT_DEATH(SparseMatrix::fromDiagonals({{1, 2}}, {}, 2, 2),
                 "SparseMatrix.fromDiagonals: one offset per diagonal");
    EXPECT_DEATH(SparseMatrix::diagonal({}), "SparseMatrix.diagonal: a matrix must store at least one value");
    // 2^31 is one more than the largest 32-bit signed integer, the type in which row indices are
    // stored.
    EXPECT_DEATH(SparseMatrix::banded({1}, {0}, std::int64_t{1} << 31, 2),
                 "SparseMatrix.banded: row and column counts");
}

TEST(SparseVector, OwnedAndViewedValues) {
    const SparseVector v({3, 4});
    EXPECT_EQ(v.count(), 2);
    EXPECT_DOUBLE_EQ(v.norm(), 5.0);
    EXPECT_EQ(v.vector()->values, v.data().data());
    // Copying an owning vector must also renew the pointer in its descriptor, or the copy would go
    // on reading the source's values.
    const SparseVector copy = v;
    EXPECT_EQ(copy.vector()->values, copy.data().data()) << "a copy views its own values";
    EXPECT_NE(copy.vector()->values, v.vector()->values);

    double outside[3] = {1, 2, 2};
    // A view keeps the caller's pointer without copying, so the array has to outlive the view and
    // its copies.
    const SparseVector viewed = SparseVector::view(outside, 3);
    EXPECT_EQ(viewed.count(), 3);
    EXPECT_EQ(viewed.vector()->values, outside);
    EXPECT_EQ(viewed.norm(), 0.0) << "the norm reads data, which a view leaves empty";
    const SparseVector viewCopy = viewed;
    EXPECT_EQ(viewCopy.vector()->values, outside);

    EXPECT_FALSE(SparseVector().vector());
    EXPECT_EQ(SparseVector().count(), 0);
    EXPECT_EQ(SparseVector::zeros(3).data(), (std::vector<double>{0, 0, 0}));
    SparseVector replaced({1});
    // Replacing the data changes the length too, so both the count and the pointer in the
    // descriptor must follow.
    replaced.setData({6, 8});
    EXPECT_EQ(replaced.count(), 2);
    EXPECT_EQ(replaced.vector()->values, replaced.data().data());
}

TEST(SparseVector, Arithmetic) {
    const SparseVector a({1, 2, 3});
    const SparseVector b({10, 20});
    EXPECT_EQ((a * 2.0).data(), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ((2.0 * a).data(), (std::vector<double>{2, 4, 6}));
    // The sum takes its length from the right operand, so the third element of a is dropped.
    EXPECT_EQ((a + b).data(), (std::vector<double>{11, 22})) << "over the right operand's length";
    EXPECT_EQ((a + std::vector<double>{1, 1}).data(), (std::vector<double>{2, 3}));
    EXPECT_EQ((std::vector<double>{1, 1} + a).data(), (std::vector<double>{2, 3})) << "over the array's length";
    SparseVector c = b;
    c += a;
    EXPECT_EQ(c.data(), (std::vector<double>{11, 22}));
    // The compound forms keep the left operand's length, so the surplus 99 is ignored.
    c -= std::vector<double>{1, 2, 99};
    EXPECT_EQ(c.data(), (std::vector<double>{10, 20}));
    c *= 0.5;
    c /= 5.0;
    EXPECT_EQ(c.data(), (std::vector<double>{1, 2}));
}

TEST(SparseVectorDeathTest, ShortOperandsStop) {
    const SparseVector a({1, 2, 3});
    const SparseVector b({10, 20});
    // The length rules are opposite: + walks the right operand and needs a left one at least as
    // long, while += walks the left operand and needs a right one at least as long.
    EXPECT_DEATH(b + a, "SparseVector.\\+: the left operand is shorter");
    EXPECT_DEATH(
        {
            SparseVector c = a;
            c += b;
        },
        "SparseVector.\\+=: the right operand is shorter");
}

namespace {

// A matrix with its right-hand side, in the form the solver tests need.
struct System {
    SparseMatrix a;
    std::vector<double> b;
    SparseOperator apply() const {
        // The operator captures this, so the System must stay alive and in place while the
        // operator is used. Both flags are ignored, and y must have room for one value per matrix
        // row.
        return [this](bool, bool, std::span<const double> x, std::span<double> y) {
            const auto ax = a * SparseVector(std::vector<double>(x.begin(), x.end()));
            std::copy(ax.data().begin(), ax.data().end(), y.begin());
        };
    }
};

// A symmetric positive-definite pentadiagonal system, stored as its lower triangle.
System spdSystem(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<double> d0 = randomValues(rng, n);
    // Moves the diagonal from [-1, 1) to [3, 7), well above any single off-diagonal value, which
    // stays within [-1, 1).
    for (double& v : d0)
        v = 5 + 2 * v;
    // Braced lists are evaluated left to right, so the draws from rng come in a fixed order and a
    // seed always gives the same system.
    return {SparseMatrix::fromDiagonals({d0, randomValues(rng, n - 1), randomValues(rng, n - 2)}, {0, -1, -2}, n, n,
                                        SparseKind::symmetric, SparseTriangle::lower),
            randomValues(rng, n)};
}

}  // namespace

TEST(ConjugateGradient, SolvesToTheToleranceAndReportsEveryStep) {
    const System s = spdSystem(30, 4);
    std::size_t steps = 0;
    // The empty start vector leaves the starting point to the solver, and the matrix itself serves
    // as the preconditioner. The callback receives the current solution once per step.
    const auto x = conjugateGradientSolve(s.apply(), SparseVector(s.b), {}, 200, &s.a, 1e-12,
                                          [&steps](std::span<const double> current) {
                                              EXPECT_EQ(current.size(), 30u);
                                              ++steps;
                                          });
    // Despite the name this holds A·x; b is subtracted in the loop below. Measuring it afresh
    // keeps the check independent of the residual the solver tracks.
    const auto residual = (s.a * x).data();
    double worst = 0;
    for (std::size_t i = 0; i < s.b.size(); ++i)
        worst = std::max(worst, std::fabs(residual[i] - s.b[i]));
    EXPECT_LT(worst, 1e-10);
    EXPECT_GT(steps, 1u);
    EXPECT_LE(steps, 30u) << "conjugate gradients end within n steps in exact arithmetic";
}

TEST(ConjugateGradient, StepsBeforeTesting) {
    const System s = spdSystem(10, 5);
    // Started at the solution: the residual is already below the threshold, yet one step is taken.
    const auto exact = conjugateGradientSolve(s.apply(), SparseVector(s.b), {}, 100, nullptr, 1e-14);
    std::size_t steps = 0;
    // The tolerance of 1e-3 is far looser than the 1e-14 used to obtain the start, so a test made
    // before the first step would give a count of 0.
    const auto again = conjugateGradientSolve(s.apply(), SparseVector(s.b), exact.data(), 100, nullptr, 1e-3,
                                              [&steps](std::span<const double>) { ++steps; });
    EXPECT_EQ(steps, 1u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(again.data()[i], exact.data()[i], 1e-12);

    // No iterations: the start comes back.
    steps = 0;
    const std::vector<double> start(10, 0.25);
    const auto none = conjugateGradientSolve(s.apply(), SparseVector(s.b), start, 0, &s.a, 1e-3,
                                             [&steps](std::span<const double>) { ++steps; });
    EXPECT_EQ(steps, 0u);
    // With an iteration limit of 0 the start must come back bit for bit, hence the exact
    // comparison.
    EXPECT_EQ(none.data(), start);
}

TEST(ConjugateGradient, ZeroRightHandSideStaysZero) {
    const System s = spdSystem(6, 6);
    // With b = 0 and a zero start the residual is zero, so an unguarded step length would be 0/0
    // and fill the result with NaN.
    const auto x = conjugateGradientSolve(s.apply(), SparseVector(std::vector<double>(6, 0.0)), {}, 5, &s.a, 1e-8);
    EXPECT_EQ(x.data(), std::vector<double>(6, 0.0)) << "no NaN from a zero step";
}

TEST(ConjugateGradient, JacobiPreconditionerUsesTheDiagonal) {
    // A diagonal system is solved in one step with its own diagonal as the preconditioner.
    const auto d = SparseMatrix::diagonal({2, 4, 8, 16});
    const System s{d, {2, 4, 8, 16}};
    std::size_t steps = 0;
    const auto x = conjugateGradientSolve(s.apply(), SparseVector(s.b), {}, 10, &d, 1e-12,
                                          [&steps](std::span<const double>) { ++steps; });
    // Dividing the residual b by the diagonal gives (1, 1, 1, 1), which is already the solution;
    // the step length is 30/30 = 1, so one step suffices.
    EXPECT_EQ(steps, 1u);
    for (double v : x.data())
        EXPECT_NEAR(v, 1.0, 1e-15);
    // A preconditioner without a descriptor is ignored, and a zero diagonal entry divides by 1.
    const SparseMatrix none;
    EXPECT_NO_FATAL_FAILURE(conjugateGradientSolve(s.apply(), SparseVector(s.b), {}, 10, &none, 1e-12));
    // Only the preconditioner has the zero; the operator still applies the matrix of s, so the
    // solution stays all ones. With 1 in place of the zero, the first direction is (2, 1, 1, 1),
    // which alters the path but not the answer.
    const auto zeroDiagonal = SparseMatrix::diagonal({0, 4, 8, 16});
    const auto y = conjugateGradientSolve(s.apply(), SparseVector(s.b), {}, 10, &zeroDiagonal, 1e-12);
    for (double v : y.data())
        EXPECT_NEAR(v, 1.0, 1e-12);
}
