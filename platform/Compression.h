#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/CompressionError.h"
#include "platform/DecompressionLimits.h"

// The compression method of a simulation's ion blob, and the four algorithms behind it. The byte formats are
// those of the platform's data compression, so blobs move between this application and the platform's.
namespace platform {

using Bytes = std::vector<std::uint8_t>;

// Stored by raw value (in a simulation's stored form and as a preference); never renumber.
enum class Compression : std::int64_t {
    none = 0,
    lzma = 1,
    lzfse = 2,
    lz4 = 3,
    zlib = 4,
};

// Every case, in raw-value order.
inline constexpr std::array<Compression, 5> allCompressions = {Compression::none, Compression::lzma, Compression::lzfse,
                                                               Compression::lz4, Compression::zlib};

constexpr std::int64_t rawValue(Compression method) {
    return static_cast<std::int64_t>(method);
}

// The case with this raw value, or nothing when no case has it.
std::optional<Compression> compressionFromRawValue(std::int64_t raw);

// "None", "LZMA", "LZFSE", "LZ4", "zLib".
std::string_view description(Compression method);

// Compresses `data` by the method: none copies the bytes; lzma writes an .xz stream (preset 6); lzfse an LZFSE
// block stream; lz4 the platform's LZ4 block framing; zlib raw DEFLATE (level 5, no header, no checksum).
// Throws CompressionError when the algorithm fails.
Bytes compress(Compression method, std::span<const std::uint8_t> data);

// Decompresses a stream of the method's algorithm; none copies the bytes. Bytes after the end of a complete
// stream are ignored. Throws CompressionError when the bytes are not a valid stream (damaged, truncated, of
// another algorithm).
Bytes decompress(Compression method, std::span<const std::uint8_t> data);
inline Bytes decompress(Compression method, const Bytes& data) {
    return decompress(method, std::span<const std::uint8_t>(data));
}
// The same within limits: output past the largest size fails (DecompressionLimitError) before it is made,
// and the start check sees the first bytes as soon as they are out, so a stream that starts wrong stops there.
Bytes decompress(Compression method, std::span<const std::uint8_t> data, const DecompressionLimits& limits);
// The same, handing the output to `sink` as it is made; only the little that later matches can reach back
// into is kept.
void decompressInto(Compression method, std::span<const std::uint8_t> data, const ByteSink& sink,
                    const DecompressionLimits& limits = {});
// Absent in, absent out; otherwise as above.
std::optional<Bytes> decompress(Compression method, const std::optional<Bytes>& data);

}  // namespace platform
