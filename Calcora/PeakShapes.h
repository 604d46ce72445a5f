#pragma once

#include <optional>
#include <vector>

// Analytic peak shapes. Each family offers the value at x (evaluate), the same
// element-wise over an array, the two half-maximum abscissae (lower first) and
// the area with its uncertainty. Area parameters are pairs [value, uncertainty];
// uncertainties combine as relative errors in quadrature. An area operation
// given a pair of fewer than two elements throws NumericsError::invalidArgument.
namespace calcora {

namespace Gaussian {
// exp(−½·((x − μ)/σ)²): peak height 1.
double evaluate(double x, double mu, double sigma);
// exp(−((x − μ)/(σ·√2))²) element-wise.
std::vector<double> evaluate(const std::vector<double>& x, double mu, double sigma);
// μ ∓ √(2·ln 2)·σ.
std::vector<double> halfMaximumPoints(double mu, double sigma);
// [√(2π)·A·σ, its uncertainty].
std::vector<double> area(const std::vector<double>& amplitude, const std::vector<double>& sigma);
}  // namespace Gaussian

// The asymmetric peak of Fraser and Suzuki: height A at μ, width w at half
// maximum for a → 0, asymmetry a. The shape is 0 where 1 + 2a·(x − μ)/w is not
// positive: at and below μ − w/(2a) for a > 0, at and above it for a < 0. At
// a = 0 it is its Gaussian limit exp(−ln 2·(2(x − μ)/w)²).
namespace FraserSuzuki {
double evaluate(double x, double mu, double w, double a, double amplitude);
std::vector<double> evaluate(const std::vector<double>& x, double mu, double w, double a, double amplitude);
std::vector<double> halfMaximumPoints(double mu, double w, double a);
// The position pair is accepted and not used.
std::vector<double> area(const std::vector<double>& mu, const std::vector<double>& w, const std::vector<double>& a,
                         const std::vector<double>& amplitude);
}  // namespace FraserSuzuki

// The shape of a gamma density: r^(k−1)·e^(−(k−1)(r−1)) with r = x/μ, height A
// at μ; 0 for x < 0 or k <= 1.
namespace Poisson {
double evaluate(double x, double mu, double k, double amplitude);
std::vector<double> evaluate(const std::vector<double>& x, double mu, double k, double amplitude);
// Brent searches for the half height on [0, μ] and [μ, 10·μ·k]; no result when
// either fails (zbrent prints its line).
std::optional<std::vector<double>> halfMaximumPoints(double mu, double k, double tolerance);
std::vector<double> area(const std::vector<double>& mu, const std::vector<double>& k,
                         const std::vector<double>& amplitude);
}  // namespace Poisson

}  // namespace calcora
