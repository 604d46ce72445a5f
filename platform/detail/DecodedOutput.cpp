#include "platform/detail/DecodedOutput.h"

#include <algorithm>
#include <string>

#include "platform/detail/HugePages.h"

namespace platform {

DecompressionLimitError::DecompressionLimitError(std::uint64_t maximumSize)
    : CompressionError("the stream unpacks to more than " + std::to_string(maximumSize) +
                       " bytes, the most allowed here"),
      maximumSize_(maximumSize) {}

namespace detail {

namespace {

// Streaming hands its bytes on in pieces of about this size.
constexpr std::size_t kStep = std::size_t{1} << 20;
// Collecting fills this much more of the buffer (with zeros) at a time, little enough to stay in the cache
// until the decoder writes it; the room reserved behind it grows by doubling.
constexpr std::size_t kFill = std::size_t{256} * 1024;
// The first part of a buffer filled: a short output touches a few pages, not the megabyte.
constexpr std::size_t kFirstWindow = std::size_t{4} * 1024;
// The most address space a charged buffer reserves up front.
constexpr std::uint64_t kLargestReservation = std::uint64_t{1} << 30;

}  // namespace

DecodedOutput::DecodedOutput(const DecompressionLimits& limits, std::uint64_t sizeHint)
    : limits_(limits), startChecked_(!limits.checkStart || limits.startSize == 0) {
    std::uint64_t expected = std::min(sizeHint, limits.maximumSize);
    // Charged by the bytes it touches, the buffer may as well reserve the room the budget leaves (up to a
    // gigabyte): reserved memory is not touched, and a buffer that never moves never holds its bytes twice.
    if (limits.memory) {
        const std::uint64_t room = std::min(limits.memory->available(), kLargestReservation);
        expected = std::min(limits.maximumSize, std::max(expected, room));
    }
    buffer_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected, SIZE_MAX - slack)) + slack);
    adviseHugePages(buffer_.data(), buffer_.capacity());
    resizeBuffer(slack);
    setEnd();
}

DecodedOutput::DecodedOutput(const DecompressionLimits& limits, const ByteSink& sink, std::size_t history)
    : limits_(limits), sink_(&sink), history_(history), startChecked_(!limits.checkStart || limits.startSize == 0) {
    // The window is reserved whole but filled as the output comes: a short stream touches a few pages of
    // it, not the megabyte.
    buffer_.reserve(history + kStep + slack);
    resizeBuffer(std::min(history + kStep, kFirstWindow) + slack);
    setEnd();
}

void DecodedOutput::resizeBuffer(std::size_t size) {
    if (limits_.memory && size > limits_.memory->bytes()) limits_.memory->resize(size);
    buffer_.resize(size);
}

void DecodedOutput::setEnd() {
    std::size_t end = buffer_.size() - slack;
    // Never past the largest output allowed (produced() never exceeds it).
    const std::uint64_t allowed = limits_.maximumSize - dropped_;
    if (allowed < end) end = static_cast<std::size_t>(allowed);
    // Not past the first bytes before they are checked, unless a decoder needs a longer piece at once.
    if (!startChecked_ && end > std::max(limits_.startSize, size_)) end = std::max(limits_.startSize, size_);
    end_ = end;
}

void DecodedOutput::checkStart() {
    startChecked_ = true;
    limits_.checkStart(std::span<const std::uint8_t>(buffer_.data(), limits_.startSize));
}

void DecodedOutput::refuseMore() const {
    throw DecompressionLimitError(limits_.maximumSize);
}

void DecodedOutput::makeRoom(std::size_t wanted) {
    if (!startChecked_ && size_ >= limits_.startSize) checkStart();
    if (wanted > limits_.maximumSize - produced()) refuseMore();
    const std::size_t writable = buffer_.size() - slack;
    if (sink_ != nullptr && writable - size_ < wanted && writable < history_ + kStep) {
        // Fill more of the window before handing bytes on: the pieces stay those of a window filled at once.
        const std::size_t window = std::min(history_ + kStep, std::max(size_ + wanted, 2 * writable));
        resizeBuffer(window + slack);
    }
    if (buffer_.size() - slack - size_ < wanted) {
        const std::size_t writable = buffer_.size() - slack;
        if (sink_ != nullptr && startChecked_ && size_ > history_) {
            // Hand the bytes on and keep the last `history` of them at the front.
            (*sink_)(std::span<const std::uint8_t>(buffer_.data() + sent_, size_ - sent_));
            const std::size_t keep = history_;
            std::memmove(buffer_.data(), buffer_.data() + size_ - keep, keep);
            dropped_ += size_ - keep;
            size_ = keep;
            sent_ = keep;
        }
        if (writable - size_ < wanted) {
            std::size_t grow = wanted;
            if (sink_ == nullptr) {
                // A little ahead of need, but not past the room reserved (which would move the buffer) nor the
                // largest output allowed.
                const std::size_t reserved = buffer_.capacity() - slack - size_;
                const std::uint64_t allowed = limits_.maximumSize - produced();
                // A short output fills a few pages: the fill starts small and doubles up to kFill.
                const std::size_t fill = std::min(kFill, std::max(kFirstWindow, size_));
                grow = static_cast<std::size_t>(
                    std::min<std::uint64_t>(std::max(wanted, std::min(fill, reserved)), allowed));
                if (limits_.memory) {
                    // Nor past the memory the budget has left: only what is wanted may fail.
                    const std::uint64_t charged = limits_.memory->bytes();
                    const std::uint64_t spare =
                        limits_.memory->available() + (charged > buffer_.size() ? charged - buffer_.size() : 0);
                    grow = std::max(
                        wanted, static_cast<std::size_t>(std::min<std::uint64_t>(grow, spare + (writable - size_))));
                }
                // Reserve by doubling, but never more than the largest output allowed: left to the vector, the
                // last doubling could take nearly twice the bound.
                const std::size_t needed = size_ + grow + slack;
                if (needed > buffer_.capacity()) {
                    const std::size_t bound = static_cast<std::size_t>(
                        std::min<std::uint64_t>(limits_.maximumSize, SIZE_MAX - slack) + slack);
                    const std::size_t doubled =
                        buffer_.capacity() > SIZE_MAX / 2 ? SIZE_MAX : 2 * buffer_.capacity();
                    // While the vector moves, its bytes are in the old buffer and the new one.
                    MemoryCharge moving(limits_.memory ? limits_.memory->budget() : nullptr);
                    moving.grow(buffer_.size());
                    buffer_.reserve(std::max(needed, std::min(doubled, bound)));
                    adviseHugePages(buffer_.data(), buffer_.capacity());
                }
            }
            resizeBuffer(size_ + grow + slack);
        }
    }
    setEnd();
    if (room() < wanted) end_ = size_ + wanted;  // a piece longer than the start check: granted at once
}

void DecodedOutput::append(const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        if (room() == 0) makeRoom(1);
        const std::size_t k = std::min(n, room());
        std::memcpy(end(), bytes, k);
        advance(k);
        bytes += k;
        n -= k;
    }
}

void DecodedOutput::appendMatch(std::size_t distance, std::size_t n) {
    while (n > 0) {
        if (room() == 0) makeRoom(1);
        const std::size_t k = std::min(n, room());
        copyMatch(end(), distance, k);
        advance(k);
        n -= k;
    }
}

std::vector<std::uint8_t> DecodedOutput::take() {
    if (!startChecked_ && size_ >= limits_.startSize) checkStart();
    buffer_.resize(size_);
    size_ = end_ = 0;
    return std::move(buffer_);
}

void DecodedOutput::finish() {
    if (!startChecked_ && size_ >= limits_.startSize) checkStart();
    if (size_ > sent_) (*sink_)(std::span<const std::uint8_t>(buffer_.data() + sent_, size_ - sent_));
    sent_ = size_;
}

}  // namespace detail
}  // namespace platform
