/*
 * Interpolates in tabulated points in two independent ways. The interpolate() overloads find the
 * table interval by bisection, then evaluate the parabola through three neighbouring points, or a
 * straight line when the table has two; a table they cannot use gives NaN instead of an exception.
 * polint() passes one polynomial through the first n points and throws on unusable input. Nothing
 * is kept between calls.
 */
#include "Calcora/Interpolate.h"

#include <cmath>
#include <limits>

#include "Calcora/NumericsError.h"

namespace calcora {
namespace {

// Bisects a monotonic table, rising or falling, for the index at the left of the interval around
// v: in {1, 2, 4, 8}, 3 gives 1. A value before the table gives -1, as does an empty table, and
// one past the end gives count - 1, so callers must clamp before indexing.
template <std::floating_point T>
std::int64_t locateIn(const std::vector<T>& t, T v) {
    const auto count = static_cast<std::int64_t>(t.size());
    if (count == 0) return -1;
    const bool ascending = t[count - 1] >= t[0];
    std::int64_t lo = -1, hi = count;
    while (hi - lo > 1) {
        const std::int64_t mid = (lo + hi) >> 1;
        if ((v >= t[mid]) == ascending) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    // Bisection alone would give -1 for the first entry of a falling table and count - 1 for the
    // last of a rising one.
    if (v == t[0]) return 0;
    if (v == t[count - 1]) return count - 2;
    return lo;
}

template <std::floating_point T>
T parabola(const std::vector<T>& y, const std::vector<T>& x, T v) {
    const auto n = static_cast<std::int64_t>(x.size());
    std::int64_t c = locateIn(x, v);
    // Both neighbours of c must exist, so values near or beyond an end use the outermost three
    // points. This needs n >= 3: with two points c would become 0 and x[c - 1] would lie before
    // the table.
    if (c <= 0) c = 1;
    if (c > n - 2) c = n - 2;
    const T x0 = x[c - 1], x1 = x[c], x2 = x[c + 1];
    return y[c - 1] * (v - x1) * (v - x2) / ((x0 - x1) * (x0 - x2)) +
           y[c] * (v - x0) * (v - x2) / ((x1 - x0) * (x1 - x2)) +
           y[c + 1] * (v - x0) * (v - x1) / ((x2 - x0) * (x2 - x1));
}

template <std::floating_point T>
bool usable(const std::vector<T>& y, const std::vector<T>& x) {
    return x.size() >= 2 && y.size() >= x.size();
}

template <std::floating_point T>
T interpolateOne(const std::vector<T>& y, const std::vector<T>& x, T v) {
    if (!usable(y, x)) return std::numeric_limits<T>::quiet_NaN();
    if (x.size() == 2) return y[0] + (v - x[0]) * ((y[1] - y[0]) / (x[1] - x[0]));
    return parabola(y, x, v);
}

template <std::floating_point T>
std::vector<T> interpolateMany(const std::vector<T>& y, const std::vector<T>& x, const std::vector<T>& values) {
    std::vector<T> result;
    if (values.empty()) return result;
    result.reserve(values.size());
    if (!usable(y, x)) {
        result.assign(values.size(), std::numeric_limits<T>::quiet_NaN());
        return result;
    }
    if (x.size() == 2) {
        const T slope = (y[1] - y[0]) / (x[1] - x[0]);
        for (const T v : values)
            result.push_back(y[0] + (v - x[0]) * slope);
        return result;
    }
    for (const T v : values)
        result.push_back(parabola(y, x, v));
    return result;
}

std::vector<double> numbers(const std::vector<Measurement>& m) {
    std::vector<double> out;
    out.reserve(m.size());
    for (const auto& e : m)
        out.push_back(e.value);
    return out;
}

}  // namespace

std::int64_t locate(const std::vector<float>& table, float value) {
    return locateIn(table, value);
}
std::int64_t locate(const std::vector<double>& table, double value) {
    return locateIn(table, value);
}

float interpolate(const std::vector<float>& y, const std::vector<float>& x, float value) {
    return interpolateOne(y, x, value);
}
double interpolate(const std::vector<double>& y, const std::vector<double>& x, double value) {
    return interpolateOne(y, x, value);
}
std::vector<float> interpolate(const std::vector<float>& y, const std::vector<float>& x,
                               const std::vector<float>& values) {
    return interpolateMany(y, x, values);
}
std::vector<double> interpolate(const std::vector<double>& y, const std::vector<double>& x,
                                const std::vector<double>& values) {
    return interpolateMany(y, x, values);
}
std::vector<double> interpolate(const std::vector<Measurement>& y, const std::vector<Measurement>& x,
                                const std::vector<Measurement>& values) {
    return interpolateMany(numbers(y), numbers(x), numbers(values));
}

std::pair<double, double> polint(const std::vector<double>& xa, const std::vector<double>& ya, std::int64_t n,
                                 double x) {
    if (n < 1 || static_cast<std::uint64_t>(n) > xa.size() || static_cast<std::uint64_t>(n) > ya.size()) {
        throw NumericsError::invalidArgument("polint: n must be at least 1 and both arrays must hold n points");
    }
    const auto count = static_cast<std::size_t>(n);
    std::size_t nearest = 0;
    double dif = std::fabs(x - xa[0]);
    for (std::size_t i = 1; i < count; ++i) {
        const double dift = std::fabs(x - xa[i]);
        if (dift < dif) {
            nearest = i;
            dif = dift;
        }
    }
    // Neville's scheme: c and d hold the corrections that raise the degree by one, overwritten
    // column by column.
    std::vector<double> c(ya.begin(), ya.begin() + n);
    std::vector<double> d = c;
    double y = ya[nearest];
    auto ns = static_cast<std::int64_t>(nearest) - 1;
    double dy = 0.0;
    for (std::int64_t m = 1; m < n; ++m) {
        // i must ascend, because c[i + 1] is read while it still holds the previous column.
        for (std::int64_t i = 0; i < n - m; ++i) {
            const double ho = xa[i] - x;
            const double hp = xa[i + m] - x;
            const double den = ho - hp;
            if (den == 0.0) throw NumericsError::polyInterpolationError();
            const double w = (c[i + 1] - d[i]) / den;
            d[i] = hp * w;
            c[i] = ho * w;
        }
        // Takes the correction that keeps the path through the tableau centred on x. With xa {0,
        // 1, 2}, ya {0, 1, 4} and x = 1.5, y starts at 1, adds d[0] = 0.5, then c[0] = 0.75,
        // giving 2.25. Once ns is -1 this test holds, so d[-1] is not read.
        if (2 * (ns + 1) < n - m) {
            dy = c[ns + 1];
        } else {
            dy = d[ns];
            ns -= 1;
        }
        y += dy;
    }
    // The last correction serves as the error estimate; it is 0 for n = 1.
    return {y, dy};
}

}  // namespace calcora
