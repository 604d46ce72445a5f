#pragma once

// The numbers of a frame axis: its range, its tick step and the text of its
// tick labels. Pure functions, so what an axis shows is checked without drawing.

#include <array>
#include <cstddef>
#include <vector>

#include <QString>

namespace corvelian {

// A range an axis can show: non-finite limits give [0, 1], reversed limits
// are swapped, and equal limits v widen to v ± |v|/10 (± 1 at 0).
std::array<double, 2> showableRange(double lower, double upper);

// The major tick step for `range`: `interval` when it is positive, finite and
// leaves at most maxTicks ticks over the range, else the tick interval of the
// range (which is positive for a showable range).
inline constexpr std::size_t maxTicksPerAxis = 10'000;
double usableTickStep(double interval, const std::array<double, 2>& range);

// Fraction digits at least shown by the number labels of an x axis with this
// major interval: 3 up to 0.002, 2 up to 0.2, 1 below 1, 0 from 1 on.
int xAxisFractionDigits(double interval);
// The same for a y axis: 1 below 1, else 0.
int yAxisFractionDigits(double interval);
// Fraction digits at most shown, on both axes.
inline constexpr int axisMaximumFractionDigits = 3;

// A tick number as a label: rounded to `maximumFractionDigits` (half to even,
// as printf does), then trailing zeros dropped down to `minimumFractionDigits`;
// at least one integer digit, "." whatever the locale, never "-0".
QString axisNumberText(double value, int minimumFractionDigits, int maximumFractionDigits);

// Multiples of `step` within [lower, upper] (a tolerance of a millionth of a
// step at both ends), each computed as k·step.
std::vector<double> majorTicks(double lower, double upper, double step);
// `count` evenly spaced ticks between neighbouring multiples of `step`, within the range.
std::vector<double> minorTicks(double lower, double upper, double step, int count);
// Powers of ten within the positive part of the range, and 2…9 times them as minor ticks.
std::vector<double> decadeTicks(double lower, double upper);
std::vector<double> decadeMinorTicks(double lower, double upper);

}  // namespace corvelian
