// LZ4 in the platform's block framing. Blocks are compressed with liblz4, each one allowed to match into the
// 64 KiB before it; the decoder is our own, because the platform's blocks may reach into earlier blocks and
// may end right after a match, which liblz4's safe decoder refuses.

#include "platform/Lz4Frame.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/CompressionError.h"
#include "platform/LzfseInternal.h"
#include "platform/detail/DecodedOutput.h"
#include "platform/detail/ParallelPieces.h"

namespace platform {
namespace {

using lzfse::load32;
using lzfse::store32;

constexpr std::uint32_t kCompressedBlock = 0x31347662;  // "bv41"
constexpr std::uint32_t kStoredBlock = 0x2D347662;      // "bv4-"
constexpr std::uint32_t kEndOfStream = 0x24347662;      // "bv4$"
constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
// Larger inputs are coded as independent pieces of this many blocks, on several threads.
constexpr std::size_t kPieceSize = 64 * kBlockSize;
// One input byte of an LZ4 block yields at most 255 output bytes.
constexpr std::uint64_t kMaxExpansion = 255;

[[noreturn]] void fail(const std::string& what, std::size_t offset) {
    throw CompressionError("LZ4 stream is damaged: " + what + " (block at byte " + std::to_string(offset) + ")");
}

void append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    store32(out.data() + at, v);
}

struct StreamDeleter {
    void operator()(LZ4_stream_t* s) const { LZ4_freeStream(s); }
};

// Decodes one LZ4 block of `encoded` bytes that must produce `decoded` bytes; matches may reach back into
// the output of earlier blocks, never before its first byte.
void decodeBlock(const std::uint8_t* ip, std::size_t encoded, detail::DecodedOutput& out, std::size_t decoded,
                 std::size_t blockOffset) {
    const std::uint8_t* const iend = ip + encoded;
    std::size_t left = decoded;  // bytes the block has still to produce
    // A length code of 15 continues in bytes that add up to 255 each, until a byte below 255.
    auto readLength = [&](std::size_t length, std::size_t limit) {
        std::uint8_t b;
        do {
            if (ip == iend) fail("truncated length", blockOffset);
            b = *ip++;
            length += b;
            if (length > limit) fail("length beyond the block", blockOffset);
        } while (b == 255);
        return length;
    };
    while (ip < iend) {
        const std::uint8_t token = *ip++;
        std::size_t literals = token >> 4;
        if (literals == 15) literals = readLength(literals, static_cast<std::size_t>(iend - ip));
        if (literals > static_cast<std::size_t>(iend - ip)) fail("literals beyond the block", blockOffset);
        if (literals > left) fail("block larger than its decoded size", blockOffset);
        if (literals <= out.room()) {
            // The output may still be empty (no room asked for yet), and memcpy takes no null pointer.
            if (literals > 0) std::memcpy(out.end(), ip, literals);
            out.advance(literals);
        } else {
            out.append(ip, literals);
        }
        left -= literals;
        ip += literals;
        if (ip == iend) break;  // the usual end: a sequence of literals only
        if (iend - ip < 2) fail("truncated match offset", blockOffset);
        const std::size_t offset = ip[0] | (std::size_t{ip[1]} << 8);
        ip += 2;
        if (offset == 0) fail("match offset 0", blockOffset);
        // The output keeps at least the last 64 KiB, as far as there are any.
        if (offset > out.size()) fail("match reaches before the start of the data", blockOffset);
        std::size_t length = token & 15;
        if (length == 15) length = readLength(length, left);
        length += 4;
        if (length > left) fail("block larger than its decoded size", blockOffset);
        if (length <= out.room()) {
            std::uint8_t* op = out.end();
            const std::uint8_t* src = op - offset;
            if (offset >= length) {
                std::memcpy(op, src, length);
            } else {
                for (std::size_t i = 0; i < length; ++i) op[i] = src[i];
            }
            out.advance(length);
        } else {
            out.appendMatch(offset, length);
        }
        left -= length;
    }
    if (left != 0) fail("block smaller than its decoded size", blockOffset);
}

// Sum of the sizes the blocks announce, as far as the blocks are present and plausible: one allocation up front.
std::uint64_t announcedSize(std::span<const std::uint8_t> stream) {
    std::uint64_t total = 0;
    std::size_t at = 0;
    while (stream.size() - at >= 12) {
        const std::uint32_t magic = load32(stream.data() + at);
        const std::uint64_t n = load32(stream.data() + at + 4);
        const std::uint64_t size = magic == kStoredBlock ? 8 + n : 12 + std::uint64_t{load32(stream.data() + at + 8)};
        if ((magic != kStoredBlock && magic != kCompressedBlock) || size > stream.size() - at) break;
        if (magic == kCompressedBlock && n > (size - 12) * kMaxExpansion) break;
        total += n;
        at += static_cast<std::size_t>(size);
    }
    return total;
}

}  // namespace

namespace {

// Appends the blocks of `data` (no end-of-stream block) to `out`.
void compressBlocks(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    std::unique_ptr<LZ4_stream_t, StreamDeleter> stream(LZ4_createStream());
    if (!stream) throw CompressionError("LZ4 compression failed: out of memory");
    std::vector<char> scratch(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(kBlockSize))));
    for (std::size_t at = 0; at < data.size(); at += kBlockSize) {
        const std::size_t n = std::min(kBlockSize, data.size() - at);
        const char* src = reinterpret_cast<const char*>(data.data() + at);
        // The stream keeps the previous block (contiguous in `data`) as the dictionary of this one.
        const int encoded = LZ4_compress_fast_continue(stream.get(), src, scratch.data(), static_cast<int>(n),
                                                       static_cast<int>(scratch.size()), 1);
        if (encoded > 0 && static_cast<std::size_t>(encoded) < n) {
            append32(out, kCompressedBlock);
            append32(out, static_cast<std::uint32_t>(n));
            append32(out, static_cast<std::uint32_t>(encoded));
            out.insert(out.end(), scratch.begin(), scratch.begin() + encoded);
        } else {
            append32(out, kStoredBlock);
            append32(out, static_cast<std::uint32_t>(n));
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + n));
            // Later blocks do not reach into a stored block.
            LZ4_resetStream_fast(stream.get());
        }
    }
}

}  // namespace

std::vector<std::uint8_t> lz4FrameCompress(std::span<const std::uint8_t> data, unsigned threads) {
    std::vector<std::uint8_t> out;
    if (data.size() <= kPieceSize) {
        out.reserve(data.size() / 2 + 64);
        compressBlocks(data, out);
    } else {
        // Pieces coded alone: the first block of each starts without a dictionary.
        auto pieces = detail::codePieces(data, kPieceSize, threads, [](std::size_t, std::span<const std::uint8_t> piece) {
            std::vector<std::uint8_t> blocks;
            blocks.reserve(piece.size() / 2 + 64);
            compressBlocks(piece, blocks);
            return blocks;
        });
        detail::appendPieces(out, pieces);
    }
    append32(out, kEndOfStream);
    return out;
}

namespace {

// Matches reach at most 65535 bytes back.
constexpr std::size_t kHistory = std::size_t{64} * 1024;

void decode(std::span<const std::uint8_t> stream, detail::DecodedOutput& out) {
    std::size_t at = 0;
    for (;;) {
        const std::size_t available = stream.size() - at;
        if (available < 4) fail("stream ends without its end-of-stream block", at);
        const std::uint8_t* p = stream.data() + at;
        const std::uint32_t magic = load32(p);
        if (magic == kEndOfStream) return;
        if (magic == kStoredBlock) {
            if (available < 8) fail("truncated block header", at);
            const std::uint32_t n = load32(p + 4);
            if (n > available - 8) fail("truncated block", at);
            out.append(p + 8, n);
            at += 8 + std::size_t{n};
        } else if (magic == kCompressedBlock) {
            if (available < 12) fail("truncated block header", at);
            const std::uint32_t decoded = load32(p + 4);
            const std::uint32_t encoded = load32(p + 8);
            if (encoded > available - 12) fail("truncated block", at);
            if (decoded > std::uint64_t{encoded} * kMaxExpansion)
                fail("decoded size beyond what the block can hold", at);
            decodeBlock(p + 12, encoded, out, decoded, at);
            at += 12 + std::size_t{encoded};
        } else {
            fail("unknown block magic", at);
        }
    }
}

}  // namespace

std::vector<std::uint8_t> lz4FrameDecompress(std::span<const std::uint8_t> stream) {
    return lz4FrameDecompressLimited(stream, DecompressionLimits{});
}

std::vector<std::uint8_t> lz4FrameDecompressLimited(std::span<const std::uint8_t> stream,
                                                    const DecompressionLimits& limits) {
    detail::DecodedOutput out(limits, announcedSize(stream));
    decode(stream, out);
    return out.take();
}

void lz4FrameDecompressToSink(std::span<const std::uint8_t> stream, const ByteSink& sink,
                              const DecompressionLimits& limits) {
    detail::DecodedOutput out(limits, sink, kHistory);
    decode(stream, out);
    out.finish();
}

}  // namespace platform
