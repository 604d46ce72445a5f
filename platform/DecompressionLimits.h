#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>

#include "platform/CompressionError.h"
#include "platform/MemoryBudget.h"

// What a decompression may produce, and where its output can go instead of memory.
namespace platform {

// Receives a decompression's output piece after piece, in order; may throw to stop it.
using ByteSink = std::function<void(std::span<const std::uint8_t>)>;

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
