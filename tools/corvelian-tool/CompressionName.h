#pragma once

#include <cctype>
#include <optional>
#include <string>

#include "platform/Compression.h"

namespace tool {

// The compression method whose description in lower case is name: "none", "lzma", "lzfse", "lz4" or "zlib".
inline std::optional<platform::Compression> compressionNamed(const std::string& name) {
    for (platform::Compression method : platform::allCompressions) {
        std::string lower(platform::description(method));
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == name) return method;
    }
    return std::nullopt;
}

}  // namespace tool
