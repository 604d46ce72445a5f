/*
 * Turns a stored compression method into the algorithm that carries it out. Each entry point
 * switches over the method and hands the bytes to that algorithm's functions, while the
 * uncompressed method copies them here. Decompressed output ends either in a returned vector or in
 * the caller's sink, and both ways pass the caller's limits on. Nothing is remembered between
 * calls, so the caller has to know which method a blob was written with.
 */
#include "platform/Compression.h"

#include "platform/Lz4Frame.h"
#include "platform/Lzfse.h"
#include "platform/ZlibXz.h"
#include "platform/detail/DecodedOutput.h"

namespace platform {

// Compares against the known cases instead of casting, so a stored number such as 5 or -1 gives
// nothing rather than an enum value that no switch below handles.
std::optional<Compression> compressionFromRawValue(std::int64_t raw) {
    for (Compression method : allCompressions) {
        if (rawValue(method) == raw) return method;
    }
    return std::nullopt;
}

std::string_view description(Compression method) {
    switch (method) {
        case Compression::none:
            return "None";
        case Compression::lzma:
            return "LZMA";
        case Compression::lzfse:
            return "LZFSE";
        case Compression::lz4:
            return "LZ4";
        case Compression::zlib:
            return "zLib";
    }
    // Reached only when a number outside the cases was cast to the enum; here that gives an empty
    // text, while the functions below throw.
    return "";
}

Bytes compress(Compression method, std::span<const std::uint8_t> data) {
    switch (method) {
        case Compression::none:
            return Bytes(data.begin(), data.end());
        case Compression::lzma:
            return xzCompress(data);
        case Compression::lzfse:
            return lzfseCompress(data);
        case Compression::lz4:
            return lz4FrameCompress(data);
        case Compression::zlib:
            return rawDeflate(data);
    }
    throw CompressionError("unknown compression method " + std::to_string(rawValue(method)));
}

Bytes decompress(Compression method, std::span<const std::uint8_t> data) {
    return decompress(method, data, DecompressionLimits{});
}

Bytes decompress(Compression method, std::span<const std::uint8_t> data, const DecompressionLimits& limits) {
    switch (method) {
        case Compression::none: {
            // Even a plain copy goes through DecodedOutput, because that is what receives the
            // caller's limits for this method.
            detail::DecodedOutput out(limits, data.size());
            out.append(data.data(), data.size());
            return out.take();
        }
        case Compression::lzma:
            return xzDecompressLimited(data, limits);
        case Compression::lzfse:
            return lzfseDecompressLimited(data, limits);
        case Compression::lz4:
            return lz4FrameDecompressLimited(data, limits);
        case Compression::zlib:
            return rawInflateLimited(data, limits);
    }
    throw CompressionError("unknown compression method " + std::to_string(rawValue(method)));
}

void decompressInto(Compression method, std::span<const std::uint8_t> data, const ByteSink& sink,
                    const DecompressionLimits& limits) {
    switch (method) {
        case Compression::none: {
            detail::DecodedOutput out(limits, sink, 0);
            out.append(data.data(), data.size());
            out.finish();
            return;
        }
        case Compression::lzma:
            return xzDecompressToSink(data, sink, limits);
        case Compression::lzfse:
            return lzfseDecompressToSink(data, sink, limits);
        case Compression::lz4:
            return lz4FrameDecompressToSink(data, sink, limits);
        case Compression::zlib:
            return rawInflateToSink(data, sink, limits);
    }
    throw CompressionError("unknown compression method " + std::to_string(rawValue(method)));
}

std::optional<Bytes> decompress(Compression method, const std::optional<Bytes>& data) {
    // An absent blob stays absent, whereas an empty one is still handed to the method's algorithm.
    if (!data) return std::nullopt;
    return decompress(method, std::span<const std::uint8_t>(*data));
}

}  // namespace platform
