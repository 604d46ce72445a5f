#include "platform/ZlibXz.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/CompressionError.h"
#include "platform/detail/DecodedOutput.h"
#include "platform/detail/ParallelPieces.h"

namespace platform {
namespace {

// The libraries take sizes as unsigned int (zlib) or size_t (liblzma); feed zlib in slices below that.
constexpr std::size_t kSlice = std::size_t{1} << 30;

// Larger inputs are deflated as pieces of this size on several threads, each primed with the window before it.
constexpr std::size_t kDeflatePieceSize = std::size_t{1} << 20;
constexpr std::size_t kDeflateWindow = std::size_t{32} * 1024;

// Larger inputs go to liblzma's multithreaded encoder, in blocks of this size (its own choice for preset 6:
// three times the 8 MiB dictionary); smaller ones to the one-stream encoder, as before. At most this much
// memory goes to the threads (fewer run when they would need more).
constexpr std::uint64_t kXzBlockSize = std::uint64_t{24} << 20;
constexpr std::uint64_t kXzThreadMemory = std::uint64_t{1} << 30;

// Grows `out` for more output: double, at least `minimum` bytes more.
void grow(std::vector<std::uint8_t>& out, std::size_t minimum) {
    out.resize(out.size() + std::max(minimum, out.size()));
}

// The decoders' output is reserved (not touched) for a first guess at its size.
std::size_t initialOutput(std::size_t inputSize) {
    return std::max<std::size_t>(std::size_t{256} * 1024, inputSize * 4);
}

// 8 MiB dictionaries (preset 6) need about 9 MiB; anything above this limit is not a stream worth reading.
constexpr std::uint64_t kXzMemoryLimit = std::uint64_t{256} << 20;

std::string lzmaMessage(lzma_ret ret) {
    switch (ret) {
        case LZMA_FORMAT_ERROR:
            return "LZMA stream is damaged: not an .xz stream";
        case LZMA_OPTIONS_ERROR:
            return "LZMA stream is damaged: unsupported options";
        case LZMA_DATA_ERROR:
            return "LZMA stream is damaged: corrupt data";
        case LZMA_BUF_ERROR:
            return "LZMA stream is damaged: truncated";
        case LZMA_MEMLIMIT_ERROR:
            return "LZMA stream needs more than 256 MiB of memory to decode";
        case LZMA_MEM_ERROR:
            return "LZMA: out of memory";
        default:
            return "LZMA: error " + std::to_string(static_cast<int>(ret));
    }
}

std::string encoderMessage(lzma_ret ret) {
    return ret == LZMA_MEM_ERROR ? "LZMA compression failed: out of memory"
                                 : "LZMA compression failed: error " + std::to_string(static_cast<int>(ret));
}

struct LzmaStream {
    lzma_stream s = LZMA_STREAM_INIT;
    ~LzmaStream() { lzma_end(&s); }
};

// The single-stream coder, as the platform's: level 5, window 2^15, memory level 8, default strategy.
int initDeflate(z_stream& zs) { return deflateInit2(&zs, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY); }

// One piece of a longer raw DEFLATE stream, primed with the input before it (`dictionary`, at most the 32 KiB
// window). All but the last piece end with a sync flush: byte-aligned, with no final block, so the next piece's
// blocks simply follow.
std::vector<std::uint8_t> deflatePiece(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> piece,
                                       bool last) {
    z_stream zs{};
    if (initDeflate(zs) != Z_OK) throw CompressionError("zlib compression failed: cannot initialise the compressor");
    struct End {
        z_stream& zs;
        ~End() { deflateEnd(&zs); }
    } end{zs};
    if (!dictionary.empty() &&
        deflateSetDictionary(&zs, dictionary.data(), static_cast<uInt>(dictionary.size())) != Z_OK) {
        throw CompressionError("zlib compression failed: cannot set the dictionary");
    }
    // The bound leaves room for the flush's empty stored block too.
    std::vector<std::uint8_t> out(deflateBound(&zs, piece.size()) + 16);
    zs.next_in = const_cast<Bytef*>(piece.data());
    zs.avail_in = static_cast<uInt>(piece.size());
    int ret = Z_OK;
    do {
        if (zs.total_out == out.size()) grow(out, std::size_t{64} * 1024);
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        ret = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
    } while (last ? ret == Z_OK || ret == Z_BUF_ERROR : zs.avail_out == 0 && ret == Z_OK);
    if (ret != (last ? Z_STREAM_END : Z_OK)) throw CompressionError("zlib compression failed: error " + std::to_string(ret));
    out.resize(zs.total_out);
    return out;
}

}  // namespace

std::vector<std::uint8_t> rawDeflate(std::span<const std::uint8_t> data, unsigned threads) {
    if (data.size() > kDeflatePieceSize) {
        auto pieces = detail::codePieces(
            data, kDeflatePieceSize, threads, [&data](std::size_t index, std::span<const std::uint8_t> piece) {
                const std::size_t begin = index * kDeflatePieceSize;
                const std::size_t window = std::min<std::size_t>(begin, kDeflateWindow);
                return deflatePiece(data.subspan(begin - window, window), piece,
                                    begin + piece.size() == data.size());
            });
        std::vector<std::uint8_t> out;
        detail::appendPieces(out, pieces);
        return out;
    }

    z_stream zs{};
    if (initDeflate(zs) != Z_OK) {
        throw CompressionError("zlib compression failed: cannot initialise the compressor");
    }
    std::vector<std::uint8_t> out(std::min<std::size_t>(deflateBound(&zs, data.size()), kSlice) + 64);
    std::size_t in = 0;
    int ret = Z_OK;
    do {
        if (zs.avail_in == 0 && in < data.size()) {
            const std::size_t n = std::min(kSlice, data.size() - in);
            zs.next_in = const_cast<Bytef*>(data.data() + in);
            zs.avail_in = static_cast<uInt>(n);
            in += n;
        }
        if (zs.total_out == out.size()) grow(out, std::size_t{64} * 1024);
        const std::size_t produced = zs.total_out;
        zs.next_out = out.data() + produced;
        zs.avail_out = static_cast<uInt>(std::min(kSlice, out.size() - produced));
        ret = deflate(&zs, in == data.size() ? Z_FINISH : Z_NO_FLUSH);
    } while (ret == Z_OK || ret == Z_BUF_ERROR);
    const std::size_t size = zs.total_out;
    deflateEnd(&zs);
    if (ret != Z_STREAM_END) throw CompressionError("zlib compression failed: error " + std::to_string(ret));
    out.resize(size);
    return out;
}

namespace {

void inflateInto(std::span<const std::uint8_t> stream, detail::DecodedOutput& out) {
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) throw CompressionError("zlib decompression failed: cannot initialise");
    struct End {
        z_stream& zs;
        ~End() { inflateEnd(&zs); }
    } end{zs};
    std::size_t in = 0;
    for (;;) {
        if (zs.avail_in == 0 && in < stream.size()) {
            const std::size_t n = std::min(kSlice, stream.size() - in);
            zs.next_in = const_cast<Bytef*>(stream.data() + in);
            zs.avail_in = static_cast<uInt>(n);
            in += n;
        }
        // At the largest size allowed, one more byte of output is the failure, the stream's end is not.
        std::uint8_t probe;
        const bool full = out.room() == 0 && out.full();
        if (out.room() == 0 && !full) out.makeRoom(1);
        zs.next_out = full ? &probe : out.end();
        zs.avail_out = full ? 1 : static_cast<uInt>(std::min(out.room(), kSlice));
        const int ret = inflate(&zs, Z_NO_FLUSH);
        if (full && zs.avail_out == 0) out.refuseMore();
        if (!full) out.advance(static_cast<std::size_t>(zs.next_out - out.end()));
        if (ret == Z_STREAM_END) return;
        if (ret == Z_OK || (ret == Z_BUF_ERROR && zs.avail_out == 0)) continue;
        const std::string message = ret == Z_BUF_ERROR ? "it ends before its final block"
                                    : zs.msg != nullptr ? zs.msg
                                                        : "error " + std::to_string(ret);
        throw CompressionError("zlib stream is damaged: " + message);
    }
}

}  // namespace

std::vector<std::uint8_t> rawInflate(std::span<const std::uint8_t> stream) {
    return rawInflateLimited(stream, DecompressionLimits{});
}

std::vector<std::uint8_t> rawInflateLimited(std::span<const std::uint8_t> stream, const DecompressionLimits& limits) {
    detail::DecodedOutput out(limits, initialOutput(stream.size()));
    inflateInto(stream, out);
    return out.take();
}

void rawInflateToSink(std::span<const std::uint8_t> stream, const ByteSink& sink, const DecompressionLimits& limits) {
    detail::DecodedOutput out(limits, sink, 0);
    inflateInto(stream, out);
    out.finish();
}

std::vector<std::uint8_t> xzCompress(std::span<const std::uint8_t> data, unsigned threads) {
    LzmaStream z;
    lzma_ret ret = LZMA_OK;
    if (data.size() > kXzBlockSize) {
        // The blocks are cut at fixed sizes, so the stream does not depend on the number of threads.
        lzma_mt mt{};
        mt.block_size = kXzBlockSize;
        mt.preset = 6;
        mt.check = LZMA_CHECK_CRC64;
        mt.threads = std::min<std::uint32_t>(detail::compressionThreads(threads),
                                             static_cast<std::uint32_t>((data.size() + kXzBlockSize - 1) / kXzBlockSize));
        while (mt.threads > 1 && lzma_stream_encoder_mt_memusage(&mt) > kXzThreadMemory) --mt.threads;
        ret = lzma_stream_encoder_mt(&z.s, &mt);
    } else {
        ret = lzma_easy_encoder(&z.s, 6, LZMA_CHECK_CRC64);
    }
    if (ret != LZMA_OK) throw CompressionError(encoderMessage(ret));
    std::vector<std::uint8_t> out(std::max<std::size_t>(data.size() / 2, std::size_t{64} * 1024));
    z.s.next_in = data.data();
    z.s.avail_in = data.size();
    for (;;) {
        if (z.s.total_out == out.size()) grow(out, std::size_t{64} * 1024);
        const std::size_t produced = static_cast<std::size_t>(z.s.total_out);
        z.s.next_out = out.data() + produced;
        z.s.avail_out = out.size() - produced;
        ret = lzma_code(&z.s, LZMA_FINISH);
        if (ret == LZMA_STREAM_END) break;
        if (ret != LZMA_OK) throw CompressionError(encoderMessage(ret));
    }
    out.resize(static_cast<std::size_t>(z.s.total_out));
    return out;
}

namespace {

void xzDecodeInto(std::span<const std::uint8_t> stream, detail::DecodedOutput& out) {
    LzmaStream z;
    lzma_ret ret = lzma_stream_decoder(&z.s, kXzMemoryLimit, 0);
    if (ret != LZMA_OK) throw CompressionError(lzmaMessage(ret));
    z.s.next_in = stream.data();
    z.s.avail_in = stream.size();
    for (;;) {
        std::uint8_t probe;
        const bool full = out.room() == 0 && out.full();
        if (out.room() == 0 && !full) out.makeRoom(1);
        z.s.next_out = full ? &probe : out.end();
        z.s.avail_out = full ? 1 : out.room();
        // LZMA_FINISH once all input is given: a stream that stops short is reported as truncated.
        ret = lzma_code(&z.s, z.s.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
        if (full && z.s.avail_out == 0) out.refuseMore();
        if (!full) out.advance(static_cast<std::size_t>(z.s.next_out - out.end()));
        if (ret == LZMA_STREAM_END) return;
        if (ret == LZMA_OK || (ret == LZMA_BUF_ERROR && z.s.avail_out == 0)) continue;
        throw CompressionError(lzmaMessage(ret));
    }
}

}  // namespace

std::vector<std::uint8_t> xzDecompress(std::span<const std::uint8_t> stream) {
    return xzDecompressLimited(stream, DecompressionLimits{});
}

std::vector<std::uint8_t> xzDecompressLimited(std::span<const std::uint8_t> stream, const DecompressionLimits& limits) {
    detail::DecodedOutput out(limits, initialOutput(stream.size()));
    xzDecodeInto(stream, out);
    return out.take();
}

void xzDecompressToSink(std::span<const std::uint8_t> stream, const ByteSink& sink, const DecompressionLimits& limits) {
    detail::DecodedOutput out(limits, sink, 0);
    xzDecodeInto(stream, out);
    out.finish();
}

}  // namespace platform
