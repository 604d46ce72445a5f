// Inputs above a codec's piece size are coded in pieces on several threads. Whatever the number of threads,
// the stream is the same, and it is one stream of the method that its decoder reads back whole.

#include <gtest/gtest.h>

#include "CompressionSamples.h"
#include "platform/Lz4Frame.h"
#include "platform/Lzfse.h"
#include "platform/ZlibXz.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Codec {
    const char* name;
    Bytes (*compress)(std::span<const std::uint8_t>, unsigned threads);
    Bytes (*decompress)(std::span<const std::uint8_t>);
    std::size_t pieceSize;
};

const Codec kCodecs[] = {
    {"LZFSE", platform::lzfseCompress, platform::lzfseDecompress, std::size_t{4} << 20},
    {"LZ4", platform::lz4FrameCompress, platform::lz4FrameDecompress, std::size_t{4} << 20},
    {"zlib", platform::rawDeflate, platform::rawInflate, std::size_t{1} << 20},
    {"LZMA", platform::xzCompress, platform::xzDecompress, std::size_t{8} << 20},
};

// About 9.3 MiB: more than one piece of every codec (LZMA's blocks are the largest, 8 MiB), with a stretch
// that does not shrink and a long repeat across a piece boundary.
const Bytes& largeInput() {
    static const Bytes input = samples::concat({samples::float32Columns(500000), samples::random(300000),
                                                samples::text(3 << 19), samples::text(3 << 19), samples::text(123)});
    return input;
}

TEST(ParallelCompression, TheStreamDoesNotDependOnTheNumberOfThreads) {
    for (const Codec& codec : kCodecs) {
        SCOPED_TRACE(codec.name);
        const Bytes one = codec.compress(largeInput(), 1);
        EXPECT_EQ(codec.compress(largeInput(), 3), one);
        EXPECT_EQ(codec.compress(largeInput(), 8), one);
        EXPECT_EQ(codec.decompress(one), largeInput());
        EXPECT_LT(one.size(), largeInput().size());
    }
}

// Just above one piece: a last piece of one byte.
TEST(ParallelCompression, ALastPieceOfOneByteRoundTrips) {
    for (const Codec& codec : kCodecs) {
        SCOPED_TRACE(codec.name);
        const Bytes input = samples::text(codec.pieceSize + 1);
        EXPECT_EQ(codec.decompress(codec.compress(input, 0)), input);
    }
}

}  // namespace
