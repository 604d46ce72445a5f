#include "Calcora/Histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "Calcora/NumericsError.h"
#include "support/OutputCapture.h"

namespace calcora {
namespace {

using Lists = std::vector<std::vector<std::int64_t>>;

// The sort-and-sweep the histogram is defined by, written out plainly.
template <typename T>
Histogram<T> sweepReference(const std::vector<T>& data, std::int64_t nb, T lo, T hi) {
    Histogram<T> h;
    h.minValue = lo;
    h.maxValue = hi;
    h.binSize = (hi - lo) / (static_cast<T>(nb) - T(1));
    for (std::int64_t k = 0; k < nb; ++k)
        h.bins.push_back(lo + static_cast<T>(k) * h.binSize);
    h.counts.assign(nb, T(0));
    h.indices.resize(nb);
    std::vector<std::int64_t> order(data.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) {
        // NaN is never counted; keep it out of the comparison.
        const T x = std::isnan(data[a]) ? std::numeric_limits<T>::infinity() : data[a];
        const T y = std::isnan(data[b]) ? std::numeric_limits<T>::infinity() : data[b];
        return x < y;
    });
    std::int64_t p = 1;
    for (const auto i : order) {
        const T x = data[i];
        if (!(x >= lo && x <= hi)) continue;
        while (p < nb && x > h.bins[p])
            ++p;
        h.indices[p - 1].push_back(i);
        h.counts[p - 1] += 1;
        ++h.total;
    }
    return h;
}

template <typename T>
void expectSame(const Histogram<T>& actual, const Histogram<T>& expected) {
    EXPECT_EQ(actual.bins, expected.bins);
    EXPECT_EQ(actual.counts, expected.counts);
    EXPECT_EQ(actual.indices, expected.indices);
    EXPECT_EQ(actual.total, expected.total);
    EXPECT_EQ(actual.binSize, expected.binSize);
}

TEST(Histogram, BinsAreClosedOnTheirUpperSide) {
    const auto h = histogram(std::vector<double>{0, 0.5, 1, 1.5, 2}, std::nullopt, 5, 0.0, 2.0);
    EXPECT_EQ(h.bins, (std::vector<double>{0, 0.5, 1, 1.5, 2}));
    EXPECT_EQ(h.binSize, 0.5);
    EXPECT_EQ(h.counts, (std::vector<double>{2, 1, 1, 1, 0}));
    EXPECT_EQ(h.indices, (Lists{{0, 1}, {2}, {3}, {4}, {}}));
    EXPECT_EQ(h.total, 5);
}

TEST(Histogram, BoundsAndBinCountResolution) {
    struct Case {
        std::vector<double> data;
        std::optional<double> binSize;
        std::optional<double> lo, hi;
        std::vector<double> bins, counts;
        Lists indices;
        double minValue, maxValue;
    };
    const Case cases[] = {
        // A bin size alone: bins from the data minimum while they start at or below the maximum.
        {{0, 0.5, 2.6, 2.7}, 1.0, {}, {}, {0, 1, 2}, {2, 0, 2}, {{0, 1}, {}, {2, 3}}, 0, 2.7},
        // Neither: bins of width 1 from the data minimum.
        {{0.2, 1.5, 3.9}, {}, {}, {}, {0.2, 1.2, 2.2, 3.2}, {1, 1, 0, 1}, {{0}, {1}, {}, {2}}, 0.2, 3.9},
        // One bound given, the other taken from the data.
        {{5, 1, 3}, 2.0, 0.0, {}, {0, 2, 4}, {1, 1, 1}, {{1}, {2}, {0}}, 0, 5},
    };
    for (const auto& c : cases) {
        const auto h = histogram(c.data, c.binSize, std::nullopt, c.lo, c.hi);
        ASSERT_EQ(h.bins.size(), c.bins.size());
        for (std::size_t k = 0; k < c.bins.size(); ++k)
            EXPECT_NEAR(h.bins[k], c.bins[k], 1e-12);
        EXPECT_EQ(h.counts, c.counts);
        EXPECT_EQ(h.indices, c.indices);
        EXPECT_EQ(h.minValue, c.minValue);
        EXPECT_EQ(h.maxValue, c.maxValue);
    }
}

TEST(Histogram, OutOfRangeAndNaNValuesAreNotCountedAndTiesKeepIndexOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> data{3, -1, 1, nan, 1, 0, 5, 1, 2.5f};
    const auto h = histogram(data, std::nullopt, 3, 0.0f, 3.0f);
    EXPECT_EQ(h.bins, (std::vector<float>{0, 1.5f, 3}));
    EXPECT_EQ(h.indices, (Lists{{5, 2, 4, 7}, {8, 0}, {}}));
    EXPECT_EQ(h.total, 6);
}

TEST(Histogram, InfiniteBoundsPutEveryNumberIntoTheFirstBin) {
    // The bin size is infinite, so the positions past the first are not numbers
    // and the sweep's pointer never moves; the first position is the lower bound.
    const float inf = std::numeric_limits<float>::infinity();
    const auto h = histogram(std::vector<float>{3, -inf, 1e30f, inf, -2}, std::nullopt, 3, -inf, inf);
    EXPECT_EQ(h.bins[0], -inf);
    EXPECT_EQ(h.indices, (Lists{{1, 4, 0, 2, 3}, {}, {}}));
    EXPECT_EQ(h.total, 5);
}

TEST(Histogram, SingleBinAndEmptyData) {
    const auto one = histogram(std::vector<float>{2, 1, 3, 7}, std::nullopt, 1, 1.0f, 3.0f);
    EXPECT_EQ(one.bins, (std::vector<float>{1}));
    EXPECT_EQ(one.indices, (Lists{{1, 0, 2}}));
    EXPECT_EQ(one.total, 3);

    const auto empty = histogram(std::vector<float>{}, std::nullopt, 4, 0.0f, 3.0f);
    EXPECT_EQ(empty.bins, (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(empty.counts, (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(empty.indices, (Lists{{}, {}, {}, {}}));
    EXPECT_EQ(empty.total, 0);
}

// Reference in the same bin rule (a value goes to the number of positions past
// the first that lie below it), computed with numpy in single precision:
//   x = np.round(np.random.default_rng(6).normal(size=24), 1).astype(np.float32); x[3] = x[7]
//   bins = np.float32(-1.5) + np.arange(7, dtype=np.float32) * np.float32(0.5)
//   b = np.minimum(np.searchsorted(bins[1:], x, side='left'), 6)
//   lists = [i for i in np.lexsort((np.arange(24), x)) if -1.5 <= x[i] <= 1.5 and b[i] == k] for each k
TEST(Histogram, MatchesNumpyOnAFixedSample) {
    const std::vector<float> data{1.1f,  1.8f, -2.6f, 1.5f, 1.0f, 1.4f, 0.7f,  1.5f, 0.3f,  0.6f,  0.2f, -1.1f,
                                  -0.8f, 0.4f, -0.6f, 1.3f, 1.3f, 1.8f, -0.0f, 1.4f, -0.9f, -0.8f, 0.1f, 0.3f};
    const auto h = histogram(data, std::nullopt, 7, -1.5f, 1.5f);
    EXPECT_EQ(h.bins, (std::vector<float>{-1.5f, -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 1.5f}));
    EXPECT_EQ(h.counts, (std::vector<float>{1, 4, 1, 5, 3, 7, 0}));
    EXPECT_EQ(h.indices,
              (Lists{{11}, {20, 12, 21, 14}, {18}, {22, 10, 8, 23, 13}, {9, 6, 4}, {0, 15, 16, 5, 19, 3, 7}, {}}));
    EXPECT_EQ(h.total, 21);
}

TEST(Histogram, EqualsThePlainSortAndSweepOnRandomData) {
    std::mt19937 rng(6);
    std::normal_distribution<double> normal(0.0, 1.0);
    struct Shape {
        std::size_t count;
        std::int64_t bins;
        double lo, hi;
    };
    const Shape shapes[] = {
        {1000, 2, -1, 1}, {5000, 37, -2.5, 2.5}, {20000, 1000, -3, 0.5}, {3000, 5, 0.1, 0.1}, {5000, 70000, -3, 3}};
    for (const auto& s : shapes) {
        std::vector<double> d(s.count);
        for (auto& x : d)
            x = std::round(normal(rng) * 64.0) / 64.0;  // many ties and exact edges
        d[0] = 0.0;                                     // +0 before −0: equal values, so index order
        d[1] = -0.0;
        d[2] = std::numeric_limits<double>::quiet_NaN();
        d[3] = s.lo;
        d[4] = s.hi;
        std::vector<float> f(d.begin(), d.end());
        expectSame(histogram(f, std::nullopt, s.bins, float(s.lo), float(s.hi)),
                   sweepReference(f, s.bins, float(s.lo), float(s.hi)));
        expectSame(histogram(d, std::nullopt, s.bins, s.lo, s.hi), sweepReference(d, s.bins, s.lo, s.hi));
    }
}

// Every position, its two neighbouring floats and random values around the
// range, shuffled: the bin found from the bin size must always be corrected to
// the sweep's bin, also where the positions round (or coincide) and where the
// bin index needs 32 bits.
TEST(Histogram, ValuesAtAndBesidePositionsLandAsInTheSweep) {
    struct Shape {
        std::int64_t bins;
        float lo, hi;
    };
    const Shape shapes[] = {
        {1000, -3.0f, 3.0f}, {300, 1000.0f, 1000.01f}, {5, -1e-38f, 1e-38f}, {70000, -2.0f, 2.0f}, {4, -0.0f, 0.75f}};
    std::mt19937 rng(7);
    for (const auto& s : shapes) {
        const float size = (s.hi - s.lo) / (static_cast<float>(s.bins) - 1.0f);
        const float inf = std::numeric_limits<float>::infinity();
        std::vector<float> d{std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.0f, inf, -inf};
        for (std::int64_t k = 0; k < s.bins; ++k) {
            const float p = s.lo + static_cast<float>(k) * size;
            d.insert(d.end(), {p, std::nextafter(p, -inf), std::nextafter(p, inf)});
        }
        for (const float bound : {s.lo, s.hi})
            d.insert(d.end(), {bound, std::nextafter(bound, -inf), std::nextafter(bound, inf)});
        const float margin = (s.hi - s.lo) / 8;
        std::uniform_real_distribution<float> around(s.lo - margin, s.hi + margin);
        for (int i = 0; i < 2001; ++i)
            d.push_back(around(rng));
        std::shuffle(d.begin(), d.end(), rng);
        SCOPED_TRACE(s.bins);
        expectSame(histogram(d, std::nullopt, s.bins, s.lo, s.hi), sweepReference(d, s.bins, s.lo, s.hi));
    }
}

// The bin-only pass puts every value where the index lists have it, also on and
// beside the positions, whichever parts of the values it is given at a time.
TEST(Histogram, TheBinOnlyPassAgreesWithTheIndexLists) {
    struct Shape {
        std::int64_t bins;
        float lo, hi;
    };
    const Shape shapes[] = {{2, -1.0f, 1.0f}, {65, 2.0f, 4.0f}, {1000, 1000.0f, 1000.01f}, {3, 0.5f, 0.5f},
                            {4, 1.0f, -1.0f}, {70000, -2.0f, 2.0f}};
    std::mt19937 rng(8);
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.bins);
        const float size = (s.hi - s.lo) / (static_cast<float>(s.bins) - 1.0f);
        const float inf = std::numeric_limits<float>::infinity();
        std::vector<float> d{std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.0f, inf, -inf};
        for (std::int64_t k = 0; k < std::min<std::int64_t>(s.bins, 2000); ++k) {
            const float p = s.lo + static_cast<float>(k) * size;
            d.insert(d.end(), {p, std::nextafter(p, -inf), std::nextafter(p, inf)});
        }
        std::uniform_real_distribution<float> around(std::min(s.lo, s.hi) - 1, std::max(s.lo, s.hi) + 1);
        for (int i = 0; i < 3001; ++i)
            d.push_back(around(rng));
        std::shuffle(d.begin(), d.end(), rng);

        const auto h = histogram(d, std::nullopt, s.bins, s.lo, s.hi);
        const HistogramLayout layout = histogramLayout(s.bins, s.lo, s.hi);
        EXPECT_EQ(layout.bins, h.bins);
        std::vector<std::uint32_t> expected(d.size(), static_cast<std::uint32_t>(s.bins));
        for (std::size_t b = 0; b < h.indices.size(); ++b)
            for (const auto i : h.indices[b])
                expected[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(b);
        std::vector<std::uint32_t> actual(d.size());
        for (std::size_t begin = 0, part = 1; begin < d.size(); begin += part, part = part * 3 + 1) {
            const std::size_t count = std::min(part, d.size() - begin);
            histogramBinIndices(layout, std::span(d).subspan(begin, count), std::span(actual).subspan(begin, count));
        }
        EXPECT_EQ(actual, expected);
    }
    EXPECT_THROW(histogramLayout(0, 0, 1), NumericsError);
}

// One bin from −1 to 1 holds values of every sign and magnitude, so their order
// depends on all 32 bits of the values; bins of several sizes.
TEST(Histogram, ABinAcrossZeroIsOrderedOverAllBitsOfItsValues) {
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-40, 0);
    for (const std::size_t count : {30u, 200u, 1500u, 40000u}) {
        std::vector<float> d(count);
        for (auto& x : d)
            x = std::ldexp(mantissa(rng), exponent(rng));
        for (std::size_t i = 0; i < count / 10; ++i)
            d[rng() % count] = d[rng() % count];  // equal values at scattered indices
        d[0] = -0.0f;
        d[1] = 0.0f;
        SCOPED_TRACE(count);
        expectSame(histogram(d, std::nullopt, 2, -1.0f, 1.0f), sweepReference(d, 2, -1.0f, 1.0f));
    }
}

TEST(Histogram, ArgumentsWithoutAResolutionThrow) {
    struct Case {
        std::vector<float> data;
        std::optional<float> binSize;
        std::optional<std::int64_t> bins;
        std::optional<float> lo, hi;
        std::string message;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{1, 2}, 0.5f, 3, 0.0f, 2.0f, "numberOfBins, binSize, and maxValue must not provided simultanuously!"},
        {{}, {}, 3, {}, 2.0f, "histogram: a missing bound needs data to take it from"},
        {{nan}, {}, 3, 0.0f, {}, "histogram: a missing bound needs data to take it from"},
        {{1, 2}, {}, 0, 0.0f, 2.0f, "histogram: numberOfBins must be at least 1"},
        {{1, 2}, 1.0f, {}, 2.0f, 0.0f, "histogram: the bounds and the bin size give no bin count"},
        {{1, 2}, 0.0f, {}, 0.0f, 2.0f, "histogram: the bounds and the bin size give no bin count"},
        {{1, 2}, nan, {}, 0.0f, 2.0f, "histogram: the bounds and the bin size give no bin count"},
        {{1, 2}, 1e-30f, {}, 0.0f, 2.0f, "histogram: the bounds and the bin size give no bin count"},
    };
    for (const auto& c : cases) {
        try {
            histogram(c.data, c.binSize, c.bins, c.lo, c.hi);
            ADD_FAILURE() << c.message;
        } catch (const NumericsError& e) {
            EXPECT_EQ(e.code(), NumericsError::Code::invalidArgument);
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

std::string capturedStdout(const std::function<void()>& body) {
    testsupport::captureOutput();
    body();
    return testsupport::capturedOutput();
}

// /usr/bin/python3 -c "import numpy as np; x=np.array(d,float); n=len(x); s=x-x.mean(); v=x.var(ddof=1);
//   sd=np.sqrt(v); print(x.mean(), sd, v, (s**3).sum()/(n*v*sd), (s**4).sum()/(n*v*v)-3)"
TEST(Moment, FiveMomentsOfSmallSamples) {
    struct Case {
        std::vector<double> data;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {{2, 2, 2}, {2, 0, 0, 0, 0}},
        {{1, 2, 3, 4}, {2.5, 1.2909944487358056, 1.6666666666666667, 0.0, -2.0775}},
        {{0, 0, 0, 1}, {0.25, 0.5, 0.25, 0.75, -1.6875}},
        {{0.5, -1.25, 3, 8, 2.5}, {2.55, 3.483891502328969, 12.1375, 0.4657954007557842, -1.4951637868951388}},
    };
    for (const auto& c : cases) {
        const auto m = moment(c.data);
        ASSERT_TRUE(m.has_value());
        ASSERT_EQ(m->size(), 5u);
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR((*m)[k], c.expected[k], 1e-12) << k;
        const auto f = moment(std::vector<float>(c.data.begin(), c.data.end()));
        ASSERT_TRUE(f.has_value());
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR((*f)[k], c.expected[k], 1e-5) << k;
    }
}

TEST(Moment, FewerThanTwoValuesPrintTheLine) {
    for (const auto& data : {std::vector<float>{}, std::vector<float>{1}}) {
        std::optional<std::vector<float>> m = std::vector<float>{};
        EXPECT_EQ(capturedStdout([&] { m = moment(data); }), "moment: number of data points must be at least 2\n");
        EXPECT_FALSE(m.has_value());
    }
}

}  // namespace
}  // namespace calcora
