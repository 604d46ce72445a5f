#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "Calcora/StandardOutput.h"

// The library's small signal tools around convolution: padding to a power of
// two, same-length sliding convolution, circular convolution by fast Fourier
// transform with its real and complex transforms, the direct-form filter
// IRFilter and the array rotation circularShift.
namespace calcora {

namespace FFT {

// How many zeros bring a length to a power of two: 0 for a power of two (and for
// 0 or a negative length), else the distance to the next power of two. The power
// is found in single precision as 2^(floor(log(n) / 0.6931472) + 1).
std::int64_t zeroPaddingCount(std::int64_t length);

// Same-length sliding correlation of the signal with the kernel in its stored
// order, the kernel centred on its tap floor(m/2) and the signal taken as 0
// outside its ends: y[k] = sum over p of kernel[p] * signal[k + p - floor(m/2)].
// For a symmetric kernel this is the centred convolution.
std::vector<float> convolve(const std::vector<float>& signal, const std::vector<float>& kernel);
std::vector<double> convolve(const std::vector<double>& signal, const std::vector<double>& kernel);

namespace detail {
inline bool isPowerOfTwo(std::size_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}
}  // namespace detail

// In-place transform of interleaved complex values (element 2k real, 2k+1
// imaginary part of value k), with the kernel exp(+2 pi i jk/N) forward and
// exp(-2 pi i jk/N) inverse, not normalised. The twiddle factors run in double
// precision. Data whose length is not twice a power of two are left unchanged.
template <std::floating_point T>
void complexTransform(std::vector<T>& data, bool forward) {
    const std::size_t length = data.size();
    if (length < 2 || length % 2 != 0 || !detail::isPowerOfTwo(length / 2)) return;
    const std::size_t half = length / 2;

    // Bit-reversal reordering of the complex values (1-based indices i, j).
    std::size_t j = 1;
    for (std::size_t i = 1; i < length; i += 2) {
        if (j > i) {
            std::swap(data[j - 1], data[i - 1]);
            std::swap(data[j], data[i]);
        }
        std::size_t m = half;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }

    // Danielson-Lanczos butterflies.
    const double sign = forward ? 1.0 : -1.0;
    std::size_t mmax = 2;
    while (length > mmax) {
        const std::size_t istep = mmax << 1;
        const double theta = sign * (2.0 * std::numbers::pi / static_cast<double>(mmax));
        const double wtemp = std::sin(0.5 * theta);
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (std::size_t m = 1; m < mmax; m += 2) {
            const T twr = static_cast<T>(wr);
            const T twi = static_cast<T>(wi);
            for (std::size_t i = m; i <= length; i += istep) {
                const std::size_t k = i + mmax;
                const T tempr = twr * data[k - 1] - twi * data[k];
                const T tempi = twr * data[k] + twi * data[k - 1];
                data[k - 1] = data[i - 1] - tempr;
                data[k] = data[i] - tempi;
                data[i - 1] += tempr;
                data[i] += tempi;
            }
            const double w = wr;
            wr = w * wpr - wi * wpi + wr;
            wi = wi * wpr + w * wpi + wi;
        }
        mmax = istep;
    }
}

// In-place transform of n real values (n a power of two) into the packed
// spectrum: element 0 = F(0), element 1 = F(n/2), elements 2k and 2k+1 = real
// and imaginary part of F(k) for k = 1 ... n/2 - 1; same kernels as
// complexTransform. An inverse after a forward transform gives n/2 times the
// input. Data whose length is not a power of two of at least 2 are left unchanged.
template <std::floating_point T>
void realTransform(std::vector<T>& data, bool forward) {
    const std::size_t n = data.size();
    if (n < 2 || !detail::isPowerOfTwo(n)) return;

    const std::size_t half = n / 2;
    double theta = std::numbers::pi / static_cast<double>(half);
    const T c1 = T(0.5);
    T c2;
    if (forward) {
        c2 = T(-0.5);
        complexTransform(data, true);
    } else {
        c2 = T(0.5);
        theta = -theta;
    }
    const double wtemp0 = std::sin(0.5 * theta);
    const double wpr = -2.0 * wtemp0 * wtemp0;
    const double wpi = std::sin(theta);
    double wr = 1.0 + wpr;
    double wi = wpi;
    for (std::size_t k = 1; k < n / 4; ++k) {
        const std::size_t i1 = 2 * k;
        const std::size_t i2 = i1 + 1;
        const std::size_t i3 = n - 2 * k;
        const std::size_t i4 = i3 + 1;
        const T twr = static_cast<T>(wr);
        const T twi = static_cast<T>(wi);
        const T h1r = c1 * (data[i1] + data[i3]);
        const T h1i = c1 * (data[i2] - data[i4]);
        const T h2r = -c2 * (data[i2] + data[i4]);
        const T h2i = c2 * (data[i1] - data[i3]);
        data[i1] = h1r + twr * h2r - twi * h2i;
        data[i2] = h1i + twr * h2i + twi * h2r;
        data[i3] = h1r - twr * h2r + twi * h2i;
        data[i4] = -h1i + twr * h2i + twi * h2r;
        const double w = wr;
        wr = w * wpr - wi * wpi + wr;
        wi = wi * wpr + w * wpi + wi;
    }
    const T e0 = data[0];
    const T e1 = data[1];
    if (forward) {
        data[0] = e0 + e1;
        data[1] = e0 - e1;
    } else {
        data[0] = c1 * (e0 + e1);
        data[1] = c1 * (e0 - e1);
        complexTransform(data, false);
    }
}

// Circular convolution (convolve true) or deconvolution (false) of data of
// power-of-two length n with a response of odd length m <= n in wrap-around
// order (element 0 at zero lag, 1 ... (m-1)/2 at positive lags, the rest at
// negative lags). Returns the result of length n, or nothing when the lengths
// do not fit or, deconvolving, when the response's transform has a zero (then
// the line "convol: Deconvolving at response zero" goes to standard output).
template <std::floating_point T>
std::optional<std::vector<T>> convol(const std::vector<T>& data, const std::vector<T>& response, bool convolve) {
    const std::size_t n = data.size();
    const std::size_t m = response.size();
    if (!detail::isPowerOfTwo(n) || m == 0 || m > n) return std::nullopt;
    auto reportZero = [] { printLine("convol: Deconvolving at response zero"); };

    if (n == 1) {
        // The spectrum of one value is the value itself.
        if (convolve) return std::vector<T>{data[0] * response[0]};
        if (response[0] == T(0)) {
            reportZero();
            return std::nullopt;
        }
        return std::vector<T>{data[0] / response[0]};
    }

    std::vector<T> w(n, T(0));
    w[0] = response[0];
    for (std::size_t i = 1; i < (m + 1) / 2; ++i) {
        w[i] = response[i];
        w[n - i] = response[m - i];
    }
    std::vector<T> a = data;
    realTransform(a, true);
    realTransform(w, true);
    const T h = static_cast<T>(n / 2);

    if (convolve) {
        for (std::size_t k = 1; k < n / 2; ++k) {
            const T ar = a[2 * k], ai = a[2 * k + 1];
            const T wr = w[2 * k], wi = w[2 * k + 1];
            a[2 * k] = (ar * wr - ai * wi) / h;
            a[2 * k + 1] = (ai * wr + ar * wi) / h;
        }
        a[0] = a[0] * w[0] / h;
        a[1] = a[1] * w[1] / h;
    } else {
        for (std::size_t k = 1; k < n / 2; ++k) {
            const T ar = a[2 * k], ai = a[2 * k + 1];
            const T wr = w[2 * k], wi = w[2 * k + 1];
            const T q = wr * wr + wi * wi;
            if (q == T(0)) {
                reportZero();
                return std::nullopt;
            }
            a[2 * k] = (ar * wr + ai * wi) / (q * h);
            a[2 * k + 1] = (ai * wr - ar * wi) / (q * h);
        }
        if (w[0] == T(0) || w[1] == T(0)) {
            reportZero();
            return std::nullopt;
        }
        a[0] = a[0] / w[0] / h;
        a[1] = a[1] / w[1] / h;
    }
    realTransform(a, false);
    return a;
}

}  // namespace FFT

// Filters x with the numerator coefficients b and the denominator coefficients
// d (d[0] normalises both): y[k] = sum_j b[j] x[k-j] - sum_{i>=1} d[i] y[k-i].
// With d = [1] this is the causal convolution of x with b, of x's length. An
// empty or zero d[0] is a programming error and stops the process.
std::vector<float> IRFilter(const std::vector<float>& x, const std::vector<float>& numerator,
                            const std::vector<float>& denominator);

// Rotation of an array: a positive shift moves element i to i + shift, a
// negative one to i - |shift|; a shift of the array's length or more, either
// way, leaves it unchanged (shifts do not wrap around).
std::vector<float> circularShift(std::int64_t shift, const std::vector<float>& a);

}  // namespace calcora
