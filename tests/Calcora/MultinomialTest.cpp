/*
 * Checks multinomial coefficients computed by two methods, barber and recursive, against products
 * of binomials taken in 128 bits. The helpers before the tests enumerate partitions, compute the
 * exact value and replay the recursive method's overflow tests, so the exhaustive test can predict
 * for each partition whether a value or an overflow error is due. Other tests look into the table
 * behind the barber method: its order, its size, its overflow entries and its sharing between
 * instances and threads. Since that table outlives an instance, tests that depend on its starting
 * state call clearMemo first or build a table of their own.
 */
#include "Calcora/Multinomial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <thread>

#include "Calcora/NumericsError.h"

namespace calcora {
namespace {

using Partition = std::vector<std::int64_t>;
using U128 = unsigned __int128;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
using M = Multinomial::Method;

// Every partition of n, parts in descending order.
void forEachPartition(std::int64_t n, const std::function<void(const Partition&)>& visit) {
    // One working vector serves the whole recursion, so the visitor sees it only for the length of
    // its call and must copy it to keep it. For n = 4 the order is {4}, {3,1}, {2,2}, {2,1,1},
    // {1,1,1,1}.
    Partition parts;
    const std::function<void(std::int64_t, std::int64_t)> place = [&](std::int64_t remaining, std::int64_t largest) {
        if (remaining == 0) {
            visit(parts);
            return;
        }
        // Capping each part at the one before it keeps the parts descending, so no partition is
        // visited twice.
        for (std::int64_t i = std::min(largest, remaining); i >= 1; --i) {
            parts.push_back(i);
            place(remaining - i, i);
            parts.pop_back();
        }
    };
    place(n, n);
}

// C(n, k) in 128 bits (exact for n ≤ 120).
U128 binomial128(std::int64_t n, std::int64_t k) {
    // After step j, c is C(n − k + j, j), a whole number, so multiplying before dividing loses
    // nothing. For C(5, 2) the steps are 1·4/1 = 4 and 4·5/2 = 10.
    U128 c = 1;
    for (std::int64_t j = 1; j <= k; ++j)
        c = c * static_cast<U128>(n - k + j) / static_cast<U128>(j);
    return c;
}

// The coefficient as a product of binomials, in 128 bits; none past 2^64 − 1.
std::optional<std::uint64_t> exact(const Partition& p) {
    // With s as the running sum, each part e contributes C(s, e): {2, 1} gives C(2, 2) · C(3, 1) =
    // 3. Later factors are at least 1, so a product past the limit cannot come back and the loop
    // may stop early.
    U128 product = 1;
    std::int64_t s = 0;
    for (const std::int64_t e : p) {
        s += e;
        product *= binomial128(s, e);
        if (product > kMax) return std::nullopt;
    }
    return static_cast<std::uint64_t>(product);
}

// Whether x·y is refused by the conservative test y ≥ ⌊(2^64 − 1)/x⌋.
bool refused(std::uint64_t x, std::uint64_t y) {
    // Some products that fit are refused as well: for x = 2^32 the quotient is 2^32 − 1, and that
    // y is refused although x·y is below 2^64. x must not be zero.
    return y >= kMax / x;
}

// The conservative tests of the recursive method, followed on a descending
// partition whose value is known to fit: any refused intermediate product.
bool recursiveRefuses(Partition q) {
    // At step i, r holds C(n, i), and the tested product r·(n − i) is C(n, i + 1) before its
    // division by i + 1. The test can therefore fire although the binomial itself fits.
    const auto binomialRefuses = [](std::uint64_t n, std::uint64_t k) {
        if (k == 0 || n <= k) return false;
        const std::uint64_t kPrime = std::min(k, n - k);
        std::uint64_t r = n;
        for (std::uint64_t i = 1; i + 1 <= kPrime; ++i) {
            if (refused(r, n - i)) return true;
            r = static_cast<std::uint64_t>(binomial128(static_cast<std::int64_t>(n), static_cast<std::int64_t>(i + 1)));
        }
        return false;
    };
    std::uint64_t product = 1;
    // Takes off the smallest part m until two are left, each time multiplying by C(s + m, m),
    // where s is the sum of the rest. For {2, 1, 1} that is C(4, 1) = 4, then C(3, 2) = 3,
    // together 12.
    while (q.size() > 2) {
        const std::int64_t m = q.back();
        q.pop_back();
        std::int64_t s = 0;
        for (const auto e : q)
            s += e;
        // The product (s + 1)…(s + m) is tested before its division by m!, so it can be refused
        // where C(s + m, m) would fit. Whatever passes the test stays below 2^64, which keeps the
        // narrowing casts exact.
        U128 numerator = static_cast<U128>(s + 1);
        for (std::int64_t j = 2; j <= m; ++j) {
            if (refused(static_cast<std::uint64_t>(numerator), static_cast<std::uint64_t>(s + j))) return true;
            numerator *= static_cast<U128>(s + j);
        }
        const auto c = static_cast<std::uint64_t>(binomial128(s + m, m));
        if (refused(product, c)) return true;
        product *= c;
    }
    // A single part has the coefficient 1 and nothing to multiply.
    if (q.size() < 2) return false;
    const auto n = static_cast<std::uint64_t>(q[0] + q[1]);
    if (binomialRefuses(n, static_cast<std::uint64_t>(q[0]))) return true;
    return refused(product, static_cast<std::uint64_t>(binomial128(q[0] + q[1], q[0])));
}

// Returns the message of the overflow error that the call must raise. Without one it records a
// failure and returns an empty string, so the caller's comparison fails too.
std::string overflowMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const NumericsError& e) {
        EXPECT_EQ(e.code(), NumericsError::Code::overflow) << e.message();
        return e.message();
    }
    ADD_FAILURE() << "no overflow thrown";
    return {};
}

TEST(Multinomial, EdgeCasesOfTheMethods) {
    Multinomial m;
    try {
        m.coefficient({}, M::barber);
        ADD_FAILURE() << "an empty partition was accepted";
    } catch (const NumericsError& e) {
        EXPECT_EQ(e.code(), NumericsError::Code::invalidArgument);
        EXPECT_EQ(e.message(), "partition must have at least 1 element");
    }
    // The floating form gives 1 for the empty partition, which the integer form refuses.
    EXPECT_EQ(m.floatingCoefficient({}, M::barber), 1.0);
    for (const M method : Multinomial::kAllMethods) {
        EXPECT_EQ(m.coefficient({5}, method), 1u);
        EXPECT_EQ(m.coefficient({2, 1}, method), 3u);
        EXPECT_EQ(m.coefficient({1, 2}, method), 3u);
    }
    EXPECT_EQ(Multinomial::methodFromCode(1), M::recursive);
    EXPECT_EQ(Multinomial::methodFromCode(0), M::barber);
    EXPECT_FALSE(Multinomial::methodFromCode(2));
    EXPECT_FALSE(Multinomial::methodFromCode(-1));
}

TEST(Multinomial, NineNineNineFillsTheTableThroughTier27Once) {
    Multinomial m;
    EXPECT_EQ(m.coefficient({9, 9, 9}, M::barber), 227873431500u);
    // The table holds one entry for each partition of the totals 0 to 27, and those counts add up
    // to 14742. Repeating the call must add nothing.
    EXPECT_EQ(m.cachedMultinomial().coefficentCache.size(), 14742u);
    EXPECT_EQ(m.cachedMultinomial().tier, 27);
    EXPECT_EQ(m.coefficient({9, 9, 9}, M::barber), 227873431500u);
    EXPECT_EQ(m.cachedMultinomial().coefficentCache.size(), 14742u);
}

TEST(Multinomial, OverflowsAndTheirLogarithmicFallback) {
    // Starts from an empty table, which the size check further down relies on.
    Multinomial::clearMemo();
    Multinomial m;
    EXPECT_EQ(overflowMessage([&] { m.coefficient({15, 15, 15}, M::barber); }), "overflowed for ([15, 15, 15])");
    // The value 45!/(15!)³ ≈ 5.35e19 is past 2^64 − 1 ≈ 1.84e19, so the floating form has to go
    // through logarithms.
    EXPECT_NEAR(m.floatingCoefficient({15, 15, 15}, M::barber) / 5.349497978537528e19, 1.0, 1e-12);
    // Twenty-one ones give 21! ≈ 5.11e19, the first factorial that does not fit in 64 bits.
    const Partition ones(21, 1);
    EXPECT_EQ(overflowMessage([&] { m.coefficient(ones, M::recursive); }), "coefficientRecursive overflow");
    EXPECT_NEAR(m.floatingCoefficient(ones, M::recursive) / 5.109094217170942e19, 1.0, 1e-12);
    // A remainder beyond the table's totals is refused at once, the table untouched.
    EXPECT_EQ(overflowMessage([&] { m.coefficient({9, 40, 9}, M::barber); }), "overflowed for ([40, 9, 9])");
    EXPECT_EQ(overflowMessage([&] { m.coefficient({100, 100, 100}, M::barber); }),
              "overflowed for ([100, 100, 100])");
    EXPECT_NEAR(m.floatingCoefficient({100, 100, 100}, M::barber) / std::exp(logMultinomial({100, 100, 100})), 1.0,
                1e-15);
    EXPECT_GT(m.floatingCoefficient({100, 100, 100}, M::barber), 3e140);
    // Only the entry for total 0 is there, so none of the calls above filled a tier.
    EXPECT_EQ(m.cachedMultinomial().coefficentCache.size(), 1u);
    // The peeled factor and the final product never wrap.
    EXPECT_EQ(overflowMessage([&] { m.coefficient({std::int64_t{1} << 40, 8}, M::barber); }),
              "barberReduction overflow");
    EXPECT_EQ(overflowMessage([&] { m.coefficient({30, 28, 2}, M::barber); }), "barber overflow");
    EXPECT_NEAR(m.floatingCoefficient({30, 28, 2}, M::barber) / 51445092980714719440.0, 1.0, 1e-12);
}

TEST(Multinomial, ZeroAndNegativeParts) {
    Multinomial m;
    // The arguments are n and k, not two parts of a partition, and exactly two are required.
    EXPECT_EQ(binomial({7, 0}), 1u);
    EXPECT_EQ(binomial({0, 0}), 1u);
    for (const M method : Multinomial::kAllMethods) {
        SCOPED_TRACE(Multinomial::code(method));
        EXPECT_EQ(m.coefficient({3, 0}, method), 1u);
        EXPECT_EQ(m.coefficient({0, 0, 0}, method), 1u);
        // Zero parts contribute a factor of 1 wherever they stand: {4, 0, 2} is C(6, 2) = 15.
        EXPECT_EQ(m.coefficient({4, 0, 2}, method), 15u);
        EXPECT_EQ(m.coefficient({10, 0, 9, 9}, method), *exact({10, 9, 9}));
        EXPECT_EQ(m.coefficient({50, 9, 1, 0}, method), *exact({50, 9, 1}));
        EXPECT_THROW(m.coefficient({3, -1}, method), NumericsError);
    }
    EXPECT_THROW(binomial({-3, 1}), NumericsError);
    EXPECT_THROW(binomial({3}), NumericsError);
    EXPECT_EQ(partitionIndex({3, -1}).status, ValueStatus::negative);
    EXPECT_EQ(m.floatingCoefficient({50, 9, 1, 0}, M::barber), static_cast<double>(*exact({50, 9, 1})));
}

TEST(Multinomial, BinomialAndItsConservativeTest) {
    EXPECT_EQ(binomial({3, 5}), 0u);
    EXPECT_EQ(binomial({7, 7}), 1u);
    EXPECT_EQ(binomial({62, 31}), 465428353255261088u);
    // C(66, 33) ≈ 7.2e18 would fit, but the product before the last division is about 2.4e20, so
    // the call is refused.
    EXPECT_EQ(overflowMessage([] { binomial({66, 33}); }), "binomial overflow");
}

TEST(Multinomial, PartitionIndexAndCounts) {
    // Tier 4 starts at 7, after the 1 + 1 + 2 + 3 partitions of the totals 0 to 3. Partitions with
    // a smaller largest part come first, so {2, 2} follows {1,1,1,1} and {2,1,1} at 9, and {3, 1}
    // is at 10.
    EXPECT_EQ(partitionIndex({2, 2}), (Value<std::int64_t>{9, ValueStatus::ok}));
    EXPECT_EQ(partitionIndex({3, 1}).value, 10);
    EXPECT_EQ(partitionIndex({1, 3, 0}).value, 10);
    EXPECT_EQ(partitionCount(4, 2).value, 3);
    EXPECT_EQ(tierOffset(4).value, 7);
    // 362 is the last total whose offset fits in a signed 64-bit integer, so {400, 1} has no
    // index.
    EXPECT_EQ(tierOffset(362).status, ValueStatus::ok);
    EXPECT_EQ(tierOffset(363).status, ValueStatus::overflowed);
    EXPECT_EQ(partitionIndex({400, 1}).status, ValueStatus::overflowed);
    const std::int64_t big = std::int64_t{1} << 62;
    EXPECT_EQ(partitionIndex({big, big, big}).status, ValueStatus::overflowed);
}

TEST(Multinomial, TierFourIsEnumeratedInOrder) {
    // Starts with the single entry for total 0. Each tier builds on the ones before it, so they
    // are filled in ascending order, and the caller advances the tier field after each fill.
    CachedMultinomial<std::uint64_t> cache{{{1, ValueStatus::ok}}, 0};
    for (std::int64_t d = 1; d <= 4; ++d) {
        cache.fillTier(d);
        cache.tier = d;
    }
    ASSERT_EQ(cache.coefficentCache.size(), 12u);
    const std::vector<std::uint64_t> tier4{24, 12, 6, 4, 1};
    for (std::size_t i = 0; i < tier4.size(); ++i)
        EXPECT_EQ(cache.coefficentCache[7 + i].value, tier4[i]);
    EXPECT_THROW(cache.fillTier(6), NumericsError);  // tier 5 is missing
}

// The table's entry for every partition of totals up to 25, against exact
// values: overflowed exactly where the coefficient does not fit.
TEST(Multinomial, TableEntriesAreExact) {
    // A local table, independent of the shared one. From total 21 on it also holds entries that
    // overflow; lookup reports these through the status and does not throw.
    CachedMultinomial<std::uint64_t> cache{{{1, ValueStatus::ok}}, 0};
    for (std::int64_t n = 1; n <= 25; ++n) {
        forEachPartition(n, [&](const Partition& p) {
            const Value<std::uint64_t> entry = cache.lookup(p);
            const auto expected = exact(p);
            if (expected) {
                EXPECT_EQ(entry, (Value<std::uint64_t>{*expected, ValueStatus::ok})) << ::testing::PrintToString(p);
            } else {
                EXPECT_EQ(entry.status, ValueStatus::overflowed) << ::testing::PrintToString(p);
            }
        });
    }
}

// Both methods on every partition of totals up to 30: the exact value, or an
// overflow exactly when it does not fit or a conservative test fires.
TEST(Multinomial, EveryPartitionUpToThirtyAgainstExactProducts) {
    Multinomial m;
    int overflowsWhereValueFits = 0;
    for (std::int64_t n = 1; n <= 30; ++n) {
        forEachPartition(n, [&](const Partition& p) {
            const auto expected = exact(p);
            for (const M method : Multinomial::kAllMethods) {
                std::optional<std::uint64_t> got;
                try {
                    got = m.coefficient(p, method);
                } catch (const NumericsError& e) {
                    ASSERT_EQ(e.code(), NumericsError::Code::overflow);
                }
                // The replay runs only when the exact value fits, which is its precondition. The
                // barber method gets no such allowance: up to total 30 it must deliver each value
                // that fits.
                const bool refusedByTest = method == M::recursive && expected && recursiveRefuses(p);
                if (expected && !refusedByTest) {
                    ASSERT_EQ(got, expected) << Multinomial::code(method) << " " << ::testing::PrintToString(p);
                } else {
                    ASSERT_FALSE(got) << Multinomial::code(method) << " " << ::testing::PrintToString(p);
                }
                overflowsWhereValueFits += refusedByTest;
            }
        });
    }
    // Makes sure that the allowance for refused products was really used, so that branch is not
    // passed over unnoticed.
    EXPECT_GT(overflowsWhereValueFits, 0);
}

TEST(Multinomial, InstancesOnSeveralThreadsShareTheTables) {
    // With the table emptied, the threads have to fill it while others read it. They start at
    // totals 20 to 23 and so ask for different tiers at first.
    Multinomial::clearMemo();
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            Multinomial m;
            for (std::int64_t n = 20 + t; n <= 30; ++n) {
                forEachPartition(n, [&](const Partition& p) {
                    const auto expected = exact(p);
                    const double value = m.floatingCoefficient(p, M::barber);
                    // Each thread writes only its own element, and the vector is read after all
                    // joins, so the counters need no lock.
                    if (expected && value != static_cast<double>(*expected)) ++wrong[static_cast<std::size_t>(t)];
                });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace calcora
