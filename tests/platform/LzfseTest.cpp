/*
 * Checks the LZFSE encoder and decoder against stored reference streams, against each other and
 * against blocks assembled by hand. The small builders make blocks without an end marker, so a
 * test joins them with concat and closes the stream with kEnd. Blocks with the v1 header are built
 * from nothing, while damaged bvx2 streams start from a corpus stream and have header fields
 * overwritten. failureOf turns a refusal into its text, which is searched for the expected phrase,
 * and blockMagics walks an encoded stream to show which block kinds the encoder chose.
 */
#include "platform/Lzfse.h"

#include <gtest/gtest.h>

#include <string>

#include "CompressionSamples.h"
#include "platform/CompressionError.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using samples::concat;
using samples::get32;
using samples::put32;

const std::filesystem::path kCorpus = testsupport::fixturesDir() / "lzfse-corpus";
const char* const kCorpusInputs[] = {"empty.bin", "one_byte.bin", "text_100.txt", "text_5k.txt", "float32_300k.bin"};

Bytes corpusInput(const std::string& name) { return testsupport::readFile(kCorpus / name); }
Bytes corpusStream(const std::string& name) { return testsupport::readFile(kCorpus / (name + ".lzfse")); }

// Overwrites four bytes in place, lowest byte first. The buffer must already reach at + 4, because
// nothing is appended.
void set32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Replaces `width` bits at `shift` of the packed u64 at `at` (the v2 header's words).
void setField(Bytes& out, std::size_t at, int shift, int width, std::uint64_t value) {
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word |= std::uint64_t{out[at + i]} << (8 * i);
    // With shift 32 and width 10 the mask is 0x3FF00000000. It clears the old field and also cuts
    // a value that is too wide, so neighbouring fields keep their bits. The width must stay below
    // 64 for the shift to be defined.
    const std::uint64_t mask = ((std::uint64_t{1} << width) - 1) << shift;
    word = (word & ~mask) | ((value << shift) & mask);
    for (int i = 0; i < 8; ++i) out[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// A stream without its end-of-stream block: the blocks alone, to be combined with others.
Bytes blocksOf(const Bytes& stream) { return Bytes(stream.begin(), stream.end() - 4); }
const Bytes kEnd = {'b', 'v', 'x', '$'};

Bytes rawBlock(const Bytes& data) {
    Bytes out = {'b', 'v', 'x', '-'};
    put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The announced size nRaw is taken as given and not compared with what the payload produces, which
// lets the damaged cases announce too much or too little. The payload size is always the true one.
Bytes lzvnBlock(std::uint32_t nRaw, const Bytes& payload) {
    Bytes out = {'b', 'v', 'x', 'n'};
    put32(out, nRaw);
    put32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
// The LZVN end-of-stream code takes eight bytes: the opcode 0x06 and seven zeros. It ends the
// payload of one block, whereas kEnd ends the whole stream.
const Bytes kLzvnEnd = {0x06, 0, 0, 0, 0, 0, 0, 0};

// An LZFSE block with the uncompressed (v1) header whose tables each give all states to one symbol, so that
// no state bits are coded: every triple is (l, m, base of distance symbol dSymbol) and every literal is
// `literal`. l, m < 16 have no extra bits; a distance's extra bits read as zero from the 8 zero bytes.
struct V1Block {
    // A block that decodes needs at least nMatches * l literals, in a multiple of 4: two matches
    // with l = 4 use 8.
    std::uint32_t nLiterals;
    std::uint32_t nMatches;
    // With these defaults each triple emits four literals and then copies four bytes from distance
    // 1, so the output is one repeated character.
    std::uint32_t l = 4, m = 4, dSymbol = 1;
    std::uint8_t literal = 'x';

    Bytes bytes() const {
        Bytes out(772, 0);
        std::memcpy(out.data(), "bvx1", 4);
        // The raw size follows from the triples alone: 10000 matches with l = 4 and m = 1 give
        // 50000 bytes.
        set32(out, 4, nMatches * (l + m));
        set32(out, 8, 8);
        set32(out, 12, nLiterals);
        set32(out, 16, nMatches);
        set32(out, 20, 0);  // literal payload: no bits
        set32(out, 24, 8);  // match payload: the 8 zero bytes
        // The four tables lie one after another as little-endian 16-bit values from byte 50: L at
        // index 0, M at 20, D at 40 and literals at 104. Distance symbol 7 is therefore index 47,
        // at bytes 144 and 145.
        auto freq = [&](int index, std::uint16_t value) {
            out[50 + 2 * index] = static_cast<std::uint8_t>(value);
            out[51 + 2 * index] = static_cast<std::uint8_t>(value >> 8);
        };
        // Each table's frequencies must add up to its number of states, 64 for L and M, 256 for D
        // and 1024 for literals. Giving the full sum to one symbol leaves nothing to code.
        freq(static_cast<int>(l), 64);
        freq(20 + static_cast<int>(m), 64);
        freq(40 + static_cast<int>(dSymbol), 256);
        freq(104 + literal, 1024);
        out.insert(out.end(), 8, 0);
        return out;
    }
};
// The M table starts 20 two-byte entries after the L table: 50 + 40 = 90.
constexpr std::size_t kV1LFreq = 50, kV1MFreq = 90;

// Catches CompressionError alone, so an exception of another type escapes and fails the test. The
// text for a stream that decodes contains none of the expected phrases, so a missing refusal fails
// the search too.
std::string failureOf(const Bytes& stream) {
    try {
        platform::lzfseDecompress(stream);
    } catch (const platform::CompressionError& e) {
        return e.what();
    }
    return "(decoded)";
}

// ---------------------------------------------------------------------------------------------------------

TEST(LzfseCorpus, EveryStreamDecodesToItsInput) {
    for (const char* name : kCorpusInputs) {
        SCOPED_TRACE(name);
        EXPECT_EQ(platform::lzfseDecompress(corpusStream(name)), corpusInput(name));
    }
}

// The corpus holds the reference encoder's raw, LZVN and multi-block bvx2 streams, with matches across blocks.
TEST(LzfseCorpus, EncoderWritesTheReferenceStreams) {
    for (const char* name : kCorpusInputs) {
        SCOPED_TRACE(name);
        // Compares the streams byte for byte, so a change in how the encoder picks matches or
        // blocks fails here even if its output still decodes.
        EXPECT_EQ(platform::lzfseCompress(corpusInput(name)), corpusStream(name));
    }
}

// The magic of each block of a well-formed stream.
std::vector<std::string> blockMagics(const Bytes& s) {
    std::vector<std::string> magics;
    std::size_t at = 0;
    for (;;) {
        const std::string magic(s.begin() + static_cast<std::ptrdiff_t>(at),
                                s.begin() + static_cast<std::ptrdiff_t>(at + 4));
        magics.push_back(magic);
        // The end marker is itself part of the result, so a stream with one data block gives two
        // entries.
        if (magic == "bvx$") return magics;
        if (magic == "bvx-") {
            // A raw block has an 8-byte header with its data size at offset 4. An LZVN block has a
            // 12-byte header with its payload size at offset 8.
            at += 8 + get32(s, at + 4);
        } else if (magic == "bvxn") {
            at += 12 + get32(s, at + 8);
        } else {
            EXPECT_EQ(magic, "bvx2");
            // The first packed word holds the literal count in bits 0 to 19, the literal payload
            // size in bits 20 to 39 and the match count in bits 40 to 59. The second holds the
            // match payload size in bits 40 to 59.
            const std::uint64_t p0 = get32(s, at + 8) | (std::uint64_t{get32(s, at + 12)} << 32);
            const std::uint64_t p1 = get32(s, at + 16) | (std::uint64_t{get32(s, at + 20)} << 32);
            EXPECT_LE((p0 >> 40) & 0xFFFFF, 10000u);
            EXPECT_LE(p0 & 0xFFFFF, 40000u);
            // The header size varies with the coded frequency tables, so the next block is found
            // by adding the stored header size and both payload sizes.
            at += get32(s, at + 24) + ((p0 >> 20) & 0xFFFFF) + ((p1 >> 40) & 0xFFFFF);
        }
    }
}

// The rows sit on both sides of the size thresholds, 7 and 8 bytes, 4095 and 4096 bytes, and add
// data that does not shrink, which ends up raw at small and large sizes alike.
TEST(LzfseEncoder, ChoosesTheBlockKindByInputSize) {
    struct Row {
        const char* name;
        Bytes input;
        const char* firstBlock;
    } rows[] = {
        {"7 bytes", samples::text(7), "bvx-"},
        {"8 bytes that do not shrink", samples::text(8), "bvx-"},
        {"200 repetitive bytes", samples::repeated("abcd", 200), "bvxn"},
        {"4095 bytes of text", samples::text(4095), "bvxn"},
        {"4095 random bytes", samples::random(4095), "bvx-"},
        {"4096 bytes of text", samples::text(4096), "bvx2"},
        {"2 MiB of random bytes", samples::random(2 << 20), "bvx-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes stream = platform::lzfseCompress(row.input);
        EXPECT_EQ(blockMagics(stream).front(), row.firstBlock);
        EXPECT_EQ(platform::lzfseDecompress(stream), row.input);
    }
}

// Above 4 MiB the input is coded in pieces on several threads; their blocks make one stream.
TEST(LzfseEncoder, SplitsLargeInputsIntoBlocksWithinTheLimits) {
    // 1 MiB stays below the size at which the input is split, 9 MiB lies above it.
    for (const std::size_t size : {std::size_t{1} << 20, std::size_t{9} << 20}) {
        SCOPED_TRACE(size);
        const Bytes text = samples::text(size);
        const Bytes stream = platform::lzfseCompress(text);
        const std::vector<std::string> magics = blockMagics(stream);  // checks each block's counts
        EXPECT_GT(magics.size(), 3u);
        // The last entry is the end marker, so the loop stops one short.
        for (std::size_t i = 0; i + 1 < magics.size(); ++i) EXPECT_EQ(magics[i], "bvx2");
        EXPECT_EQ(platform::lzfseDecompress(stream), text);
    }
}

TEST(LzfseDecoder, ReadsMixedBlocksWithMatchesIntoEarlierBlocks) {
    const Bytes digits = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // l = 0, m = 10, d = 10 (symbol 7): the v1 block repeats the raw block before it.
    const Bytes v1 = V1Block{.nLiterals = 0, .nMatches = 1, .l = 0, .m = 10, .dSymbol = 7}.bytes();
    // LZVN: a match of 5 from distance 20 reaches through the v1 block into the raw one.
    const Bytes lzvn = lzvnBlock(5, concat({{0x10, 0x14}, kLzvnEnd}));
    const Bytes text = samples::text(5000);
    // The encoder's end markers must be stripped here, since the decoder would stop at the first
    // one and ignore the later blocks.
    const Bytes stream = concat({rawBlock(digits), v1, lzvn, blocksOf(platform::lzfseCompress(text)),
                                 blocksOf(platform::lzfseCompress(samples::text(300))), kEnd});
    Bytes expected = concat({digits, digits, {'0', '1', '2', '3', '4'}, text, samples::text(300)});
    EXPECT_EQ(platform::lzfseDecompress(stream), expected);
}

TEST(LzfseDecoder, AcceptsBlocksAtTheLimitsAndRefusesBeyond) {
    // Each of the 10000 triples uses 4 literals, so both counts sit exactly at their limits.
    const Bytes full = concat({V1Block{.nLiterals = 40000, .nMatches = 10000, .m = 1}.bytes(), kEnd});
    EXPECT_EQ(platform::lzfseDecompress(full), Bytes(50000, 'x'));
    EXPECT_NE(failureOf(concat({V1Block{.nLiterals = 40000, .nMatches = 10001, .m = 1}.bytes(), kEnd}))
                  .find("more than 10000 matches"),
              std::string::npos);
    // 40004 is the next multiple of 4 above the limit; 40001 could be refused for not being a
    // multiple of 4 instead.
    EXPECT_NE(failureOf(concat({V1Block{.nLiterals = 40004, .nMatches = 10000, .m = 1}.bytes(), kEnd}))
                  .find("more than 40000 literals"),
              std::string::npos);
}

TEST(LzfseDecoder, IgnoresBytesAfterTheEndOfStream) {
    Bytes stream = corpusStream("text_5k.txt");
    stream.insert(stream.end(), {'j', 'u', 'n', 'k'});
    EXPECT_EQ(platform::lzfseDecompress(stream), corpusInput("text_5k.txt"));
}

// The message is a phrase looked for inside the error text, not the whole text.
struct Damage {
    const char* name;
    Bytes stream;
    const char* message;
};

std::vector<Damage> damagedStreams() {
    const Bytes v2 = corpusStream("text_5k.txt");  // one bvx2 block
    // Works on a fresh copy each time, so the rows do not affect one another. The word is a byte
    // offset into the block, the shift a bit offset within that word.
    auto v2With = [&](std::size_t word, int shift, int width, std::uint64_t value) {
        Bytes s = v2;
        setField(s, word, shift, width, value);
        return s;
    };
    // Changes only the announced raw size at offset 4, leaving the coded data intact, so the
    // mismatch shows up against what the block really produces.
    auto v2Raw = [&](std::int64_t delta) {
        Bytes s = v2;
        set32(s, 4, static_cast<std::uint32_t>(get32(s, 4) + delta));
        return s;
    };
    const std::uint32_t v2HeaderSize = get32(v2, 24);
    // Builds a complete stream first and then overwrites bytes in it, lowest first. Table entries
    // and states take the default two bytes, while the literal bit count at offset 28 takes four.
    auto v1With = [](V1Block block, std::size_t at, std::uint32_t value, int width = 2) {
        Bytes s = concat({block.bytes(), kEnd});
        for (int i = 0; i < width; ++i) s[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return s;
    };
    const V1Block v1{.nLiterals = 8, .nMatches = 2};
    // Each row aims at one check, so the rest of its stream is kept plausible. One extra L
    // frequency makes 64 + 1 = 65, and an M entry of 63 falls one short. Four literals with two
    // matches of l = 4 would need 8. LZVN code 0xE2 carries two literals, so announcing 3 or 1 is
    // wrong either way, and 0x41 0x05 means one literal, then a match from distance 261.
    return {
        {"unknown magic", concat({{'b', 'v', 'x', '?'}, Bytes(v2.begin() + 4, v2.end())}), "unknown block magic"},
        {"no end-of-stream block", blocksOf(v2), "ends without its end-of-stream block"},
        {"empty", {}, "ends without its end-of-stream block"},
        {"raw block longer than the stream", concat({{'b', 'v', 'x', '-', 200, 0, 0, 0}, Bytes(100, 'a')}),
         "truncated block"},
        // bvx2 header fields
        {"bvx2: 10001 matches", v2With(8, 40, 20, 10001), "more than 10000 matches"},
        {"bvx2: 40004 literals", v2With(8, 0, 20, 40004), "more than 40000 literals"},
        {"bvx2: literal count not a multiple of 4", v2With(8, 0, 20, 1001), "multiple of 4"},
        {"bvx2: L state 64", v2With(24, 32, 10, 64), "state out of range"},
        {"bvx2: D state 256", v2With(24, 52, 10, 256), "state out of range"},
        {"bvx2: header one byte longer", v2With(24, 0, 32, v2HeaderSize + 1), "header size does not match"},
        {"bvx2: header one byte shorter", v2With(24, 0, 32, v2HeaderSize - 1), "frequency tables run past"},
        {"bvx2: header below 32 bytes", v2With(24, 0, 32, 31), "below 32 bytes"},
        {"bvx2: header and payload sizes 0", [&] {
             // All three sizes are zeroed, so the block claims to occupy no bytes and stepping
             // over it by its own sizes would make no progress.
             Bytes s = v2With(24, 0, 32, 0);
             setField(s, 8, 20, 20, 0);
             setField(s, 16, 40, 20, 0);
             return s;
         }(),
         "below 32 bytes"},
        {"bvx2: header beyond the stream", v2With(24, 0, 32, 0xFFFFFF), "truncated block header"},
        {"bvx2: literal payload beyond the stream", v2With(8, 20, 20, 0xFFFFF), "truncated block"},
        {"bvx2: one raw byte more than coded", v2Raw(+1), "fewer bytes than its header says"},
        {"bvx2: one raw byte less than coded", v2Raw(-1), "more bytes than its header says"},
        {"bvx2: size beyond what the block can produce", v2Raw(0x7FFFFFFF), "larger than its literals and matches"},
        // v1 header fields
        {"bvx1: L frequencies above 64", v1With(v1, kV1LFreq + 2 * 15, 1), "exceed the table's states"},
        {"bvx1: M frequencies below 64", v1With(v1, kV1MFreq + 2 * 4, 63), "do not fill the tables"},
        {"bvx1: literal bits 1", v1With(v1, 28, 1, 4), "bit count out of range"},
        {"bvx1: M state 64", v1With(v1, 46, 64), "state out of range"},
        {"bvx1: more literals used than decoded", concat({V1Block{.nLiterals = 4, .nMatches = 2}.bytes(), kEnd}),
         "more literals used than decoded"},
        // distances
        {"bvx1: distance beyond the history",
         concat({V1Block{.nLiterals = 4, .nMatches = 1, .l = 1, .dSymbol = 3}.bytes(), kEnd}),
         "reaches before the start"},
        {"bvx1: first triple repeats a distance",
         concat({V1Block{.nLiterals = 8, .nMatches = 2, .dSymbol = 0}.bytes(), kEnd}), "repeats a distance"},
        // LZVN
        {"bvxn: undefined code", concat({lzvnBlock(1, concat({{0x1E}, kLzvnEnd})), kEnd}), "undefined LZVN code"},
        {"bvxn: first match repeats a distance", concat({lzvnBlock(3, concat({{0xF3}, kLzvnEnd})), kEnd}),
         "repeats a distance"},
        {"bvxn: distance beyond the history", concat({lzvnBlock(4, concat({{0x41, 0x05, 'a'}, kLzvnEnd})), kEnd}),
         "reaches before the start"},
        {"bvxn: distance 0", concat({lzvnBlock(4, concat({{0x40, 0x00, 'a'}, kLzvnEnd})), kEnd}), "distance 0"},
        {"bvxn: produces fewer bytes than announced",
         concat({lzvnBlock(3, concat({{0xE2, 'a', 'b'}, kLzvnEnd})), kEnd}), "fewer bytes than its header says"},
        {"bvxn: produces more bytes than announced", concat({lzvnBlock(1, concat({{0xE2, 'a', 'b'}, kLzvnEnd})), kEnd}),
         "more bytes than its header says"},
        {"bvxn: bytes after its end code", concat({lzvnBlock(2, concat({{0xE2, 'a', 'b'}, kLzvnEnd, {0}})), kEnd}),
         "bytes after the LZVN end-of-stream code"},
        {"bvxn: no end code", concat({lzvnBlock(2, {0xE2, 'a', 'b'}), kEnd}), "without its end-of-stream code"},
        {"bvxn: literals beyond the payload", concat({lzvnBlock(5, {0xE5, 'a', 'b'}), kEnd}), "literals run past"},
        {"bvxn: payload beyond the stream", blocksOf(lzvnBlock(2, concat({{0xE2, 'a', 'b'}, kLzvnEnd}))),
         "truncated block"},
    };
}

TEST(LzfseDecoder, RefusesDamagedStreamsWithAClearError) {
    for (const Damage& d : damagedStreams()) {
        // The second decode, for the printed text, runs only when the expectation fails.
        EXPECT_NE(failureOf(d.stream).find(d.message), std::string::npos)
            << d.name << ": got \"" << failureOf(d.stream) << "\"";
    }
}

TEST(LzfseDecoder, RefusesEveryTruncation) {
    // Adds a bvx1 stream by hand, since the corpus covers raw, LZVN and bvx2 blocks only.
    const Bytes v1 = concat({V1Block{.nLiterals = 8, .nMatches = 2}.bytes(), kEnd});
    for (const Bytes& stream :
         {corpusStream("text_5k.txt"), corpusStream("text_100.txt"), corpusStream("one_byte.bin"), v1}) {
        // Runs from the empty stream to one byte short of the full one. A cut of exactly four
        // bytes leaves whole blocks without the end marker, which must be refused as well.
        for (std::size_t size = 0; size < stream.size(); ++size) {
            const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_THROW(platform::lzfseDecompress(cut), platform::CompressionError) << "cut at " << size;
        }
    }
}

}  // namespace
