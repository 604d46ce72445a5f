// Inputs above a codec's piece size are coded in pieces on several threads. Whatever the number of threads,
// the stream is the same, and it is one stream of the method that its decoder reads back whole. The tests cut
// small pieces, so that a small input makes many of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "CompressionSamples.h"
#include "platform/Lz4Frame.h"
#include "platform/Lzfse.h"
#include "platform/ZlibXz.h"
#include "platform/detail/ParallelPieces.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Codec {
    const char* name;
    Bytes (*compress)(std::span<const std::uint8_t>, unsigned threads, std::size_t pieceSize);
    Bytes (*decompress)(std::span<const std::uint8_t>);
    std::size_t pieceSize;  // small, to make many pieces; liblzma's blocks for LZMA
    std::size_t inputSize;  // of the large input: a few pieces and a part of one
};

const Codec kCodecs[] = {
    {"LZFSE", platform::lzfseCompress, platform::lzfseDecompress, std::size_t{32} * 1024, 210000},
    // Not a multiple of LZ4's 64 KiB blocks: each piece ends in a shorter block.
    {"LZ4", platform::lz4FrameCompress, platform::lz4FrameDecompress, std::size_t{100} * 1024, 600000},
    // Smaller than DEFLATE's 32 KiB window: a piece is primed with more than the piece before it.
    {"zlib", platform::rawDeflate, platform::rawInflate, std::size_t{24} * 1024, 160000},
    // Each thread of liblzma's encoder sets up a preset-6 encoder (about 90 MB): three blocks are enough.
    {"LZMA", platform::xzCompress, platform::xzDecompress, std::size_t{32} * 1024, 80000},
};

// The codec's input size out of 600 kB of text, columns of reals and stretches that do not shrink, in turn,
// so that pieces begin and end in each.
Bytes largeInput(const Codec& codec) {
    static const Bytes input = [] {
        Bytes all;
        for (std::uint32_t round = 1; round <= 8; ++round) {
            all = samples::concat({all, samples::text(30000, round), samples::float32Columns(3000, round),
                                   samples::random(10000, round)});
        }
        return all;
    }();
    return Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), codec.inputSize)));
}

TEST(ParallelCompression, TheStreamDoesNotDependOnTheNumberOfThreads) {
    for (const Codec& codec : kCodecs) {
        SCOPED_TRACE(codec.name);
        const Bytes input = largeInput(codec);
        const Bytes one = codec.compress(input, 1, codec.pieceSize);
        EXPECT_EQ(codec.compress(input, 4, codec.pieceSize), one);
        EXPECT_EQ(codec.decompress(one), input);
        EXPECT_LT(one.size(), input.size());
    }
}

// Just above one piece (a last piece of one byte), exactly two pieces, and an input of one piece that is
// coded whole.
TEST(ParallelCompression, PieceBoundariesRoundTrip) {
    for (const Codec& codec : kCodecs) {
        SCOPED_TRACE(codec.name);
        for (const std::size_t size : {codec.pieceSize + 1, 2 * codec.pieceSize, codec.pieceSize}) {
            SCOPED_TRACE(size);
            const Bytes input = samples::text(size);
            EXPECT_EQ(codec.decompress(codec.compress(input, 0, codec.pieceSize)), input);
        }
    }
}

TEST(ParallelCompression, APieceSizeOfZeroIsRefused) {
    for (const Codec& codec : kCodecs) {
        SCOPED_TRACE(codec.name);
        EXPECT_THROW(codec.compress(samples::text(1000), 0, 0), std::invalid_argument);
    }
}

// Hands `input` over in stretches of `stretch` bytes.
std::function<void(const platform::ByteSink&)> handedOver(const Bytes& input, std::size_t stretch) {
    return [&input, stretch](const platform::ByteSink& sink) {
        for (std::size_t at = 0; at < input.size(); at += stretch)
            sink(std::span<const std::uint8_t>(input).subspan(at, std::min(stretch, input.size() - at)));
    };
}

// An input handed over bit by bit is coded into the stream of the whole input: the small forms (raw, LZVN,
// one coded block), one piece exactly, pieces and a part of one, and raw blocks when coding does not pay.
TEST(ParallelCompression, LzfseOfAnInputHandedOverIsThatOfTheWholeInput) {
    constexpr std::size_t piece = std::size_t{32} * 1024;
    const Bytes inputs[] = {
        {},
        samples::text(5),
        samples::text(100),
        samples::text(5000),
        samples::text(piece),
        samples::text(piece + 1),
        largeInput(kCodecs[0]),
        samples::random(3 * piece + 5, 7),
    };
    for (const Bytes& input : inputs) {
        const Bytes whole = platform::lzfseCompress(input, 1, piece);
        for (const std::size_t stretch : {std::size_t{7}, std::size_t{4096}, piece + 3, input.size() + 1}) {
            for (const unsigned threads : {1u, 3u, 8u}) {
                SCOPED_TRACE(std::to_string(input.size()) + " bytes in stretches of " + std::to_string(stretch) +
                             ", " + std::to_string(threads) + " threads");
                EXPECT_EQ(platform::lzfseCompressStreamed(input.size(), handedOver(input, stretch), threads, piece),
                          whole);
            }
        }
    }
    EXPECT_EQ(platform::lzfseDecompress(platform::lzfseCompressStreamed(inputs[6].size(), handedOver(inputs[6], 999),
                                                                        0, piece)),
              inputs[6]);
}

// Pieces smaller than an LZFSE block's least input: an input below 4096 bytes
// is one LZVN block, streamed or handed on, as it is when coded whole.
TEST(ParallelCompression, LzfseOfAShortInputInSmallPiecesIsThatOfTheWholeInput) {
    for (const std::size_t size : {std::size_t{5}, std::size_t{100}, std::size_t{4095}}) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{64}, std::size_t{4000}}) {
            SCOPED_TRACE(std::to_string(size) + " bytes in pieces of " + std::to_string(piece));
            const Bytes input = samples::text(size);
            const Bytes whole = platform::lzfseCompress(input, 3, piece);
            EXPECT_EQ(platform::lzfseCompressStreamed(input.size(), handedOver(input, 7), 3, piece), whole);
            Bytes out;
            const auto length = platform::lzfseCompressStreamedTo(
                input.size(), handedOver(input, 7),
                [&](std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }, 3,
                piece);
            ASSERT_TRUE(length);
            EXPECT_EQ(out, whole);
            EXPECT_EQ(platform::lzfseDecompress(whole), input);
        }
    }
}

// The stream handed on as it is made is the stream made whole, and our decoder
// reads it, whatever the threads; where coding does not pay, nothing is
// returned: the caller makes the raw stream whole.
TEST(ParallelCompression, LzfseHandedOnAsItIsMadeIsTheWholeStream) {
    constexpr std::size_t piece = std::size_t{32} * 1024;
    const Bytes inputs[] = {samples::text(5000), samples::text(piece + 1), largeInput(kCodecs[0]),
                            samples::random(3 * piece + 5, 7)};
    for (const Bytes& input : inputs) {
        const Bytes whole = platform::lzfseCompress(input, 1, piece);
        const bool raw = input.size() > piece && whole.size() >= input.size() + 12;
        for (const unsigned threads : {1u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(input.size()) + " bytes, " + std::to_string(threads) + " threads");
            Bytes out;
            const std::optional<std::uint64_t> size = platform::lzfseCompressStreamedTo(
                input.size(), handedOver(input, 4099),
                [&](std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); },
                threads, piece);
            // The same input made in place in the pieces, in stretches of at most 4099 bytes.
            Bytes inPlace;
            const std::optional<std::uint64_t> placed = platform::lzfseCompressStreamedTo(
                input.size(),
                [&](platform::ByteRoom& room) {
                    for (std::size_t at = 0; at < input.size();) {
                        const std::span<std::uint8_t> into = room.room();
                        const std::size_t n = std::min({into.size(), input.size() - at, std::size_t{4099}});
                        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
                        room.fill(n);
                        at += n;
                    }
                },
                [&](std::span<const std::uint8_t> bytes) { inPlace.insert(inPlace.end(), bytes.begin(), bytes.end()); },
                threads, piece);
            EXPECT_EQ(placed, size);
            if (raw) {
                EXPECT_FALSE(size);
                continue;
            }
            EXPECT_EQ(inPlace, out);
            ASSERT_TRUE(size);
            EXPECT_EQ(*size, out.size());
            EXPECT_EQ(out, whole);
            EXPECT_EQ(platform::lzfseDecompress(out), input);
            EXPECT_LE(out.size(), platform::lzfseStreamBound(input.size()));
        }
    }
}

// A sink that fails while pieces are in flight ends the stream with its
// failure and gets nothing after it.
TEST(ParallelCompression, ASinkFailingWhilePiecesAreInFlightEndsTheStream) {
    const Bytes input = largeInput(kCodecs[0]);
    constexpr std::size_t piece = 4096;
    for (const std::size_t failing : {std::size_t{0}, std::size_t{2}, std::size_t{20}}) {
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE("output " + std::to_string(failing) + " fails, " + std::to_string(threads) + " threads");
            std::size_t calls = 0, after = 0;
            bool failed = false;
            const auto sink = [&](std::span<const std::uint8_t>) {
                if (failed) ++after;
                if (calls++ == failing) {
                    failed = true;
                    throw std::runtime_error("disc full");
                }
            };
            EXPECT_THROW(platform::lzfseCompressStreamedTo(input.size(), handedOver(input, 1000), sink, threads, piece),
                         std::runtime_error);
            EXPECT_EQ(after, 0u);
        }
    }
}

// Piece buffers left over while the writer is behind give their pages back
// and are filled again: every piece still reaches its coder with the bytes
// handed over, and the outputs come out in order. Here the first eight pieces
// are coded at once while the writer waits, so that eight buffers come back
// together, and the next eight are all held at once, so that every buffer is
// filled again. A stream that keeps fewer pieces in flight never gets eight
// coders together: each wait gives up after a while, every later one is
// skipped, and the test fails on it instead of hanging.
TEST(ParallelCompression, PieceBuffersGivenBackCarryTheirNewBytes) {
    constexpr std::size_t piece = std::size_t{64} << 10;
    constexpr unsigned threads = 8;
    constexpr auto patience = std::chrono::seconds(60);
    Bytes input(piece * 30 + 1234);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<std::uint8_t>(1 + (i * 7 + i / piece) % 251);
    std::mutex lock;
    std::condition_variable changed;
    std::size_t started = 0, coded = 0, inFlight = 0;
    bool gaveUp = false;
    Bytes out;
    {
        platform::detail::PieceStream stream(piece, threads, out, [&](std::size_t, std::span<const std::uint8_t> bytes) {
            std::unique_lock held(lock);
            const std::size_t round = started / threads + 1;
            ++started;
            changed.notify_all();
            if (round <= 2 && !changed.wait_for(held, patience, [&] { return gaveUp || started >= round * threads; })) {
                gaveUp = true;
                inFlight = started - coded;
                changed.notify_all();
            }
            ++coded;
            changed.notify_all();
            return Bytes(bytes.begin(), bytes.end());
        });
        const std::span<const std::uint8_t> all(input);
        stream.write(all.first(threads * piece + 1));
        {
            std::unique_lock held(lock);
            changed.wait(held, [&] { return gaveUp || coded >= threads; });
        }
        stream.write(all.subspan(threads * piece + 1));
        stream.finish();
    }
    ASSERT_FALSE(gaveUp) << "only " << inFlight << " pieces were coded at once, not " << threads;
    ASSERT_EQ(out.size(), input.size());
    EXPECT_TRUE(out == input) << "first difference at "
                              << std::mismatch(out.begin(), out.end(), input.begin()).first - out.begin();
}

// A failure while the pieces are coded or handed over ends the stream with that failure, after every
// worker has stopped; a writer that hands over other bytes than it said is refused.
TEST(ParallelCompression, AFailureInTheMiddleOfAStreamIsThrownOn) {
    const Bytes input = samples::text(100000);
    constexpr std::size_t piece = 4096;
    const auto failingAfter = [&](std::size_t bytes) {
        return [&input, bytes](const platform::ByteSink& sink) {
            for (std::size_t at = 0; at < input.size(); at += 1000) {
                if (at >= bytes) throw std::runtime_error("disc full");
                sink(std::span<const std::uint8_t>(input).subspan(at, std::min<std::size_t>(1000, input.size() - at)));
            }
        };
    };
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{5000}, std::size_t{50000}, std::size_t{99000}}) {
        SCOPED_TRACE(bytes);
        EXPECT_THROW(platform::lzfseCompressStreamed(input.size(), failingAfter(bytes), 3, piece), std::runtime_error);
    }
    EXPECT_THROW(platform::lzfseCompressStreamed(input.size() + 1, handedOver(input, 1000), 3, piece),
                 std::logic_error);
    EXPECT_THROW(platform::lzfseCompressStreamed(input.size() - 1, handedOver(input, 1000), 3, piece),
                 std::logic_error);

    // A piece whose coding fails: the failure comes out of a later write or the finish.
    for (const std::size_t failing : {std::size_t{0}, std::size_t{3}, std::size_t{24}}) {
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE("piece " + std::to_string(failing) + " fails, " + std::to_string(threads) + " threads");
            Bytes out;
            const auto run = [&] {
                platform::detail::PieceStream stream(piece, threads, out, [&](std::size_t index, auto bytes) {
                    if (index == failing) throw std::runtime_error("out of memory");
                    return Bytes(bytes.begin(), bytes.end());
                });
                handedOver(input, 1000)(
                    [&](std::span<const std::uint8_t> bytes) { stream.write(bytes); });
                stream.finish();
            };
            EXPECT_THROW(run(), std::runtime_error);
            EXPECT_LE(out.size(), failing * piece);
        }
    }
}

}  // namespace
