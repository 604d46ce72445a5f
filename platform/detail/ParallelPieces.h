#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// Compressing one input as independent pieces on several threads. The pieces
// are cut at fixed sizes that do not depend on the number of threads, so a
// compressor that codes each piece alone writes the same bytes whatever the
// thread count.
namespace platform::detail {

// The threads to use when the caller asks for 0: the machine's cores.
unsigned compressionThreads(unsigned requested);

// Calls work(i) for every i in [0, count), each once, on up to `threads`
// threads (0: every core), the calling thread among them. The other threads
// are workers kept from one call to the next; a call made from inside another,
// or while every worker is busy, goes on with the threads it gets. The first
// exception of a call is thrown on after every thread has stopped; calls not
// yet begun by then are skipped.
void forEachPiece(std::size_t count, unsigned threads, const std::function<void(std::size_t index)>& work);

// Codes the pieces [i * pieceSize, (i + 1) * pieceSize) of `data` (the last one
// shorter) with code(index, piece), on up to `threads` threads (0: every core),
// and appends their outputs to `out` in order. A piece's output is appended and
// released as soon as every earlier one is, so outputs wait only for earlier
// pieces still being coded; reserve room in `out` beforehand to spare its
// growth. The calling thread codes pieces too. The first exception of
// a piece is thrown on after every thread has stopped; `out` then holds a part.
void codePieces(
    std::span<const std::uint8_t> data, std::size_t pieceSize, unsigned threads, std::vector<std::uint8_t>& out,
    const std::function<std::vector<std::uint8_t>(std::size_t index, std::span<const std::uint8_t> piece)>& code);

// The same for an input handed over bit by bit as it is made: whole pieces go
// to up to `threads` worker threads (0: every core) as soon as they are full,
// their outputs are appended to `out` in order, and a piece's bytes are
// released once coded, so only a few pieces are ever held. A writer waits while
// every worker is busy with a piece. The pieces are cut where codePieces cuts
// them, so the outputs are the same.
class PieceStream {
public:
    using Code = std::function<std::vector<std::uint8_t>(std::size_t index, std::span<const std::uint8_t> piece)>;
    using Sink = std::function<void(std::span<const std::uint8_t>)>;
    PieceStream(std::size_t pieceSize, unsigned threads, std::vector<std::uint8_t>& out, Code code);
    // The outputs handed to `sink` in order instead, each once every earlier one
    // has been, under a lock (never two calls at once). Pieces coded or being
    // coded, and outputs waiting for an earlier one, are together never more than
    // the workers, so the memory held stays bounded whatever the input. A
    // failure of the sink is the stream's failure.
    PieceStream(std::size_t pieceSize, unsigned threads, Sink sink, Code code);
    // Stops the workers, dropping what they have not coded, when `finish` did not end.
    ~PieceStream();
    PieceStream(const PieceStream&) = delete;
    PieceStream& operator=(const PieceStream&) = delete;

    // Throws the first failure of a piece coded so far.
    void write(std::span<const std::uint8_t> bytes);
    // For a writer that makes its bytes in the piece being filled itself: the
    // free part of that piece (never empty), and `fill(n)`, which takes its
    // first n bytes as written and hands the piece on once it is full (throwing
    // as `write`).
    std::span<std::uint8_t> room();
    void fill(std::size_t n);
    // Codes the last, shorter piece and waits for every piece; throws the first
    // failure of a piece (`out` then holds a part).
    void finish();

private:
    struct Shared;
    void submit();

    std::size_t pieceSize_;
    Code code_;
    // The piece being filled: its first `filled_` bytes are written.
    std::vector<std::uint8_t> current_;
    std::size_t filled_ = 0;
    std::size_t submitted_ = 0;
    std::unique_ptr<Shared> shared_;
};

}  // namespace platform::detail
