/*
 * Draws random bytes from the arc4random family and turns them into uniform integers in a
 * half-open range. The 32-bit overloads rely on arc4random_uniform, while the 64-bit ones all end
 * in the unsigned 64-bit version, which redraws to stay unbiased. The generator's state belongs to
 * the system, so callers need no seeding.
 */
#include "Calcora/ArrayStatistics.h"

#include <stdlib.h>

namespace calcora {

void randomBytes(void* buffer, std::size_t count) {
    arc4random_buf(buffer, count);
}

std::uint32_t randomInRange(std::uint32_t a, std::uint32_t b) {
    if (b <= a) return a;
    return a + arc4random_uniform(b - a);
}

std::int32_t randomInRange(std::int32_t a, std::int32_t b) {
    if (b <= a) return a;
    // Widened first because b - a can overflow 32 signed bits: from -2^31 to 2^31 - 1 the span is
    // 2^32 - 1, which still fits the unsigned type.
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(b) - static_cast<std::int64_t>(a));
    return static_cast<std::int32_t>(static_cast<std::int64_t>(a) + arc4random_uniform(span));
}

std::uint64_t randomInRange(std::uint64_t a, std::uint64_t b) {
    if (b <= a) return a;
    const std::uint64_t d = b - a;
    // 2^64 mod d: the draws below it would favour the low residues.
    const std::uint64_t threshold = d >= (std::uint64_t{1} << 63) ? (0 - d) : (0 - 2 * d) % d;
    // For d = 10 the threshold is 6: draws 0 to 5 are thrown away, which leaves a multiple of 10
    // values.
    std::uint64_t r = randomValue<std::uint64_t>();
    while (r < threshold)
        r = randomValue<std::uint64_t>();
    return a + r % d;
}

std::int64_t randomInRange(std::int64_t a, std::int64_t b) {
    if (b <= a) return a;
    const std::uint64_t span = static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + randomInRange(std::uint64_t{0}, span));
}

unsigned long long randomInRange(unsigned long long a, unsigned long long b) {
    return randomInRange(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b));
}

long long randomInRange(long long a, long long b) {
    return randomInRange(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b));
}

}  // namespace calcora
