/*
 * Fits a mixture of Gaussians to points by expectation maximization. The expectation step turns
 * the current fractions, means and covariances into responsibilities, and the maximization step
 * computes those three anew from the responsibilities. The constructor runs one round of both, and
 * further rounds must keep that order.
 */
#include "Calcora/GaussianMixtureModel.h"

#include <algorithm>
#include <cmath>

#include "Calcora/NumericsError.h"

namespace calcora {

GaussianMixtureModel::GaussianMixtureModel(Matrix points, Matrix startingMeans)
    : data(std::move(points)), means(std::move(startingMeans)) {
    if (data.empty()) throw NumericsError::wrongDimensionsError();
    const std::size_t m = data[0].size();
    for (const auto& row : data) {
        if (row.size() != m) throw NumericsError::wrongDimensionsError();
    }
    for (const auto& row : means) {
        if (row.size() != m) throw NumericsError::wrongDimensionsError();
    }
    nn = static_cast<std::int64_t>(data.size());
    mm = static_cast<std::int64_t>(m);
    kk = static_cast<std::int64_t>(means.size());
    const std::size_t k = means.size();
    frac.assign(k, 1.0 / static_cast<double>(kk));
    sigma.assign(k, Matrix(m, std::vector<double>(m, 0.0)));
    // A small positive diagonal makes the starting covariances positive definite, which the
    // Cholesky factorization needs.
    for (auto& s : sigma) {
        for (std::size_t i = 0; i < m; ++i)
            s[i][i] = 1e-10;
    }
    lndets.assign(k, 0.0);
    responsibilities.assign(data.size(), std::vector<double>(k, 0.0));
    logLikelihood = 0.0;
    expectationStep();
    maximizationStep();
}

double GaussianMixtureModel::expectationStep() {
    const auto n = static_cast<std::size_t>(nn), m = static_cast<std::size_t>(mm), k = static_cast<std::size_t>(kk);
    std::vector<double> u(m);
    for (std::size_t c = 0; c < k; ++c) {
        const Cholesky choltmp(sigma[c]);
        lndets[c] = choltmp.logDeterminant();
        for (std::size_t p = 0; p < n; ++p) {
            for (std::size_t d = 0; d < m; ++d)
                u[d] = data[p][d] - means[c][d];
            const auto v = choltmp.solveLower(u);
            double q = 0.0;
            for (std::size_t d = 0; d < m; ++d)
                q += v[d] * v[d];
            // This is a log density without the constant term in 2 pi. That term is the same for
            // every component, so it cancels in the responsibilities and in the returned change.
            responsibilities[p][c] = std::log(frac[c]) + (q + lndets[c]) * -0.5;
        }
    }
    const double previous = logLikelihood;
    logLikelihood = 0.0;
    for (std::size_t p = 0; p < n; ++p) {
        auto& row = responsibilities[p];
        // A row is empty when no starting means were given, so that case fails during
        // construction.
        if (row.empty()) throw NumericsError::gaussianMixModeError();
        // Taking out the largest logarithm keeps the sum from underflowing. For -1000 and -1001,
        // exp alone gives 0 for both, but here sum is 1 + 0.368, t is about -999.69, and the row
        // becomes 0.731 and 0.269.
        const double h = *std::max_element(row.begin(), row.end());
        double sum = 0.0;
        for (const double r : row)
            sum += std::exp(r - h);
        const double t = h + std::log(sum);
        for (double& r : row)
            r = std::exp(r - t);
        logLikelihood += t;
    }
    // On the first call the previous value is the initial 0, so the result is the log likelihood
    // itself and not yet a change.
    return logLikelihood - previous;
}

std::pair<Matrix, std::vector<Matrix>> GaussianMixtureModel::maximizationStep() {
    const auto n = static_cast<std::size_t>(nn), m = static_cast<std::size_t>(mm), k = static_cast<std::size_t>(kk);
    for (std::size_t c = 0; c < k; ++c) {
        double w = 0.0;
        for (std::size_t p = 0; p < n; ++p)
            w += responsibilities[p][c];
        frac[c] = w / static_cast<double>(nn);
        for (std::size_t d = 0; d < m; ++d) {
            double s = 0.0;
            for (std::size_t p = 0; p < n; ++p)
                s += responsibilities[p][c] * data[p][d];
            means[c][d] = s / w;
        }
        // The covariance is taken around the new mean, so the loop above must have finished for
        // all dimensions.
        for (std::size_t d = 0; d < m; ++d) {
            for (std::size_t j = 0; j < m; ++j) {
                double s = 0.0;
                for (std::size_t p = 0; p < n; ++p) {
                    s += (data[p][j] - means[c][j]) * (data[p][d] - means[c][d]) * responsibilities[p][c];
                }
                sigma[c][d][j] = s / w;
            }
        }
    }
    return {means, sigma};
}

}  // namespace calcora
