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
    std::size_t pieceSize;  // where we cut the pieces; 0 where the library cuts its blocks itself
};

const Codec kCodecs[] = {
    {"LZFSE", platform::lzfseCompress, platform::lzfseDecompress, std::size_t{4} << 20},
    {"LZ4", platform::lz4FrameCompress, platform::lz4FrameDecompress, std::size_t{4} << 20},
    {"zlib", platform::rawDeflate, platform::rawInflate, std::size_t{1} << 20},
    {"LZMA", platform::xzCompress, platform::xzDecompress, 0},
};

// About 26 MiB: more than one piece of every codec (LZMA's blocks are the largest, 24 MiB), with a stretch
// that does not shrink; most of it a megabyte of text over and over, which even LZMA codes quickly.
const Bytes& largeInput() {
    static const Bytes input = [] {
        const Bytes text = samples::text(1 << 20);
        Bytes all = samples::concat({samples::float32Columns(100000), samples::random(100000)});
        for (int i = 0; i < 25; ++i) all.insert(all.end(), text.begin(), text.end());
        return all;
    }();
    return input;
}

TEST(ParallelCompression, TheStreamDoesNotDependOnTheNumberOfThreads) {
    for (const Codec& codec : kCodecs) {
        SCOPED_TRACE(codec.name);
        const Bytes one = codec.compress(largeInput(), 1);
        EXPECT_EQ(codec.compress(largeInput(), 4), one);
        EXPECT_EQ(codec.decompress(one), largeInput());
        EXPECT_LT(one.size(), largeInput().size());
    }
}

// Just above one piece: a last piece of one byte.
TEST(ParallelCompression, ALastPieceOfOneByteRoundTrips) {
    for (const Codec& codec : kCodecs) {
        if (codec.pieceSize == 0) continue;
        SCOPED_TRACE(codec.name);
        const Bytes input = samples::text(codec.pieceSize + 1);
        EXPECT_EQ(codec.decompress(codec.compress(input, 0)), input);
    }
}

}  // namespace
