#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/detail/HugePages.h"

// An open-addressing map from 32- or 64-bit keys to object numbers, used to
// unique equal numbers while writing: one probe sequence per lookup, no node
// per entry, 8 bytes a slot for 32-bit keys. And a direct table for keys below
// a limit, 4 bytes a key, for numbers like the 1 ... n of an id column.
namespace platform::detail {

// Zero-filled memory. Large blocks are mapped from the kernel, so a page costs
// memory only once something is written to it; `release` hands pages back early.
// A table whose lookups land anywhere in it asks for huge pages: with small
// pages most of those lookups would also miss the address translation cache.
class ZeroedMemory {
public:
    ZeroedMemory() = default;
    explicit ZeroedMemory(std::size_t bytes, bool hugePages = false) : bytes_(bytes) {
        if (bytes == 0) return;
        constexpr std::size_t hugePage = std::size_t{2} << 20;
        if (hugePages && bytes >= hugePage) {
            // Taken from the heap: the memory of a table given back while
            // doubling is used again rather than faulted in anew.
            data_ = std::aligned_alloc(hugePage, (bytes + hugePage - 1) & ~(hugePage - 1));
            if (data_ == nullptr) throw std::bad_alloc();
            adviseHugePages(data_, bytes);
            std::memset(data_, 0, bytes);
            return;
        }
        if (bytes >= mappedBytes) {
            void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            data_ = p;
            mapped_ = true;
            releasedFrom_ = (bytes + 4095) & ~std::size_t{4095};
        } else {
            data_ = std::calloc(bytes, 1);
            if (data_ == nullptr) throw std::bad_alloc();
        }
    }
    ZeroedMemory(ZeroedMemory&& other) noexcept { swap(other); }
    ZeroedMemory& operator=(ZeroedMemory&& other) noexcept {
        ZeroedMemory(std::move(other)).swap(*this);
        return *this;
    }
    ZeroedMemory(const ZeroedMemory&) = delete;
    ZeroedMemory& operator=(const ZeroedMemory&) = delete;
    ~ZeroedMemory() {
        if (mapped_) {
            ::munmap(data_, bytes_);
        } else {
            std::free(data_);
        }
    }

    void* data() const { return data_; }

    // Gives back the whole pages of bytes [0, end) that are done with; they read as zeros again.
    void release(std::size_t end) {
        constexpr std::size_t page = 4096;
        end &= ~(page - 1);
        if (!mapped_ || end <= released_) return;
        ::madvise(static_cast<char*>(data_) + released_, end - released_, MADV_DONTNEED);
        released_ = end;
    }

    // Gives back the whole pages from byte `begin` to the end, which are done
    // with; they read as zeros again. Only memory mapped for itself goes back.
    void releaseFrom(std::size_t begin) {
        constexpr std::size_t page = 4096;
        begin = (begin + page - 1) & ~(page - 1);
        if (!mapped_ || begin >= releasedFrom_) return;
        ::madvise(static_cast<char*>(data_) + begin, releasedFrom_ - begin, MADV_DONTNEED);
        releasedFrom_ = begin;
    }

private:
    static constexpr std::size_t mappedBytes = std::size_t{1} << 20;

    void swap(ZeroedMemory& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(bytes_, other.bytes_);
        std::swap(released_, other.released_);
        std::swap(releasedFrom_, other.releasedFrom_);
        std::swap(mapped_, other.mapped_);
    }

    void* data_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t released_ = 0;
    std::size_t releasedFrom_ = 0;  // the pages from here on were given back (releaseFrom)
    bool mapped_ = false;
};

template <typename Key>
class FlatMap {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    // The number stored for `key`; when there is none, stores `value` and returns `none`.
    std::uint32_t findOrInsert(Key key, std::uint32_t value) {
        if ((size_ + 1) * 10 > capacity_ * 7) grow();
        std::size_t i = slotOf(key);
        Slot* slots = this->slots();
        while (true) {
            Slot& slot = slots[i];
            if (slot.stored == empty) {
                slot.key = key;
                slot.stored = value + 1;
                ++size_;
                return none;
            }
            if (slot.key == key) return slot.stored - 1;
            i = (i + 1) & mask_;
        }
    }

    // The number stored for `key`, or `none`. Lookups may run on several threads
    // at once while nothing is inserted.
    std::uint32_t find(Key key) const {
        if (capacity_ == 0) return none;
        std::size_t i = slotOf(key);
        const Slot* slots = this->slots();
        while (true) {
            const Slot& slot = slots[i];
            if (slot.stored == empty) return none;
            if (slot.key == key) return slot.stored - 1;
            i = (i + 1) & mask_;
        }
    }

    std::size_t size() const { return size_; }

    // Gives `key`, which must be stored, the number `value` instead.
    void renumber(Key key, std::uint32_t value) {
        std::size_t i = slotOf(key);
        Slot* slots = this->slots();
        while (slots[i].key != key || slots[i].stored == empty)
            i = (i + 1) & mask_;
        slots[i].stored = value + 1;
    }

    // Starts loading the slot where `key` would be, for a lookup soon after.
    void prefetch(Key key) const {
        if (capacity_ != 0) __builtin_prefetch(&slots()[slotOf(key)]);
    }

    // Calls visit(key, number) for every key stored.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        const Slot* slots = this->slots();
        for (std::size_t i = 0; i < capacity_; ++i)
            if (slots[i].stored != empty) visit(slots[i].key, slots[i].stored - 1);
    }

private:
    // A slot holds its number plus one: zeroed memory is a table of empty slots.
    static constexpr std::uint32_t empty = 0;
    struct Slot {
        Key key;
        std::uint32_t stored;
    };

    Slot* slots() const { return static_cast<Slot*>(memory_.data()); }

    std::size_t slotOf(Key key) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
    }

    // Slots mapped from the kernel go back as they are moved; a table on huge
    // pages comes from the heap, whose memory the next doubling takes again.
    void grow() {
        const std::size_t capacity = capacity_ == 0 ? 1024 : capacity_ * 2;
        ZeroedMemory old(capacity * sizeof(Slot), true);
        std::swap(old, memory_);
        const std::size_t oldCapacity = capacity_;
        capacity_ = capacity;
        mask_ = capacity - 1;
        shift_ = 64 - static_cast<unsigned>(__builtin_ctzll(capacity));
        const Slot* from = static_cast<const Slot*>(old.data());
        Slot* slots = this->slots();
        constexpr std::size_t batch = (std::size_t{2} << 20) / sizeof(Slot);
        for (std::size_t k = 0; k < oldCapacity; ++k) {
            const Slot& slot = from[k];
            if (slot.stored != empty) {
                std::size_t i = slotOf(slot.key);
                while (slots[i].stored != empty)
                    i = (i + 1) & mask_;
                slots[i] = slot;
            }
            if ((k + 1) % batch == 0) old.release((k + 1) * sizeof(Slot));
        }
    }

    ZeroedMemory memory_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
};

// A FlatMap split by key into `shardCount` tables, each of which may be filled on
// a thread of its own (claims of different shards at once, never two in one).
// A table of many keys also grows a shard at a time: each doubling moves and
// holds twice only a part of the keys.
template <typename Key>
class ShardedFlatMap {
public:
    static constexpr std::uint32_t none = FlatMap<Key>::none;
    static constexpr unsigned shardBits = 4;
    static constexpr unsigned shardCount = 1u << shardBits;

    // The shard of a key, from a hash of its own: the tables place keys by the top
    // bits of another, which must still spread the keys of one shard.
    static unsigned shardOf(Key key) {
        return static_cast<unsigned>((static_cast<std::uint64_t>(key) * 0xC2B2AE3D27D4EB4Full) >> (64 - shardBits));
    }

    std::uint32_t findOrInsert(Key key, std::uint32_t value) { return shards_[shardOf(key)].findOrInsert(key, value); }
    std::uint32_t find(Key key) const { return shards_[shardOf(key)].find(key); }
    void prefetch(Key key) const { shards_[shardOf(key)].prefetch(key); }
    FlatMap<Key>& shard(unsigned index) { return shards_[index]; }
    std::size_t size() const {
        std::size_t n = 0;
        for (const FlatMap<Key>& s : shards_)
            n += s.size();
        return n;
    }

private:
    FlatMap<Key> shards_[shardCount];
};

// The keys of a ShardedFlatMap once all are in, read-only and denser: each
// shard's keys in a table about 1.2 times their count (a FlatMap's is 1.4 to
// 2.9 times), a lookup probing on from the key's place scaled to that length.
// Lookups may run on several threads at once.
template <typename Key>
class DenseShardedMap {
public:
    static constexpr std::uint32_t none = FlatMap<Key>::none;
    static constexpr unsigned shardCount = ShardedFlatMap<Key>::shardCount;

    // Room for the keys of `from`, whose shards are then moved in by `fillShard`.
    explicit DenseShardedMap(ShardedFlatMap<Key>& from) {
        std::size_t total = 0;
        for (unsigned s = 0; s < shardCount; ++s) {
            const std::size_t keys = from.shard(s).size();
            capacity_[s] = keys + keys / 5 + 1;
            first_[s] = total;
            total += capacity_[s];
        }
        memory_ = ZeroedMemory(total * sizeof(Slot), true);
    }

    // Moves the keys of one shard of `from` in, giving that shard's table back;
    // different shards may be moved at once.
    void fillShard(ShardedFlatMap<Key>& from, unsigned shard) {
        Slot* slots = this->slots(shard);
        const std::size_t capacity = capacity_[shard];
        from.shard(shard).forEach([&](Key key, std::uint32_t number) {
            std::size_t i = placeOf(shard, key);
            while (slots[i].stored != empty)
                i = i + 1 == capacity ? 0 : i + 1;
            slots[i] = {key, number + 1};
        });
        from.shard(shard) = FlatMap<Key>();
    }

    // The number stored for `key`, or `none`.
    std::uint32_t find(Key key) const {
        const unsigned shard = ShardedFlatMap<Key>::shardOf(key);
        const Slot* slots = this->slots(shard);
        const std::size_t capacity = capacity_[shard];
        std::size_t i = placeOf(shard, key);
        while (true) {
            const Slot& slot = slots[i];
            if (slot.stored == empty) return none;
            if (slot.key == key) return slot.stored - 1;
            i = i + 1 == capacity ? 0 : i + 1;
        }
    }
    void prefetch(Key key) const {
        const unsigned shard = ShardedFlatMap<Key>::shardOf(key);
        __builtin_prefetch(&slots(shard)[placeOf(shard, key)]);
    }

private:
    static constexpr std::uint32_t empty = 0;
    struct Slot {
        Key key;
        std::uint32_t stored;  // the number plus one
    };

    Slot* slots(unsigned shard) const { return static_cast<Slot*>(memory_.data()) + first_[shard]; }
    std::size_t placeOf(unsigned shard, Key key) const {
        const std::uint64_t hash = (static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 32;
        return static_cast<std::size_t>((hash * capacity_[shard]) >> 32);
    }

    ZeroedMemory memory_;
    std::size_t capacity_[shardCount] = {};
    std::size_t first_[shardCount] = {};
};

// Numbers for the keys 0 ... limit-1, one slot each, found without hashing.
// The table is zeroed memory: only the pages around the keys used cost memory.
class DirectMap {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    DirectMap() = default;
    explicit DirectMap(std::uint64_t limit)
        : memory_(static_cast<std::size_t>(limit) * sizeof(std::uint32_t)), limit_(limit) {}

    bool covers(std::uint64_t key) const { return key < limit_; }

    // As FlatMap's, for covered keys.
    std::uint32_t findOrInsert(std::uint64_t key, std::uint32_t value) {
        std::uint32_t& slot = slots()[key];
        if (slot != 0) return slot - 1;
        slot = value + 1;
        return none;
    }
    std::uint32_t find(std::uint64_t key) const { return slots()[key] - 1; }
    void renumber(std::uint64_t key, std::uint32_t value) { slots()[key] = value + 1; }
    void prefetch(std::uint64_t key) const { __builtin_prefetch(&slots()[key]); }
    // Gives back the slots of the keys from `key` on (whole pages of them), which
    // no lookup will ask for again: they read as having no number.
    void releaseFrom(std::uint64_t key) {
        if (key < limit_) memory_.releaseFrom(static_cast<std::size_t>(key) * sizeof(std::uint32_t));
    }

private:
    std::uint32_t* slots() const { return static_cast<std::uint32_t*>(memory_.data()); }

    ZeroedMemory memory_;
    std::uint64_t limit_ = 0;
};

}  // namespace platform::detail
