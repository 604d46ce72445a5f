/*
 * Holds the numbers that both directions of the LZFSE codec must agree on, and the mapping from
 * lengths and distances to symbols. A value is split into a symbol, found by lSymbol, mSymbol or
 * dSymbol, and an offset from that symbol's base, which must fit the symbol's extra bits. The load
 * and store helpers keep words little-endian in memory on hosts of either byte order.
 */
#pragma once

// Constants and small helpers shared by the LZFSE encoder and decoder.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace platform::lzfse {

// Block magics, as little-endian u32.
inline constexpr std::uint32_t kEndOfStream = 0x24787662;  // "bvx$"
inline constexpr std::uint32_t kRawBlock = 0x2D787662;     // "bvx-"
inline constexpr std::uint32_t kV1Block = 0x31787662;      // "bvx1"
inline constexpr std::uint32_t kV2Block = 0x32787662;      // "bvx2"
inline constexpr std::uint32_t kLzvnBlock = 0x6E787662;    // "bvxn"

inline constexpr std::size_t kV1HeaderSize = 772;
inline constexpr std::size_t kV2FixedHeaderSize = 32;

// Per-block limits.
inline constexpr std::uint32_t kMaxLiterals = 40000;
inline constexpr std::uint32_t kMaxMatches = 10000;
// These three limits are the last base of each table plus its largest offset: 60 + 255, 312 + 2047
// and 229372 + 32767.
inline constexpr std::uint32_t kMaxL = 315;
inline constexpr std::uint32_t kMaxM = 2359;
inline constexpr std::uint32_t kMaxD = 262139;
inline constexpr std::uint32_t kMaxLzvnD = 65535;

// Symbols and states of the four FSE tables.
inline constexpr int kLSymbols = 20, kMSymbols = 20, kDSymbols = 64, kLiteralSymbols = 256;
inline constexpr int kLStates = 64, kMStates = 64, kDStates = 256, kLiteralStates = 1024;
inline constexpr int kFrequencyCount = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;  // 360

// Extra bits and bases must change together so that the ranges meet: symbol 17 covers 20 to 27
// with 3 bits, so symbol 18 starts at 28.
inline constexpr std::array<std::uint8_t, kLSymbols> kLExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                     0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
inline constexpr std::array<std::int32_t, kLSymbols> kLBase = {0, 1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                                10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
inline constexpr std::array<std::uint8_t, kMSymbols> kMExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                     0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
inline constexpr std::array<std::int32_t, kMSymbols> kMBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                                10, 11, 12, 13, 14, 15, 16, 24, 56, 312};

// Distance symbol s carries s / 4 extra bits; the bases follow from contiguity.
constexpr std::array<std::uint8_t, kDSymbols> makeDExtraBits() {
    std::array<std::uint8_t, kDSymbols> bits{};
    for (int s = 0; s < kDSymbols; ++s) bits[s] = static_cast<std::uint8_t>(s / 4);
    return bits;
}
constexpr std::array<std::int32_t, kDSymbols> makeDBase() {
    std::array<std::int32_t, kDSymbols> base{};
    std::int32_t next = 0;
    for (int s = 0; s < kDSymbols; ++s) {
        base[s] = next;
        next += std::int32_t{1} << (s / 4);
    }
    return base;
}
inline constexpr std::array<std::uint8_t, kDSymbols> kDExtraBits = makeDExtraBits();
inline constexpr std::array<std::int32_t, kDSymbols> kDBase = makeDBase();
static_assert(kDBase[63] + (1 << 15) - 1 == static_cast<std::int32_t>(kMaxD));

// Needs a value of at most kMaxL; a larger one still gets symbol 19, but its offset no longer fits
// in 8 bits. 30 gives symbol 18, with base 28 and offset 2.
inline int lSymbol(std::uint32_t value) {
    if (value < 16) return static_cast<int>(value);
    return value < 20 ? 16 : value < 28 ? 17 : value < 60 ? 18 : 19;
}
inline int mSymbol(std::uint32_t value) {
    if (value < 16) return static_cast<int>(value);
    return value < 24 ? 16 : value < 56 ? 17 : value < 312 ? 18 : 19;
}
// Distance symbols come in groups of four with g extra bits, group g starting at 4 * (2^g - 1).
inline int dSymbol(std::uint32_t value) {
    // Adding 4 moves the start of group g to 2^(g + 2), so the bit width yields g and the two bits
    // below the top one pick the symbol within the group. 100 becomes 104, seven bits wide: g is
    // 4, 104 >> 4 is 6, and the symbol is 18, whose base is 92. Values above kMaxD would land past
    // the tables.
    const std::uint32_t v = value + 4;
    const int g = static_cast<int>(std::bit_width(v)) - 3;
    return 4 * g + static_cast<int>((v >> g) - 4);
}

// Copying with memcpy allows p any alignment, but four bytes must be readable there. The bytes 62
// 76 78 2D load as kRawBlock.
inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}
inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}
inline void store32(std::uint8_t* p, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}
inline void store64(std::uint8_t* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

}  // namespace platform::lzfse
