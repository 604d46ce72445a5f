#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/DecompressionLimits.h"

// LZ4 in the platform's framing: compressed blocks (bv41: decoded size, encoded size, LZ4 block data),
// stored blocks (bv4-: size, bytes) and the end-of-stream block (bv4$). A block's matches may reach into
// the output of earlier blocks.
namespace platform {

// Blocks of 64 KiB; inputs above 4 MiB are coded in pieces of 4 MiB on up to `threads` threads (0: every
// core), a piece's first block reaching into no earlier one. The stream is the same whatever the number of
// threads.
std::vector<std::uint8_t> lz4FrameCompress(std::span<const std::uint8_t> data, unsigned threads = 0);

// Throws CompressionError for a damaged or truncated stream; bytes after bv4$ are ignored.
std::vector<std::uint8_t> lz4FrameDecompress(std::span<const std::uint8_t> stream);
// Within limits; or handing the output to a sink as it is made (see platform::decompress).
std::vector<std::uint8_t> lz4FrameDecompressLimited(std::span<const std::uint8_t> stream,
                                                    const DecompressionLimits& limits);
void lz4FrameDecompressToSink(std::span<const std::uint8_t> stream, const ByteSink& sink,
                              const DecompressionLimits& limits);

}  // namespace platform
