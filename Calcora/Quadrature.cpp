/*
 * Integrates a function adaptively: a 21-point rule gives a value and an error estimate for an
 * interval, and the interval with the largest error is halved until the summed error meets the
 * tolerance or the interval limit is reached. The pieces always cover the whole range without
 * overlap, so their sums are the current answer at every round. The integrand receives its points
 * in blocks of 21, and a result of n intervals has cost 21 · (2n − 1) evaluations.
 */
#include "Calcora/Quadrature.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace calcora {
namespace {

// Kronrod abscissae (the odd-indexed ones are the 10-point Gauss nodes), their
// weights, and the Gauss weights, from QUADPACK's qk21.
constexpr std::array<double, 11> kNodes{
    0.995657163025808080735527280689003, 0.973906528517171720077964012084452, 0.930157491355708226001207180059508,
    0.865063366688984510732096688423493, 0.780817726586416897063717578345042, 0.679409568299024406234327365114874,
    0.562757134668604683339000099272694, 0.433395394129247190799265943165784, 0.294392862701460198131126603103866,
    0.148874338981631210884826001129720, 0.0};
constexpr std::array<double, 11> kKronrodWeights{
    0.011694638867371874278064396062192, 0.032558162307964727478818972459390, 0.054755896574351996031381300244580,
    0.075039674810919952767043140916190, 0.093125454583697605535065465083366, 0.109387158802297641899210590325805,
    0.123491976262065851077208005333786, 0.134709217311473325928054001771707, 0.142775938577060080797094273138717,
    0.147739104901338491374841515972068, 0.149445554002916905664936468389821};
// Gauss weight j / 2 belongs to node j for odd j: nodes 1, 3, 5, 7, 9 use weights 0 to 4. The
// centre is no Gauss node and enters only the Kronrod sum.
constexpr std::array<double, 5> kGaussWeights{
    0.066671344308688137593568809893332, 0.149451349150580593145776339657697, 0.219086362515982043995534934228163,
    0.269266719309996355091226921569469, 0.295524224714752870173892994651338};

struct Piece {
    double a = 0, b = 0, value = 0, error = 0;
};

// The 21-point rule on [a, b] with QUADPACK's error estimate.
Piece rule(const BlockIntegrand& f, double a, double b) {
    constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
    constexpr double kUnderflow = std::numeric_limits<double>::min();
    const double centre = 0.5 * (a + b);
    const double halfLength = 0.5 * (b - a);
    std::array<double, 21> x{}, y{};
    // The centre comes first, then mirrored pairs, so the points are not in ascending order. The
    // sums below rely on this layout.
    x[0] = centre;
    for (std::size_t j = 0; j < 10; ++j) {
        x[1 + 2 * j] = centre - halfLength * kNodes[j];
        x[2 + 2 * j] = centre + halfLength * kNodes[j];
    }
    f(x.data(), y.data(), x.size());

    const double fc = y[0];
    double gauss = 0.0;
    double kronrod = kKronrodWeights[10] * fc;
    double absolute = std::abs(kronrod);
    for (std::size_t j = 0; j < 10; ++j) {
        const double f1 = y[1 + 2 * j], f2 = y[2 + 2 * j];
        if (j % 2 == 1) gauss += kGaussWeights[j / 2] * (f1 + f2);
        kronrod += kKronrodWeights[j] * (f1 + f2);
        absolute += kKronrodWeights[j] * (std::abs(f1) + std::abs(f2));
    }
    // The Kronrod weights add up to 2, the length of [−1, 1], so half the sum is the mean of f.
    const double mean = 0.5 * kronrod;
    double deviation = kKronrodWeights[10] * std::abs(fc - mean);
    for (std::size_t j = 0; j < 10; ++j)
        deviation += kKronrodWeights[j] * (std::abs(y[1 + 2 * j] - mean) + std::abs(y[2 + 2 * j] - mean));

    // With b < a the half length is negative and the value changes sign, while the error terms
    // must stay non-negative.
    const double scale = std::abs(halfLength);
    Piece piece{a, b, kronrod * halfLength, std::abs((kronrod - gauss) * halfLength)};
    absolute *= scale;
    deviation *= scale;
    // The guard avoids dividing by zero. For a deviation of 1, a raw difference of 1e-6 becomes
    // (2e-4)^1.5 ≈ 2.8e-6; the result never exceeds the deviation.
    if (deviation != 0.0 && piece.error != 0.0)
        piece.error = deviation * std::min(1.0, std::pow(200.0 * piece.error / deviation, 1.5));
    // Keeps the error above rounding level, about 1.1e-14 of the integral of |f|. A tighter
    // relative tolerance with no absolute one therefore cannot be met here. The condition skips
    // this where the product would underflow.
    if (absolute > kUnderflow / (50.0 * kEpsilon)) piece.error = std::max(kEpsilon * 50.0 * absolute, piece.error);
    return piece;
}

}  // namespace

QuadratureResult integrateGaussKronrod21(const BlockIntegrand& f, double a, double b, double absTolerance,
                                         double relTolerance, int maxIntervals) {
    std::vector<Piece> pieces{rule(f, a, b)};
    QuadratureResult result;
    // Summed afresh every round, so no rounding error builds up from subtracting replaced pieces.
    const auto total = [&](double Piece::*field) {
        double sum = 0.0;
        for (const Piece& p : pieces)
            sum += p.*field;
        return sum;
    };
    for (;;) {
        result.value = total(&Piece::value);
        result.errorEstimate = total(&Piece::error);
        // The looser tolerance decides: a value of 100 with 1e-6 relative and 1e-8 absolute allows
        // 1e-4.
        const double bound = std::max(absTolerance, relTolerance * std::abs(result.value));
        result.converged = result.errorEstimate <= bound;
        // A limit below 1 counts as 1. A NaN error never compares as converged, so the limit also
        // ends that case.
        if (result.converged || static_cast<int>(pieces.size()) >= std::max(maxIntervals, 1)) break;
        const auto worst = std::max_element(pieces.begin(), pieces.end(),
                                            [](const Piece& l, const Piece& r) { return l.error < r.error; });
        // A copy, because the next assignment overwrites the element with its left half while the
        // right half still needs b.
        const Piece split = *worst;
        const double middle = 0.5 * (split.a + split.b);
        *worst = rule(f, split.a, middle);
        pieces.push_back(rule(f, middle, split.b));
    }
    result.intervals = static_cast<int>(pieces.size());
    return result;
}

}  // namespace calcora
