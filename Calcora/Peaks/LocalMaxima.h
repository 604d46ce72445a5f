#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The window test for local maxima, and the peak finder built on it with a
// zero-mean Gaussian matched filter.
namespace calcora {

// The ascending indices of the values that are local maxima under a window of
// w samples: the neighbours at offsets i − ⌊w/2⌋ for i = 0 ... w − 1 (0
// skipped; an even window reaches one place further left) must all lie
// inside the array and be no larger (NaN on either side fails). Equal
// neighbours do not exclude each other, and no index closer than the window's
// reach to either end survives. A window below 2 tests nothing and gives
// every index.
template <class T>
std::vector<std::int64_t> findLocalMaxima(std::span<const T> values, std::int64_t window) {
    const auto n = static_cast<std::int64_t>(values.size());
    std::vector<std::int64_t> candidates;
    candidates.reserve(values.size());
    for (std::int64_t i = 0; i < n; ++i)
        candidates.push_back(i);
    if (window < 2) return candidates;
    // The narrowing stops at the first offset that leaves nothing, so a flat
    // or monotone signal costs little.
    for (std::int64_t i = 0; i < window && !candidates.empty(); ++i) {
        const std::int64_t offset = i - window / 2;
        if (offset == 0) continue;
        std::size_t kept = 0;
        for (const std::int64_t c : candidates) {
            const std::int64_t neighbour = c + offset;
            if (neighbour >= 0 && neighbour < n && values[c] >= values[neighbour]) candidates[kept++] = c;
        }
        candidates.resize(kept);
    }
    return candidates;
}

inline std::vector<std::int64_t> findLocalMaxima(const std::vector<float>& values, std::int64_t window) {
    return findLocalMaxima(std::span<const float>(values), window);
}
inline std::vector<std::int64_t> findLocalMaxima(const std::vector<double>& values, std::int64_t window) {
    return findLocalMaxima(std::span<const double>(values), window);
}

// Finds peaks of a sampled signal: a matched filter (a zero-mean Gaussian of
// the expected width), the samples above minS2N × noise, the local maxima
// among them, and a width estimate within peakWidthRange.
struct LocalMaximaPeaksFinder {
    double minS2N = 0;                   // threshold: minS2N × the noise level
    std::vector<double> peakWidthRange;  // accepted width estimates [lower, upper], in x units
    double peakWidth = 0;                // expected full width at half maximum, in x units

    // The x positions of the accepted peaks in ascending order, or nothing
    // when none is accepted. x and y have the same length; dt is the sample
    // spacing of x; noise is the noise level of y. Also nothing for
    // arguments outside what the search defines (lengths that differ, fewer
    // than two width bounds, a width that is not a positive number of samples).
    std::optional<std::vector<double>> findPeaks(const std::vector<double>& x, const std::vector<float>& y, float noise,
                                                 double dt) const;
};

}  // namespace calcora
