#pragma once

#include "platform/DecompressionLimits.h"
#include "platform/detail/BigEndian.h"
#include "platform/detail/FlatMap.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The writing core of the binary property list: objects are numbered in
// pre-order (a container before its children, a dictionary's keys before its
// values) and written in that order. Equal strings, numbers, dates and data
// are written once and referenced again, as the platform's writer does;
// `true` and `false` are single objects; containers and UIDs are never shared.
//
// The caller first gives upper bounds of the object count, the references and
// the bytes of the list, so references can be written at their final width as
// the children are numbered; when uniquing leaves fewer objects than the bound,
// `finish` narrows the references in place to the smallest width.
namespace platform::detail {

struct PlistBounds {
    std::uint64_t objects = 0;     // objects the list can hold at most
    std::uint64_t references = 0;  // references inside containers
    std::uint64_t bytes = 0;       // object bytes other than references

    void addScalar(std::uint64_t maxBytes) { objects += 1, bytes += maxBytes; }
    void addContainer(std::uint64_t refs) { objects += 1, references += refs, bytes += 10; }
    void add(const PlistBounds& other, std::uint64_t times = 1);
};

class PlistBuilder {
public:
    static constexpr std::uint32_t noObject = 0xFFFFFFFFu;
    static constexpr std::uint64_t maximumBytes = 8ull << 30;

    // Appends the list to `out`; its offsets count from where it starts there.
    // Lists whose bound exceeds `maximumBytes` are refused with an EncodingError.
    PlistBuilder(std::vector<std::uint8_t>& out, const PlistBounds& bounds);

    // Numbers a container and reserves its references; returns its number.
    // `slots` receives where the references go.
    std::uint32_t beginArray(std::uint64_t count, std::size_t& slots) { return beginContainer(0xA0, count, slots); }
    std::uint32_t beginSet(std::uint64_t count, std::size_t& slots) { return beginContainer(0xC0, count, slots); }
    // A dictionary's key i goes to slot i, its value i to slot count + i.
    std::uint32_t beginDictionary(std::uint64_t count, std::size_t& slots) {
        return beginContainer(0xD0, count, slots);
    }
    void setReference(std::size_t slots, std::uint64_t index, std::uint32_t object) {
        std::uint8_t* p = out_.data() + slots + index * refSize_;
        switch (refSize_) {
            case 1:
                p[0] = static_cast<std::uint8_t>(object);
                break;
            case 2:
                p[0] = static_cast<std::uint8_t>(object >> 8);
                p[1] = static_cast<std::uint8_t>(object);
                break;
            case 4: {
                const std::uint32_t be = __builtin_bswap32(object);
                std::memcpy(p, &be, 4);
                break;
            }
            default:
                writeBigEndian(p, object, refSize_);
        }
    }

    std::uint32_t null();
    std::uint32_t boolean(bool flag);
    std::uint32_t integer(std::int64_t value);
    std::uint32_t unsignedInteger(std::uint64_t value);  // the 16-byte form
    std::uint32_t float32(float value) { return float32Bits(std::bit_cast<std::uint32_t>(value)); }
    std::uint32_t float32Bits(std::uint32_t bits);
    std::uint32_t float64(double value) { return float64Bits(std::bit_cast<std::uint64_t>(value)); }
    std::uint32_t float64Bits(std::uint64_t bits);
    std::uint32_t date(double secondsSinceReferenceDate);
    // Start loading what a lookup of this number will touch.
    void prefetchFloat32(std::uint32_t bits) const {
        if (denseFloat32s_) {
            denseFloat32s_->prefetch(bits);
        } else {
            float32s_.prefetch(bits);
        }
    }
    void prefetchFloat64(std::uint64_t bits) const { float64s_.prefetch(bits); }
    void prefetchInteger(std::int64_t value) const {
        const auto pattern = static_cast<std::uint64_t>(value);
        if (directIntegers_.covers(pattern)) {
            directIntegers_.prefetch(pattern);
        } else if (pattern <= 0xFFFFFFFFull) {
            smallIntegers_.prefetch(static_cast<std::uint32_t>(pattern));
        } else {
            largeIntegers_.prefetch(pattern);
        }
    }
    // The object of a number already written, or noObject; safe on several
    // threads at once while no object is added.
    std::uint32_t findFloat32(std::uint32_t bits) const {
        return denseFloat32s_ ? denseFloat32s_->find(bits) : float32s_.find(bits);
    }
    std::uint32_t findFloat64(std::uint64_t bits) const { return float64s_.find(bits); }
    std::uint32_t findInteger(std::int64_t value) const {
        const auto pattern = static_cast<std::uint64_t>(value);
        if (directIntegers_.covers(pattern)) return directIntegers_.find(pattern);
        return pattern <= 0xFFFFFFFFull ? smallIntegers_.find(static_cast<std::uint32_t>(pattern))
                                        : largeIntegers_.find(pattern);
    }
    std::uint32_t findUnsignedInteger(std::uint64_t value) const { return sixteenByteIntegers_.find(value); }
    std::uint32_t findNullMarker() const { return nullMarker_; }
    std::uint32_t findBoolean(bool flag) const { return flag ? true_ : false_; }
    // Whether an integer's object is looked up in the direct table (see deferred columns).
    bool isDirectInteger(std::int64_t value) const { return static_cast<std::uint64_t>(value) < directIntegerLimit(); }

    // Numbers new to the list written on several threads. The caller numbers
    // them in the order a front-to-back pass meets them: `claim*` gives the
    // value the object `number` and returns noObject, or returns the object the
    // value already has. `appendObjects` then makes room after the last object
    // for the `objects` claimed, `bytes` long in all, and returns where the first
    // goes; `placeObject` records an object's place and returns where to write
    // it. Claims run on one thread; placing and writing may run on several at
    // once, each object placed once.
    std::uint32_t claimFloat32(std::uint32_t bits, std::uint32_t number) { return float32s_.findOrInsert(bits, number); }
    std::uint32_t claimFloat64(std::uint64_t bits, std::uint32_t number) { return float64s_.findOrInsert(bits, number); }
    // Claims of 4-byte floats on several threads at once: each thread claims only
    // the values of its own shard (`float32Shard`), with any number, and once all
    // are claimed the new values are given their numbers with `renumberFloat32`
    // (again one thread per shard).
    static constexpr unsigned float32Shards = ShardedFlatMap<std::uint32_t>::shardCount;
    static unsigned float32Shard(std::uint32_t bits) { return ShardedFlatMap<std::uint32_t>::shardOf(bits); }
    void prepareFloat32Claims() {}
    std::uint32_t claimFloat32InShard(unsigned shard, std::uint32_t bits, std::uint32_t number) {
        return float32s_.shard(shard).findOrInsert(bits, number);
    }
    void renumberFloat32InShard(unsigned shard, std::uint32_t bits, std::uint32_t number) {
        float32s_.shard(shard).renumber(bits, number);
    }
    std::uint32_t claimInteger(std::int64_t value, std::uint32_t number) {
        const auto pattern = static_cast<std::uint64_t>(value);
        if (!directIntegersMade_) makeDirectIntegers();
        if (directIntegers_.covers(pattern)) return directIntegers_.findOrInsert(pattern, number);
        return pattern <= 0xFFFFFFFFull ? smallIntegers_.findOrInsert(static_cast<std::uint32_t>(pattern), number)
                                        : largeIntegers_.findOrInsert(pattern, number);
    }
    // The same for integers, by the shard of their bit pattern; `prepareIntegerClaims` first.
    static constexpr unsigned integerShards = ShardedFlatMap<std::uint64_t>::shardCount;
    // Keys of the direct table go by runs of a few pages, so that a shard's
    // claims stay near each other there.
    unsigned integerShard(std::int64_t value) const {
        const auto pattern = static_cast<std::uint64_t>(value);
        if (directIntegers_.covers(pattern)) return static_cast<unsigned>((pattern >> 12) % integerShards);
        return ShardedFlatMap<std::uint64_t>::shardOf(pattern);
    }
    void prepareIntegerClaims() {
        if (!directIntegersMade_) makeDirectIntegers();
    }
    std::uint32_t claimIntegerInShard(unsigned shard, std::int64_t value, std::uint32_t number) {
        const auto pattern = static_cast<std::uint64_t>(value);
        if (directIntegers_.covers(pattern)) return directIntegers_.findOrInsert(pattern, number);
        return pattern <= 0xFFFFFFFFull
                   ? smallIntegers_.shard(shard).findOrInsert(static_cast<std::uint32_t>(pattern), number)
                   : largeIntegers_.shard(shard).findOrInsert(pattern, number);
    }
    void renumberIntegerInShard(unsigned shard, std::int64_t value, std::uint32_t number) {
        const auto pattern = static_cast<std::uint64_t>(value);
        if (directIntegers_.covers(pattern)) {
            directIntegers_.renumber(pattern, number);
        } else if (pattern <= 0xFFFFFFFFull) {
            smallIntegers_.shard(shard).renumber(static_cast<std::uint32_t>(pattern), number);
        } else {
            largeIntegers_.shard(shard).renumber(pattern, number);
        }
    }
    std::uint32_t claimUnsignedInteger(std::uint64_t value, std::uint32_t number) {
        return sixteenByteIntegers_.findOrInsert(value, number);
    }
    std::uint32_t claimNullMarker(std::uint32_t number);
    // The marker claimed last gets the number `number` instead.
    void renumberNullMarker(std::uint32_t number);
    std::uint32_t objectCount() const { return count_; }
    std::size_t appendObjects(std::uint32_t objects, std::uint64_t bytes);
    // `bytes`, the object's length, is below longLength: the objects placed
    // here are single numbers.
    std::uint8_t* placeObject(std::uint32_t number, std::size_t at, std::size_t bytes) {
        if (bytes >= longLength) throw std::logic_error("a placed object longer than a single number");
        recordObject(number, at - start_ + runBytes_, bytes);
        return out_.data() + at;
    }
    // In a streamed list, objects claimed this way need not be held at all:
    // `appendRun` numbers `objects` objects after the last one, `bytes` long in
    // all, in pieces whose first objects and bytes are `pieces` (in order,
    // counted from the run's start), and keeps none of their bytes. As the list
    // streams, `write(k, first, end, at)` writes the objects [first, end) of
    // piece k at `at` again, several pieces at once. Returns the offset of the
    // run's first byte in the list, from which `recordObject` takes each
    // object's place.
    struct RunPiece {
        std::uint32_t firstNumber;
        std::uint64_t firstByte;
    };
    using RunWriter = std::function<void(std::size_t piece, std::uint32_t first, std::uint32_t end, std::uint8_t* at)>;
    std::uint64_t appendRun(std::uint32_t objects, std::uint64_t bytes, std::vector<RunPiece> pieces, RunWriter write);
    void recordObject(std::uint32_t number, std::uint64_t offset, std::size_t bytes) {
        if (bytes >= longLength) throw std::logic_error("a placed object longer than a single number");
        if ((number & offsetMarkMask) == 0) offsetMarks_[number >> offsetMarkShift] = offset;
        lengths_[number] = static_cast<std::uint8_t>(bytes);
    }
    // The bytes of single numbers, as the writing functions above append them.
    static constexpr std::size_t float32Bytes = 5, float64Bytes = 9, sixteenByteIntegerBytes = 17, nullMarkerBytes = 6;
    static std::size_t integerBytes(std::int64_t value) { return 1 + byteWidthFor(static_cast<std::uint64_t>(value)); }
    static void writeFloat32(std::uint8_t* at, std::uint32_t bits);
    static void writeFloat64(std::uint8_t* at, std::uint64_t bits);
    static void writeInteger(std::uint8_t* at, std::int64_t value);
    static void writeSixteenByteInteger(std::uint8_t* at, std::uint64_t value);
    static void writeNullMarker(std::uint8_t* at);

    // Long columns look their elements up on up to `threads` threads (0: every
    // core, 1: the calling thread alone) in pieces of `pieceElements`; the
    // bytes written are the same whatever the two.
    void setColumnThreads(unsigned threads, std::size_t pieceElements) {
        columnThreads_ = threads;
        columnPiece_ = pieceElements == 0 ? 1 : pieceElements;
    }
    unsigned columnThreads() const { return columnThreads_; }
    std::size_t columnPiece() const { return columnPiece_; }

    // UTF-8 text, written as ASCII or UTF-16. Throws EncodingError on malformed UTF-8.
    std::uint32_t string(std::string_view utf8);
    std::uint32_t data(std::span<const std::uint8_t> bytes);
    std::uint32_t uid(std::uint32_t value);
    // The string "$null".
    std::uint32_t nullMarker();

    // Writes the offset table and trailer (top object 0).
    void finish();

    // Writing to a stream instead: a column's references are not kept but
    // written again by `references(begin, end, width, at)` (elements [begin,
    // end) at `width` bytes each, from `at`) as the list is handed on, and
    // every reference goes out at its final width. The list's bytes are those
    // `finish` gives, but the list is never held whole. Call `streamedSize`
    // and `stream` instead of `finish`; `stream` may be called again.
    // Data objects of `referencedDataBytes` or more are not copied into such a
    // list either: their bytes are handed on from the caller's memory, which
    // must stay as it is while the list is streamed.
    using ReferenceWriter = std::function<void(std::size_t begin, std::size_t end, unsigned width, std::uint8_t* at)>;
    static constexpr std::size_t referencedDataBytes = std::size_t{64} << 10;
    // Lists whose buffer holds at least this much give their bytes back as they
    // stream, when asked to (see `stream`); a buffer this large is mapped for itself.
    static constexpr std::size_t releasedListBytes = std::size_t{64} << 20;
    void deferColumns(bool defer) { deferColumns_ = defer; }
    // Once every object of a streamed list is numbered, and before it streams:
    // the table of 4-byte floats, which the columns look their elements up in
    // again as the list goes out, is made read-only and denser. No number may
    // be added afterwards. Returns whether a table was compacted (its old memory freed).
    bool compactTables();
    bool defersColumns() const { return deferColumns_; }
    // `directKeys` bounds the integers of the direct table that the column's
    // references and its new objects look up (0: none): once every column that
    // looks up a key has gone out, a list streamed with `release` gives the
    // table's pages of that key back.
    std::uint32_t beginDeferredArray(std::uint64_t count, ReferenceWriter references, std::uint64_t directKeys = 0);
    // A data object of a streamed list whose bytes are made only as the list is
    // handed on: `produce` hands them to the sink it gets and returns their
    // length, at most `bound` (at least referencedDataBytes), or nothing when it
    // cannot make them that way. The object's length goes out at the width of
    // `bound` and is corrected afterwards through `patch` (see `stream`). Such
    // objects are never shared with equal data.
    using Sink = std::function<void(std::span<const std::uint8_t>)>;
    using Producer = std::function<std::optional<std::uint64_t>(const Sink& sink)>;
    std::uint32_t producedData(std::uint64_t bound, Producer produce);
    bool hasProducedData() const { return produced_ != 0; }
    // The streamed list's length; with produced data, the most it can be (each as long as its bound).
    std::uint64_t streamedSize() const;
    // Hands the list to `sink`. With produced data, `patch(at, bytes)` is told
    // to overwrite the bytes from `at` (counted from the list's first byte) with
    // `bytes`, at the same length, once they are known, and the list's length is
    // returned. When the list would differ from the one written whole (a
    // produced object's length needs another width, is below
    // referencedDataBytes, or equals another large data object's, so that the two
    // could be one; or a producer gave nothing) it throws platform::StreamedListChanged
    // after handing on a part: the caller starts again without producers.
    //
    // With `release`, the list's own bytes go back to the system as they are
    // handed on (the objects numbered stay numbered, so the references still
    // come out): a large list then never stands whole beside what it is handed
    // to. Such a list cannot be streamed again.
    //
    // With `room`, the bytes are made straight in the room it lends instead of
    // being gathered for `sink` (which is then not called); not for a list with
    // produced data.
    std::uint64_t stream(const Sink& sink,
                         const std::function<void(std::uint64_t at, std::span<const std::uint8_t> bytes)>& patch = {},
                         bool release = false, ByteRoom* room = nullptr) const;

    // An upper bound of the bytes of a whole list with these bounds.
    static std::uint64_t totalBytesBound(const PlistBounds& bounds);

    // Bounds for single objects.
    static std::uint64_t stringBytesBound(std::string_view utf8) { return 10 + 2 * std::uint64_t(utf8.size()); }
    static std::uint64_t dataBytesBound(std::size_t n) { return 10 + n; }

private:
    std::uint32_t beginContainer(std::uint8_t marker, std::uint64_t count, std::size_t& slots);
    std::uint32_t newObject();
    void appendCount(std::uint8_t marker, std::uint64_t count);
    void appendUnsigned(std::uint8_t marker, std::uint64_t value, unsigned width);
    std::uint32_t uniqueBytes(std::size_t start, std::unordered_multimap<std::size_t, std::uint32_t>& table);
    std::uint32_t referencedData(std::span<const std::uint8_t> bytes);
    // Records a new object at `offset`: the one before it ends there.
    std::uint32_t addObjectAt(std::uint64_t offset);
    // The last object ends at `offset`.
    void endLastObjectAt(std::uint64_t offset);
    std::uint64_t offsetOf(std::uint32_t object) const;
    // Where in the list's buffer (from its start) an object lies that is in no run.
    std::uint64_t heldOffsetOf(std::uint32_t object) const;
    // Whether an object is one of a run's, whose bytes are not held.
    bool inRun(std::uint32_t object) const;
    // The list's length so far, runs included.
    std::uint64_t listEnd() const { return out_.size() - start_ + runBytes_; }
    // The length of an object that is not the last one.
    std::uint64_t lengthOf(std::uint32_t object) const;
    void narrowReferences(unsigned width);

    // The streamed form's widths, and each container's bytes there.
    struct StreamLayout {
        unsigned referenceWidth;
        unsigned offsetWidth;
        std::uint64_t tableOffset;
    };
    struct ContainerBytes {
        std::uint64_t header;  // marker and count
        std::uint64_t references;
        std::size_t deferred;  // its place in deferred_, or SIZE_MAX
    };
    ContainerBytes containerBytes(std::uint32_t object, std::size_t& nextDeferred) const;
    StreamLayout streamLayout() const;

    std::vector<std::uint8_t>& out_;
    std::size_t start_;
    unsigned refSize_;
    std::uint64_t referenceLimit_;  // objects the reference width can number
    std::uint32_t count_ = 0;
    // The objects lie one after the other in number order, so their offsets
    // are held as each object's length (longLength: see longLengths_), a byte
    // for most, and the offset of every object whose number is a multiple of
    // 2^offsetMarkShift. The last object's length is open until the next one
    // starts; `lastFrom_` is its offset, unknown (noOffset) after objects placed
    // by appendObjects, whose lengths are known.
    static constexpr unsigned offsetMarkShift = 6;
    static constexpr std::uint32_t offsetMarkMask = (1u << offsetMarkShift) - 1;
    static constexpr std::uint8_t longLength = 0xFF;
    static constexpr std::uint64_t noOffset = ~std::uint64_t{0};
    std::vector<std::uint8_t> lengths_;
    std::vector<std::uint64_t> offsetMarks_;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> longLengths_;  // in number order
    std::uint64_t lastFrom_ = noOffset;

    ShardedFlatMap<std::uint32_t> float32s_;
    std::unique_ptr<DenseShardedMap<std::uint32_t>> denseFloat32s_;  // float32s_ once compacted
    FlatMap<std::uint64_t> float64s_;
    // Integers below the object bound (ids, counts, codes) are looked up
    // directly; the table is made with the first integer.
    void makeDirectIntegers();
    std::uint64_t directIntegerLimit() const;
    std::uint64_t objectBound_;
    bool directIntegersMade_ = false;
    // Mutable: a list streamed for the last time gives back the pages no column still looks up.
    mutable DirectMap directIntegers_;
    ShardedFlatMap<std::uint32_t> smallIntegers_;  // the rest of 0 ... 2^32-1
    ShardedFlatMap<std::uint64_t> largeIntegers_;  // 8-byte forms
    FlatMap<std::uint64_t> sixteenByteIntegers_;
    FlatMap<std::uint64_t> dates_;
    std::unordered_multimap<std::size_t, std::uint32_t> strings_;
    std::unordered_multimap<std::size_t, std::uint32_t> datas_;
    std::uint32_t true_ = noObject;
    std::uint32_t false_ = noObject;
    std::uint32_t nullMarker_ = noObject;
    struct DeferredColumn {
        std::uint32_t object;
        std::uint64_t count;
        ReferenceWriter references;
        std::uint64_t directKeys;
    };
    bool deferColumns_ = false;
    std::vector<std::uint32_t> containers_;  // in number order
    std::vector<DeferredColumn> deferred_;   // in number order
    struct ReferencedData {
        std::uint32_t object;
        std::span<const std::uint8_t> bytes;
        std::size_t hash;
        std::uint64_t size;  // the bytes' length, or a produced object's bound
        Producer produce;    // for a produced object
    };
    std::size_t produced_ = 0;
    StreamLayout streamLayout(const std::vector<std::uint64_t>& dataSizes) const;
    std::vector<ReferencedData> referencedData_;  // in number order
    struct ObjectRun {
        std::uint32_t first;       // its first object
        std::uint32_t count;       // its objects
        std::uint64_t bytes;       // their bytes
        std::uint64_t heldAt;      // the place in the buffer where they would lie
        std::uint64_t runsBefore;  // the bytes of the runs before it
        std::vector<RunPiece> pieces;
        RunWriter write;
    };
    std::vector<ObjectRun> runs_;    // in number order
    std::uint64_t runBytes_ = 0;     // all runs' bytes
    mutable bool released_ = false;  // the list's bytes were given back while streamed
    unsigned columnThreads_ = 0;
    std::size_t columnPiece_ = std::size_t{1} << 16;
};

}  // namespace platform::detail
