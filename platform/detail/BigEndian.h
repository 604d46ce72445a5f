#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Big-endian integers of 1 to 8 bytes, as the binary property list stores them.
namespace platform::detail {

inline std::uint64_t readBigEndian(const std::uint8_t* p, unsigned width) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

template <unsigned Width>
inline std::uint64_t readBigEndianFixed(const std::uint8_t* p) {
    if constexpr (Width == 1) {
        return p[0];
    } else if constexpr (Width == 2) {
        return (std::uint64_t{p[0]} << 8) | p[1];
    } else if constexpr (Width == 3) {
        return (std::uint64_t{p[0]} << 16) | (std::uint64_t{p[1]} << 8) | p[2];
    } else if constexpr (Width == 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return __builtin_bswap32(v);
    } else if constexpr (Width == 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return __builtin_bswap64(v);
    } else {
        return readBigEndian(p, Width);
    }
}

inline void writeBigEndian(std::uint8_t* p, std::uint64_t v, unsigned width) {
    for (unsigned i = width; i-- > 0;) {
        p[i] = static_cast<std::uint8_t>(v);
        v >>= 8;
    }
}

// The smallest of 1, 2, 4 and 8 bytes whose range exceeds `value`
// (2^(8*width) > value), as the platform's writer sizes references and offsets.
inline unsigned byteWidthFor(std::uint64_t value) {
    if (value < (1ull << 8)) return 1;
    if (value < (1ull << 16)) return 2;
    if (value < (1ull << 32)) return 4;
    return 8;
}

}  // namespace platform::detail
