/*
 * Denoises float arrays by a sliding mean, a Lee filter built on that mean, or wavelet
 * thresholding averaged over shifted copies. The Lee filter runs the sliding mean on copies, once
 * for the local mean and once for the local variance, so the caller's data change only in its last
 * loop. The sliding mean returns nothing when it stops early, so its caller has to ask about
 * cancellation again before using the result.
 */
#include "Calcora/Filter/FilterWorkers.h"

#include <algorithm>
#include <limits>
#include <string>

#include "Calcora/Filter/FFT.h"
#include "Calcora/Log.h"

namespace calcora::detail {

namespace {

// Calling an empty std::function throws, so it is tested first and counts as not cancelled.
bool cancelled(const IsCancelled& isCancelled) {
    return isCancelled && isCancelled();
}

}  // namespace

float smallestValue(const std::vector<float>& data) {
    // Infinity is also the answer for empty data or data of NaN alone, since v < m is false for
    // NaN.
    float m = std::numeric_limits<float>::infinity();
    for (float v : data) {
        if (v < m) m = v;
    }
    return m;
}

void smoothFilter(std::vector<float>& data, std::int64_t width, bool edge, const IsCancelled& isCancelled) {
    if (width < 2) return;
    // Only an odd window has a centre: 4 becomes 5, with h = 2 neighbours on each side. The length
    // test follows, so 4 values with width 4 stay unfiltered.
    if (width % 2 == 0) width += 1;
    const auto n = static_cast<std::int64_t>(data.size());
    if (n < width) return;
    const std::int64_t w = width;
    const std::int64_t h = w / 2;
    const auto fw = static_cast<float>(w);

    // Edge values from the unfiltered data.
    std::vector<float> head;
    std::vector<float> tail;
    if (edge) {
        // Indices before 0 read the first value: with w = 5, place 0 averages d[0], d[0], d[0],
        // d[1], d[2]. Place h needs no filling and equals the first full window below.
        for (std::int64_t i = 0; i <= h; ++i) {
            float s = 0.0f;
            for (std::int64_t j = 0; j < w; ++j)
                s += data[static_cast<std::size_t>(std::max<std::int64_t>(0, i + j - h))];
            head.push_back(s / fw);
        }
        for (std::int64_t i = n - h; i < n; ++i) {
            float s = 0.0f;
            for (std::int64_t j = 0; j < w; ++j) {
                s += data[static_cast<std::size_t>(std::min<std::int64_t>(n - 1, i + j - h))];
            }
            tail.push_back(s / fw);
        }
        if (cancelled(isCancelled)) return;
    } else {
        head.assign(data.begin(), data.begin() + h);
        tail.assign(data.end() - h, data.end());
    }

    // Sums of w consecutive values over the first n - w + 1 places. Each window
    // is summed afresh: a running sum would carry the rounding of a large value
    // into the quiet stretches after it.
    for (std::int64_t k = 0; k <= n - w; ++k) {
        float s = 0.0f;
        for (std::int64_t j = 0; j < w; ++j)
            s += data[static_cast<std::size_t>(k + j)];
        // Overwriting in place works because later windows start at k + 1 or beyond. The last w -
        // 1 places keep raw values.
        data[static_cast<std::size_t>(k)] = s;
    }
    if (cancelled(isCancelled)) return;
    for (float& v : data)
        v /= fw;
    if (cancelled(isCancelled)) return;

    // Each mean to the centre of its window, then the edge values in place.
    data = circularShift(h, data);
    // With n = 7 and w = 5 the means at 0 to 2 move to 2 to 4; the raw leftovers at 3 to 6 land on
    // 5, 6, 0 and 1, where tail and head cover them.
    std::copy(head.begin(), head.end(), data.begin());
    std::copy(tail.begin(), tail.end(), data.end() - h);
}

void leeFilter(std::vector<float>& data, std::int64_t n, float sigma, const IsCancelled& isCancelled, const char* file,
               const char* signature) {
    const auto count = static_cast<std::int64_t>(data.size());
    // For 10 values n may be 1 to 4, a window of at most 9. The fallback is not tested again:
    // below 5 values smoothFilter leaves its copies as they are, the deviations are 0 and finite
    // data keep their values.
    if (n < 1 || n >= count / 2) {
        if (log::admits(log::Warning)) {
            const long line = __LINE__;
            log::write(log::Warning,
                       std::string("Filter.") + signature + ":" + std::to_string(line) +
                           " Filter width 2n+1 must be > 2 and smaller than array dimensions. Will use n = 2",
                       file, signature, line);
        }
        n = 2;
    }
    const std::int64_t width = 2 * n + 1;
    const float sigma2 = sigma * sigma;
    const float share = 1.0f / (1.0f + sigma2);

    // Local mean.
    std::vector<float> mean = data;
    smoothFilter(mean, width, true, isCancelled);
    if (cancelled(isCancelled)) return;
    if (std::all_of(mean.begin(), mean.end(), [](float v) { return v == 0.0f; })) return;

    const std::size_t size = data.size();
    std::vector<float> meanSquared(size);
    for (std::size_t i = 0; i < size; ++i)
        meanSquared[i] = mean[i] * mean[i];
    if (cancelled(isCancelled)) return;
    std::vector<float> deviation(size);
    for (std::size_t i = 0; i < size; ++i)
        deviation[i] = data[i] - mean[i];
    if (cancelled(isCancelled)) return;

    // Local variance about the local mean.
    std::vector<float> variance(size);
    for (std::size_t i = 0; i < size; ++i)
        variance[i] = deviation[i] * deviation[i];
    if (cancelled(isCancelled)) return;
    smoothFilter(variance, width, true, isCancelled);
    if (cancelled(isCancelled)) return;

    // Signal variance estimate T = max(0, (V + M^2) / (1 + sigma^2) - M^2).
    std::vector<float> estimate(size);
    for (std::size_t i = 0; i < size; ++i)
        estimate[i] = (variance[i] + meanSquared[i]) * share;
    if (cancelled(isCancelled)) return;
    for (std::size_t i = 0; i < size; ++i)
        estimate[i] = estimate[i] - meanSquared[i];
    if (cancelled(isCancelled)) return;
    // This form also turns NaN into 0; std::max(v, 0.0f) would keep it.
    for (float& v : estimate)
        v = v >= 0.0f ? v : 0.0f;
    if (cancelled(isCancelled)) return;

    // Gain K = T / (sigma^2 M^2 + T).
    std::vector<float> denominator(size);
    // With sigma = 5, M = 1 and V = 51, T is 52 / 26 - 1 = 1 and K is 1 / 26. T is above 0 only
    // where V exceeds sigma^2 M^2; elsewhere the point becomes its local mean.
    for (std::size_t i = 0; i < size; ++i)
        denominator[i] = meanSquared[i] * sigma2 + estimate[i];
    if (cancelled(isCancelled)) return;
    std::vector<float> gain(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Where both the local mean and the estimate are 0 (a run of empty bins)
        // the point equals its local mean: no gain, rather than 0/0.
        gain[i] = denominator[i] == 0.0f ? 0.0f : estimate[i] / denominator[i];
    }
    if (cancelled(isCancelled)) return;

    for (std::size_t i = 0; i < size; ++i)
        data[i] = gain[i] * deviation[i] + mean[i];
}

std::vector<float> waveletFilter(std::vector<float> data, std::int64_t coarsestLevel, WlThresholding rule,
                                 WlWaveletType family, std::int64_t parameter, float scale,
                                 const IsCancelled& isCancelled) {
    const std::size_t count = data.size();
    // Thresholding sees the data in units of scale; the multiplication at the end undoes this.
    if (scale != 1.0f) {
        for (float& v : data)
            v /= scale;
        if (cancelled(isCancelled)) return {};
    }
    data.resize(count + static_cast<std::size_t>(FFT::zeroPaddingCount(static_cast<std::int64_t>(count))), 0.0f);

    const std::vector<float> filter = makeOrthonormalWaveletFilter(family, parameter);
    if (cancelled(isCancelled)) return {};

    constexpr int kShifts = 16;
    std::vector<float> sum(data.size(), 0.0f);
    for (int i = 0; i < kShifts; ++i) {
        std::vector<float> c = forwardWaveletTransform(circularShift(i, data), filter, coarsestLevel);
        c = thresholdWaveletCoefficients(c, coarsestLevel, rule);
        std::vector<float> r = inverseWaveletTransform(c, filter, coarsestLevel);
        if (cancelled(isCancelled)) return {};
        // Each result goes back by its own shift, so that sum[k] adds up estimates of the same
        // place.
        r = circularShift(-i, r);
        for (std::size_t k = 0; k < sum.size(); ++k)
            sum[k] += r[k];
        if (cancelled(isCancelled)) return {};
    }
    // The divisor has to match kShifts.
    for (float& v : sum)
        v /= 16.0f;
    if (cancelled(isCancelled)) return {};
    if (scale != 1.0f) {
        for (float& v : sum)
            v *= scale;
        if (cancelled(isCancelled)) return {};
    }
    // Drops the padding, giving back the input's length.
    sum.resize(count);
    return sum;
}

}  // namespace calcora::detail
