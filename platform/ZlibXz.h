#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The two algorithms that come from libraries as they are: zlib as raw DEFLATE (RFC 1951: no zlib header, no
// checksum), and LZMA as the .xz container.
namespace platform {

// Raw DEFLATE at level 5 (window 2^15, memory level 8, default strategy).
std::vector<std::uint8_t> rawDeflate(std::span<const std::uint8_t> data);
// Inflates one raw DEFLATE stream up to its final block; later bytes are ignored.
std::vector<std::uint8_t> rawInflate(std::span<const std::uint8_t> stream);

// An .xz stream at preset 6 with a CRC64 check.
std::vector<std::uint8_t> xzCompress(std::span<const std::uint8_t> data);
// Reads one .xz stream with any integrity check; later bytes are ignored.
std::vector<std::uint8_t> xzDecompress(std::span<const std::uint8_t> stream);

}  // namespace platform
