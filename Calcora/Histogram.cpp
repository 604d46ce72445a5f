#include "Calcora/Histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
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

// Single precision. A counted value goes to the bin given by the number of
// positions past the first that lie below it: for values taken in ascending
// order that is where the sweep's forward-only pointer stands, since the
// positions never decrease (and when they are not numbers, the pointer never
// moves and that number is 0). So the values are first put into their bins
// directly (in index order), and then each bin is sorted by value. A value is
// carried as a 64-bit word, an order-preserving image of the value (counted from
// the image of the bin's lower edge) above its 32-bit index, so that the words
// compare as (value, index) pairs.
std::uint32_t orderedBits(float x) {
    const auto u = std::bit_cast<std::uint32_t>(x + 0.0f);  // −0 + 0 = +0: the two zeros compare equal
    const std::uint32_t flip = static_cast<std::uint32_t>(static_cast<std::int32_t>(u) >> 31) | 0x80000000u;
    return u ^ flip;
}

// Sorts the words of one bin in place, where they arrived in ascending index
// order, and leaves their indices there: a stable LSD radix sort on the low
// `width` bits of the value images, in as few passes of at most maxBits bits as
// the width allows, split evenly; its last pass writes the indices themselves.
// The bin's words live in its own index list, whose elements are as wide as a
// word. The next bin's list (ahead) is fetched while this one is counted.
template <int kPasses>
void radixPasses(std::uint64_t* list, std::size_t m, int bits, std::uint64_t* scratch, const std::uint64_t* ahead,
                 std::size_t aheadSize) {
    const std::uint32_t buckets = 1u << bits;
    const std::uint32_t mask = buckets - 1;
    std::uint32_t counts[kPasses][2048];
    for (int p = 0; p < kPasses; ++p)
        std::fill(counts[p], counts[p] + buckets, 0u);
    for (std::size_t i = 0; i < m; ++i) {
        if ((i & 7) == 0 && i < aheadSize) __builtin_prefetch(ahead + i);
        const auto key = static_cast<std::uint32_t>(list[i] >> 32);
        for (int p = 0; p < kPasses; ++p)
            ++counts[p][(key >> (bits * p)) & mask];
    }
    // The last pass must read from the scratch buffer and write to the list.
    std::uint64_t* from = list;
    std::uint64_t* to = scratch;
    if (kPasses % 2 == 1) {
        std::copy(list, list + m, scratch);
        std::swap(from, to);
    }
    for (int p = 0; p < kPasses; ++p) {
        std::uint32_t* count = counts[p];
        std::uint32_t offset = 0;
        for (std::uint32_t b = 0; b < buckets; ++b)
            offset += std::exchange(count[b], offset);
        const int shift = 32 + bits * p;
        if (p + 1 == kPasses) {
            for (std::size_t i = 0; i < m; ++i) {
                const std::uint64_t w = from[i];
                to[count[(w >> shift) & mask]++] = w & 0xffffffffu;
            }
            return;
        }
        for (std::size_t i = 0; i < m; ++i) {
            const std::uint64_t w = from[i];
            to[count[(w >> shift) & mask]++] = w;
        }
        std::swap(from, to);
    }
}

// span: the largest value image in the bin less the smallest, at most.
void sortBinInPlace(std::uint64_t* list, std::size_t m, std::uint32_t span, std::uint64_t* scratch,
                    const std::uint64_t* ahead, std::size_t aheadSize) {
    const int width = static_cast<int>(std::bit_width(span));
    if (m <= 24 || width == 0) {
        for (std::size_t i = 1; i < m; ++i) {
            const std::uint64_t w = list[i];
            std::size_t j = i;
            for (; j > 0 && list[j - 1] > w; --j)
                list[j] = list[j - 1];
            list[j] = w;
        }
        for (std::size_t i = 0; i < m; ++i)
            list[i] &= 0xffffffffu;
        return;
    }
    // A digit has about as many values as the bin has words (so that clearing
    // and summing the counters costs no more than a pass over the words), but at
    // least 256, so that four passes cover any width.
    const int maxBits = std::clamp(static_cast<int>(std::bit_width(m)), 8, 11);
    const int passes = (width + maxBits - 1) / maxBits;
    const int bits = (width + passes - 1) / passes;
    switch (passes) {
        case 1:
            radixPasses<1>(list, m, bits, scratch, ahead, aheadSize);
            break;
        case 2:
            radixPasses<2>(list, m, bits, scratch, ahead, aheadSize);
            break;
        case 3:
            radixPasses<3>(list, m, bits, scratch, ahead, aheadSize);
            break;
        default:
            radixPasses<4>(list, m, bits, scratch, ahead, aheadSize);
            break;
    }
}

// What the bin of a value is found from.
struct Binning {
    std::size_t n;      // bins
    const float* bins;  // positions
    float lo, hi;       // bounds
    float binSize;
    float scale;        // 1 / binSize, 0 when there is no guess
    std::size_t count;  // values
};

// The bin of a counted value: a guess from the bin size, then the exact test against the positions.
inline std::size_t binOf(const Binning& g, float v) {
    float e = (v - g.lo) * g.scale;
    e = e > 0.0f ? e : 0.0f;
    const auto last = static_cast<float>(g.n - 1);
    e = e < last ? e : last;
    std::size_t j = std::min(static_cast<std::size_t>(static_cast<std::int64_t>(e)), g.n - 1);
    while (j + 1 < g.n && g.bins[j + 1] < v)
        ++j;
    while (j > 0 && !(g.bins[j] < v))
        --j;
    return j;
}

// The bin of x[i], n when it is not counted.
template <typename BinIndex>
inline void binOne(const Binning& g, const float* x, std::size_t i, BinIndex* bin) {
    const float v = x[i];
    bin[i] = static_cast<BinIndex>(v >= g.lo && v <= g.hi ? binOf(g, v) : g.n);
}

// Vectors of W lanes.
template <int W>
struct Lanes;
template <>
struct Lanes<4> {
    typedef float F __attribute__((vector_size(16)));
    typedef std::int32_t I __attribute__((vector_size(16)));
    typedef std::uint16_t H __attribute__((vector_size(8)));
};
template <>
struct Lanes<8> {
    typedef float F __attribute__((vector_size(32)));
    typedef std::int32_t I __attribute__((vector_size(32)));
    typedef std::uint16_t H __attribute__((vector_size(16)));
};

// W values at a time. The positions are lo + k·binSize (the first is lo itself),
// so the guessed bin's edges are computed alongside in the same single-precision
// operations, which give the positions exactly (k below 2^24 converts exactly);
// W values of which one is not in its guessed bin take the exact test one by one.
template <int W, typename BinIndex>
[[gnu::always_inline]] inline void binLanes(const Binning& g, const float* x, std::size_t begin, std::size_t end,
                                            BinIndex* bin) {
    using L = Lanes<W>;
    using F = typename L::F;
    using I = typename L::I;
    const F zero{};
    const I none{};
    F lo, hi, scale, size, last;
    I top, skipped;
    for (int k = 0; k < W; ++k) {
        lo[k] = g.lo;
        hi[k] = g.hi;
        scale[k] = g.scale;
        size[k] = g.binSize;
        last[k] = static_cast<float>(g.n - 1);
        top[k] = static_cast<std::int32_t>(g.n - 1);
        skipped[k] = static_cast<std::int32_t>(g.n);
    }
    constexpr std::size_t kAhead = 1024;
    std::size_t i = begin;
    for (; i + W <= end; i += W) {
        F v;
        std::memcpy(&v, x + i, sizeof v);
        if (i + kAhead < g.count) __builtin_prefetch(x + i + kAhead);  // the data, 4 KiB ahead
        const I counted = (v >= lo) & (v <= hi);
        F e = (v - lo) * scale;
        e = e > zero ? e : zero;
        e = e < last ? e : last;
        const I j = __builtin_convertvector(e, I);
        const F fj = __builtin_convertvector(j, F);
        const F lower = lo + fj * size;
        const F upper = lo + (fj + 1.0f) * size;
        // Wrong when above the upper edge of a bin that is not the last, or
        // not above the lower edge of a bin that is not the first.
        const I wrong = counted & (((v > upper) & (j < top)) | ((v <= lower) & (j > none)));
        std::uint64_t any[W / 2];
        std::memcpy(any, &wrong, sizeof wrong);
        std::uint64_t anyWrong = 0;
        for (int k = 0; k < W / 2; ++k)
            anyWrong |= any[k];
        if (anyWrong != 0) {
            for (std::size_t one = i; one < i + W; ++one)
                binOne(g, x, one, bin);
            continue;
        }
        const I b = (j & counted) | (skipped & ~counted);
        if constexpr (sizeof(BinIndex) == 2) {
            const auto narrow = __builtin_convertvector(b, typename L::H);
            std::memcpy(bin + i, &narrow, sizeof narrow);
        } else {
            std::memcpy(bin + i, &b, sizeof b);
        }
    }
    for (; i < end; ++i)
        binOne(g, x, i, bin);
}

template <typename BinIndex>
void binLanes4(const Binning& g, const float* x, std::size_t begin, std::size_t end, BinIndex* bin) {
    binLanes<4>(g, x, begin, end, bin);
}
#if defined(__x86_64__) && defined(__GNUC__)
template <typename BinIndex>
[[gnu::target("avx2")]] void binLanes8(const Binning& g, const float* x, std::size_t begin, std::size_t end,
                                       BinIndex* bin) {
    binLanes<8>(g, x, begin, end, bin);
}
#endif

// Fills counts, indices and total; false when the sizes do not suit the 32-bit words.
template <typename BinIndex>
bool fillSinglePrecision(Histogram<float>& h, const std::vector<float>& data) {
    const std::size_t n = h.bins.size();
    const std::size_t count = data.size();
    if (count > std::numeric_limits<std::uint32_t>::max() || n >= std::numeric_limits<BinIndex>::max()) return false;
    const float lo = h.minValue, hi = h.maxValue;
    const float* bins = h.bins.data();
    const float* x = data.data();
    const bool estimate = h.binSize > 0.0f && std::isfinite(h.binSize) && std::isfinite(1.0f / h.binSize);

    // A bin's values lie between its edges, so their images lie between the
    // edges' images: counted from the lower one, they need only as many bits as
    // the distance between the two.
    std::vector<std::uint32_t> base(n + 1), span(n);  // base[n] for the values not counted
    for (std::size_t b = 0; b < n; ++b) {
        const float lower = b == 0 ? lo : bins[b];
        const float upper = b + 1 == n ? hi : bins[b + 1];
        const bool ordered = lower <= upper;
        base[b] = ordered ? orderedBits(lower) : 0u;
        span[b] = ordered ? orderedBits(upper) - base[b] : 0xffffffffu;
    }
    const Binning g{n, bins, lo, hi, h.binSize, estimate ? 1.0f / h.binSize : 0.0f, count};

    // Pass 1: the bin of every value (n for one not counted) and the size of every bin.
    std::unique_ptr<BinIndex[]> binOfValue(new BinIndex[count + 1]);
    std::vector<std::uint32_t> size(n + 1, 0);
    const bool lanes = estimate && n < (std::size_t{1} << 24);
#if defined(__x86_64__) && defined(__GNUC__)
    const bool wide = lanes && __builtin_cpu_supports("avx2");
#endif
    constexpr std::size_t kChunk = 4096;
    for (std::size_t begin = 0; begin < count; begin += kChunk) {
        const std::size_t end = std::min(count, begin + kChunk);
        if (!lanes) {
            for (std::size_t i = begin; i < end; ++i)
                binOne(g, x, i, binOfValue.get());
        }
#if defined(__x86_64__) && defined(__GNUC__)
        else if (wide) {
            binLanes8(g, x, begin, end, binOfValue.get());
        }
#endif
        else {
            binLanes4(g, x, begin, end, binOfValue.get());
        }
        for (std::size_t i = begin; i < end; ++i)
            ++size[binOfValue[i]];
    }
    // Pass 2: the words of each bin, in index order, into the bin's list, whose
    // elements are as wide as a word. The line a bin's next word goes to is
    // fetched a few values ahead.
    std::vector<std::uint64_t*> next(n + 1);
    std::size_t largest = 0;
    for (std::size_t b = 0; b < n; ++b) {
        const std::size_t m = size[b];
        h.counts[b] = static_cast<float>(m);
        h.total += static_cast<std::int64_t>(m);
        h.indices[b].resize(m);
        next[b] = reinterpret_cast<std::uint64_t*>(h.indices[b].data());
        largest = std::max<std::size_t>(largest, m);
    }
    std::unique_ptr<std::uint64_t[]> sink(new std::uint64_t[size[n] + 1]);  // the values not counted
    next[n] = sink.get();
    {
        constexpr std::size_t kAhead = 16;
        std::size_t k = 0;
        for (; k + kAhead < count; ++k) {
            __builtin_prefetch(next[binOfValue[k + kAhead]], 1);
            const BinIndex b = binOfValue[k];
            *next[b]++ = std::uint64_t{orderedBits(x[k]) - base[b]} << 32 | k;
        }
        for (; k < count; ++k) {
            const BinIndex b = binOfValue[k];
            *next[b]++ = std::uint64_t{orderedBits(x[k]) - base[b]} << 32 | k;
        }
    }
    binOfValue.reset();
    sink.reset();

    // Pass 3: each bin sorted by value in place; its words become its indices.
    std::unique_ptr<std::uint64_t[]> scratch(new std::uint64_t[largest + 1]);
    for (std::size_t b = 0; b < n; ++b) {
        auto* list = reinterpret_cast<std::uint64_t*>(h.indices[b].data());
        const std::size_t nextSize = b + 1 < n ? size[b + 1] : 0;
        sortBinInPlace(list, size[b], span[b], scratch.get(),
                       b + 1 < n ? reinterpret_cast<const std::uint64_t*>(h.indices[b + 1].data()) : nullptr, nextSize);
    }
    return true;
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

    if constexpr (std::is_same_v<T, float>) {
        if (n < 0xffff ? fillSinglePrecision<std::uint16_t>(h, data) : fillSinglePrecision<std::uint32_t>(h, data)) {
            return h;
        }
    }
    // The sweep: values in ascending order, a bin pointer that only moves forward.
    const auto sorted = sortedCountedGeneric(data, h.minValue, h.maxValue);
    std::size_t p = 1;
    for (const auto& [x, index] : sorted) {
        while (p < n && x > h.bins[p])
            ++p;
        h.indices[p - 1].push_back(index);
        h.counts[p - 1] += T(1);
        ++h.total;
    }
    return h;
}

template Histogram<float> histogram(const std::vector<float>&, std::optional<float>, std::optional<std::int64_t>,
                                    std::optional<float>, std::optional<float>);
template Histogram<double> histogram(const std::vector<double>&, std::optional<double>, std::optional<std::int64_t>,
                                     std::optional<double>, std::optional<double>);

HistogramLayout histogramLayout(std::int64_t numberOfBins, float minValue, float maxValue) {
    if (numberOfBins >= std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
        throw NumericsError::invalidArgument("histogram: numberOfBins does not fit the bin numbers");
    }
    Histogram<float> h;
    std::int64_t nb = 0;
    resolve<float>(h, {}, std::nullopt, numberOfBins, minValue, maxValue, nb);
    HistogramLayout layout;
    layout.minValue = h.minValue;
    layout.maxValue = h.maxValue;
    layout.binSize = h.binSize;
    layout.bins.resize(static_cast<std::size_t>(nb));
    for (std::size_t k = 0; k < layout.bins.size(); ++k)
        layout.bins[k] = layout.minValue + static_cast<float>(k) * layout.binSize;
    layout.bins[0] = layout.minValue;
    return layout;
}

void histogramBinIndices(const HistogramLayout& layout, std::span<const float> values,
                         std::span<std::uint32_t> binOfValue) {
    const std::size_t n = layout.bins.size();
    const std::size_t count = std::min(values.size(), binOfValue.size());
    if (n == 0) return;
    const bool estimate =
        layout.binSize > 0.0f && std::isfinite(layout.binSize) && std::isfinite(1.0f / layout.binSize);
    const Binning g{n,
                    layout.bins.data(),
                    layout.minValue,
                    layout.maxValue,
                    layout.binSize,
                    estimate ? 1.0f / layout.binSize : 0.0f,
                    count};
    const float* x = values.data();
    std::uint32_t* bin = binOfValue.data();
    if (!estimate || n >= (std::size_t{1} << 24)) {
        for (std::size_t i = 0; i < count; ++i)
            binOne(g, x, i, bin);
        return;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2")) {
        binLanes8(g, x, 0, count, bin);
        return;
    }
#endif
    binLanes4(g, x, 0, count, bin);
}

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
