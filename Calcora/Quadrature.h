#pragma once

#include <cstddef>
#include <functional>

namespace calcora {

// An integrand evaluated on a block of abscissae at once: y[i] = f(x[i]) for
// i < count.
using BlockIntegrand = std::function<void(const double* x, double* y, std::size_t count)>;

struct QuadratureResult {
    double value = 0;
    double errorEstimate = 0;
    int intervals = 0;       // the number of subintervals at the end
    bool converged = false;  // the error estimate met the tolerance within the interval limit
};

// Adaptive Gauss–Kronrod quadrature of f over [a, b] with the 21-point Kronrod
// rule (QUADPACK's nodes and error estimate): the subinterval with the largest
// error estimate is bisected until the summed estimate is at most
// max(absTolerance, relTolerance·|value|) or maxIntervals subintervals exist.
// Each subinterval's 21 abscissae go to f as one block.
QuadratureResult integrateGaussKronrod21(const BlockIntegrand& f, double a, double b, double absTolerance,
                                         double relTolerance, int maxIntervals);

}  // namespace calcora
