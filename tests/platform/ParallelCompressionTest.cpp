// Inputs above a codec's piece size are coded in pieces on several threads. Whatever the number of threads,
// the stream is the same, and it is one stream of the method that its decoder reads back whole. The tests cut
// small pieces, so that a small input makes many of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "CompressionSamples.h"
#include "platform/Lz4Frame.h"
#include "platform/Lzfse.h"
#include "platform/ZlibXz.h"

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

}  // namespace
