/*
 * Pins the numeric results of the array helpers on small inputs whose answers can be worked out by
 * hand. Most comparisons are exact, so a change in summation order or rounding can fail a test
 * even when the result is still close. The edge cases matter as much as the values: empty arrays,
 * NaN, ties, operands of unequal length and extreme integer ranges each have an agreed outcome.
 * The tests share no state and can run in any order.
 */
#include "Calcora/ArrayStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace calcora {
namespace {

TEST(ArrayStatistics, MedianOfSmallArraysLeavesTheArgumentUntouched) {
    struct Case {
        std::vector<double> values;
        double expected;
    };
    // An empty array has median 0, and an even count averages the two middle values: {4, 1, 3, 2}
    // sorts to 1, 2, 3, 4 and gives 2.5.
    const Case cases[] = {
        {{}, 0.0}, {{7}, 7.0}, {{3, 1, 2}, 2.0}, {{4, 1, 3, 2}, 2.5}, {{-1, 5}, 2.0}, {{2, 2, 1, 2}, 2.0},
    };
    for (const auto& c : cases) {
        const auto before = c.values;
        EXPECT_EQ(median(c.values), c.expected);
        EXPECT_EQ(c.values, before);
        std::vector<float> f(c.values.begin(), c.values.end());
        EXPECT_EQ(median(f), static_cast<float>(c.expected));
    }
}

TEST(ArrayStatistics, MedianSortsNaNLastInsteadOfBreakingTheSort) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(median(std::vector<double>{nan, 3, 1}), 3.0);
    // Even indices become NaN, which makes 501 NaNs and 500 ones. Sorted with NaN last, the ones
    // fill indices 0 to 499, so the middle index 500 holds a NaN.
    std::vector<float> many(1001, 1.0f);
    for (std::size_t i = 0; i < many.size(); i += 2)
        many[i] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(median(many)));  // more than half are NaN
}

TEST(ArrayStatistics, MeanSumAndCumulativeSum) {
    EXPECT_TRUE(std::isnan(mean(std::vector<double>{})));
    EXPECT_EQ(mean(std::vector<double>{1, 2}), 1.5);
    EXPECT_EQ(mean(std::vector<float>{1, 2, 4}), 7.0f / 3.0f);

    EXPECT_EQ(sum(std::vector<double>{}), 0.0);
    EXPECT_EQ(sum(std::vector<double>{0.5, 0.25}), 0.75);
    EXPECT_EQ(sum(std::vector<std::int64_t>{1, 2, 3}), 6);
    // Index order matters in single precision: 1e8 + 1 + 1 stays 1e8.
    EXPECT_EQ(sum(std::vector<float>{1e8f, 1.0f, 1.0f}), 1e8f);

    EXPECT_EQ(cumulativeSum(std::vector<std::int64_t>{1, 2, 3}), (std::vector<std::int64_t>{1, 3, 6}));
    EXPECT_EQ(cumulativeSum(std::vector<double>{5}), (std::vector<double>{5}));
    EXPECT_TRUE(cumulativeSum(std::vector<float>{}).empty());
}

TEST(ArrayStatistics, NormsAndNormalisation) {
    EXPECT_EQ(norm(std::vector<double>{3, 4}), 5.0);
    EXPECT_EQ(norm(std::vector<float>{3, 4}), 5.0f);
    EXPECT_EQ(sumOfSquares(std::vector<double>{}), 0.0);
    EXPECT_EQ(norm(std::vector<double>{}), 0.0);

    std::vector<double> v{3, 4};
    EXPECT_EQ(normalized(v), (std::vector<double>{0.6, 0.8}));
    normalize(v);
    EXPECT_EQ(v, (std::vector<double>{0.6, 0.8}));
    // A zero vector has norm 0, so each component becomes 0/0; the NaN result is part of the
    // expected behaviour.
    for (double x : normalized(std::vector<double>{0, 0}))
        EXPECT_TRUE(std::isnan(x));
}

TEST(ArrayStatistics, VectorArithmetic) {
    EXPECT_EQ(scaled(std::vector<double>{1, 2}, 3.0), (std::vector<double>{3, 6}));
    EXPECT_EQ(scaled(3.0, std::vector<double>{1, 2}), (std::vector<double>{3, 6}));
    EXPECT_EQ(scaled(std::vector<int>{1, -2}, 3), (std::vector<int>{3, -6}));

    std::vector<int> n{1, -2, 0};
    EXPECT_EQ(negated(n), (std::vector<int>{-1, 2, 0}));
    negate(n);
    EXPECT_EQ(n, (std::vector<int>{-1, 2, 0}));

    EXPECT_EQ(dot(std::vector<double>{1, 2, 3}, std::vector<double>{4, 5, 6}), 32.0);
    // The extra element of the longer operand is ignored: 1*4 + 2*5 = 14.
    EXPECT_EQ(dot(std::vector<double>{1, 2, 3}, std::vector<double>{4, 5}), 14.0);
    EXPECT_EQ(dot(std::vector<double>{1}, std::vector<double>{4, 5}), 4.0);  // never reads past the shorter one

    EXPECT_EQ(cross(std::vector<double>{1, 0, 0}, std::vector<double>{0, 1, 0}), (std::vector<double>{0, 0, 1}));
    // Components after the third are ignored, so the 9 has no effect; an operand with fewer than
    // three gives an empty result instead.
    EXPECT_EQ(cross(std::vector<double>{1, 2, 3, 9}, std::vector<double>{4, 5, 6}), (std::vector<double>{-3, 6, -3}));
    EXPECT_TRUE(cross(std::vector<double>{1, 0}, std::vector<double>{0, 1, 0}).empty());
}

TEST(ArrayStatistics, IndexOfNearestKeepsTheEarlierIndexOnATie) {
    struct Case {
        std::vector<double> values;
        double v;
        std::int64_t expected;
    };
    // The value 2 is equally far from 1 and 3, so index 0 wins; an empty array yields -1.
    const Case cases[] = {
        {{0, 1, 3, 2}, 2, 3}, {{1, 3}, 2, 0}, {{5}, -100, 0}, {{}, 1, -1}, {{4, -1, 2, -1}, -2, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(indexOfNearest(c.values, c.v), c.expected);
}

TEST(ArrayStatistics, UniqueValues) {
    EXPECT_EQ(uniqueValues(std::vector<int>{3, 1, 3, 2, 1}), (std::unordered_set<int>{1, 2, 3}));
    EXPECT_TRUE(uniqueValues(std::vector<int>{}).empty());
}

TEST(ArrayStatistics, RandomInRangeStaysInsideHalfOpenRanges) {
    for (int i = 0; i < 50; ++i) {
        // A range holding one value makes the random result predictable, so each integer overload
        // can be checked exactly.
        EXPECT_EQ(randomInRange(std::uint32_t{5}, std::uint32_t{6}), 5u);
        EXPECT_EQ(randomInRange(std::int32_t{5}, std::int32_t{6}), 5);
        EXPECT_EQ(randomInRange(std::uint64_t{5}, std::uint64_t{6}), 5u);
        EXPECT_EQ(randomInRange(std::int64_t{5}, std::int64_t{6}), 5);
    }
    EXPECT_EQ(randomInRange(std::uint32_t{5}, std::uint32_t{5}), 5u);
    EXPECT_EQ(randomInRange(std::uint64_t{5}, std::uint64_t{5}), 5u);  // an empty range never divides by 0

    // Every value of a small range turns up, and nothing outside it.
    std::set<std::int64_t> seen;
    // With roughly uniform draws, the chance that 400 of them miss one of the six values is about
    // 1e-31, so the size check below does not fail by bad luck.
    for (int i = 0; i < 400; ++i) {
        const auto r = randomInRange(std::int64_t{-3}, std::int64_t{3});
        ASSERT_GE(r, -3);
        ASSERT_LT(r, 3);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 6u);
    std::set<std::int32_t> seen32;
    for (int i = 0; i < 400; ++i) {
        const auto r = randomInRange(std::int32_t{-2}, std::int32_t{2});
        ASSERT_GE(r, -2);
        ASSERT_LT(r, 2);
        seen32.insert(r);
    }
    EXPECT_EQ(seen32.size(), 4u);

    // Ranges that span more than half of the type.
    const auto big = randomInRange(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    // The width of this range, 2^64 - 1, does not fit in a signed 64-bit integer, so the
    // computation has to go through unsigned arithmetic. Only the upper bound is checked because
    // no value lies below the minimum.
    EXPECT_LT(big, std::numeric_limits<std::int64_t>::max());
    const auto top = randomInRange(std::uint64_t{1} << 63, ~std::uint64_t{0});
    EXPECT_GE(top, std::uint64_t{1} << 63);
    const auto wide = randomInRange(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    EXPECT_LT(wide, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace calcora
