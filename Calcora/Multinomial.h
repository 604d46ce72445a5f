#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

// Multinomial coefficients n!/(k_1!·…·k_m!) of a partition n = Σ k_i, exact in
// 64 bits with overflow detection, and as a double that never fails.
//
// Two exact methods: `barber` peels parts of 1 to 8 off in closed form, takes a
// two-part remainder as a binomial and serves a remainder of three or more
// parts (all above 8) from a table of coefficients built tier by tier (tier n
// holds every partition of n); `recursive` multiplies binomials. The table and
// its partition counts grow with use and never shrink.
//
// Thread safety: the process-wide tables (partition counts, tier offsets) and
// the memo of `floatingCoefficient` are behind one mutex. The coefficient cache
// of a `Multinomial` instance belongs to that instance: use one instance from
// one thread at a time.
namespace calcora {

enum class ValueStatus : int { ok = 0, overflowed = 1, negative = 2 };

// A count with the reason it may be meaningless: when the status is not ok,
// `value` carries no meaning.
template <typename T>
struct Value {
    T value{};
    ValueStatus status = ValueStatus::ok;

    friend bool operator==(const Value&, const Value&) = default;
};

// Overflowed wins over negative; a result at or beyond the type's maximum
// (either operand equal to it, or a sum past it) is overflowed.
template <typename T>
Value<T> operator+(const Value<T>& a, const Value<T>& b) {
    if (a.status == ValueStatus::overflowed || b.status == ValueStatus::overflowed) return {0, ValueStatus::overflowed};
    if (a.value < 0 || b.value < 0) return {0, ValueStatus::negative};
    constexpr T kMax = std::numeric_limits<T>::max();
    if (a.value == kMax || b.value == kMax || a.value > kMax - b.value) return {0, ValueStatus::overflowed};
    return {static_cast<T>(a.value + b.value), ValueStatus::ok};
}

// The coefficients of whole tiers: entry 0 is tier 0's coefficient (1), then
// for each tier n = 1, 2, … the coefficients of every partition of n in the
// enumeration order of `fillTier`. `tier` is the highest complete tier.
template <typename T>
struct CachedMultinomial {
    std::vector<Value<T>> coefficentCache;
    std::int64_t tier = 0;

    // The entry of the partition p (any order, zero parts ignored), filling
    // tiers until it is there. An overflowed entry comes back as such, and so
    // does, without filling, a partition whose log form shows it cannot fit.
    // The table serves totals up to 57 (beyond, a remainder of three parts
    // above 8 always overflows). Throws NumericsError::overflow ("overflowed
    // for ([12, 10, 9])", p as given) for a larger total or an index that
    // overflows, and NumericsError::invalidArgument for a negative part.
    Value<T> lookup(const std::vector<std::int64_t>& p);
    // Appends the coefficients of all partitions of d. Tier d − 1 must be the
    // last complete tier (NumericsError::invalidArgument otherwise), and d at
    // most 57, the largest total the table serves (NumericsError::overflow).
    void fillTier(std::int64_t d);
};

template <>
Value<std::uint64_t> CachedMultinomial<std::uint64_t>::lookup(const std::vector<std::int64_t>& p);
template <>
void CachedMultinomial<std::uint64_t>::fillTier(std::int64_t d);

class Multinomial {
public:
    enum class Method : int { barber = 0, recursive = 1 };
    static constexpr Method kAllMethods[] = {Method::barber, Method::recursive};
    // The method of an integer code 0 or 1; nothing for any other code.
    static std::optional<Method> methodFromCode(std::int64_t code);
    static constexpr int code(Method method) { return static_cast<int>(method); }

    // An empty cache (tier 0 only) with room for tiers up to 44; makes the
    // shared partition counts ready (room for rows up to 314).
    Multinomial();
    virtual ~Multinomial() = default;

    CachedMultinomial<std::uint64_t>& cachedMultinomial() { return cachedMultinomial_; }
    const CachedMultinomial<std::uint64_t>& cachedMultinomial() const { return cachedMultinomial_; }

    // The exact coefficient. Throws NumericsError::invalidArgument for an empty
    // partition ("partition must have at least 1 element") or a negative part,
    // and NumericsError::overflow when the value does not fit in 64 bits or a
    // conservative overflow test of the method fires. A zero part contributes 1.
    virtual std::uint64_t coefficient(const std::vector<std::int64_t>& partition, Method method);
    // The coefficient as a double, never throwing: the exact value when
    // `coefficient` gives one, else exp(logMultinomial). Memoised for the whole
    // process under the partition exactly as given ([2, 1] and [1, 2] are two keys).
    virtual double floatingCoefficient(const std::vector<std::int64_t>& partition, Method method);
    static void clearMemo();

private:
    CachedMultinomial<std::uint64_t> cachedMultinomial_;
};

// C(n, k) for the pair [n, k]: 0 for n < k, 1 for k = 0 or k = n. Throws
// NumericsError::overflow ("binomial overflow") when an intermediate product
// r·(n − i) may not fit, which can happen while C(n, k) itself fits (C(66, 33));
// NumericsError::invalidArgument for a negative element or a list that is no pair.
std::uint64_t binomial(const std::vector<std::int64_t>& pair);

// The product of C(s_j + m_j, m_j) over the parts of a descending partition,
// removing the smallest part m_j first (s_j: the sum of the parts left). Throws
// NumericsError::overflow ("coefficientRecursive overflow") when a conservative
// test fires: a factor or product reaching ⌊(2^64 − 1)/f⌋ is refused.
std::uint64_t coefficientRecursive(const std::vector<std::int64_t>& descending);

// Peels parts of 1 to 8 off the end of a descending partition while at least
// two parts are left: (the product t of their C(s + k, k), the remaining
// parts). Stops at a last part of 0, above 8 or negative. Throws
// NumericsError::overflow ("barberReduction overflow") when t does not fit.
std::pair<std::uint64_t, std::vector<std::int64_t>> barberReduction(const std::vector<std::int64_t>& descending);

// The partition's index in a coefficient cache: the partitions of every
// smaller total, plus those of the same total that come earlier. Zero parts are
// ignored; a negative part gives the status negative, an index beyond the
// signed 64-bit range (totals from 363 on) overflowed.
Value<std::int64_t> partitionIndex(const std::vector<std::int64_t>& partition);

// The shared tables: T(n, k), the number of partitions of n into parts ≤ k
// (0 ≤ k ≤ n), and the index where tier n starts. Both grow the tables to n;
// totals whose offsets overflow are not tabulated and read as overflowed.
Value<std::int64_t> partitionCount(std::int64_t n, std::int64_t k);
Value<std::int64_t> tierOffset(std::int64_t n);
// Makes the shared tables reach total n.
void extendPartitionCounts(std::int64_t n);
// The number of entries the shared partition-count table holds.
std::size_t partitionCountEntries();

// ln(n!/(k_1!·…·k_m!)) through lgamma; 0 for fewer than two parts.
double logMultinomial(const std::vector<std::int64_t>& partition);

}  // namespace calcora
