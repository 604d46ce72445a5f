#pragma once

#include <optional>
#include <vector>

// Peaks built on the Gaussian: the exponentially modified Gaussian (a Gaussian
// of centre μ and width σ convolved with a one-sided exponential of decay
// length τ) with a right tail or, mirrored about μ, a left tail; the
// time-of-flight peak (the shape on a flight-time axis of a quantity whose
// reciprocal x0/x is Gaussian, such as a Gaussian spread of speeds); and
// weighted sums of right- and left-tailed modified Gaussians sharing μ and σ.
//
// The parameter-vector forms read p = [μ, σ, τ, A] (values) or [μ, σ, τ]
// (mode, crossing and half-maximum points); shorter vectors, area pairs and
// weight lists throw NumericsError::invalidArgument.
namespace calcora {

namespace ModifiedGaussian {

// A·(σ/τ)·√(π/2)·exp(σ²/(2τ²) − (x − μ)/τ)·erfc((σ/τ − (x − μ)/σ)/√2), through
// erfcx where x lies below μ + σ²/τ and erfc beyond, so that no exponential
// overflows. Height below A; area A·σ·√(2π).
double evaluate(double x, double mu, double sigma, double tau, double amplitude);
double evaluate(double x, const std::vector<double>& p);
std::vector<double> evaluate(const std::vector<double>& x, double mu, double sigma, double tau, double amplitude);
std::vector<double> evaluate(const std::vector<double>& x, const std::vector<double>& p);

// The right-tail value at 2μ − x.
double evaluateLeftTail(double x, double mu, double sigma, double tau, double amplitude);
std::vector<double> evaluateLeftTail(const std::vector<double>& x, double mu, double sigma, double tau,
                                     double amplitude);
std::vector<double> evaluateLeftTail(const std::vector<double>& x, const std::vector<double>& p);

// The maximum μ − √2·σ·z + σ²/τ with erfcx(z) = (τ/σ)·√(2/π). None when the
// inverse of erfcx finds no bracket ("bracketRoot has failed" is printed);
// throws NumericsError::didNotConverge ("erfcxinv(<c>) did not converge: <miss>
// > <tolerance>") when the inverse misses its argument by more than the tolerance.
std::optional<double> mode(double mu, double sigma, double tau, double tolerance);
std::optional<double> mode(const std::vector<double>& p, double tolerance);
// μ − (σ/τ − √2·z)·σ: the right-tail mode mirrored about μ.
std::optional<double> modeLeftTail(double mu, double sigma, double tau, double tolerance);

// Where the unit-amplitude right-tail value crosses `level`, [lower, upper],
// searched below and above the peak position (the mode at tolerance 1e-7 when
// none is given; μ when the mode is absent): brackets [0.2, 0.99999]·p and
// [1.00001, 1.5]·p, widened outward (one end only) up to 50 times, then Brent's
// method. None for a peak position ≤ 0, an exhausted bracket, or a failed
// search. Errors of the mode pass through.
std::optional<std::vector<double>> crossingPoints(std::optional<double> position, double level, double mu,
                                                  double sigma, double tau, double tolerance);
std::optional<std::vector<double>> crossingPoints(std::optional<double> position, double level,
                                                  const std::vector<double>& p, double tolerance);
// The crossings at half the value at the peak position.
std::optional<std::vector<double>> halfMaximumPoints(std::optional<double> position, double mu, double sigma,
                                                     double tau, double tolerance);
std::optional<std::vector<double>> halfMaximumPoints(std::optional<double> position, const std::vector<double>& p,
                                                     double tolerance);
// The same on the left-tail value, at the given position; never throws.
std::optional<std::vector<double>> halfMaximumPointsLeftTail(double position, double mu, double sigma, double tau,
                                                             double tolerance);

// [√(2π)·A·σ, its uncertainty] from the pairs [A, δA] and [σ, δσ].
std::vector<double> area(const std::vector<double>& amplitude, const std::vector<double>& sigma);
// The unit-amplitude right-tail value integrated over [μ − 10σ, μ + 10σ]
// (adaptive Gauss–Kronrod, 21 points, at most 12 intervals, tolerances 1e-8);
// a tail reaching beyond μ + 10σ is cut off.
double integratedArea(double mu, double sigma, double tau);

// A·u²·exp(−½c²((u·e − 1)² − (e − 1)²)) with u = x0/x and e = (√(8/c² + 1) + 1)/2,
// which puts the maximum A at x = x0; c is a dimensionless sharpness.
double timeOfFlight(double x, double x0, double c, double amplitude);
std::vector<double> timeOfFlight(const std::vector<double>& x, double x0, double c, double amplitude);
// The half-height points, searched by Brent's method at x/x0 in [0.2, 0.99999]
// and [1.00001, 1.5] without widening; none when either search fails.
std::optional<std::vector<double>> timeOfFlightHalfMaximumPoints(double x0, double c, double tolerance);
// The integral of the shape over x > 0:
// exp(½((e − 1)c)²)·x0·A·√(π/2)/(e·c)·(1 + erf(c/√2)).
double timeOfFlightArea(double x0, double c, double amplitude);

}  // namespace ModifiedGaussian

// A·(Σ_i wR_i·(1 − f)·R(x; τR_i) + Σ_j wL_j·f·L(x; τL_j)), R and L the
// unit-amplitude right- and left-tail modified Gaussians of one μ and σ. The
// right group is skipped when f = 1 and the left one when f = 0. Each weight
// list needs at least as many weights as its list has decay lengths; extra
// weights are ignored.
namespace HyperModifiedGaussians {

double evaluate(double x, const std::vector<double>& rightTaus, const std::vector<double>& rightWeights,
                const std::vector<double>& leftTaus, const std::vector<double>& leftWeights, double mu, double sigma,
                double f, double amplitude);
std::vector<double> evaluate(const std::vector<double>& x, const std::vector<double>& rightTaus,
                             const std::vector<double>& rightWeights, const std::vector<double>& leftTaus,
                             const std::vector<double>& leftWeights, double mu, double sigma, double f,
                             double amplitude);

}  // namespace HyperModifiedGaussians

}  // namespace calcora
