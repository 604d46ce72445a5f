#include "Calcora/Histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "Calcora/NumericsError.h"
#include "Calcora/StandardOutput.h"

namespace calcora {
namespace {

// Counted values in ascending order of value, equal values in ascending order of
// index. Each entry is (value, index).
template <std::floating_point T>
using SortedValues = std::vector<std::pair<T, std::int64_t>>;

template <std::floating_point T>
SortedValues<T> sortedCountedGeneric(const std::vector<T>& data, T lo, T hi) {
    SortedValues<T> sorted;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const T x = data[i];
        if (x >= lo && x <= hi) sorted.emplace_back(x, static_cast<std::int64_t>(i));
    }
    // Keys are unique (the index breaks ties), so any sort gives the stable order.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.first < b.first || (!(b.first < a.first) && a.second < b.second);
    });
    return sorted;
}

// Single precision: each counted value becomes a 64-bit word, an order-preserving
// image of the value above its 32-bit index, and an LSD radix sort on the upper
// half (stable, so equal values keep the ascending index order they start in)
// puts the words in the order of the sort above.
std::uint32_t orderedBits(float x) {
    if (x == 0.0f) x = 0.0f;  // −0 and +0 compare equal
    const auto u = std::bit_cast<std::uint32_t>(x);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

float valueOfOrderedBits(std::uint32_t k) {
    const std::uint32_t u = (k & 0x80000000u) ? (k & 0x7fffffffu) : ~k;
    return std::bit_cast<float>(u);
}

std::vector<std::uint64_t> sortedCountedWords(const std::vector<float>& data, float lo, float hi) {
    std::vector<std::uint64_t> words;
    words.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        const float x = data[i];
        if (x >= lo && x <= hi) words.push_back(std::uint64_t{orderedBits(x)} << 32 | static_cast<std::uint32_t>(i));
    }
    constexpr int kDigitBits = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
    constexpr int kShifts[3] = {32, 43, 54};
    std::vector<std::uint32_t> counts(3 * kBuckets, 0);
    for (const std::uint64_t w : words) {
        for (int pass = 0; pass < 3; ++pass)
            ++counts[pass * kBuckets + ((w >> kShifts[pass]) & (kBuckets - 1))];
    }
    std::vector<std::uint64_t> buffer(words.size());
    for (int pass = 0; pass < 3; ++pass) {
        std::uint32_t* count = counts.data() + pass * kBuckets;
        const std::uint64_t first = words.empty() ? 0 : words[0];
        if (count[(first >> kShifts[pass]) & (kBuckets - 1)] == words.size()) continue;  // one digit: nothing moves
        std::uint32_t offset = 0;
        for (std::size_t b = 0; b < kBuckets; ++b)
            offset += std::exchange(count[b], offset);
        const int shift = kShifts[pass];
        for (const std::uint64_t w : words)
            buffer[count[(w >> shift) & (kBuckets - 1)]++] = w;
        words.swap(buffer);
    }
    return words;
}

template <std::floating_point T>
void resolve(Histogram<T>& h, const std::vector<T>& data, std::optional<T> binSize,
             std::optional<std::int64_t> numberOfBins, std::optional<T> minValue, std::optional<T> maxValue,
             std::int64_t& bins) {
    if (binSize && numberOfBins) {
        throw NumericsError::invalidArgument("numberOfBins, binSize, and maxValue must not provided simultanuously!");
    }
    if (!minValue || !maxValue) {
        bool any = false;
        T lo = 0, hi = 0;
        for (const T x : data) {
            if (std::isnan(x)) continue;
            if (!any || x < lo) lo = x;
            if (!any || x > hi) hi = x;
            any = true;
        }
        if (!any) throw NumericsError::invalidArgument("histogram: a missing bound needs data to take it from");
        if (!minValue) minValue = lo;
        if (!maxValue) maxValue = hi;
    }
    h.minValue = *minValue;
    h.maxValue = *maxValue;
    if (numberOfBins) {
        if (*numberOfBins < 1) throw NumericsError::invalidArgument("histogram: numberOfBins must be at least 1");
        h.binSize = (h.maxValue - h.minValue) / (static_cast<T>(*numberOfBins) - T(1));
        bins = *numberOfBins;
        return;
    }
    h.binSize = binSize ? *binSize : T(1);
    const T quotient = (h.maxValue - h.minValue) / h.binSize;
    // The integer part must be a bin count: not negative, not NaN, within range.
    if (!(quotient >= T(0)) || !(quotient < T(9.0e18))) {
        throw NumericsError::invalidArgument("histogram: the bounds and the bin size give no bin count");
    }
    bins = static_cast<std::int64_t>(quotient) + 1;
}

}  // namespace

template <std::floating_point T>
Histogram<T> histogram(const std::vector<T>& data, std::optional<std::type_identity_t<T>> binSize,
                       std::optional<std::int64_t> numberOfBins, std::optional<std::type_identity_t<T>> minValue,
                       std::optional<std::type_identity_t<T>> maxValue) {
    Histogram<T> h;
    std::int64_t nb = 0;
    resolve<T>(h, data, binSize, numberOfBins, minValue, maxValue, nb);
    const auto n = static_cast<std::size_t>(nb);

    h.bins.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        h.bins[k] = h.minValue + static_cast<T>(k) * h.binSize;
    // The first position is the lower bound itself, also when the bin size is
    // infinite (one bin over a non-empty range), where 0·∞ would make it NaN.
    h.bins[0] = h.minValue;
    h.counts.assign(n, T(0));
    h.indices.resize(n);

    // The sweep: values in ascending order, a bin pointer that only moves forward.
    std::vector<std::int64_t> perBin(n, 0);
    std::size_t p = 1;
    const auto place = [&](T x) {
        while (p < n && x > h.bins[p])
            ++p;
        return p - 1;
    };
    const auto fill = [&](auto&& indexAt) {
        std::size_t s = 0;
        for (std::size_t b = 0; b < n; ++b) {
            auto& list = h.indices[b];
            list.resize(static_cast<std::size_t>(perBin[b]));
            for (auto& index : list)
                index = indexAt(s++);
            h.counts[b] = static_cast<T>(perBin[b]);
            h.total += perBin[b];
        }
    };
    if constexpr (std::is_same_v<T, float>) {
        if (data.size() <= std::numeric_limits<std::uint32_t>::max()) {
            const auto words = sortedCountedWords(data, h.minValue, h.maxValue);
            for (const std::uint64_t w : words)
                ++perBin[place(valueOfOrderedBits(static_cast<std::uint32_t>(w >> 32)))];
            fill([&](std::size_t s) { return static_cast<std::int64_t>(words[s] & 0xffffffffu); });
            return h;
        }
    }
    const auto sorted = sortedCountedGeneric(data, h.minValue, h.maxValue);
    for (const auto& [x, index] : sorted)
        ++perBin[place(x)];
    fill([&](std::size_t s) { return sorted[s].second; });
    return h;
}

template Histogram<float> histogram(const std::vector<float>&, std::optional<float>, std::optional<std::int64_t>,
                                    std::optional<float>, std::optional<float>);
template Histogram<double> histogram(const std::vector<double>&, std::optional<double>, std::optional<std::int64_t>,
                                     std::optional<double>, std::optional<double>);

namespace {

template <std::floating_point T>
std::optional<std::vector<T>> momentOf(const std::vector<T>& data) {
    if (data.size() < 2) {
        printLine("moment: number of data points must be at least 2");
        return std::nullopt;
    }
    const T n = static_cast<T>(data.size());
    T total = 0;
    for (const T x : data)
        total += x;
    const T mean = total / n;
    T ep = 0, var = 0, skew = 0, curt = 0;
    for (const T x : data) {
        const T s = x - mean;
        ep += s;
        T p = s * s;
        var += p;
        p *= s;
        skew += p;
        p *= s;
        curt += p;
    }
    var = (var - ep * ep / n) / (n - T(1));
    T sdev = 0;
    if (var > T(0)) {
        sdev = std::sqrt(var);
        skew = skew / (n * var * sdev);
        curt = curt / (var * (n * var)) - T(3);
    } else {
        skew = 0;
        curt = 0;
    }
    return std::vector<T>{mean, sdev, var, skew, curt};
}

}  // namespace

std::optional<std::vector<float>> moment(const std::vector<float>& data) {
    return momentOf(data);
}
std::optional<std::vector<double>> moment(const std::vector<double>& data) {
    return momentOf(data);
}

}  // namespace calcora
