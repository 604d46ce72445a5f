/*
 * Filters the samples, keeps the filtered values that reach the noise threshold, narrows them to
 * local maxima, then returns to the raw samples to estimate a width at every survivor. The
 * filtered values decide which positions are looked at; the raw signal decides which of them are
 * reported. The stages hand on indices, and a stage that leaves nothing ends the search.
 */
#include "Calcora/Peaks/LocalMaxima.h"

#include <cmath>

#include "Calcora/Filter/FFT.h"
#include "Calcora/SpecialFunctions.h"

namespace calcora {

namespace {
constexpr double kSqrtPi = 1.7724538509055159;
}

std::optional<std::vector<double>> LocalMaximaPeaksFinder::findPeaks(const std::vector<double>& x,
                                                                     const std::vector<float>& y, float noise,
                                                                     double dt) const {
    if (x.size() != y.size() || peakWidthRange.size() < 2) return std::nullopt;
    // Width in samples, and the matched filter: a unit-area Gaussian of that
    // width with its mean removed, over its sum of squared deviations.
    const auto width = static_cast<float>(std::round(peakWidth / dt));
    // The negated comparison also catches NaN, as from 0 / 0. The upper bound keeps the kernel
    // size and the later integer conversions in range.
    if (!(width >= 1.0f) || !std::isfinite(width) || width > 1e9f) return std::nullopt;
    std::vector<float> g = gaussianKernel(width, true, false);
    if (g.empty()) return std::nullopt;
    float total = 0, squares = 0;
    for (float v : g) {
        total += v;
        squares += v * v;
    }
    const auto taps = static_cast<float>(g.size());
    const float mean = total / taps;
    const float spread = squares - total * total / taps;
    // Without its mean the kernel ignores a constant baseline, and the division makes a pulse of A
    // times the Gaussian answer with A, so the threshold can be read in units of y.
    for (float& v : g)
        v = (v - mean) / spread;

    const std::vector<float> filtered = FFT::convolve(y, g);
    const float threshold = static_cast<float>(minS2N) * noise;
    std::vector<std::int64_t> candidates;
    std::vector<float> values;
    for (std::size_t j = 0; j < filtered.size(); ++j) {
        if (threshold <= filtered[j]) {
            candidates.push_back(static_cast<std::int64_t>(j));
            values.push_back(filtered[j]);
        }
    }
    if (candidates.empty()) return std::nullopt;
    // Neighbours in this test are neighbouring candidates, not samples.
    const std::vector<std::int64_t> maxima = findLocalMaxima(values, static_cast<std::int64_t>(width));
    // A width of 10 looks 5 candidates left and 4 right, so fewer than 10 candidates leave no
    // maximum.
    if (maxima.empty()) return std::nullopt;

    const auto h = static_cast<std::int64_t>(std::round(0.637f * width));
    const auto n = static_cast<std::int64_t>(y.size());
    std::vector<double> peaks;
    for (const std::int64_t m : maxima) {
        const std::int64_t t = candidates[static_cast<std::size_t>(m)];
        // The sum needs its full window, so a maximum closer than h to either end is dropped.
        // Width 10 gives h = 6, thus 13 samples.
        if (t - h < 0 || t + h >= n) continue;
        double sum = 0;
        for (std::int64_t i = t - h; i <= t + h; ++i)
            sum += y[static_cast<std::size_t>(i)];
        // Area over height: 13 equal samples at dt = 0.001 give 2 · 0.013 / 1.772 ≈ 0.0147.
        const double estimate = 2.0 * dt * sum / (static_cast<double>(y[static_cast<std::size_t>(t)]) * kSqrtPi);
        if (peakWidthRange[0] > estimate || estimate > peakWidthRange[1] || threshold > y[static_cast<std::size_t>(t)])
            continue;
        peaks.push_back(x[static_cast<std::size_t>(t)]);
    }
    if (peaks.empty()) return std::nullopt;
    return peaks;
}

}  // namespace calcora
