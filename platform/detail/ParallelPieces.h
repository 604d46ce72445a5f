#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Compressing one input as independent pieces on several threads. The pieces
// are cut at fixed sizes that do not depend on the number of threads, so a
// compressor that codes each piece alone writes the same bytes whatever the
// thread count.
namespace platform::detail {

// The threads to use when the caller asks for 0: the machine's cores.
unsigned compressionThreads(unsigned requested);

// Codes the pieces [i * pieceSize, (i + 1) * pieceSize) of `data` (the last one
// shorter) with code(index, piece), on up to `threads` threads (0: every core),
// and returns their outputs in order. The calling thread codes pieces too. The
// first exception of a piece is thrown on after every thread has stopped.
std::vector<std::vector<std::uint8_t>> codePieces(
    std::span<const std::uint8_t> data, std::size_t pieceSize, unsigned threads,
    const std::function<std::vector<std::uint8_t>(std::size_t index, std::span<const std::uint8_t> piece)>& code);

// Appends the pieces' bytes to `out`, releasing each piece once it is copied.
void appendPieces(std::vector<std::uint8_t>& out, std::vector<std::vector<std::uint8_t>>& pieces);

}  // namespace platform::detail
