/*
 * Computes multinomial coefficients in unsigned 64-bit integers, with a floating-point fallback
 * through lgamma. On the barber path `coefficient` sorts the parts, peels small ones with
 * barberReduction and hands what is left to `binomial` or to the instance's coefficient table.
 * That table is a flat list addressed by partitionIndex, so fillTier must append entries in
 * exactly the order in which the shared partition counts rank them. Functions ending in Locked
 * expect the caller to hold the shared mutex. That mutex is not recursive, so nothing that takes
 * it may be called while it is held.
 */
#include "Calcora/Multinomial.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>

#include "Calcora/NumericsError.h"
#include "Tessel/NumberText.h"

namespace calcora {
namespace {

using U128 = unsigned __int128;
using I128 = __int128;

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kMaxI64 = std::numeric_limits<std::int64_t>::max();

// The highest total whose tier offset fits in a signed 64-bit integer; the
// shared tables are never grown past it (every index beyond is overflowed).
constexpr std::int64_t kLargestIndexedTotal = 362;
// The highest total the coefficient table serves. A remainder that reaches the
// table has three or more parts, all above 8; the smallest such coefficient,
// that of [n − 18, 9, 9], exceeds 2^64 − 1 from n = 58 on, so nothing larger
// could come back as a value. Tiers up to 57 hold 4,125,842 entries.
constexpr std::int64_t kLargestTableTotal = 57;
// ln(2^64) and a margin far above lgamma's rounding: a log form beyond it
// stands for a coefficient that cannot fit.
constexpr double kLogLimit = 64.0 * 0.6931471805599453 + 1e-6;

using Counts = std::vector<Value<std::int64_t>>;

// `mutex` guards the other three members. partitionCounts and tierOffsets grow together, one row
// per offset, so the size of tierOffsets tells how many rows exist.
struct SharedTables {
    std::mutex mutex;
    Counts partitionCounts{{1, ValueStatus::ok}};  // row n at n(n+1)/2
    // Entry n counts the partitions of all totals below n, starting 0, 1, 2, 4, 7.
    Counts tierOffsets{{0, ValueStatus::ok}};
    std::map<std::vector<std::int64_t>, double> memo;
};

SharedTables& shared() {
    // A function-local static is built once, on first use, even when several threads arrive
    // together.
    static SharedTables tables;
    return tables;
}

// Row n has n + 1 entries, k = 0 to n, so the rows before it hold 1 + 2 + … + n. Row 3 starts at 6
// and holds 0, 1, 2, 3.
std::size_t rowStart(std::int64_t n) {
    return static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 1) / 2;
}

// Grows both tables to total n (at most kLargestIndexedTotal); the lock is held.
void extendLocked(SharedTables& t, std::int64_t n) {
    // Larger totals are clamped without an error, so callers must reject them before reading a
    // row.
    n = std::min(n, kLargestIndexedTotal);
    while (static_cast<std::int64_t>(t.tierOffsets.size()) <= n) {
        const auto m = static_cast<std::int64_t>(t.tierOffsets.size());
        const std::size_t row = rowStart(m);
        // T(m, 0) = 0 and T(m, 1) = 1 (all ones) seed the row. Entries must be pushed in order of
        // k, because the loop below reads the one just pushed.
        t.partitionCounts.push_back({0, ValueStatus::ok});
        t.partitionCounts.push_back({1, ValueStatus::ok});
        // Partitions of m into parts ≤ k either have no part k, giving T(m, k − 1), or have one;
        // removing it leaves a partition of m − k into parts ≤ k. For example T(4, 2) = T(4, 1) +
        // T(2, 2) = 1 + 2 = 3.
        for (std::int64_t k = 2; k <= m; ++k) {
            const Value<std::int64_t> previous = t.partitionCounts[row + static_cast<std::size_t>(k - 1)];
            const std::int64_t rest = m - k;
            // Row `rest` ends at k = rest, and a larger limit on the parts adds no partitions,
            // hence the min. As rest < m, that row is already complete.
            const Value<std::int64_t> smaller =
                t.partitionCounts[rowStart(rest) + static_cast<std::size_t>(std::min(rest, k))];
            t.partitionCounts.push_back(previous + smaller);
        }
        // The previous tier holds T(m − 1, m − 1) partitions, so tier 4 starts at 4 + 3 = 7. The
        // checked addition carries an overflowed status on to later offsets.
        t.tierOffsets.push_back(t.tierOffsets[static_cast<std::size_t>(m - 1)] +
                                t.partitionCounts[rowStart(m - 1) + static_cast<std::size_t>(m - 1)]);
    }
}

// T(n, k) from tables that reach n.
const Value<std::int64_t>& countLocked(const SharedTables& t, std::int64_t n, std::int64_t k) {
    return t.partitionCounts[rowStart(n) + static_cast<std::size_t>(k)];
}

// The index of a descending partition of total n without zero parts; the
// tables reach n.
Value<std::int64_t> indexLocked(const SharedTables& t, const std::int64_t* parts, std::size_t count, std::int64_t n) {
    Value<std::int64_t> r = t.tierOffsets[static_cast<std::size_t>(n)];
    std::int64_t a = n;
    for (std::size_t i = 0; i < count && parts[i] != 0; ++i) {
        // Skips the partitions of the remaining total `a` whose first part is smaller than this
        // one. For [2, 1] the offset 4 of tier 3 grows by T(3, 1) = 1, then by T(1, 0) = 0, giving
        // 5: after [1, 1, 1] at 4 and before [3] at 6.
        r = r + countLocked(t, a, parts[i] - 1);
        a -= parts[i];
    }
    return r;
}

bool hasNegative(const std::vector<std::int64_t>& p) {
    return std::any_of(p.begin(), p.end(), [](std::int64_t e) { return e < 0; });
}

void requireNoNegative(const std::vector<std::int64_t>& p) {
    if (hasNegative(p)) throw NumericsError::invalidArgument("partition must not have negative elements");
}

// The sum of non-negative parts, absent when it passes the signed 64-bit range.
std::optional<std::int64_t> total(const std::vector<std::int64_t>& p) {
    // A 128-bit sum cannot wrap here, so the range test after the loop sees the true total.
    I128 s = 0;
    for (const std::int64_t e : p)
        s += e;
    if (s > kMaxI64) return std::nullopt;
    return static_cast<std::int64_t>(s);
}

std::vector<std::int64_t> sortedDescending(std::vector<std::int64_t> p) {
    std::sort(p.begin(), p.end(), std::greater<>());
    return p;
}

// Builds the error without throwing it, so that call sites keep a visible `throw`.
NumericsError remainderOverflow(const std::vector<std::int64_t>& p) {
    return NumericsError::overflow("overflowed for (" + tessel::arrayText(p) + ")");
}

// C(s + k, k) exactly, or nothing when it exceeds 2^64 − 1: each step
// C(s + j, j) = C(s + j − 1, j − 1)·(s + j)/j is exact and the sequence grows.
std::optional<std::uint64_t> exactBinomial(U128 s, std::int64_t k) {
    U128 c = 1;
    for (std::int64_t j = 1; j <= k; ++j) {
        const U128 factor = s + static_cast<U128>(j);
        // For s ≥ 1, C(s + j, j) is at least s + j, so a factor this large already means the
        // result cannot fit. The test also keeps c·factor below 2^128.
        if (factor > kMaxU64) return std::nullopt;
        // Multiply before dividing, or the division would not be exact. For s = 10, k = 2: 1·11/1
        // = 11, then 11·12/2 = 66 = C(12, 2).
        c = c * factor / static_cast<U128>(j);
        if (c > kMaxU64) return std::nullopt;
    }
    return static_cast<std::uint64_t>(c);
}

}  // namespace

// ---------------------------------------------------------------- shared tables

void extendPartitionCounts(std::int64_t n) {
    auto& t = shared();
    std::lock_guard lock(t.mutex);
    // A total already covered changes nothing, and existing rows are never rewritten.
    extendLocked(t, n);
}

Value<std::int64_t> partitionCount(std::int64_t n, std::int64_t k) {
    // The negative status also stands for k > n, which has no entry in row n.
    if (n < 0 || k < 0 || k > n) return {0, ValueStatus::negative};
    if (n > kLargestIndexedTotal) return {0, ValueStatus::overflowed};
    auto& t = shared();
    std::lock_guard lock(t.mutex);
    extendLocked(t, n);
    // The reference is copied into the return value before the lock is released; a reference
    // handed out could dangle once another thread grows the vector.
    return countLocked(t, n, k);
}

Value<std::int64_t> tierOffset(std::int64_t n) {
    if (n < 0) return {0, ValueStatus::negative};
    if (n > kLargestIndexedTotal) return {0, ValueStatus::overflowed};
    auto& t = shared();
    std::lock_guard lock(t.mutex);
    extendLocked(t, n);
    return t.tierOffsets[static_cast<std::size_t>(n)];
}

std::size_t partitionCountEntries() {
    auto& t = shared();
    std::lock_guard lock(t.mutex);
    // Once the tables reach total n this is (n + 1)(n + 2)/2.
    return t.partitionCounts.size();
}

Value<std::int64_t> partitionIndex(const std::vector<std::int64_t>& partition) {
    if (hasNegative(partition)) return {0, ValueStatus::negative};
    const auto n = total(partition);
    if (!n || *n > kLargestIndexedTotal) return {0, ValueStatus::overflowed};
    // The ranking is defined on descending parts only. Sorting also moves zeros to the end, where
    // indexLocked stops.
    const auto sorted = sortedDescending(partition);
    auto& t = shared();
    std::lock_guard lock(t.mutex);
    extendLocked(t, *n);
    return indexLocked(t, sorted.data(), sorted.size(), *n);
}

double logMultinomial(const std::vector<std::int64_t>& partition) {
    if (partition.size() < 2) return 0.0;
    I128 n = 0;
    for (const std::int64_t e : partition)
        n += e;
    int sign = 0;
    // lgamma_r returns the sign through its argument, while plain lgamma may write the global
    // signgam and so race between threads. For [2, 1] the result is ln 3! − ln 2! − ln 1! = ln 3.
    double result = ::lgamma_r(static_cast<double>(n) + 1.0, &sign);
    for (const std::int64_t e : partition)
        result -= ::lgamma_r(static_cast<double>(e) + 1.0, &sign);
    return result;
}

// ---------------------------------------------------------------- exact methods

std::uint64_t binomial(const std::vector<std::int64_t>& pair) {
    if (pair.size() != 2) throw NumericsError::invalidArgument("binomial needs a pair [n, k]");
    requireNoNegative(pair);
    const auto n = static_cast<std::uint64_t>(pair[0]);
    const auto k = static_cast<std::uint64_t>(pair[1]);
    if (n < k) return 0;
    if (n == k || k == 0) return 1;
    // C(n, k) = C(n, n − k), so the smaller of the two gives fewer steps and smaller intermediate
    // products.
    const std::uint64_t kPrime = std::min(k, n - k);
    std::uint64_t r = n;
    // Before step i, r is C(n, i), and the step makes it C(n, i + 1). For [7, 3]: 7, then 7·6/2 =
    // 21, then 21·5/3 = 35. Here r is at least 1, so the division in the test is defined.
    for (std::uint64_t i = 1; i + 1 <= kPrime; ++i) {
        if (n - i >= kMaxU64 / r) throw NumericsError::overflow("binomial overflow");
        r = r * (n - i) / (i + 1);
    }
    return r;
}

std::uint64_t coefficientRecursive(const std::vector<std::int64_t>& descending) {
    requireNoNegative(descending);
    if (descending.size() < 2) return 1;
    // Once the whole sum is known to fit, the sums of the shortened list below and q[0] + q[1] fit
    // as well.
    if (!total(descending)) throw NumericsError::overflow("coefficientRecursive overflow");
    std::vector<std::int64_t> q = descending;
    std::uint64_t product = 1;
    // Each pass takes off the last part m and multiplies in C(s + m, m); the last two parts go to
    // `binomial`. For [3, 2, 1]: m = 1 and s = 5 give 6, then C(5, 3) = 10, in total 60.
    while (q.size() > 2) {
        const auto m = static_cast<std::uint64_t>(q.back());
        q.pop_back();
        if (m == 0) continue;  // C(s, 0) = 1
        const auto s = static_cast<std::uint64_t>(*total(q));
        if (s + 1 == kMaxU64) throw NumericsError::overflow("coefficientRecursive overflow");
        // f collects (s + 1)·…·(s + m), the numerator of C(s + m, m). The full product must fit
        // before m! is divided out, so this can overflow although the coefficient itself would
        // fit.
        std::uint64_t f = s + 1;
        for (std::uint64_t j = 2; j <= m; ++j) {
            if (s + j >= kMaxU64 / f) throw NumericsError::overflow("coefficientRecursive overflow");
            f *= s + j;
        }
        // m! divides the product of m consecutive integers, which fits, so m! fits too.
        std::uint64_t factorial = 1;
        for (std::uint64_t j = 2; j <= m; ++j)
            factorial *= j;
        const std::uint64_t c = f / factorial;
        if (c >= kMaxU64 / product) throw NumericsError::overflow("coefficientRecursive overflow");
        product *= c;
    }
    // An overflow in here surfaces with the message of `binomial`, not of this function.
    const std::uint64_t b = binomial({q[0] + q[1], q[0]});
    if (b >= kMaxU64 / product) throw NumericsError::overflow("coefficientRecursive overflow");
    return product * b;
}

std::pair<std::uint64_t, std::vector<std::int64_t>> barberReduction(const std::vector<std::int64_t>& descending) {
    std::vector<std::int64_t> q = descending;
    std::uint64_t t = 1;
    // For [3, 2, 1] the passes give C(6, 1) = 6 and C(5, 2) = 10, so t = 60 and [3] is left. A
    // zero at the end stops the loop at once, which is why `coefficient` strips zeros first.
    while (q.size() >= 2 && q.back() >= 1 && q.back() <= 8) {
        const std::int64_t k = q.back();
        q.pop_back();
        U128 s = 0;
        for (const std::int64_t e : q)
            s += static_cast<U128>(static_cast<std::uint64_t>(e));
        const auto factor = exactBinomial(s, k);
        // Both factors are below 2^64, so their 128-bit product is exact and can be compared with
        // the limit.
        if (!factor || static_cast<U128>(t) * *factor > kMaxU64)
            throw NumericsError::overflow("barberReduction overflow");
        t *= *factor;
    }
    return {t, std::move(q)};
}

// ---------------------------------------------------------------- coefficient table

template <>
Value<std::uint64_t> CachedMultinomial<std::uint64_t>::lookup(const std::vector<std::int64_t>& p) {
    if (hasNegative(p)) throw NumericsError::invalidArgument("partition must not have negative elements");
    const Value<std::int64_t> index = partitionIndex(p);
    if (index.status != ValueStatus::ok) throw remainderOverflow(p);
    // An ok index implies that the total exists, so the dereference is valid. The limit also keeps
    // the loop below from asking fillTier for a tier it refuses.
    if (*total(p) > kLargestTableTotal) throw remainderOverflow(p);
    // The limit on the total is not enough: [19, 19, 19] sums to 57, yet its coefficient is far
    // above 2^64. Answering here avoids filling many tiers for nothing.
    if (logMultinomial(p) > kLogLimit) return {0, ValueStatus::overflowed};
    // Tiers are filled whole and in order, since each is computed from the one before. On a new
    // instance, [9, 9, 9] fills tiers 1 to 27.
    while (static_cast<std::uint64_t>(index.value) >= coefficentCache.size()) {
        ++tier;
        fillTier(tier);
    }
    return coefficentCache[static_cast<std::size_t>(index.value)];
}

template <>
void CachedMultinomial<std::uint64_t>::fillTier(std::int64_t d) {
    if (d > kLargestTableTotal)
        throw NumericsError::overflow("fillTier: totals above " + tessel::integerText(kLargestTableTotal) +
                                      " are not tabulated");
    auto& t = shared();
    // The lock is held for the whole fill because coefficientOf reads the shared tables through
    // indexLocked.
    std::lock_guard lock(t.mutex);
    extendLocked(t, d);
    // The cache must hold exactly the entries of tiers 0 to d − 1, or new entries would land at
    // the wrong indexes. Testing d < 1 first keeps a negative d from indexing tierOffsets.
    if (d < 1 || coefficentCache.size() != static_cast<std::size_t>(t.tierOffsets[static_cast<std::size_t>(d)].value))
        throw NumericsError::invalidArgument("fillTier: tier " + tessel::integerText(d - 1) + " is not the last complete tier");
    std::vector<std::int64_t> parts(static_cast<std::size_t>(d), 0);
    std::vector<std::int64_t> lowered(static_cast<std::size_t>(d), 0);

    // The coefficient of parts[0 .. length): Σ over every non-zero part of the
    // entry with that part lowered by 1. Equal parts give the same lowered
    // partition (lower the last of them to stay descending), so each run of
    // equal parts adds its entry once per member.
    const auto coefficientOf = [&](std::size_t length) -> Value<std::uint64_t> {
        // For [2, 1] the sum is the entry of [1, 1], 2, plus that of [2], 1, giving 3. For [1, 1]
        // one run of two adds the entry of [1] twice, giving 2.
        U128 sum = 0;
        for (std::size_t i = 0; i < length;) {
            std::size_t end = i + 1;
            while (end < length && parts[end] == parts[i])
                ++end;
            std::copy(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(length), lowered.begin());
            lowered[end - 1] -= 1;
            // A part that drops to 0 was a 1, and the last of the ones is the last part, so
            // shortening by one removes exactly that zero.
            const std::size_t loweredLength = lowered[end - 1] == 0 ? length - 1 : length;
            const Value<std::int64_t> index = indexLocked(t, lowered.data(), loweredLength, d - 1);
            if (index.status != ValueStatus::ok) return {0, ValueStatus::overflowed};
            const Value<std::uint64_t>& term = coefficentCache[static_cast<std::size_t>(index.value)];
            // One overflowed term settles the result, as the terms are positive. A value equal to
            // the 64-bit maximum counts as overflowed too, matching the checked addition of Value.
            if (term.status != ValueStatus::ok || term.value == kMaxU64) return {0, ValueStatus::overflowed};
            sum += static_cast<U128>(term.value) * static_cast<U128>(end - i);
            if (sum >= kMaxU64) return {0, ValueStatus::overflowed};
            i = end;
        }
        return {static_cast<std::uint64_t>(sum), ValueStatus::ok};
    };

    // Parts in descending order, the first part smallest first, then recursively.
    const std::function<void(std::size_t, std::int64_t, std::int64_t)> place = [&](std::size_t position,
                                                                                    std::int64_t remaining,
                                                                                    std::int64_t largest) {
        if (remaining == 0) {
            // coefficientOf reads only entries of tier d − 1 and returns by value, so growth of
            // the cache during the push invalidates nothing in use.
            coefficentCache.push_back(coefficientOf(position));
            return;
        }
        // Ascending i reproduces the ranking of indexLocked, which counts smaller first parts as
        // earlier. Tier 3 comes out as [1, 1, 1], [2, 1], [3]; another order would make lookups
        // return the wrong entries.
        for (std::int64_t i = 1; i <= std::min(largest, remaining); ++i) {
            parts[position] = i;
            place(position + 1, remaining - i, i);
            parts[position] = 0;
        }
    };
    place(0, d, d);
}

// ---------------------------------------------------------------- Multinomial

std::optional<Multinomial::Method> Multinomial::methodFromCode(std::int64_t code) {
    if (code == 0) return Method::barber;
    if (code == 1) return Method::recursive;
    return std::nullopt;
}

Multinomial::Multinomial() {
    cachedMultinomial_.coefficentCache.reserve(500000);
    // The entry of the empty partition, from which tier 1 is computed. It also gives the cache the
    // size that fillTier(1) checks for.
    cachedMultinomial_.coefficentCache.push_back({1, ValueStatus::ok});
    auto& t = shared();
    // Reserving may move the shared table, which other instances can be using at that moment.
    std::lock_guard lock(t.mutex);
    t.partitionCounts.reserve(50000);
}

std::uint64_t Multinomial::coefficient(const std::vector<std::int64_t>& partition, Method method) {
    if (partition.empty()) throw NumericsError::invalidArgument("partition must have at least 1 element");
    requireNoNegative(partition);
    std::vector<std::int64_t> sorted = sortedDescending(partition);
    if (method == Method::recursive) return coefficientRecursive(sorted);

    // Zero parts contribute 1; without them the peeling goes on past them.
    while (sorted.size() > 1 && sorted.back() == 0)
        sorted.pop_back();
    // For [10, 9, 2], peeling the 2 gives t = C(21, 2) = 210 and leaves [10, 9]; C(19, 9) = 92378
    // then makes 19399380. A single part left keeps c = 1.
    const auto [t, rest] = barberReduction(sorted);
    std::uint64_t c = 1;
    if (rest.size() == 2) {
        const auto n = total(rest);
        if (!n) throw NumericsError::overflow("binomial overflow");
        c = binomial({*n, rest[1]});
    } else if (rest.size() > 2) {
        const auto n = total(rest);
        // The same limits as in `lookup`, tested first so that a hopeless remainder is refused
        // before any tier is filled. The error names the remainder, not the caller's partition.
        if (!n || *n > kLargestTableTotal || logMultinomial(rest) > kLogLimit) throw remainderOverflow(rest);
        const Value<std::uint64_t> entry = cachedMultinomial_.lookup(rest);
        if (entry.status != ValueStatus::ok) throw remainderOverflow(rest);
        c = entry.value;
    }
    if (static_cast<U128>(c) * t > kMaxU64) throw NumericsError::overflow("barber overflow");
    return c * t;
}

double Multinomial::floatingCoefficient(const std::vector<std::int64_t>& partition, Method method) {
    auto& t = shared();
    {
        // The lock ends with this block because `coefficient` takes the same mutex and would
        // deadlock. Two threads may therefore compute the same key at once.
        std::lock_guard lock(t.mutex);
        // The key does not include the method, so a value stored under one method is also returned
        // for the other.
        if (const auto it = t.memo.find(partition); it != t.memo.end()) return it->second;
    }
    double value = 0.0;
    try {
        value = static_cast<double>(coefficient(partition, method));
    } catch (const NumericsError&) {
        // Invalid input lands here as well as overflow: an empty partition gives exp(0) = 1.
        value = std::exp(logMultinomial(partition));
    }
    std::lock_guard lock(t.mutex);
    // emplace leaves an existing entry alone, so a value stored meanwhile by another thread stays.
    t.memo.emplace(partition, value);
    return value;
}

void Multinomial::clearMemo() {
    auto& t = shared();
    std::lock_guard lock(t.mutex);
    // Only the memo is emptied; the partition counts, tier offsets and instance caches stay
    // filled.
    t.memo.clear();
}

}  // namespace calcora
