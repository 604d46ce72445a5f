#include "platform/ZlibXz.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/CompressionError.h"

namespace platform {
namespace {

// The libraries take sizes as unsigned int (zlib) or size_t (liblzma); feed zlib in slices below that.
constexpr std::size_t kSlice = std::size_t{1} << 30;

// Grows `out` for more output: double, at least `minimum` bytes more.
void grow(std::vector<std::uint8_t>& out, std::size_t minimum) {
    out.resize(out.size() + std::max(minimum, out.size()));
}

// Decoders write into a chunk that stays in cache and append it to the output, whose room is reserved (not
// touched) for a first guess at its size.
constexpr std::size_t kChunk = std::size_t{256} * 1024;
std::size_t initialOutput(std::size_t inputSize) { return std::max<std::size_t>(kChunk, inputSize * 4); }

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

}  // namespace

std::vector<std::uint8_t> rawDeflate(std::span<const std::uint8_t> data) {
    z_stream zs{};
    if (deflateInit2(&zs, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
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

std::vector<std::uint8_t> rawInflate(std::span<const std::uint8_t> stream) {
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) throw CompressionError("zlib decompression failed: cannot initialise");
    std::vector<std::uint8_t> out;
    out.reserve(initialOutput(stream.size()));
    std::vector<std::uint8_t> chunk(kChunk);
    std::size_t in = 0;
    for (;;) {
        if (zs.avail_in == 0 && in < stream.size()) {
            const std::size_t n = std::min(kSlice, stream.size() - in);
            zs.next_in = const_cast<Bytef*>(stream.data() + in);
            zs.avail_in = static_cast<uInt>(n);
            in += n;
        }
        zs.next_out = chunk.data();
        zs.avail_out = static_cast<uInt>(chunk.size());
        const int ret = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), chunk.data(), zs.next_out);
        if (ret == Z_STREAM_END) break;
        if (ret == Z_OK || (ret == Z_BUF_ERROR && zs.avail_out == 0)) continue;
        const std::string message = ret == Z_BUF_ERROR ? "it ends before its final block"
                                    : zs.msg != nullptr ? zs.msg
                                                        : "error " + std::to_string(ret);
        inflateEnd(&zs);
        throw CompressionError("zlib stream is damaged: " + message);
    }
    inflateEnd(&zs);
    return out;
}

std::vector<std::uint8_t> xzCompress(std::span<const std::uint8_t> data) {
    LzmaStream z;
    lzma_ret ret = lzma_easy_encoder(&z.s, 6, LZMA_CHECK_CRC64);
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

std::vector<std::uint8_t> xzDecompress(std::span<const std::uint8_t> stream) {
    LzmaStream z;
    lzma_ret ret = lzma_stream_decoder(&z.s, kXzMemoryLimit, 0);
    if (ret != LZMA_OK) throw CompressionError(lzmaMessage(ret));
    std::vector<std::uint8_t> out;
    out.reserve(initialOutput(stream.size()));
    std::vector<std::uint8_t> chunk(kChunk);
    z.s.next_in = stream.data();
    z.s.avail_in = stream.size();
    for (;;) {
        z.s.next_out = chunk.data();
        z.s.avail_out = chunk.size();
        // LZMA_FINISH once all input is given: a stream that stops short is reported as truncated.
        ret = lzma_code(&z.s, z.s.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
        out.insert(out.end(), chunk.data(), z.s.next_out);
        if (ret == LZMA_STREAM_END) break;
        if (ret == LZMA_OK || (ret == LZMA_BUF_ERROR && z.s.avail_out == 0)) continue;
        throw CompressionError(lzmaMessage(ret));
    }
    return out;
}

}  // namespace platform
