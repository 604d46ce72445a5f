#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An open-addressing map from 32- or 64-bit keys to object numbers, used to
// unique equal numbers while writing: one probe sequence per lookup, no node
// per entry, 8 bytes a slot for 32-bit keys.
namespace platform::detail {

template <typename Key>
class FlatMap {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    // The number stored for `key`; when there is none, stores `value` and returns `none`.
    std::uint32_t findOrInsert(Key key, std::uint32_t value) {
        if ((size_ + 1) * 10 > slots_.size() * 7) grow();
        std::size_t i = slotOf(key);
        while (true) {
            Slot& slot = slots_[i];
            if (slot.value == none) {
                slot.key = key;
                slot.value = value;
                ++size_;
                return none;
            }
            if (slot.key == key) return slot.value;
            i = (i + 1) & mask_;
        }
    }

    std::size_t size() const { return size_; }

private:
    struct Slot {
        Key key;
        std::uint32_t value;
    };

    std::size_t slotOf(Key key) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    void grow() {
        const std::size_t capacity = slots_.empty() ? 1024 : slots_.size() * 2;
        std::vector<Slot> old(capacity, Slot{Key{}, none});
        old.swap(slots_);
        mask_ = capacity - 1;
        shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(capacity));
        for (const Slot& slot : old) {
            if (slot.value == none) continue;
            std::size_t i = slotOf(slot.key);
            while (slots_[i].value != none) i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
};

}  // namespace platform::detail
