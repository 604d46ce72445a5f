#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/DecompressionLimits.h"

// The output of the four decoders. The bytes decoded so far lie contiguous in one buffer; a decoder writes at
// end() and then calls advance(). It may write as far as room() without asking, plus `slack` spare bytes
// that copies in whole words may overrun; for more it calls makeRoom(), after which the buffer may have
// moved.
//
// Collecting, every byte stays in the buffer and take() hands them over. Streaming, the buffer hands its
// bytes to a sink whenever it runs full and keeps only the last `history` bytes, which matches may still
// reach back into; a decoder whose matches reach at most `history` bytes back finds them all in the buffer.
//
// Both ways, the limits apply: room() never reaches past the largest output allowed, so a decoder asks
// makeRoom() before it could go further, and that fails; while the first bytes are not yet checked,
// room() ends right behind them, so they are checked as soon as they are out; and the memory the buffer
// touches is taken from the limits' charge before it is touched.
namespace platform::detail {

// Repeats the `length` bytes that start `distance` bytes before `dst`, byte for byte in effect (an overlapping
// match repeats its pattern). May write up to 15 bytes beyond the match.
inline void copyMatch(std::uint8_t* dst, std::size_t distance, std::size_t length) {
    const std::uint8_t* src = dst - distance;
    if (distance >= 16) {
        for (std::size_t i = 0; i < length; i += 16)
            std::memcpy(dst + i, src + i, 16);
    } else if (distance >= 8) {
        for (std::size_t i = 0; i < length; i += 8)
            std::memcpy(dst + i, src + i, 8);
    } else if (distance == 1) {
        std::memset(dst, *src, length);
    } else {
        for (std::size_t i = 0; i < length; ++i)
            dst[i] = src[i];
    }
}

class DecodedOutput {
public:
    static constexpr std::size_t slack = 64;

    // Collecting. `sizeHint`: the expected size, reserved (not touched) up front.
    DecodedOutput(const DecompressionLimits& limits, std::uint64_t sizeHint);
    // Streaming to `sink`, keeping at least `history` earlier bytes.
    DecodedOutput(const DecompressionLimits& limits, const ByteSink& sink, std::size_t history);

    std::uint8_t* data() { return buffer_.data(); }
    std::uint8_t* end() { return buffer_.data() + size_; }
    // Bytes in the buffer: all output when collecting, at least the last `history` bytes when streaming.
    std::size_t size() const { return size_; }
    std::size_t room() const { return end_ - size_; }
    // All bytes produced so far.
    std::uint64_t produced() const { return dropped_ + size_; }

    // Makes room() at least `wanted`. Fails with DecompressionLimitError when the output would grow past its
    // largest size, and with the start check's error when the first bytes are out and do not pass it.
    void makeRoom(std::size_t wanted);
    void advance(std::size_t n) { size_ += n; }
    // At the largest output allowed; refuseMore() is the failure when there is more.
    bool full() const { return produced() == limits_.maximumSize; }
    [[noreturn]] void refuseMore() const;

    // Copies bytes in, in pieces as room allows.
    void append(const std::uint8_t* bytes, std::size_t n);
    // Repeats the `n` bytes that start `distance` bytes back (1 <= distance <= size()), in pieces as room
    // allows; may write `slack` bytes past what it adds.
    void appendMatch(std::size_t distance, std::size_t n);

    // The end of the stream: the start check runs if it has not, then collecting hands over the bytes,
    // streaming gives the sink what it has not had.
    std::vector<std::uint8_t> take();
    void finish();

private:
    void checkStart();
    void setEnd();
    // Resizes the buffer, its memory taken from the limits' charge first.
    void resizeBuffer(std::size_t size);

    const DecompressionLimits& limits_;
    const ByteSink* sink_ = nullptr;
    std::size_t history_ = 0;
    std::vector<std::uint8_t> buffer_;  // size: writable bytes plus slack
    std::size_t size_ = 0;
    std::size_t end_ = 0;
    std::size_t sent_ = 0;       // streaming: bytes at the front of the buffer the sink has had
    std::uint64_t dropped_ = 0;  // streaming: bytes gone from the front of the buffer
    bool startChecked_ = false;
};

}  // namespace platform::detail
