/*
 * Checks the LZ4 frame coder against liblz4 and against streams written by hand. A stream is a row
 * of blocks, each with a four-byte magic, closed by an end block; stored blocks hold raw bytes and
 * compressed ones an LZ4 block that may refer back to earlier output. Small helpers assemble such
 * blocks with any sizes a test wants, right or wrong. The tests cover what the coder writes, valid
 * streams it must read, and damaged or cut streams that must end in a CompressionError.
 */
#include "platform/Lz4Frame.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <string>

#include "CompressionSamples.h"
#include "platform/CompressionError.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using samples::concat;
using samples::get32;
using samples::put32;

// A stored block has a single size field, since its encoded and decoded sizes are the same.
Bytes stored(const std::string& text) {
    Bytes out = {'b', 'v', '4', '-'};
    put32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}
// The decoded size comes from the caller and is not checked against the LZ4 bytes, so a test can
// state one that is too small or too large. The encoded size always matches the bytes given.
Bytes compressed(std::uint32_t decoded, const Bytes& lz4) {
    Bytes out = {'b', 'v', '4', '1'};
    put32(out, decoded);
    put32(out, static_cast<std::uint32_t>(lz4.size()));
    out.insert(out.end(), lz4.begin(), lz4.end());
    return out;
}
const Bytes kEnd = {'b', 'v', '4', '$'};

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Returns the error text, or "(decoded)" if the stream was accepted. None of the expected messages
// occurs in that word, so a wrongly accepted stream still fails its case. Other exception types
// pass through.
std::string failureOf(const Bytes& stream) {
    try {
        platform::lz4FrameDecompress(stream);
    } catch (const platform::CompressionError& e) {
        return e.what();
    }
    return "(decoded)";
}

// Our blocks are plain LZ4 blocks: liblz4 reads each, given the output before it as its dictionary; also
// across the 4 MiB pieces that larger inputs are coded in on several threads.
TEST(Lz4Frame, WritesLz4BlocksThatLiblz4Reads) {
    const Bytes input = concat({samples::text(65536), samples::random(70000), samples::text(300000),
                                samples::float32Columns(400000)});
    const Bytes stream = platform::lz4FrameCompress(input);
    Bytes out;
    int compressedBlocks = 0, storedBlocks = 0;
    std::size_t at = 0;
    // get32 reads the low byte first, so the magic appears reversed: 0x62 is the 'b' that comes
    // first in the stream.
    while (get32(stream, at) != 0x24347662) {  // bv4$
        const std::uint32_t size = get32(stream, at + 4);
        EXPECT_LE(size, 65536u);
        if (get32(stream, at) == 0x2D347662) {  // bv4-
            out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at + 8),
                       stream.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
            at += 8 + size;
            ++storedBlocks;
            continue;
        }
        ASSERT_EQ(get32(stream, at), 0x31347662u);  // bv41
        const std::uint32_t encoded = get32(stream, at + 8);
        // An LZ4 offset has 16 bits, so a block can reach at most 65535 bytes back and the last 64
        // KiB of output are enough. Before the first block the dictionary is empty.
        const std::size_t dictSize = std::min<std::size_t>(out.size(), 65536);
        Bytes block(size);
        const int n = LZ4_decompress_safe_usingDict(reinterpret_cast<const char*>(stream.data() + at + 12),
                                                    reinterpret_cast<char*>(block.data()), static_cast<int>(encoded),
                                                    static_cast<int>(size),
                                                    reinterpret_cast<const char*>(out.data() + out.size() - dictSize),
                                                    static_cast<int>(dictSize));
        // liblz4 returns a negative number for a bad block. The test must stop then, because later
        // blocks need this output as their dictionary.
        ASSERT_EQ(n, static_cast<int>(size)) << "block at " << at;
        out.insert(out.end(), block.begin(), block.end());
        // The header takes 12 bytes here, against 8 for a stored block, as it holds both sizes.
        at += 12 + encoded;
        ++compressedBlocks;
    }
    // The loop stops at the end block, whose 4 bytes must be the last ones in the stream.
    EXPECT_EQ(at + 4, stream.size());
    EXPECT_EQ(out, input);
    EXPECT_GE(compressedBlocks, 6);
    EXPECT_GE(storedBlocks, 1);  // random bytes do not shrink
}

TEST(Lz4Frame, EmptyInputIsTheEndBlockAlone) {
    EXPECT_EQ(platform::lz4FrameCompress(Bytes{}), kEnd);
    EXPECT_EQ(platform::lz4FrameDecompress(kEnd), Bytes{});
}

// liblz4's block for no bytes is one token without literals; as the first block it meets an output that holds
// nothing yet.
TEST(Lz4Frame, ReadsAnEmptyCompressedBlockBeforeAnyOutput) {
    EXPECT_EQ(platform::lz4FrameDecompress(concat({compressed(0, {0x00}), kEnd})), Bytes{});
    EXPECT_EQ(platform::lz4FrameDecompress(concat({compressed(0, {0x00}), stored("ab"), kEnd})), bytesOf("ab"));
}

// Streams liblz4 would not write but the platform may: a block that ends with a match reaching into the block
// before it, length codes continued in extra bytes, an empty stored block.
TEST(Lz4Frame, ReadsMatchesIntoEarlierBlocksAndBlocksEndingWithAMatch) {
    const Bytes stream = concat({
        stored("abcdefgh"),
        compressed(8, {0x04, 0x08, 0x00}),  // no literals, match of 8 from 8 back
        stored(""),
        // 20 literals (15 + 5), then a match of 4 + 15 + 255 + 10 = 284 from 1 back, then one literal
        compressed(305, concat({{0xFF, 0x05}, bytesOf("0123456789ABCDEFGHIJ"), {0x01, 0x00, 0xFF, 0x0A, 0x10, 'z'}})),
        kEnd,
    });
    // The first match copies the stored eight letters, and the empty stored block must not disturb
    // the history. The second match has offset 1, so it repeats the last literal, J, 284 times.
    // With 20 literals before and one after, that gives the 305 bytes declared.
    const Bytes expected = concat({bytesOf("abcdefghabcdefgh0123456789ABCDEFGHIJ"), Bytes(284, 'J'), bytesOf("z")});
    EXPECT_EQ(platform::lz4FrameDecompress(stream), expected);
}

TEST(Lz4Frame, RefusesDamagedStreamsWithAClearError) {
    const Bytes eight = stored("abcdefgh");
    // Each stream breaks one rule. With eight bytes of history, offset 9 reaches one byte too far.
    // A match of 8 is too long for a declared size of 7 and too short for 9. In the last case
    // three encoded bytes can give at most 3 * 255 = 765, so a claim of 1000 is refused.
    const struct {
        const char* name;
        Bytes stream;
        const char* message;
    } cases[] = {
        {"unknown magic", concat({bytesOf("bv4x"), kEnd}), "unknown block magic"},
        {"no end block", eight, "ends without its end-of-stream block"},
        {"empty", {}, "ends without its end-of-stream block"},
        {"stored block beyond the stream", concat({{'b', 'v', '4', '-', 9, 0, 0, 0}, bytesOf("abcdefgh")}),
         "truncated block"},
        {"compressed block beyond the stream", Bytes{'b', 'v', '4', '1', 4, 0, 0, 0, 5, 0, 0, 0, 0x40, 'a'},
         "truncated block"},
        {"truncated header", Bytes{'b', 'v', '4', '1', 4, 0, 0}, "truncated block header"},
        {"offset 0", concat({eight, compressed(4, {0x00, 0x00, 0x00}), kEnd}), "match offset 0"},
        {"offset beyond the history", concat({eight, compressed(4, {0x00, 0x09, 0x00}), kEnd}),
         "reaches before the start"},
        {"more bytes than the decoded size", concat({eight, compressed(7, {0x04, 0x08, 0x00}), kEnd}),
         "larger than its decoded size"},
        {"fewer bytes than the decoded size", concat({eight, compressed(9, {0x04, 0x08, 0x00}), kEnd}),
         "smaller than its decoded size"},
        {"literals beyond the block", concat({compressed(5, {0x50, 'a', 'b'}), kEnd}), "literals beyond the block"},
        {"literal length cut short", concat({compressed(200, {0xF0}), kEnd}), "truncated length"},
        {"match length cut short", concat({compressed(300, {0x1F, 'a', 0x01, 0x00}), kEnd}), "truncated length"},
        {"literal length beyond the block", concat({compressed(300, {0xF0, 0xFF}), kEnd}), "length beyond the block"},
        {"truncated offset", concat({compressed(2, {0x10, 'a', 0x01}), kEnd}), "truncated match offset"},
        {"decoded size beyond 255 bytes per byte", concat({compressed(1000, {0x10, 'a', 0x01}), kEnd}),
         "decoded size beyond"},
    };
    for (const auto& c : cases) {
        // The text after << is evaluated only on a mismatch, so the second decoding runs just to
        // print the message.
        EXPECT_NE(failureOf(c.stream).find(c.message), std::string::npos)
            << c.name << ": got \"" << failureOf(c.stream) << "\"";
    }
}

TEST(Lz4Frame, RefusesEveryTruncation) {
    const Bytes stream = platform::lz4FrameCompress(concat({samples::text(70000), samples::random(100)}));
    // Tries each cut among the first 200 and near the end, and every 97th between, to keep the
    // test short. A step starts at least 200 bytes before the end and so lands at least 103 before
    // it; from there on each cut is tried, down to a loss of one byte.
    for (std::size_t size = 0; size < stream.size(); size += (size < 200 || stream.size() - size < 200) ? 1 : 97) {
        const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW(platform::lz4FrameDecompress(cut), platform::CompressionError) << "cut at " << size;
    }
}

}  // namespace
