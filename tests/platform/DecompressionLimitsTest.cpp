/*
 * Checks, for each compression method, that decompress and decompressInto stop at the limits a
 * caller sets: a largest size, a look at the first bytes and a memory budget. One set of inputs is
 * compressed once per method and kept, and tests pair an original with its compressed form by
 * index. Streaming calls go through a sink that counts or collects what it gets, so a test can see
 * how much got out before an error. A hand-made LZ4 stream adds a case where the whole output sits
 * in one block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

#include "CompressionSamples.h"
#include "platform/Compression.h"

namespace {

using platform::Bytes;
using platform::Compression;
using platform::DecompressionLimits;

struct Input {
    const char* name;
    Bytes bytes;
};

// Streams with matches across block boundaries and across the pieces a sink gets.
const std::vector<Input>& inputs() {
    static const std::vector<Input> all = [] {
        Bytes wideRepeats = samples::random(100 * 1024, 7);
        wideRepeats.resize(3 << 19);
        // Reading from bytes already filled in carries the 102400-byte period on to the end: byte
        // 204800 comes from 102400, which came from 0. That distance is more than the 65535 an LZ4
        // offset can express, so LZ4 cannot use the repeat as a match.
        for (std::size_t i = 100 * 1024; i < wideRepeats.size(); ++i)
            wideRepeats[i] = wideRepeats[i - 100 * 1024];
        return std::vector<Input>{
            {"empty", {}},
            {"1 byte", {0x41}},
            {"8 bytes", samples::text(8)},
            {"300 KiB of zeros", Bytes(300 * 1024, 0)},
            {"long repeats across blocks", samples::repeated("0123456789abcdefghij", 600000)},
            {"1.5 MiB of text", samples::text(3 << 19)},
            {"random 100 KiB repeated to 1.5 MiB", wideRepeats},
        };
    }();
    return all;
}

// The inputs compressed by a method, made once.
const std::vector<Bytes>& compressedInputs(Compression method) {
    static std::map<Compression, std::vector<Bytes>> made;
    // try_emplace inserts an empty list only on a method's first request. The list keeps the order
    // of inputs(), and map nodes do not move, so a reference handed out earlier stays good when
    // another method is added.
    auto [it, fresh] = made.try_emplace(method);
    if (fresh) {
        for (const Input& input : inputs())
            it->second.push_back(platform::compress(method, input.bytes));
    }
    return it->second;
}

struct Collected {
    Bytes bytes;
    std::size_t pieces = 0;
    std::size_t largestPiece = 0;
};

// Joins the pieces back together while recording their number and largest size. An error from the
// decoder passes through and the pieces collected so far are lost, so tests that count bytes
// before an error use their own sink.
Collected stream(Compression method, const Bytes& compressed, const DecompressionLimits& limits = {}) {
    Collected c;
    platform::decompressInto(
        method, compressed,
        [&](std::span<const std::uint8_t> piece) {
            c.bytes.insert(c.bytes.end(), piece.begin(), piece.end());
            ++c.pieces;
            c.largestPiece = std::max(c.largestPiece, piece.size());
        },
        limits);
    return c;
}

class LimitedDecompression : public ::testing::TestWithParam<Compression> {};

TEST_P(LimitedDecompression, StreamingGivesTheBytesInBoundedPieces) {
    for (std::size_t i = 0; i < inputs().size(); ++i) {
        const Input& input = inputs()[i];
        SCOPED_TRACE(input.name);
        const Collected c = stream(GetParam(), compressedInputs(GetParam())[i]);
        EXPECT_TRUE(c.bytes == input.bytes);
        // The whole output is never held at once: pieces of about a megabyte each.
        EXPECT_LE(c.largestPiece, std::size_t{2} << 20);
        // A single piece of 1.5 MiB would still pass the 2 MiB bound above, so the count is what
        // shows that such outputs are split.
        if (input.bytes.size() >= (3u << 19)) {
            EXPECT_GE(c.pieces, 2u);
        }
    }
}

TEST_P(LimitedDecompression, OutputEndsAtItsLargestSize) {
    for (std::size_t i = 0; i < inputs().size(); ++i) {
        const Input& input = inputs()[i];
        // For an empty input, size() - 1 below would wrap round to the largest size_t and limit
        // nothing.
        if (input.bytes.empty()) continue;
        SCOPED_TRACE(input.name);
        const Bytes& compressed = compressedInputs(GetParam())[i];
        DecompressionLimits limits;
        limits.maximumSize = input.bytes.size();
        EXPECT_TRUE(platform::decompress(GetParam(), compressed, limits) == input.bytes);
        EXPECT_TRUE(stream(GetParam(), compressed, limits).bytes == input.bytes);

        // For the 1-byte input this makes the limit 0, which has to mean no output at all rather
        // than no limit.
        limits.maximumSize = input.bytes.size() - 1;
        try {
            platform::decompress(GetParam(), compressed, limits);
            ADD_FAILURE() << "one byte past the limit was accepted";
        } catch (const platform::DecompressionLimitError& e) {
            EXPECT_EQ(e.maximumSize(), limits.maximumSize);
            EXPECT_NE(std::string(e.what()).find(std::to_string(limits.maximumSize)), std::string::npos) << e.what();
        }
        // The sink may get some pieces before the error, but their sum must stay within the limit.
        std::size_t streamed = 0;
        EXPECT_THROW(
            platform::decompressInto(
                GetParam(), compressed, [&](std::span<const std::uint8_t> p) { streamed += p.size(); }, limits),
            platform::DecompressionLimitError);
        EXPECT_LE(streamed, limits.maximumSize);
    }
}

// One LZ4 block that unpacks to 16 MiB of zeros: a literal, then one match of the rest.
Bytes singleLz4Block() {
    constexpr std::uint32_t kSize = 16 << 20;
    Bytes block = {0x1F, 0x00, 0x01, 0x00};  // 1 literal (0), match at offset 1, length code 15
    // The match covers all but the literal; 4 is LZ4's shortest match and 15 is what the token
    // itself holds. That leaves 16777196, written as 65792 bytes of 255 (16776960) and a last byte
    // of 236.
    std::size_t length = kSize - 1 - 4 - 15;
    for (; length >= 255; length -= 255)
        block.push_back(255);
    // A byte below 255 ends the length code, so it is needed even when the remainder is 0.
    block.push_back(static_cast<std::uint8_t>(length));
    Bytes stream = {'b', 'v', '4', '1'};
    samples::put32(stream, kSize);
    // The decoded size goes before the encoded size: 16777216, then 65797.
    samples::put32(stream, static_cast<std::uint32_t>(block.size()));
    stream.insert(stream.end(), block.begin(), block.end());
    for (char c : std::string("bv4$"))
        stream.push_back(static_cast<std::uint8_t>(c));
    return stream;
}

TEST_P(LimitedDecompression, FirstBytesAreCheckedAsSoonAsTheyAreOut) {
    std::vector<Bytes> bombs = {platform::compress(GetParam(), Bytes(4 << 20, 0))};
    if (GetParam() == Compression::lz4) bombs.push_back(singleLz4Block());
    for (const Bytes& bomb : bombs) {
        Bytes seen;
        DecompressionLimits limits;
        // Far below the output: were the check made only at the end of a block, this limit would fail first.
        limits.maximumSize = 64 * 1024;
        limits.startSize = 8;
        limits.checkStart = [&](std::span<const std::uint8_t> first) {
            seen.assign(first.begin(), first.end());
            // This type differs from the limit error, so the assertions below show which check
            // came first, and that the callback's own exception reaches the caller.
            throw std::invalid_argument("wrong start");
        };
        EXPECT_THROW(platform::decompress(GetParam(), bomb, limits), std::invalid_argument);
        // The callback gets exactly startSize bytes, not whatever happens to be decoded by then.
        EXPECT_EQ(seen, Bytes(8, 0));
        std::size_t streamed = 0;
        EXPECT_THROW(platform::decompressInto(
                         GetParam(), bomb, [&](std::span<const std::uint8_t> p) { streamed += p.size(); }, limits),
                     std::invalid_argument);
        EXPECT_EQ(streamed, 0u);
    }
}

// Sizes 0 and 7 never reach startSize, so they decode without a call and without an error; 8 is
// the first size that triggers it. The 100000-byte case shows that later output does not trigger
// it again.
TEST_P(LimitedDecompression, FirstBytesAreCheckedOnceAndNotForAShorterOutput) {
    for (std::size_t size : {0, 7, 8, 9, 100000}) {
        SCOPED_TRACE(size);
        const Bytes input = samples::text(size);
        int calls = 0;
        DecompressionLimits limits;
        limits.startSize = 8;
        limits.checkStart = [&](std::span<const std::uint8_t> first) {
            ++calls;
            EXPECT_TRUE(std::equal(first.begin(), first.end(), input.begin()));
        };
        EXPECT_TRUE(platform::decompress(GetParam(), platform::compress(GetParam(), input), limits) == input);
        EXPECT_EQ(calls, size >= 8 ? 1 : 0);
    }
}

TEST_P(LimitedDecompression, MemoryIsTakenFromTheBudgetBeforeItIsTouched) {
    for (std::size_t i = 0; i < inputs().size(); ++i) {
        const Input& input = inputs()[i];
        SCOPED_TRACE(input.name);
        const Bytes& compressed = compressedInputs(GetParam())[i];
        platform::MemoryBudget roomy(input.bytes.size() + (std::size_t{1} << 20));
        platform::MemoryCharge charge(&roomy);
        DecompressionLimits limits;
        limits.memory = &charge;
        EXPECT_TRUE(platform::decompress(GetParam(), compressed, limits) == input.bytes);
        // Every byte of the output is charged, and little more.
        EXPECT_GE(charge.bytes(), input.bytes.size());
        EXPECT_LE(charge.bytes(), input.bytes.size() + 256 * 1024 + 64);
        // The inputs of 0, 1 and 8 bytes stop here, as half their size would be a budget of 0 to 4
        // bytes.
        if (input.bytes.size() < 1024) continue;

        platform::MemoryBudget tight(input.bytes.size() / 2);
        platform::MemoryCharge refused(&tight);
        limits.memory = &refused;
        EXPECT_THROW(platform::decompress(GetParam(), compressed, limits), platform::MemoryBudgetError);
        // A refused request must not count towards the peak, so memory has to be asked for before
        // it is taken.
        EXPECT_LE(tight.peak(), tight.limit());
        std::size_t streamed = 0;
        platform::MemoryBudget streaming(std::size_t{4} << 20);
        platform::MemoryCharge pieces(&streaming);
        limits.memory = &pieces;
        platform::decompressInto(
            GetParam(), compressed, [&](std::span<const std::uint8_t> p) { streamed += p.size(); }, limits);
        EXPECT_EQ(streamed, input.bytes.size());
    }
}

// GoogleTest builds test names from this, so each description must be unique and made of letters,
// digits and underscores.
std::string nameOf(const ::testing::TestParamInfo<Compression>& info) {
    return std::string(platform::description(info.param));
}

INSTANTIATE_TEST_SUITE_P(Methods, LimitedDecompression, ::testing::ValuesIn(platform::allCompressions), nameOf);

}  // namespace
