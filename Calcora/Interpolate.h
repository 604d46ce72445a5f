#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace calcora {

// Where v falls in a monotonic table (ascending when its last element is at
// least its first), by bisection: j with t[j] <= v < t[j+1] (t[j] > v >= t[j+1]
// when descending); -1 before the table, count-1 beyond it, 0 for v equal to the
// first element and count-2 for v equal to the last; -1 for an empty table.
std::int64_t locate(const std::vector<float>& table, float value);
std::int64_t locate(const std::vector<double>& table, double value);

// The tabulated function y(x) at v: the straight line through two points, or
// the parabola through the three points around v (the first or last three
// outside the table). Ordinates come first. NaN when x has fewer than two
// points or y fewer points than x.
float interpolate(const std::vector<float>& y, const std::vector<float>& x, float value);
double interpolate(const std::vector<double>& y, const std::vector<double>& x, double value);
std::vector<float> interpolate(const std::vector<float>& y, const std::vector<float>& x,
                               const std::vector<float>& values);
std::vector<double> interpolate(const std::vector<double>& y, const std::vector<double>& x,
                                const std::vector<double>& values);

// A quantity with its unit; interpolation uses the numbers as they stand,
// converting nothing.
struct Measurement {
    double value = 0;
    std::string unit;
};
std::vector<double> interpolate(const std::vector<Measurement>& y, const std::vector<Measurement>& x,
                                const std::vector<Measurement>& values);

// Neville's interpolation through the first n points at x: (value, error
// estimate). Throws NumericsError::polyInterpolationError for two equal
// abscissae among them, and NumericsError::invalidArgument when n < 1 or an
// array holds fewer than n points.
std::pair<double, double> polint(const std::vector<double>& xa, const std::vector<double>& ya, std::int64_t n,
                                 double x);

}  // namespace calcora
