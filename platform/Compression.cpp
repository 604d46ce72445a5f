#include "platform/Compression.h"

#include "platform/Lz4Frame.h"
#include "platform/Lzfse.h"
#include "platform/ZlibXz.h"

namespace platform {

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
    switch (method) {
        case Compression::none:
            return Bytes(data.begin(), data.end());
        case Compression::lzma:
            return xzDecompress(data);
        case Compression::lzfse:
            return lzfseDecompress(data);
        case Compression::lz4:
            return lz4FrameDecompress(data);
        case Compression::zlib:
            return rawInflate(data);
    }
    throw CompressionError("unknown compression method " + std::to_string(rawValue(method)));
}

std::optional<Bytes> decompress(Compression method, const std::optional<Bytes>& data) {
    if (!data) return std::nullopt;
    return decompress(method, std::span<const std::uint8_t>(*data));
}

}  // namespace platform
