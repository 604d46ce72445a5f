/*
 * Checks a quantile regression with a lasso penalty that fits a smooth spline baseline to a signal
 * with peaks. truncatedPowerBasis builds the design rows, lassoQuantileRegression solves one
 * penalty weight with the interior point solver lpFrischNewton, and splineLassoScan tries eleven
 * weights and keeps the solved fit with the smallest SIC. The matrix kernels are compared with
 * CBLAS for exact equality. The printed progress lines are part of the tested behaviour, so
 * captureOutput has to come before the call under test and capturedOutput after it.
 */
#include "Calcora/Lasso.h"

#include <cblas.h>
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "Calcora/LassoKernels.h"
#include "Calcora/NumericsError.h"
#include "Tessel/NumberText.h"
#include "support/OutputCapture.h"

namespace calcora {
namespace {

// A final newline adds no empty entry, so the number of entries equals the number of printed
// lines; blank lines in between are kept.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A smooth baseline under narrow peaks, with a little noise.
std::vector<float> signal(std::size_t n, unsigned seed) {
    // The seed makes runs repeatable with one standard library, but the numbers drawn by
    // normal_distribution may differ between libraries, so the tests compare properties of the fit
    // and not stored values.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        // t runs from 0 to 1 inclusive, which needs n to be at least 2.
        const double t = static_cast<double>(i) / static_cast<double>(n - 1);
        // One peak has height 4 at t = 0.3 with width 0.01, the other height 6 at t = 0.7 with
        // width 0.02.
        const double peak = 4.0 * std::exp(-0.5 * std::pow((t - 0.3) / 0.01, 2)) +
                            6.0 * std::exp(-0.5 * std::pow((t - 0.7) / 0.02, 2));
        v[i] = static_cast<float>(2.0 + std::sin(3.0 * t) + peak + noise(rng));
    }
    return v;
}

TEST(TruncatedPowerBasis, RowsAndKnots) {
    // Five rows, degree 3 and one knot give the columns 1, t, t², t³ and the cube of t - 0.5,
    // which is 0 up to the knot. At t = 0.75 the last column is 0.25³ = 0.015625.
    const auto [knots, rows] = truncatedPowerBasis(5, 3, 1);
    EXPECT_EQ(knots, std::vector<double>{0.5});
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<double> grid{0, 0.25, 0.5, 0.75, 1};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(rows[i][1], grid[i]);
    EXPECT_EQ(rows[3], (std::vector<double>{1, 0.75, 0.5625, 0.421875, 0.015625}));
    EXPECT_EQ(rows[2].back(), 0.0);  // on the knot
    EXPECT_EQ(rows[4], (std::vector<double>{1, 1, 1, 1, 0.125}));

    const auto [knots40, rows40] = truncatedPowerBasis(7, 3, 40);
    ASSERT_EQ(knots40.size(), 40u);
    // The knots divide the range evenly and leave out both ends: 40 knots lie at 1/41 to 40/41.
    for (std::size_t j = 0; j < 40; ++j)
        EXPECT_DOUBLE_EQ(knots40[j], static_cast<double>(j + 1) / 41.0);
    // 44 columns are the constant, three powers and 40 knot terms.
    for (const auto& row : rows40)
        EXPECT_EQ(row.size(), 44u);
    EXPECT_TRUE(truncatedPowerBasis(0, 3, 40).second.empty());
    // Degree 1 and a knot count of 0 are rejected with an exception, whereas zero rows above
    // simply give an empty table.
    EXPECT_THROW(truncatedPowerBasis(5, 1, 3), NumericsError);
    EXPECT_THROW(truncatedPowerBasis(5, 3, 0), NumericsError);
}

// The kernels against the reference routines, bit for bit, on random matrices
// with many zeros (rows of several blocks, odd and even column counts).
TEST(LassoKernels, MatchTheReferenceRoutinesExactly) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    std::bernoulli_distribution zero(0.3);
    for (const std::size_t rows : {1u, 7u, 300u, 600u}) {
        for (const std::size_t p : {1u, 5u, 17u, 44u}) {
            SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(p));
            // The kernels read rows that are stride doubles apart, with zeros filling the space
            // after column p. The CBLAS calls get a second copy without that padding, so both
            // sides see the same numbers in different layouts.
            const std::size_t stride = lassokernels::padded(p);
            std::vector<double> a(rows * stride, 0.0), dense(rows * p);
            for (std::size_t i = 0; i < rows; ++i) {
                for (std::size_t k = 0; k < p; ++k) {
                    const double x = zero(rng) ? 0.0 : value(rng);
                    a[i * stride + k] = x;
                    dense[i * p + k] = x;
                }
            }
            // The weights d are at least 0.1 and so stay positive, while v and w take either sign.
            std::vector<double> d(rows), v(rows), w(p);
            for (auto& x : d)
                x = std::abs(value(rng)) + 0.1;
            for (auto& x : v)
                x = value(rng);
            for (auto& x : w)
                x = value(rng);

            // The reference adds d[i] times the outer product of row i, one row after another.
            // Floating-point addition depends on its order, so the kernel must round exactly as
            // this sequence does to pass the equality check.
            std::vector<double> expected(p * p, 0.0);
            for (std::size_t i = 0; i < rows; ++i)
                cblas_dsyr(CblasColMajor, CblasUpper, static_cast<int>(p), d[i], dense.data() + i * p, 1,
                           expected.data(), static_cast<int>(p));
            std::vector<double> got(stride * p, 0.0);
            lassokernels::accumulateNormal(a.data(), rows, p, stride, d.data(), got.data(), stride);
            for (std::size_t j = 0; j < p; ++j) {
                // Only k up to j is compared, because the reference fills just the upper triangle
                // of the symmetric matrix.
                for (std::size_t k = 0; k <= j; ++k)
                    ASSERT_EQ(got[j * stride + k], expected[j * p + k]) << k << "," << j;
            }

            // Starting from 0.5 instead of 0 shows that the product is added to the existing
            // contents: the result is 0.5 minus the transposed matrix times v.
            std::vector<double> expectedSums(p, 0.5), sums(p, 0.5);
            cblas_dgemv(CblasRowMajor, CblasTrans, static_cast<int>(rows), static_cast<int>(p), -1.0, dense.data(),
                        static_cast<int>(p), v.data(), 1, 1.0, expectedSums.data(), 1);
            lassokernels::transposedProduct(a.data(), rows, p, stride, -1.0, v.data(), 1.0, sums.data());
            ASSERT_EQ(sums, expectedSums);

            // rowProducts takes the matrix transposed, with the values of one column next to each
            // other and columns rows doubles apart.
            std::vector<double> at(p * rows);
            for (std::size_t i = 0; i < rows; ++i) {
                for (std::size_t k = 0; k < p; ++k)
                    at[k * rows + i] = dense[i * p + k];
            }
            // The result is the matrix times w plus beta times the old contents, so the three
            // values cover overwriting, adding and subtracting. Both outputs start as copies of v.
            for (const double beta : {0.0, 1.0, -1.0}) {
                std::vector<double> expectedRows(v), products(v);
                cblas_dgemv(CblasRowMajor, CblasNoTrans, static_cast<int>(rows), static_cast<int>(p), 1.0,
                            dense.data(), static_cast<int>(p), w.data(), 1, beta, expectedRows.data(), 1);
                lassokernels::rowProducts(at.data(), rows, p, rows, 1.0, w.data(), beta, products.data());
                ASSERT_EQ(products, expectedRows) << beta;
            }
        }
    }
}

TEST(FrischNewton, AStartWithinToleranceIsTheLeastSquaresDual) {
    const DesignRows a{{1, 0}, {1, 1}, {1, 2}, {1, 3}};
    const std::vector<double> c{-1, -3, -2, -5};
    testsupport::captureOutput();
    // Starting on the bounds (x = u = 0) leaves no gap.
    const auto result = lpFrischNewton(a, c, {2, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}, 75, 0.9995, 1e-6);
    const auto out = lines(testsupport::capturedOutput());
    // No steps were taken, and the third entry is the number of rows, 4.
    EXPECT_EQ(result.iterations, (IterationRecord{0, 0, 4}));
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "#: 0 gap: 0.0");
    // Solving the same least squares problem independently gives the expected dual, which works
    // out to -1.1 for both coefficients.
    Eigen::MatrixXd A(4, 2);
    A << 1, 0, 1, 1, 1, 2, 1, 3;
    const Eigen::VectorXd ls = A.colPivHouseholderQr().solve(Eigen::Map<const Eigen::VectorXd>(c.data(), 4));
    ASSERT_EQ(result.y.size(), 2u);
    EXPECT_NEAR(result.y[0], ls[0], 1e-12);
    EXPECT_NEAR(result.y[1], ls[1], 1e-12);
}

// One column of ones is no penalty row: the fit is an empirical τ-quantile.
TEST(LassoQuantileRegression, InterceptOnlyIsAQuantileAndItsLines) {
    const DesignRows X(9, std::vector<double>{1.0});
    // The responses are 1 to 9 in mixed order. At τ = 0.25, 9 * 0.25 = 2.25, so the third smallest
    // value, 3, is the quantile.
    const std::vector<double> y{4, 8, 1, 9, 2, 7, 3, 6, 5};
    testsupport::captureOutput();
    const LassoFit fit = lassoQuantileRegression(X, y, 0.25, 0.1, 0.9995, 1e-6);
    const auto out = lines(testsupport::capturedOutput());
    ASSERT_EQ(fit.coefficients.size(), 1u);
    EXPECT_NEAR(fit.coefficients[0], 3.0, 1e-5);
    // The problem has nine rows, one for each response, which confirms that the single constant
    // column added no penalty row.
    EXPECT_EQ(fit.iterations[2], 9);
    EXPECT_EQ(fit.status, 0);
    ASSERT_EQ(out.size(), 3u);
    // The gap is taken from the line itself, so this fixes the wording and the step count but not
    // the size of the gap.
    EXPECT_EQ(out[0], "#: " + std::to_string(fit.iterations[0]) + " gap: " + out[0].substr(out[0].find("gap: ") + 5));
    EXPECT_EQ(out[1], "info: 0 number of iterrations: " + tessel::arrayText(std::vector<std::int64_t>(
                                                                 fit.iterations.begin(), fit.iterations.end())));
    // One residual is 0 (at y = 3): df 1; g = Σρ.
    double g = 0;
    // The check loss weights positive residuals by τ = 0.25 and negative ones by 0.75. Around 3
    // the positive residuals sum to 21 and the negative ones to 3, so g is 5.25 + 2.25 = 7.5.
    for (const double r : fit.residuals)
        g += r > 0 ? 0.25 * r : -0.75 * r;
    EXPECT_NEAR(g, 0.25 * (1 + 5 + 6 + 4 + 3 + 2) + 0.75 * (2 + 1), 1e-4);
    // gacv is g / (9 - 1). Multiplying by 8, a power of two, undoes that division without
    // rounding, so the printed g can be compared as text.
    EXPECT_EQ(out[2], "g: " + tessel::shortestText(fit.gacv * 8.0) + " df: 1.0 gacv: " +
                          tessel::shortestText(fit.gacv) + " sic: " + tessel::shortestText(fit.sic));
    EXPECT_DOUBLE_EQ(fit.sic, std::log(fit.gacv * 8.0 / 9.0) + 0.5 * std::log(9.0) / 9.0);
}

TEST(LassoQuantileRegression, ZeroResidualsAtZeroResponsesAreNotCountedAndNegativeTermsAreLined) {
    const DesignRows X(4, std::vector<double>{1.0});
    testsupport::captureOutput();
    // The median of 0, 0, 0 and 5 is 0. Three residuals vanish, but their responses are 0 as well,
    // so they do not raise df, and gacv comes to about 5 * 0.5 / 4 = 0.625.
    const LassoFit median = lassoQuantileRegression(X, {0, 0, 0, 5}, 0.5, 1.0, 0.9995, 1e-6);
    testsupport::capturedOutput();
    EXPECT_NEAR(median.coefficients.at(0), 0.0, 1e-6);
    EXPECT_NEAR(median.gacv, median.residuals[3] * 0.5 / 4.0, 1e-6);  // df 0: g/(4 - 0)

    // τ just above 1 makes negative check-loss terms: each writes a line.
    testsupport::captureOutput();
    const LassoFit odd = lassoQuantileRegression(X, {1, 2, 3, 4}, 1.0000001, 1.0, 0.9995, 1e-6);
    const auto out = lines(testsupport::capturedOutput());
    int residualLines = 0;
    for (const auto& line : out)
        residualLines += line.rfind("residual: ", 0) == 0;
    // For a negative residual the factor τ - 1 is about 1e-7 instead of negative, so the term
    // itself drops below 0. The count repeats this arithmetic on the returned residuals.
    int negative = 0;
    for (const double r : odd.residuals)
        negative += (r > 0 ? 1.0000001 * r : (1.0000001 - 1.0) * r) < 0;
    EXPECT_EQ(residualLines, negative);
    // Without this, the comparison above would also pass with no such lines and no such terms.
    EXPECT_GT(negative, 0);
}

TEST(LassoQuantileRegression, RowsAndResponsesOfDifferentLengthsStopTheProgram) {
    // Three rows meet two responses. The death test runs the call in a child process, so the abort
    // does not end the test run, and matches the text against its error output.
    EXPECT_DEATH(lassoQuantileRegression(DesignRows(3, {1.0}), {1, 2}, 0.5, 1, 0.9995, 1e-6),
                 "x and y don't match n");
}

// The scan: eleven weights in order, each with its gap, status, statistics and
// lambda lines; the chosen fit solved and of the smallest SIC; the fitted
// values are the data minus its residuals.
TEST(SplineLassoFit, ScansElevenWeightsAndChoosesTheSmallestSic) {
    const std::vector<float> data = signal(400, 3);
    testsupport::captureOutput();
    const SplineLassoScan scan = splineLassoScan(data, 3, 40, 0.001f, 0.9995f);
    const auto out = lines(testsupport::capturedOutput());
    ASSERT_EQ(scan.fits.size(), 11u);
    std::vector<std::string> lambdaLines;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i].rfind("lambda: ", 0) != 0) continue;
        lambdaLines.push_back(out[i]);
        ASSERT_GE(i, 2u);
        // Each lambda line must directly follow the statistics line of its own fit.
        EXPECT_EQ(out[i - 1].rfind("g: ", 0), 0u) << out[i - 1];
    }
    ASSERT_EQ(lambdaLines.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i) {
        const LassoFit& fit = scan.fits[i];
        // The weights rise by factors of ten, from 1e-10 at index 0 to 1 at index 10.
        EXPECT_EQ(fit.lambda, std::pow(10.0, static_cast<double>(i) - 10.0));
        EXPECT_EQ(lambdaLines[i], "lambda: " + tessel::shortestText(fit.lambda) + " gacv: " +
                                      tessel::shortestText(fit.gacv) + " sic: " + tessel::shortestText(fit.sic));
        // The 400 data rows are followed by 43 penalty rows, one for each of the 44 basis columns
        // except the constant.
        EXPECT_EQ(fit.iterations[2], 400 + 43);
        // Coefficients are present exactly when the status is 0, so callers must check the status
        // before reading them.
        EXPECT_EQ(fit.coefficients.empty(), fit.status != 0);
    }
    EXPECT_EQ(lambdaLines.front(), "lambda: 1e-10 gacv: " + tessel::shortestText(scan.fits[0].gacv) + " sic: " +
                                       tessel::shortestText(scan.fits[0].sic));
    EXPECT_EQ(lambdaLines.back().rfind("lambda: 1.0 gacv: ", 0), 0u);

    // chosen is an optional index into fits; the assertion stops the test before an empty one is
    // dereferenced.
    ASSERT_TRUE(scan.chosen);
    const LassoFit& chosen = scan.fits[*scan.chosen];
    EXPECT_EQ(chosen.status, 0);
    for (const LassoFit& fit : scan.fits) {
        // Fits that were not solved take no part in the choice, so their SIC is not compared.
        if (fit.status == 0) {
            EXPECT_LE(chosen.sic, fit.sic);
        }
    }
    ASSERT_EQ(scan.fitted.size(), data.size());
    // The subtraction is done in double and narrowed to float once at the end; subtracting in
    // float could round differently and fail the exact comparison.
    for (std::size_t i = 0; i < data.size(); ++i)
        EXPECT_EQ(scan.fitted[i], static_cast<float>(static_cast<double>(data[i]) - chosen.residuals[i]));
    // The short form must return the same fitted values as the full scan, down to the last bit.
    EXPECT_EQ(splineLassoFit(data, 3, 40, 0.001f, 0.9995f), scan.fitted);
}

TEST(SplineLassoFit, ShortOrUnsolvableData) {
    // With fewer than two points the data come back unchanged and nothing is printed, so no fit is
    // attempted.
    for (const std::vector<float>& shortData : {std::vector<float>{}, std::vector<float>{2.5f}}) {
        testsupport::captureOutput();
        EXPECT_EQ(splineLassoFit(shortData, 3, 40, 0.001f, 0.9995f), shortData);
        EXPECT_EQ(testsupport::capturedOutput(), "");
    }
    // NaN data leave every factorisation without a result: nothing is chosen.
    std::vector<float> broken = signal(60, 1);
    // A single NaN among 60 values is enough to spoil the fit at all eleven weights.
    broken[10] = std::nanf("");
    testsupport::captureOutput();
    const SplineLassoScan scan = splineLassoScan(broken, 3, 40, 0.001f, 0.9995f);
    testsupport::capturedOutput();
    // The failed fits are still recorded, so the list keeps its full length while chosen and
    // fitted stay empty.
    EXPECT_EQ(scan.fits.size(), 11u);
    EXPECT_FALSE(scan.chosen);
    EXPECT_TRUE(scan.fitted.empty());
}

}  // namespace
}  // namespace calcora
