#pragma once

// Helpers for plot axes: the major tick interval, a padded range, the decade
// scale and SI prefix of a set of values, and texts with superscript and
// subscript digits. No state, no locale.
//
// The float forms compute in float (log10f, powf, float constants) and the
// double forms in double, so both give the numbers an axis of that type shows.
// Array arguments may be shorter than the helpers need: a range of one value
// takes it as both limits, an empty range is [0, 0], and an empty array acts
// as [0].

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tessel {

// The major tick interval of an axis showing range[0] … range[1] multiplied by
// scale: 1, 2 or 5 times a power of ten for spans of 1 and more (span 7 gives
// 1, 3 gives 0.5, 1.2 gives 0.2), a fifth of the decade at or above the span
// below 1 (0.3 gives 0.2). A zero span gives 0 and a negative span NaN:
// callers guard the step they hand to the axis.
float tickInterval(std::span<const float> range, float scale);
double tickInterval(std::span<const double> range, double scale);

// The limits range[0], range[1] widened by 5 % of the span on each side; equal
// limits a become [0.9·a, 1.4·a] (so [-10, -10] gives [-9, -14], descending).
template <std::floating_point T>
std::array<T, 2> paddedAxisRange(std::span<const T> range) {
    const T a = range.empty() ? T(0) : range[0];
    const T b = range.size() < 2 ? a : range[1];
    if (a == b) return {a * (T(9) / T(10)), a * (T(14) / T(10))};
    const T d = (b - a) / T(20);
    return {a - d, b + d};
}

// The power of ten just below the magnitude of the largest element (the
// greatest, not the one of largest magnitude): 250 gives 100, 100 gives 10,
// 0.05 gives 0.01, -250 gives 100, 0 gives 0.
float decadeScale(std::span<const float> values);
double decadeScale(std::span<const double> values);

// The SI prefix of the values' decade scale: sets `prefix` ("M", "k", "", "m",
// "µ", "n", "p" or "f") and returns the factor that scales the values for it.
// The thresholds are 10^5 for "M" and 10^2 for "k": values up to 500 take "k".
float siPrefix(std::span<const float> values, std::string& prefix);
double siPrefix(std::span<const double> values, std::string& prefix);

// The SI prefix of one value, looked up with log10(value) itself (no decade
// step, no magnitude): 100 gives "k", 1 gives "", 0.0005 gives "µ"; zero,
// negative and NaN values give "f". Computed in double; the float form narrows
// the factor at the end.
std::pair<float, std::string> siPrefix(float value);
std::pair<double, std::string> siPrefix(double value);

// A digit for the one-digit forms below.
struct Digit {
    std::int64_t value;
};

// Decimal digits of n as superscript characters, "⁻" before a negative value;
// 0 gives "" (not "⁰"). Works on |n| as a double, so digits of very large
// values may come out as "?".
std::string superscriptString(std::int64_t n);
// Other signed integers; a char is taken for a character, not a number, so it
// has to be passed as char32_t.
template <std::signed_integral I>
requires(!std::same_as<I, char> && !std::same_as<I, std::int64_t>) std::string superscriptString(I n) {
    return superscriptString(static_cast<std::int64_t>(n));
}
// One superscript digit; "?" outside 0 … 9.
std::string superscriptString(Digit digit);
// The superscript form of one character: digits, "." as "⋅" (U+22C5) and "-"
// as "⁻" (U+207B); "?" for anything else.
std::string superscriptString(char32_t character);
// The value printed with a printf format in the C locale (as a double), each
// character in its superscript form: "%.1f" with 2.5 gives "²⋅⁵". The format
// must be literal text ("%%" allowed) with exactly one floating conversion
// (f F e E g G a A) carrying only flags, a width and a precision; any other
// format gives "".
std::string superscriptString(std::string_view format, float value);

// Decimal digits of n as subscript characters; values below 1 give "".
std::string subscriptString(std::int64_t n);
template <std::signed_integral I>
requires(!std::same_as<I, char> && !std::same_as<I, std::int64_t>) std::string subscriptString(I n) {
    return subscriptString(static_cast<std::int64_t>(n));
}
// One subscript digit; "?" outside 0 … 9.
std::string subscriptString(Digit digit);

// The value 0 … 9 of a superscript (subscript) digit; none for any other character.
std::optional<int> superscriptDigitValue(char32_t character);
std::optional<int> subscriptDigitValue(char32_t character);

template <std::floating_point T>
struct ScientificComponents {
    std::int64_t exponent;  // floor(log10 |x|)
    T mantissa;             // 1 ≤ |mantissa| < 10 up to rounding, with the sign of x
    T factor;               // 10^-exponent: |x| · factor = |mantissa|
    bool operator==(const ScientificComponents&) const = default;
};

// x as mantissa times a power of ten: -2500 gives (3, -2.5, 0.001). None for
// zero, infinite and NaN values.
std::optional<ScientificComponents<float>> scientificComponents(float x);
std::optional<ScientificComponents<double>> scientificComponents(double x);

// "10" with the exponent in superscript: 0 gives "", 1 gives "10", -3 gives
// "10⁻³", 12 gives "10¹²".
std::string powerOfTenString(std::int64_t exponent);

}  // namespace tessel
