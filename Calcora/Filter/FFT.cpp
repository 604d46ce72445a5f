#include "Calcora/Filter/FFT.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace calcora {

namespace FFT {

std::int64_t zeroPaddingCount(std::int64_t length) {
    if (length <= 0) return 0;
    const float exponent = std::floor(std::log(static_cast<float>(length)) / 0.6931472f) + 1.0f;
    const float power = std::pow(2.0f, exponent);
    if (!std::isfinite(power) || power >= 9.2233720368547758e18f) return 0;
    auto p = static_cast<std::int64_t>(power);
    if (2 * length == p) return 0;
    // Above 2^24 the length rounds on its way to single precision, and the power
    // found can then fall short of the length; the next power of two serves.
    while (p < length) {
        if (p > INT64_MAX / 2) return 0;
        p *= 2;
    }
    return p - length;
}

namespace {

template <typename T>
std::vector<T> slidingConvolution(const std::vector<T>& x, const std::vector<T>& h) {
    const std::size_t a = x.size();
    const std::size_t m = h.size();
    std::vector<T> y(a, T(0));
    if (a == 0 || m == 0) return y;
    const std::size_t c = m / 2;
    // r = c zeros, then x, then zeros: the window of output k starts at r[k].
    std::vector<T> r(c + a + c + m + 1, T(0));
    std::copy(x.begin(), x.end(), r.begin() + static_cast<std::ptrdiff_t>(c));
    for (std::size_t k = 0; k < a; ++k) {
        T s = T(0);
        for (std::size_t p = 0; p < m; ++p)
            s += r[k + p] * h[p];
        y[k] = s;
    }
    return y;
}

}  // namespace

std::vector<float> convolve(const std::vector<float>& signal, const std::vector<float>& kernel) {
    return slidingConvolution(signal, kernel);
}

std::vector<double> convolve(const std::vector<double>& signal, const std::vector<double>& kernel) {
    return slidingConvolution(signal, kernel);
}

}  // namespace FFT

std::vector<float> IRFilter(const std::vector<float>& x, const std::vector<float>& numerator,
                            const std::vector<float>& denominator) {
    if (denominator.empty() || denominator[0] == 0.0f) {
        std::fputs("Fatal error: The normalizing value, d[0], cannot be zero\n", stderr);
        std::abort();
    }
    std::vector<float> b = numerator;
    std::vector<float> d = denominator;
    if (d[0] != 1.0f) {
        const float d0 = d[0];
        for (float& v : b)
            v /= d0;
        for (float& v : d)
            v /= d0;
    }
    std::vector<float> y(x.size(), 0.0f);
    if (b.empty()) return y;
    for (std::size_t k = 0; k < x.size(); ++k) {
        float s = b[0] * x[k];
        const std::size_t jmax = std::min(k, b.size() - 1);
        for (std::size_t j = 1; j <= jmax; ++j)
            s += b[j] * x[k - j];
        const std::size_t imax = std::min(k, d.size() - 1);
        for (std::size_t i = 1; i <= imax; ++i)
            s -= d[i] * y[k - i];
        y[k] = s;
    }
    return y;
}

std::vector<float> circularShift(std::int64_t shift, const std::vector<float>& a) {
    const auto n = static_cast<std::int64_t>(a.size());
    // The split point: element k comes first. Shifts of the length or more leave the order.
    std::int64_t k;
    if (shift > 0) {
        k = shift >= n ? 0 : n - shift;
    } else {
        k = shift <= -n ? n : -shift;
    }
    std::vector<float> result;
    result.reserve(a.size());
    result.insert(result.end(), a.begin() + k, a.end());
    result.insert(result.end(), a.begin(), a.begin() + k);
    return result;
}

}  // namespace calcora
