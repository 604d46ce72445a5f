#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/detail/HugePages.h"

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
        if ((size_ + 1) * 10 > capacity_ * 7) grow();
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

    // The number stored for `key`, or `none`. Lookups may run on several threads
    // at once while nothing is inserted.
    std::uint32_t find(Key key) const {
        if (capacity_ == 0) return none;
        std::size_t i = slotOf(key);
        while (true) {
            const Slot& slot = slots_[i];
            if (slot.value == none) return none;
            if (slot.key == key) return slot.value;
            i = (i + 1) & mask_;
        }
    }

    std::size_t size() const { return size_; }

    // Starts loading the slot where `key` would be, for a lookup soon after.
    void prefetch(Key key) const {
        if (capacity_ != 0) __builtin_prefetch(&slots_[slotOf(key)]);
    }

private:
    struct Slot {
        Key key;
        std::uint32_t value;
    };

    std::size_t slotOf(Key key) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    struct Free {
        void operator()(Slot* p) const { std::free(p); }
    };
    using Slots = std::unique_ptr<Slot[], Free>;

    // Large tables ask for huge pages: lookups land anywhere in the table, and
    // with small pages most of them would also miss the address translation cache.
    static Slots allocate(std::size_t capacity) {
        constexpr std::size_t hugePage = 2u << 20;
        const std::size_t bytes = capacity * sizeof(Slot);
        void* p = nullptr;
        if (bytes >= hugePage) {
            p = std::aligned_alloc(hugePage, bytes);
            adviseHugePages(p, bytes);
        } else {
            p = std::malloc(bytes);
        }
        if (p == nullptr) throw std::bad_alloc();
        Slot* slots = static_cast<Slot*>(p);
        for (std::size_t i = 0; i < capacity; ++i)
            slots[i] = Slot{Key{}, none};
        return Slots(slots);
    }

    void grow() {
        const std::size_t capacity = capacity_ == 0 ? 1024 : capacity_ * 2;
        Slots old = allocate(capacity);
        old.swap(slots_);
        const std::size_t oldCapacity = capacity_;
        capacity_ = capacity;
        mask_ = capacity - 1;
        shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(capacity));
        for (std::size_t k = 0; k < oldCapacity; ++k) {
            const Slot& slot = old[k];
            if (slot.value == none) continue;
            std::size_t i = slotOf(slot.key);
            while (slots_[i].value != none)
                i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }

    Slots slots_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
};

}  // namespace platform::detail
