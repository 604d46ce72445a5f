/*
 * Counts bytes against a fixed limit with atomics instead of a lock, while a charge tracks one
 * holder's share and passes its changes on to its budget, if it has one.
 */
#include "platform/MemoryBudget.h"

#include <limits>
#include <string>

namespace platform {

MemoryBudgetError::MemoryBudgetError(std::uint64_t limit, std::uint64_t asked)
    : std::runtime_error("taking " + std::to_string(asked) + " more bytes would go past the budget of " +
                         std::to_string(limit) + " bytes"),
      limit_(limit) {}

std::uint64_t MemoryBudget::available() const {
    const std::uint64_t used = used_.load();
    return used < limit_ ? limit_ - used : 0;
}

void MemoryBudget::take(std::uint64_t bytes) {
    std::uint64_t used = used_.load();
    std::uint64_t now = 0;
    do {
        // Testing bytes first keeps limit_ - bytes from wrapping. With a limit of 100 and 70 used,
        // 40 is refused because 70 > 60. A failed exchange reloads used, so the test runs again on
        // the new count.
        if (bytes > limit_ || used > limit_ - bytes) throw MemoryBudgetError(limit_, bytes);
        now = used + bytes;
    } while (!used_.compare_exchange_weak(used, now));
    std::uint64_t peak = peak_.load();
    while (peak < now && !peak_.compare_exchange_weak(peak, now)) {
    }
}

void MemoryBudget::give(std::uint64_t bytes) {
    used_.fetch_sub(bytes);
}

std::uint64_t MemoryCharge::available() const {
    return budget_ ? budget_->available() : std::numeric_limits<std::uint64_t>::max() - bytes_;
}

void MemoryCharge::grow(std::uint64_t bytes) {
    // The budget goes first: if it throws, bytes_ still matches what was taken.
    if (budget_) budget_->take(bytes);
    bytes_ += bytes;
}

void MemoryCharge::resize(std::uint64_t bytes) {
    if (bytes > bytes_) {
        grow(bytes - bytes_);
    } else if (bytes < bytes_) {
        if (budget_) budget_->give(bytes_ - bytes);
        bytes_ = bytes;
    }
}

}  // namespace platform
