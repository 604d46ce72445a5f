/*
 * Checks a Cholesky factorisation, a transpose helper and a Gaussian mixture model against
 * hand-worked values, numpy results and properties that must hold. A Cholesky object is built once
 * from a matrix and then queried for its factor, determinant, solutions and inverse. The mixture
 * model is changed in place by alternating expectation and maximisation steps, so the order of
 * those calls matters. Matrices are compared within an absolute tolerance, and bad input must
 * raise a NumericsError with a given code.
 */
#include "Calcora/Cholesky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Calcora/GaussianMixtureModel.h"
#include "Calcora/NumericsError.h"

namespace calcora {
namespace {

// The body has to throw: a normal return is recorded as a failure, and a NumericsError passes only
// with the expected code. Other exception types are not caught here.
template <typename F>
void expectError(F&& body, NumericsError::Code code) {
    try {
        body();
        ADD_FAILURE() << "no error";
    } catch (const NumericsError& e) {
        EXPECT_EQ(e.code(), code);
    }
}

void expectNear(const Matrix& a, const Matrix& b, double tolerance) {
    // ASSERT leaves only this helper, so a size mismatch prevents bad indexing while the calling
    // test carries on.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].size(), b[i].size());
        for (std::size_t j = 0; j < a[i].size(); ++j)
            EXPECT_NEAR(a[i][j], b[i][j], tolerance) << i << "," << j;
    }
}

TEST(Cholesky, TwoByTwo) {
    // By hand: L has 2, then 2/2 = 1 and sqrt(3 - 1²) = sqrt(2); the determinant is 4·3 - 2·2 = 8,
    // and the inverse is {{3, -2}, {-2, 4}} / 8.
    const Cholesky c({{4, 2}, {2, 3}});
    expectNear(c.el(), {{2, 0}, {1, std::sqrt(2.0)}}, 1e-15);
    EXPECT_NEAR(c.logDeterminant(), std::log(8.0), 1e-15);
    const auto x = c.solve({2, 1});
    EXPECT_NEAR(x[0], 0.5, 1e-15);
    EXPECT_NEAR(x[1], 0.0, 1e-15);
    expectNear(c.inverse(), {{0.375, -0.25}, {-0.25, 0.5}}, 1e-15);
}

// /usr/bin/python3 -c "import numpy as np; A=np.array(A); print(np.linalg.cholesky(A).tolist(),
//   np.linalg.slogdet(A)[1], np.linalg.solve(A,[1.,2.,3.,4.]).tolist(), np.linalg.inv(A).tolist())"
TEST(Cholesky, MatchesNumpyOnAFourByFourMatrix) {
    const Matrix a{{4, 1, 0.5, 0.2}, {1, 3, 0.3, 0.1}, {0.5, 0.3, 2, 0.4}, {0.2, 0.1, 0.4, 1.5}};
    const Cholesky c(a);
    expectNear(c.el(),
               {{2.0, 0.0, 0.0, 0.0},
                {0.5, 1.6583123951777, 0.0, 0.0},
                {0.25, 0.10552897060221726, 1.3879350259877572, 0.0},
                {0.1, 0.030151134457776365, 0.26789307486030806, 1.1905142626330851}},
               1e-15);
    // Twice the sum of the logs of L's diagonal: 2·(0.693 + 0.506 + 0.328 + 0.174) ≈ 3.402.
    EXPECT_NEAR(c.logDeterminant(), 3.4023001067706087, 1e-14);
    const auto x = c.solve({1, 2, 3, 4});
    const std::vector<double> expected{-0.12386333745101238, 0.5309808178309932, 0.9736923594300955,
                                       2.3881317612900435};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(x[i], expected[i], 1e-14);
    expectNear(c.inverse(),
               {{0.2793251445904685, -0.08720378515704338, -0.053307850338459896, -0.0172143401780036},
                {-0.0872037851570434, 0.3657631080374653, -0.0322311050141344, -0.004162074511122727},
                {-0.05330785033845991, -0.032231105014134405, 0.5453982439375222, -0.13618307800393567},
                {-0.0172143401780036, -0.00416207451112273, -0.13618307800393567, 0.7055548711255248}},
               1e-15);
    // L·(L⁻¹·b) = b.
    const auto b = c.multiplyLower(c.solveLower({1, -2, 0.5, 3}));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(b[i], (std::vector<double>{1, -2, 0.5, 3})[i], 1e-14);
}

TEST(Cholesky, OnlyTheUpperTriangleIsRead) {
    const Cholesky upper({{4, 2}, {999, 3}});
    expectNear(upper.el(), {{2, 0}, {1, std::sqrt(2.0)}}, 1e-15);
}

TEST(Cholesky, PivotsShapesAndShortVectors) {
    // The second pivot is 1 - 2² = -3, which has no real square root, so the matrix is rejected.
    expectError([] { Cholesky({{1, 2}, {2, 1}}); }, NumericsError::Code::choleskyDecompositionError);
    EXPECT_NO_THROW(Cholesky({{0, 0}, {0, 1}}));  // a zero pivot is accepted
    const Cholesky empty(Matrix{});
    EXPECT_TRUE(empty.el().empty());
    EXPECT_EQ(empty.logDeterminant(), 0.0);

    expectError([] { Cholesky({{1, 0}}); }, NumericsError::Code::wrongDimensionsError);
    expectError([] { Cholesky({{1, 0}, {0}}); }, NumericsError::Code::wrongDimensionsError);
    const Cholesky c({{4, 2}, {2, 3}});
    expectError([&] { c.solve({1}); }, NumericsError::Code::wrongDimensionsError);
    expectError([&] { c.solveLower({}); }, NumericsError::Code::wrongDimensionsError);
    expectError([&] { c.multiplyLower({1}); }, NumericsError::Code::wrongDimensionsError);
}

TEST(Transpose, RowsBecomeColumns) {
    EXPECT_EQ(transpose({{1, 2, 3}, {4, 5, 6}}), (std::vector<std::vector<float>>{{1, 4}, {2, 5}, {3, 6}}));
    expectError([] { transpose({}); }, NumericsError::Code::wrongDimensionsError);
    expectError([] { transpose({{1, 2}, {3}}); }, NumericsError::Code::wrongDimensionsError);
}

TEST(GaussianMixtureModel, OnePointAtItsOwnMean) {
    const GaussianMixtureModel model({{1, 2}}, {{1, 2}});
    EXPECT_EQ(model.frac, (std::vector<double>{1.0}));
    EXPECT_EQ(model.responsibilities, (Matrix{{1.0}}));
    expectNear(model.sigma[0], {{0, 0}, {0, 0}}, 0);
    EXPECT_EQ(model.nn, 1);
    EXPECT_EQ(model.mm, 2);
    EXPECT_EQ(model.kk, 1);
}

TEST(GaussianMixtureModel, BadShapesAndNoComponents) {
    // Having no starting means has an error code of its own; missing points, ragged points and a
    // mean of another dimension share wrongDimensionsError.
    expectError([] { GaussianMixtureModel({{1, 2}}, {}); }, NumericsError::Code::gaussianMixModeError);
    expectError([] { GaussianMixtureModel({}, {{1}}); }, NumericsError::Code::wrongDimensionsError);
    expectError([] { GaussianMixtureModel({{1, 2}, {3}}, {{1, 2}}); }, NumericsError::Code::wrongDimensionsError);
    expectError([] { GaussianMixtureModel({{1, 2}}, {{1}}); }, NumericsError::Code::wrongDimensionsError);
}

TEST(GaussianMixtureModel, SeparatesTwoClustersAndTheLikelihoodNeverFalls) {
    // The seed fixes the generator, but std::normal_distribution may turn its output into
    // different samples in another standard library, so the limits below are kept wide.
    std::mt19937 rng(6);
    std::normal_distribution<double> normal(0.0, 1.0);
    Matrix points;
    for (int i = 0; i < 300; ++i)
        points.push_back({normal(rng), 0.5 * normal(rng)});
    for (int i = 0; i < 100; ++i)
        points.push_back({10 + 0.5 * normal(rng), -5 + normal(rng)});
    GaussianMixtureModel model(points, {{1, 1}, {8, -3}});
    double change = 1.0;
    for (int step = 0; step < 200 && std::fabs(change) > 1e-10; ++step) {
        change = model.expectationStep();
        // In exact arithmetic an EM iteration cannot lower the likelihood; -1e-9 leaves room for
        // rounding.
        EXPECT_GE(change, -1e-9) << step;
        model.maximizationStep();
    }
    const auto fit = model.fitResult();
    // Components keep the order of the starting means, so index 0 is the cluster of 300 points:
    // weight 300/400 = 0.75, variances 1 and 0.5² = 0.25.
    EXPECT_NEAR(fit.means[0][0], 0.0, 0.2);
    EXPECT_NEAR(fit.means[0][1], 0.0, 0.1);
    EXPECT_NEAR(fit.means[1][0], 10.0, 0.2);
    EXPECT_NEAR(fit.means[1][1], -5.0, 0.3);
    EXPECT_NEAR(model.frac[0], 0.75, 0.01);
    EXPECT_NEAR(fit.sigma[0][0][0], 1.0, 0.2);
    EXPECT_NEAR(fit.sigma[0][1][1], 0.25, 0.05);
    EXPECT_EQ(fit.logLikelihood, model.logLikelihood);
    for (const auto& row : model.responsibilities)
        EXPECT_NEAR(row[0] + row[1], 1.0, 1e-12);
}

TEST(GaussianMixtureModel, ResponsibilitiesSumToOneFarBelowTheSmallestDouble) {
    // Starting covariances of 1e-10 put every point far from a mean at a
    // log-density far below the double range; the rows are still normalised.
    const GaussianMixtureModel model({{0}, {100}, {1e4}}, {{-50}, {3e4}});
    for (const auto& row : model.responsibilities) {
        EXPECT_NEAR(row[0] + row[1], 1.0, 1e-12);
    }
    EXPECT_TRUE(std::isfinite(model.logLikelihood));
}

}  // namespace
}  // namespace calcora
