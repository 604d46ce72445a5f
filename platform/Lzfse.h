#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/DecompressionLimits.h"

// LZFSE: the platform's block stream (bvx-, bvx1, bvx2, bvxn, bvx$) with its FSE and LZVN codings.
namespace platform {

// Writes what the platform's encoder writes: a raw block below 8 bytes, one LZVN block below 4096 bytes,
// otherwise bvx2 blocks whose matches reach into earlier blocks; a raw block whenever coding does not pay.
// Inputs above `pieceSize` (4 MiB unless a test asks for smaller pieces) are coded in pieces of that size on up
// to `threads` threads (0: every core), each piece's matches staying within it; the stream is the same
// whatever the number of threads. Throws std::invalid_argument for a piece size of 0.
inline constexpr std::size_t kLzfsePieceSize = std::size_t{4} << 20;
std::vector<std::uint8_t> lzfseCompress(std::span<const std::uint8_t> data, unsigned threads = 0,
                                        std::size_t pieceSize = kLzfsePieceSize);

// The same stream for `size` bytes that `write` hands to the sink it gets, in
// order, as they are made: pieces are coded as soon as they are full and
// released, so the whole input is never held (below one piece it is). When
// coding does not pay, `write` is called a second time for the raw blocks.
// Throws std::logic_error when `write` hands over other than `size` bytes.
std::vector<std::uint8_t> lzfseCompressStreamed(std::uint64_t size, const std::function<void(const ByteSink&)>& write,
                                                unsigned threads = 0, std::size_t pieceSize = kLzfsePieceSize);

// The same stream handed to `out` as it is made, the coded pieces in order as
// soon as each and every earlier one is done, so neither the input nor the
// stream is ever held whole; returns the stream's length. Only a few pieces are
// in flight at once. When coding does not pay, the stream would be raw blocks
// and part of it has gone to `out` already: nothing more is written, and the
// result is empty (the caller starts again with lzfseCompressStreamed). Throws
// as lzfseCompressStreamed, and what `out` throws.
std::optional<std::uint64_t> lzfseCompressStreamedTo(std::uint64_t size,
                                                     const std::function<void(const ByteSink&)>& write,
                                                     const ByteSink& out, unsigned threads = 0,
                                                     std::size_t pieceSize = kLzfsePieceSize);
// The same for a writer that makes its bytes straight in the pieces to be
// coded (see ByteRoom) instead of handing them over from memory of its own.
std::optional<std::uint64_t> lzfseCompressStreamedTo(std::uint64_t size, const std::function<void(ByteRoom&)>& write,
                                                     const ByteSink& out, unsigned threads = 0,
                                                     std::size_t pieceSize = kLzfsePieceSize);
// The most bytes the stream of `size` bytes of input can take.
std::uint64_t lzfseStreamBound(std::uint64_t size);

// Reads any sequence of blocks up to the end-of-stream block (later bytes are ignored). Throws
// CompressionError for a damaged or truncated stream.
std::vector<std::uint8_t> lzfseDecompress(std::span<const std::uint8_t> stream);
// Within limits; or handing the output to a sink as it is made (see platform::decompress).
std::vector<std::uint8_t> lzfseDecompressLimited(std::span<const std::uint8_t> stream,
                                                 const DecompressionLimits& limits);
void lzfseDecompressToSink(std::span<const std::uint8_t> stream, const ByteSink& sink,
                           const DecompressionLimits& limits);

}  // namespace platform
