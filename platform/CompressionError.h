#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Thrown by every compressor and decompressor of the platform layer: a stream that is not valid for its
// algorithm, or a library that refuses to work. The message says which algorithm and what is wrong.
class CompressionError : public std::runtime_error {
public:
    explicit CompressionError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace platform
