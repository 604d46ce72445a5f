#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <span>

#include "platform/CompressionError.h"
#include "platform/MemoryBudget.h"

// What a decompression may produce, and where its output can go instead of memory.
namespace platform {

// Receives a decompression's output piece after piece, in order; may throw to stop it.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

// Where bytes go that a writer may make in place: `room()` is the memory the
// next bytes go to (never empty), and `fill(n)` takes its first n bytes as
// written. `write` hands over bytes made elsewhere the same way.
class ByteRoom {
public:
    virtual ~ByteRoom() = default;
    virtual std::span<std::uint8_t> room() = 0;
    virtual void fill(std::size_t n) = 0;
    void write(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const std::span<std::uint8_t> into = room();
            const std::size_t n = std::min(into.size(), bytes.size());
            std::memcpy(into.data(), bytes.data(), n);
            fill(n);
            bytes = bytes.subspan(n);
        }
    }
};

struct DecompressionLimits {
    // Output beyond this many bytes fails with DecompressionLimitError, before it is made.
    std::uint64_t maximumSize = std::numeric_limits<std::uint64_t>::max();
    // When set, called once with the first `startSize` bytes as soon as they are out (not at all when the
    // whole output is shorter); what it throws ends the decompression there.
    std::size_t startSize = 0;
    std::function<void(std::span<const std::uint8_t>)> checkStart;
    // When set, the memory the output holds is taken from the charge's budget before it is touched (a
    // MemoryBudgetError ends the decompression there) and stays charged to it: the caller gives it back
    // when it lets the output go.
    MemoryCharge* memory = nullptr;
};

// A stream that unpacks to more than DecompressionLimits::maximumSize.
class DecompressionLimitError : public CompressionError {
public:
    explicit DecompressionLimitError(std::uint64_t maximumSize);
    std::uint64_t maximumSize() const { return maximumSize_; }

private:
    std::uint64_t maximumSize_;
};

}  // namespace platform
