#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/DecompressionLimits.h"

// The two algorithms that come from libraries as they are: zlib as raw DEFLATE (RFC 1951: no zlib header, no
// checksum), and LZMA as the .xz container.
namespace platform {

// Raw DEFLATE at level 5 (window 2^15, memory level 8, default strategy). Inputs above 1 MiB are deflated in
// pieces of 1 MiB on up to `threads` threads (0: every core), each primed with the 32 KiB before it and all
// but the last ending in a sync flush: one stream, the same whatever the number of threads.
std::vector<std::uint8_t> rawDeflate(std::span<const std::uint8_t> data, unsigned threads = 0);
// Inflates one raw DEFLATE stream up to its final block; later bytes are ignored.
std::vector<std::uint8_t> rawInflate(std::span<const std::uint8_t> stream);
// Within limits; or handing the output to a sink as it is made (see platform::decompress).
std::vector<std::uint8_t> rawInflateLimited(std::span<const std::uint8_t> stream, const DecompressionLimits& limits);
void rawInflateToSink(std::span<const std::uint8_t> stream, const ByteSink& sink, const DecompressionLimits& limits);

// An .xz stream at preset 6 with a CRC64 check. Inputs above 24 MiB go to liblzma's multithreaded encoder
// (up to `threads` threads, 0: every core) in blocks of 24 MiB: the same stream whatever the number of threads.
std::vector<std::uint8_t> xzCompress(std::span<const std::uint8_t> data, unsigned threads = 0);
// Reads one .xz stream with any integrity check; later bytes are ignored.
std::vector<std::uint8_t> xzDecompress(std::span<const std::uint8_t> stream);
// Within limits; or handing the output to a sink as it is made.
std::vector<std::uint8_t> xzDecompressLimited(std::span<const std::uint8_t> stream, const DecompressionLimits& limits);
void xzDecompressToSink(std::span<const std::uint8_t> stream, const ByteSink& sink, const DecompressionLimits& limits);

}  // namespace platform
