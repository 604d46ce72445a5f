#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <type_traits>
#include <unordered_set>
#include <vector>

// Operations on arrays of numbers: sums, means, medians, norms, dot and cross
// products, scaling, nearest element and distinct values. Every operation leaves
// its argument unchanged unless it is marked in place.
namespace calcora {

// Element types that can be summed: addition, in-place addition and construction
// from a 64-bit signed integer.
template <typename T>
concept AdableType = std::same_as<T, std::int64_t> || std::same_as<T, float> || std::same_as<T, double>;

namespace detail {
// Integer sums wrap around on overflow instead of being undefined.
template <AdableType T>
inline T add(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
    } else {
        return a + b;
    }
}

// Ascending order with NaN after every number, so that sorting never breaks on a NaN.
template <typename T>
inline bool ascendingNaNLast(T a, T b) {
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(a)) return false;
        if (std::isnan(b)) return true;
    }
    return a < b;
}
}  // namespace detail

// Sum of all elements in index order onto 0; 0 for an empty array.
template <AdableType T>
T sum(const std::vector<T>& values) {
    T result = T(std::int64_t{0});
    for (const T& x : values)
        result = detail::add(result, x);
    return result;
}

// Running sums: element i is the sum of elements 0 ... i. Empty for an empty array.
template <AdableType T>
std::vector<T> cumulativeSum(const std::vector<T>& values) {
    std::vector<T> result;
    if (values.empty()) return result;
    result.reserve(values.size());
    result.push_back(values[0]);
    for (std::size_t i = 1; i < values.size(); ++i)
        result.push_back(detail::add(result.back(), values[i]));
    return result;
}

// Sum divided by the count, in the element type; NaN for an empty array.
template <std::floating_point T>
T mean(const std::vector<T>& values) {
    return sum(values) / static_cast<T>(values.size());
}

// 0 for an empty array, the element for one, else the middle of a sorted copy
// (the mean of the two middle elements for an even count). NaN sorts last.
template <std::floating_point T>
T median(const std::vector<T>& values) {
    const std::size_t n = values.size();
    if (n == 0) return T(0);
    if (n == 1) return values[0];
    std::vector<T> sorted = values;
    std::sort(sorted.begin(), sorted.end(), detail::ascendingNaNLast<T>);
    if (n % 2 == 1) return sorted[n / 2];
    return (sorted[n / 2 - 1] + sorted[n / 2]) * T(0.5);
}

template <std::floating_point T>
T sumOfSquares(const std::vector<T>& values) {
    T result = T(0);
    for (const T& x : values)
        result += x * x;
    return result;
}

template <std::floating_point T>
T norm(const std::vector<T>& values) {
    return std::sqrt(sumOfSquares(values));
}

template <std::floating_point T>
std::vector<T> normalized(const std::vector<T>& values) {
    const T length = norm(values);
    std::vector<T> result;
    result.reserve(values.size());
    for (const T& x : values)
        result.push_back(x / length);
    return result;
}

template <std::floating_point T>
void normalize(std::vector<T>& values) {
    values = normalized(values);
}

template <typename T>
requires std::is_signed_v<T> std::vector<T> negated(const std::vector<T>& values) {
    std::vector<T> result;
    result.reserve(values.size());
    for (const T& x : values)
        result.push_back(-x);
    return result;
}

template <typename T>
requires std::is_signed_v<T>
void negate(std::vector<T>& values) {
    values = negated(values);
}

// Each element multiplied by s (element · s in both argument orders).
template <typename T>
requires std::is_arithmetic_v<T> std::vector<T> scaled(const std::vector<T>& values, T s) {
    std::vector<T> result;
    result.reserve(values.size());
    for (const T& x : values)
        result.push_back(x * s);
    return result;
}

template <typename T>
requires std::is_arithmetic_v<T> std::vector<T> scaled(T s, const std::vector<T>& values) {
    return scaled(values, s);
}

// Sum of a[i]·b[i] in index order onto 0, over the elements both arrays have.
template <typename T>
requires std::is_arithmetic_v<T> T dot(const std::vector<T>& a, const std::vector<T>& b) {
    T result = T(0);
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        result += a[i] * b[i];
    return result;
}

// Cross product of the first three elements of each operand; empty when an
// operand has fewer than three.
template <typename T>
requires std::is_arithmetic_v<T> std::vector<T> cross(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() < 3 || b.size() < 3) return {};
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Index of the element closest to v; the earlier index on a tie; -1 for an empty array.
template <typename T>
requires std::is_signed_v<T> std::int64_t indexOfNearest(const std::vector<T>& values, T v) {
    if (values.empty()) return -1;
    using std::abs;
    T best = abs(values[0] - v);
    std::int64_t index = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        const T d = abs(values[i] - v);
        if (d < best) {
            best = d;
            index = static_cast<std::int64_t>(i);
        }
    }
    return index;
}

// The distinct elements, in no order.
template <typename T>
std::unordered_set<T> uniqueValues(const std::vector<T>& values) {
    return std::unordered_set<T>(values.begin(), values.end());
}

// Random helpers. The bits come from the system's cryptographic random source.
void randomBytes(void* buffer, std::size_t count);

// A value whose every byte is random.
template <std::integral T>
T randomValue() {
    T value;
    randomBytes(&value, sizeof value);
    return value;
}

// Uniform in [a, b); a when the range is empty (b <= a).
std::uint32_t randomInRange(std::uint32_t a, std::uint32_t b);
std::int32_t randomInRange(std::int32_t a, std::int32_t b);
std::uint64_t randomInRange(std::uint64_t a, std::uint64_t b);
std::int64_t randomInRange(std::int64_t a, std::int64_t b);
unsigned long long randomInRange(unsigned long long a, unsigned long long b);
long long randomInRange(long long a, long long b);

}  // namespace calcora
