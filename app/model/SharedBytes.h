#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace corvelian {

// Bytes shared without copying: a view into a buffer that the view keeps alive.
// A simulation's kept ion blob is such a view into the document file it was
// read from, so opening a document holds the blobs only once. An empty
// SharedBytes stands for no bytes at all (absent data).
class SharedBytes {
public:
    SharedBytes() = default;
    explicit SharedBytes(std::vector<std::uint8_t> bytes) {
        auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
        bytes_ = std::span<const std::uint8_t>(*owned);
        owner_ = std::move(owned);
    }
    // A view of bytes that owner keeps alive.
    SharedBytes(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes)
        : owner_(std::move(owner)), bytes_(bytes) {}

    explicit operator bool() const { return owner_ != nullptr; }
    std::span<const std::uint8_t> span() const { return bytes_; }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    std::vector<std::uint8_t> toVector() const { return {bytes_.begin(), bytes_.end()}; }

    friend bool operator==(const SharedBytes& a, std::span<const std::uint8_t> b) {
        return a.owner_ && std::equal(a.bytes_.begin(), a.bytes_.end(), b.begin(), b.end());
    }
    friend bool operator==(const SharedBytes& a, const std::vector<std::uint8_t>& b) {
        return a == std::span<const std::uint8_t>(b);
    }
    friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
        return a.owner_ && b.owner_ && a == b.bytes_;
    }

private:
    std::shared_ptr<const void> owner_;
    std::span<const std::uint8_t> bytes_;
};

}  // namespace corvelian
