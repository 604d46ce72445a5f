#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Calcora/Cholesky.h"

namespace calcora {

// A mixture of K multivariate normal distributions fitted to N points in M
// dimensions by expectation maximisation. Construction runs one expectation and
// one maximisation step; the caller repeats them until the change of the
// log-likelihood that expectationStep() returns is small enough.
class GaussianMixtureModel {
public:
    struct FitResult {
        Matrix means;
        std::vector<Matrix> sigma;
        double logLikelihood;
    };

    // data: N × M (N >= 1); means: K × M starting means. Throws what the
    // expectation step throws, and NumericsError::wrongDimensionsError for
    // empty data, points of different lengths or means of another length.
    GaussianMixtureModel(Matrix data, Matrix means);

    // Recomputes the log-determinants, responsibilities and log-likelihood and
    // returns the change of the log-likelihood. Throws
    // NumericsError::choleskyDecompositionError for a covariance that cannot be
    // decomposed, NumericsError::gaussianMixModeError without components.
    double expectationStep();
    // Recomputes weights, means and covariances; returns (means, covariances).
    std::pair<Matrix, std::vector<Matrix>> maximizationStep();
    FitResult fitResult() const { return {means, sigma, logLikelihood}; }

    Matrix data;
    Matrix means;
    Matrix responsibilities;
    std::vector<double> frac;
    std::vector<double> lndets;
    std::vector<Matrix> sigma;
    double logLikelihood = 0;
    std::int64_t nn = 0;
    std::int64_t mm = 0;
    std::int64_t kk = 0;
};

}  // namespace calcora
