#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/DecompressionLimits.h"

// LZFSE: the platform's block stream (bvx-, bvx1, bvx2, bvxn, bvx$) with its FSE and LZVN codings.
namespace platform {

// Writes what the platform's encoder writes: a raw block below 8 bytes, one LZVN block below 4096 bytes,
// otherwise bvx2 blocks whose matches reach into earlier blocks; a raw block whenever coding does not pay.
// Inputs above 4 MiB are coded in pieces of 4 MiB on up to `threads` threads (0: every core), each piece's
// matches staying within it; the stream is the same whatever the number of threads.
std::vector<std::uint8_t> lzfseCompress(std::span<const std::uint8_t> data, unsigned threads = 0);

// Reads any sequence of blocks up to the end-of-stream block (later bytes are ignored). Throws
// CompressionError for a damaged or truncated stream.
std::vector<std::uint8_t> lzfseDecompress(std::span<const std::uint8_t> stream);
// Within limits; or handing the output to a sink as it is made (see platform::decompress).
std::vector<std::uint8_t> lzfseDecompressLimited(std::span<const std::uint8_t> stream,
                                                 const DecompressionLimits& limits);
void lzfseDecompressToSink(std::span<const std::uint8_t> stream, const ByteSink& sink,
                           const DecompressionLimits& limits);

}  // namespace platform
