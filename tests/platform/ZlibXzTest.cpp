/*
 * Runs the raw DEFLATE and xz codecs through the same checks: cut streams, extra bytes after the
 * end, damage, and a header asking for too much memory. A table pairs each compressor with its
 * decompressor, and the tests compress sample data, alter the stream and look at the result or the
 * error text.
 */
#include "platform/ZlibXz.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>

#include "CompressionSamples.h"
#include "platform/CompressionError.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Codec {
    const char* name;
    std::function<Bytes(std::span<const std::uint8_t>)> compress, decompress;
};

// The order matters: the damage and memory tests pick raw DEFLATE by index 0 and xz by index 1.
const Codec kCodecs[] = {
    {"raw DEFLATE", [](std::span<const std::uint8_t> data) { return platform::rawDeflate(data); },
     platform::rawInflate},
    {"xz", [](std::span<const std::uint8_t> data) { return platform::xzCompress(data); }, platform::xzDecompress},
};

std::string failureOf(const Codec& codec, const Bytes& stream) {
    try {
        codec.decompress(stream);
    } catch (const platform::CompressionError& e) {
        return e.what();
    }
    // No expected message contains this text, so a stream that decodes by mistake fails the check
    // and shows up in its output.
    return "(decoded)";
}

TEST(ZlibXz, RefusesEveryTruncation) {
    const Bytes input = samples::text(6000);
    for (const Codec& codec : kCodecs) {
        const Bytes stream = codec.compress(input);
        // Starts with the empty stream and ends one byte short of the whole one.
        for (std::size_t size = 0; size < stream.size(); ++size) {
            const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_THROW(codec.decompress(cut), platform::CompressionError) << codec.name << " cut at " << size;
        }
    }
}

TEST(ZlibXz, IgnoresBytesAfterTheStream) {
    const Bytes input = samples::text(3000);
    for (const Codec& codec : kCodecs) {
        Bytes stream = codec.compress(input);
        stream.insert(stream.end(), {'j', 'u', 'n', 'k'});
        EXPECT_EQ(codec.decompress(stream), input) << codec.name;
    }
}

TEST(ZlibXz, ReportsDamageClearly) {
    Bytes deflate = platform::rawDeflate(samples::text(3000));
    // Bits 1 and 2 of the first byte hold the type of the first block; setting both gives 3
    // whatever it was.
    deflate[0] |= 0x06;  // block type 3 does not exist
    EXPECT_NE(failureOf(kCodecs[0], deflate).find("zlib stream is damaged: invalid block type"), std::string::npos)
        << failureOf(kCodecs[0], deflate);

    Bytes xz = platform::xzCompress(samples::text(3000));
    // Flipping a bit, unlike setting it, is sure to change the byte.
    xz[xz.size() / 2] ^= 0x10;
    EXPECT_NE(failureOf(kCodecs[1], xz).find("LZMA stream is damaged"), std::string::npos) << failureOf(kCodecs[1], xz);
    EXPECT_NE(failureOf(kCodecs[1], samples::text(100)).find("not an .xz stream"), std::string::npos);
}

// A block header that asks for a 4 GiB dictionary is refused before anything that size is allocated.
TEST(ZlibXz, RefusesStreamsThatNeedHugeMemory) {
    Bytes xz = platform::xzCompress(samples::text(3000));
    // Stream header (12 bytes), then the block header: size, flags, LZMA2 filter id 0x21, 1 property byte.
    ASSERT_EQ(xz[13], 0x00);
    ASSERT_EQ(xz[14], 0x21);
    // The size byte counts units of four bytes, less one: a stored 2 means (2 + 1) * 4 = 12 bytes.
    const std::size_t headerSize = (xz[12] + 1) * 4;
    xz[16] = 40;  // dictionary 4 GiB - 1
    // The header ends with a CRC32 of the bytes before it. Without a new one the stream would be
    // refused as damaged before its memory need counts.
    const uLong crc = crc32(0, xz.data() + 12, static_cast<uInt>(headerSize - 4));
    // Stored with the lowest byte first; for a 12-byte header these are bytes 20 to 23 of the
    // stream.
    for (int i = 0; i < 4; ++i) xz[12 + headerSize - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    EXPECT_NE(failureOf(kCodecs[1], xz).find("more than 256 MiB of memory"), std::string::npos)
        << failureOf(kCodecs[1], xz);
}

}  // namespace
