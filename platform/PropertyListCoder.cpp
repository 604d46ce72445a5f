/*
 * Turns C++ values into binary property lists and keyed archives, and reads such lists back.
 * Encoders only fill an `EncodingTree` of numbered nodes; the final call checks the root, adds up
 * size bounds, then walks the tree into a `PlistBuilder`, with long numeric columns filled in
 * pieces on several threads. A streamed archive keeps the objects' numbers and makes column bytes
 * again from the caller's memory as it goes out, so that memory must stay alive and unchanged.
 * Decoders are light cursors over one reader; they share a budget that limits what a list may
 * expand to and carry a path for error messages.
 */
#include "platform/PropertyListCoder.h"

#include "platform/KeyedArchive.h"
#include "platform/Utf8.h"
#include "platform/detail/ParallelPieces.h"
#include "platform/detail/PlistBuilder.h"
#include "platform/detail/Utf.h"
#include "platform/detail/ValueWriting.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace platform {

namespace detail {

namespace {

// Sentinels for a missing link, key or place. Node 0 is the root and key 0 is a real key, so zero
// cannot stand for "none" in the 32-bit fields.
constexpr std::uint32_t noNode = 0xFFFFFFFFu;
constexpr std::uint32_t noKey = 0xFFFFFFFFu;
constexpr std::uint32_t noIndex = 0xFFFFFFFFu;
// Checked by `bounds` when encoding and by `record` and `array` when decoding. These walks recurse
// or nest per level, so the limit also bounds how deep they go.
constexpr unsigned maximumDepth = 512;
// Marks the decoder of the top value, which adds no step to a coding path. It must differ from -1,
// which keyed values carry, and from the places 0 and up of array elements.
constexpr std::int64_t rootIndex = -2;
// Elements a decoding may open beyond one per byte of the list: room for small
// lists, which then fail on their real fault (a cycle nests too deep) first.
constexpr std::uint64_t elementBudgetSlack = 65536;
// The text a decoding may make from the list's strings: this many times the
// list's size, and at least textBudgetLeast bytes.
constexpr std::uint64_t textBudgetFactor = 16;
// 2^24 bytes, 16 MiB. With the factor of 16 this floor decides for lists under 1 MiB: a 100 KiB
// list may make 16 MiB of text, a 2 MiB list 32 MiB.
constexpr std::uint64_t textBudgetLeast = std::uint64_t{1} << 24;

}  // namespace

// The text of a number for messages. `bits` holds the raw pattern, so the type decides the
// reading: 64 set bits give "-1" as integer and "18446744073709551615" as unsignedInteger. Reals
// go through `to_chars`, which gives the shortest text that reads back to the same value.
std::string numberText(const NumberObject& n) {
    char text[64];
    std::to_chars_result r{};
    switch (n.type) {
        case NumberObject::Type::integer:
            return std::to_string(static_cast<std::int64_t>(n.bits));
        case NumberObject::Type::unsignedInteger:
            return std::to_string(n.bits);
        case NumberObject::Type::real32:
            r = std::to_chars(text, text + sizeof text, std::bit_cast<float>(static_cast<std::uint32_t>(n.bits)));
            // `to_chars` writes no terminating zero, so the end it returns sets the length of the
            // string.
            return std::string(text, r.ptr);
        case NumberObject::Type::real64:
            r = std::to_chars(text, text + sizeof text, std::bit_cast<double>(n.bits));
            return std::string(text, r.ptr);
        case NumberObject::Type::boolean:
            return n.bits ? "true" : "false";
        default:
            return "?";
    }
}

// Keeps the address of the vector, as its packed bits offer no element pointer. The vector must
// outlive the encoding, and for a streamed archive the writing as well.
ColumnRef columnRef(const std::vector<bool>& column) {
    ColumnRef ref;
    ref.type = ColumnType::bitVector;
    ref.data = &column;
    ref.count = column.size();
    return ref;
}

// One step of a coding path, linked from the leaf towards the root. Decoders of sibling values
// share their parent's nodes, so going down a level costs one node rather than a copy of the path.
// `index` is -1 for a step by key.
struct PathNode {
    std::shared_ptr<const PathNode> parent;
    std::string key;
    std::int64_t index = -1;
};

// Walks from the leaf up, then reverses, so the path reads from the root down. A null node gives
// the empty path of the top level.
CodingPath pathOf(const PathNode* node) {
    CodingPath path;
    for (; node != nullptr; node = node->parent.get())
        path.push_back({node->key, node->index});
    std::reverse(path.begin(), path.end());
    return path;
}

// The keys of one dictionary beside the references of their values, in file order and with
// duplicates kept. The views point into the list's bytes or into `owned`, a deque so that adding a
// converted key does not move the earlier ones.
struct KeyTable {
    std::vector<std::pair<std::string_view, ObjectRef>> entries;
    std::deque<std::string> owned;  // keys stored in UTF-16, converted
};

// ---------------------------------------------------------------------------
// The tree of an encoding: values are collected first, because the platform's
// writer numbers a dictionary's keys before its values.
//
// A document can hold a million nodes, most of them small numbers under one
// of a few dozen keys, so a node is kept small: its key is a number in the
// tree's table of keys, its children are a chain of siblings, and what it
// holds (a value, a column, data) lies in a table of that kind. Nodes and
// payloads are stored in deques, which grow without moving what they hold.

struct EncodingNode {
    // `unset` is a node that was handed out but has encoded nothing yet. Below the root it is
    // written as an empty dictionary; at the root it is an error.
    enum class Kind : std::uint8_t { unset, value, dictionary, array, column, dataReference, producedData };
    Kind kind = Kind::unset;
    std::uint32_t parent = noNode;
    std::uint32_t key = noKey;       // keyed children: the key's number
    std::uint32_t index = noIndex;   // array elements: the place in the array
    std::uint32_t payload = noNode;  // value, column or data: its place in the tree's table of that kind
    std::uint32_t firstChild = noNode;
    std::uint32_t lastChild = noNode;
    std::uint32_t nextSibling = noNode;
    std::uint32_t childCount = 0;
};

// Nodes name each other by their place in `nodes`, and encoders hold such a number with a pointer
// to the tree. Nodes are therefore never removed: a replaced subtree is only unlinked, and its
// nodes stay behind unreachable.
class EncodingTree {
public:
    // Node 0 is the root; it exists from the start, has no parent and starts as `unset`.
    EncodingTree() { nodes.emplace_back(); }

    // Appends a node as the last child of `parent` in constant time, through `lastChild`. The
    // caller passes a key or an index and the matching sentinel for the other. It does not look
    // for an existing child with that key; `KeyedEncoder::slot` does.
    std::uint32_t add(std::uint32_t parent, std::uint32_t key, std::uint32_t index) {
        const auto number = static_cast<std::uint32_t>(nodes.size());
        EncodingNode& node = nodes.emplace_back();
        node.parent = parent;
        node.key = key;
        node.index = index;
        // Taking this reference while `node` is still in use works because a deque does not move
        // its elements when it grows at the end.
        EncodingNode& p = nodes[parent];
        if (p.lastChild == noNode) {
            p.firstChild = number;
        } else {
            nodes[p.lastChild].nextSibling = number;
        }
        p.lastChild = number;
        ++p.childCount;
        return number;
    }

    // Empties a node and gives it a new kind. Parent, key, index and `nextSibling` stay as they
    // are, so the node keeps its place in its parent's chain; clearing `nextSibling` would cut off
    // the siblings after it.
    void reset(std::uint32_t number, EncodingNode::Kind kind) {
        EncodingNode& node = nodes[number];
        if (node.payload != noNode) {
            // The payload's slot stays, empty: only the node refers to it.
            switch (node.kind) {
                case EncodingNode::Kind::value:
                    values[node.payload] = Value();
                    break;
                case EncodingNode::Kind::column:
                    columns[node.payload] = ColumnRef();
                    break;
                case EncodingNode::Kind::dataReference:
                    datas[node.payload] = {};
                    break;
                case EncodingNode::Kind::producedData:
                    produced[node.payload] = {};
                    break;
                default:
                    break;
            }
        }
        node.kind = kind;
        node.payload = noNode;
        node.firstChild = node.lastChild = noNode;
        node.childCount = 0;
    }

    // Like the three setters after it, this resets the node first, since `reset` clears `payload`,
    // and then points it at the slot about to be appended. The number is taken before the push, so
    // the first value gets slot 0.
    void setValue(std::uint32_t number, Value value) {
        reset(number, EncodingNode::Kind::value);
        nodes[number].payload = static_cast<std::uint32_t>(values.size());
        values.push_back(std::move(value));
    }
    void setColumn(std::uint32_t number, ColumnRef column) {
        reset(number, EncodingNode::Kind::column);
        nodes[number].payload = static_cast<std::uint32_t>(columns.size());
        columns.push_back(std::move(column));
    }
    // Stores only the span. The caller's bytes must stay valid until the list has been written.
    void setData(std::uint32_t number, std::span<const std::uint8_t> bytes) {
        reset(number, EncodingNode::Kind::dataReference);
        nodes[number].payload = static_cast<std::uint32_t>(datas.size());
        datas.push_back(bytes);
    }
    void setProducedData(std::uint32_t number, ProducedData data) {
        reset(number, EncodingNode::Kind::producedData);
        nodes[number].payload = static_cast<std::uint32_t>(produced.size());
        produced.push_back(std::move(data));
    }
    const Value& value(const EncodingNode& node) const { return values[node.payload]; }

    // The bytes of the produced data's bounds that a streamed list never holds (those made whole it copies).
    std::uint64_t producedBytes() const {
        // Counts only data large enough to be passed through while streaming; `write` applies the
        // same limit. Smaller ones are made whole and take room in the list, so their bytes must
        // stay in the reservation.
        std::uint64_t bytes = 0;
        for (const ProducedData& data : produced)
            if (data.bound >= PlistBuilder::referencedDataBytes) bytes += data.bound;
        return bytes;
    }

    // Produced data are made whole rather than while a list streams; what was made stays here.
    mutable bool produceWhole = false;
    // A deque, because nodes and the builder are handed views of these vectors, and the views must
    // stay valid as more are added. Mutable, as `write` is const but also makes data here.
    mutable std::deque<std::vector<std::uint8_t>> made;

    // Makes every produced data whole now, each then counted at its length
    // rather than its bound: a bound can pass the largest list where the data do not.
    void makeProducedWhole() {
        // Turns each produced node into a plain data reference to bytes held in `made`. It adds no
        // nodes, so the loop bound is steady, and a second call finds nothing left to make.
        for (std::uint32_t number = 0; number < nodes.size(); ++number) {
            const EncodingNode& node = nodes[number];
            if (node.kind != EncodingNode::Kind::producedData) continue;
            const ProducedData& data = produced[node.payload];
            const std::vector<std::uint8_t>& bytes = made.emplace_back(data.whole());
            // This has to come before `setData`, which resets the node and thereby empties the
            // very slot `data` refers to. A longer result would break the size bound, for which
            // the declared length was used.
            if (bytes.size() > data.bound) throw std::logic_error("produced data longer than their bound");
            setData(number, bytes);
        }
    }

    // The number of a key, added to the table when it is new.
    std::uint32_t keyNumber(std::string_view key) {
        if (auto it = keyNumbers.find(key); it != keyNumbers.end()) return it->second;
        const auto number = static_cast<std::uint32_t>(keys.size());
        // The map is keyed by a view, so the view must be of this stored copy and not of the
        // argument, whose text may be gone once the caller returns.
        const std::string& stored = keys.emplace_back(key);
        keyNumbers.emplace(stored, number);
        return number;
    }
    // The number of a key already in the table.
    std::optional<std::uint32_t> knownKeyNumber(std::string_view key) const {
        if (auto it = keyNumbers.find(key); it != keyNumbers.end()) return it->second;
        return std::nullopt;
    }
    std::string_view keyOf(const EncodingNode& node) const {
        return node.key == noKey ? std::string_view() : std::string_view(keys[node.key]);
    }

    // Steps up through the parents until node 0, which adds no step, and reverses. For element 2
    // of the array under "points" the loop collects 2, then "points", and the result is "points",
    // 2.
    CodingPath path(std::uint32_t number) const {
        CodingPath path;
        for (; number != noNode && number != 0; number = nodes[number].parent) {
            const EncodingNode& node = nodes[number];
            path.push_back({std::string(keyOf(node)),
                            node.index == noIndex ? std::int64_t{-1} : static_cast<std::int64_t>(node.index)});
        }
        std::reverse(path.begin(), path.end());
        return path;
    }

    PlistBounds bounds(std::uint32_t number, unsigned depth) const;
    std::uint32_t write(PlistBuilder& builder, std::uint32_t number, unsigned depth) const;

    std::deque<EncodingNode> nodes;

private:
    std::deque<Value> values;
    std::deque<ColumnRef> columns;
    std::deque<std::span<const std::uint8_t>> datas;
    std::deque<ProducedData> produced;
    std::deque<std::string> keys;  // deque: the map's views stay valid as it grows
    std::unordered_map<std::string_view, std::uint32_t> keyNumbers;
};

namespace {

// The most bytes one element's object can take, marker byte included: a 4-byte real is 5, an
// 8-byte integer or real 9, a 16-byte integer 17. `bounds` counts a column as if no two elements
// were equal, so a value here that is too small would make the bound too small.
std::uint64_t columnElementBytes(ColumnType type) {
    switch (type) {
        case ColumnType::f32:
            return 5;
        case ColumnType::boolean:
        case ColumnType::bitVector:
            return 1;
        case ColumnType::optionalF32:
        case ColumnType::presentF32:
            return 6;  // "$null"
        case ColumnType::u64:
            return 17;
        default:
            return 9;
    }
}

// How each kind of column element is looked up and written: `find` the object
// a number already has (read-only, on several threads at once), `write` it on
// the calling thread in the order of the list, `claim` its number for a
// parallel write, its `size` in bytes, `place` its bytes.
struct Float32Objects {
    // A reference, copied along with this struct into the closures a deferred column leaves with
    // the builder. The builder must therefore stay at one address for as long as those closures
    // may run.
    PlistBuilder& builder;
    std::uint32_t find(std::uint32_t bits) const { return builder.findFloat32(bits); }
    std::uint32_t write(std::uint32_t bits) const { return builder.float32Bits(bits); }
    void prefetch(std::uint32_t bits) const { builder.prefetchFloat32(bits); }
    std::uint32_t claim(std::uint32_t bits, std::uint32_t number) const { return builder.claimFloat32(bits, number); }
    static std::size_t size(std::uint32_t) { return PlistBuilder::float32Bytes; }
    // The table is split, so that new values are claimed on several threads.
    static constexpr unsigned shards = PlistBuilder::float32Shards;
    unsigned shardOf(std::uint32_t bits) const { return PlistBuilder::float32Shard(bits); }
    void prepareClaims() const { builder.prepareFloat32Claims(); }
    std::uint32_t claimInShard(unsigned shard, std::uint32_t bits, std::uint32_t number) const {
        return builder.claimFloat32InShard(shard, bits, number);
    }
    void renumberInShard(unsigned shard, std::uint32_t bits, std::uint32_t number) const {
        builder.renumberFloat32InShard(shard, bits, number);
    }
    static void place(std::uint8_t* at, std::uint32_t bits) { PlistBuilder::writeFloat32(at, bits); }
};

// Has no `shards`, so `fillColumn` takes its single-threaded ordered pass for the values not
// found.
struct Float64Objects {
    PlistBuilder& builder;
    std::uint32_t find(std::uint64_t bits) const { return builder.findFloat64(bits); }
    std::uint32_t write(std::uint64_t bits) const { return builder.float64Bits(bits); }
    void prefetch(std::uint64_t bits) const { builder.prefetchFloat64(bits); }
    std::uint32_t claim(std::uint64_t bits, std::uint32_t number) const { return builder.claimFloat64(bits, number); }
    static std::size_t size(std::uint64_t) { return PlistBuilder::float64Bytes; }
    static void place(std::uint8_t* at, std::uint64_t bits) { PlistBuilder::writeFloat64(at, bits); }
};

// Absent elements take a key no float has: bit 32 set.
struct OptionalFloat32Objects {
    // Keys are 64 bits wide so that absence fits beside all float patterns: 1.0f has the key
    // 0x3F800000, an absent element 0x100000000. No NaN or other float has to be given up as a
    // marker.
    PlistBuilder& builder;
    static bool absent(std::uint64_t key) { return (key >> 32) != 0; }
    std::uint32_t find(std::uint64_t key) const {
        return absent(key) ? builder.findNullMarker() : builder.findFloat32(static_cast<std::uint32_t>(key));
    }
    std::uint32_t write(std::uint64_t key) const {
        return absent(key) ? builder.nullMarker() : builder.float32Bits(static_cast<std::uint32_t>(key));
    }
    // An absent key is cut to 0 here and prefetches the slot of 0.0f. That is only a hint to the
    // cache and has no effect on the result.
    void prefetch(std::uint64_t key) const { builder.prefetchFloat32(static_cast<std::uint32_t>(key)); }
    std::uint32_t claim(std::uint64_t key, std::uint32_t number) const {
        return absent(key) ? builder.claimNullMarker(number)
                           : builder.claimFloat32(static_cast<std::uint32_t>(key), number);
    }
    static std::size_t size(std::uint64_t key) {
        return absent(key) ? PlistBuilder::nullMarkerBytes : PlistBuilder::float32Bytes;
    }
    // The floats' shards, and one more for the marker of absent elements.
    static constexpr unsigned shards = PlistBuilder::float32Shards + 1;
    unsigned shardOf(std::uint64_t key) const {
        return absent(key) ? PlistBuilder::float32Shards : PlistBuilder::float32Shard(static_cast<std::uint32_t>(key));
    }
    void prepareClaims() const { builder.prepareFloat32Claims(); }
    std::uint32_t claimInShard(unsigned shard, std::uint64_t key, std::uint32_t number) const {
        return absent(key) ? builder.claimNullMarker(number)
                           : builder.claimFloat32InShard(shard, static_cast<std::uint32_t>(key), number);
    }
    void renumberInShard(unsigned shard, std::uint64_t key, std::uint32_t number) const {
        if (absent(key)) {
            builder.renumberNullMarker(number);
        } else {
            builder.renumberFloat32InShard(shard, static_cast<std::uint32_t>(key), number);
        }
    }
    static void place(std::uint8_t* at, std::uint64_t key) {
        if (absent(key)) {
            PlistBuilder::writeNullMarker(at);
        } else {
            PlistBuilder::writeFloat32(at, static_cast<std::uint32_t>(key));
        }
    }
};

struct IntegerObjects {
    PlistBuilder& builder;
    std::uint32_t find(std::int64_t v) const { return builder.findInteger(v); }
    std::uint32_t write(std::int64_t v) const { return builder.integer(v); }
    void prefetch(std::int64_t v) const { builder.prefetchInteger(v); }
    std::uint32_t claim(std::int64_t v, std::uint32_t number) const { return builder.claimInteger(v, number); }
    static std::size_t size(std::int64_t v) { return PlistBuilder::integerBytes(v); }
    static constexpr unsigned shards = PlistBuilder::integerShards;
    unsigned shardOf(std::int64_t v) const { return builder.integerShard(v); }
    void prepareClaims() const { builder.prepareIntegerClaims(); }
    std::uint32_t claimInShard(unsigned shard, std::int64_t v, std::uint32_t number) const {
        return builder.claimIntegerInShard(shard, v, number);
    }
    void renumberInShard(unsigned shard, std::int64_t v, std::uint32_t number) const {
        builder.renumberIntegerInShard(shard, v, number);
    }
    static void place(std::uint8_t* at, std::int64_t v) { PlistBuilder::writeInteger(at, v); }
};

struct SixteenByteIntegerObjects {
    PlistBuilder& builder;
    std::uint32_t find(std::uint64_t v) const { return builder.findUnsignedInteger(v); }
    std::uint32_t write(std::uint64_t v) const { return builder.unsignedInteger(v); }
    // Empty on purpose, so the shared loops can call it on any kind of object.
    void prefetch(std::uint64_t) const {}
    std::uint32_t claim(std::uint64_t v, std::uint32_t number) const { return builder.claimUnsignedInteger(v, number); }
    static std::size_t size(std::uint64_t) { return PlistBuilder::sixteenByteIntegerBytes; }
    static void place(std::uint8_t* at, std::uint64_t v) { PlistBuilder::writeSixteenByteInteger(at, v); }
};

// A column whose references are not kept: they are looked up again as the list is streamed.
constexpr std::size_t deferredSlots = SIZE_MAX;

// Per piece of a column, the values it has first, numbered from `firstNumber`,
// written from `firstByte`: their keys, or, for a streamed list, a bit per
// element of the piece that marks the elements whose value it has first (a
// bit each instead of a key each: the keys are read from the column again).
template <typename Key>
struct FreshObjects {
    // One of the two vectors is filled, the other left empty: `keys` for a list held in memory,
    // `marks` for a streamed one. `forEach` runs over both, so its callers need not know which it
    // is.
    std::vector<Key> keys;
    std::vector<std::uint64_t> marks;
    std::uint32_t firstNumber = 0;
    std::uint64_t firstByte = 0;

    // Calls visit(key) for each value, in the order of the column; `begin` is the piece's first element.
    template <typename KeyOf, typename Visit>
    void forEach(std::size_t begin, KeyOf keyOf, Visit visit) const {
        for (const Key key : keys)
            visit(key);
        for (std::size_t w = 0; w < marks.size(); ++w) {
            // `bits &= bits - 1` clears the lowest set bit, so the marked elements come in rising
            // order. With `begin` 1000 and `marks[1]` equal to 5, bits 0 and 2 are set and
            // elements 1064 and 1066 are visited.
            for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1)
                visit(keyOf(begin + w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
        }
    }
};

// The ordered pass of fillColumn for values whose table is split into shards,
// on several threads with the same outcome: each shard's values are claimed
// front to back on a thread of their own, which tells the elements whose value
// is new to the list; those are numbered in the order of the column; then each
// shard's new values take their numbers. Places in a piece are below 2^31: the
// top bit marks the elements whose value is new.
template <typename Key, typename KeyOf, typename Objects>
void claimInShards(PlistBuilder& builder, std::size_t slots, std::size_t count, KeyOf keyOf, const Objects& objects,
                   std::vector<std::vector<std::uint32_t>>& missing, std::vector<FreshObjects<Key>>& fresh,
                   std::uint32_t& next, std::uint64_t& bytes) {
    constexpr unsigned shards = Objects::shards;
    constexpr std::uint32_t isNew = 0x80000000u;
    const std::size_t piece = builder.columnPiece();
    const std::size_t pieces = missing.size();
    // Must happen before threads claim. From here on each shard is changed by one thread only,
    // which is what lets the claims go without a lock.
    objects.prepareClaims();
    // Per piece and shard, the places (from the piece's start) of the elements not found.
    std::vector<std::vector<std::vector<std::uint32_t>>> byShard(pieces);
    forEachPiece(pieces, builder.columnThreads(), [&](std::size_t k) {
        const std::size_t begin = k * piece;
        std::vector<std::vector<std::uint32_t>>& mine = byShard[k];
        mine.resize(shards);
        std::array<std::size_t, shards> sizes{};
        // Counts first, so that each list below is reserved at its exact size and does not grow
        // while several threads allocate.
        for (const std::uint32_t m : missing[k])
            ++sizes[objects.shardOf(keyOf(begin + m))];
        for (unsigned s = 0; s < shards; ++s)
            mine[s].reserve(sizes[s]);
        for (const std::uint32_t m : missing[k])
            mine[objects.shardOf(keyOf(begin + m))].push_back(m);
        // Gives the piece's list back as soon as it is split, so the places are not held twice for
        // the whole column.
        missing[k] = {};
    });
    // Per shard and piece, how many elements have a value new to the list.
    std::vector<std::vector<std::uint32_t>> fresher(shards, std::vector<std::uint32_t>(pieces));
    // Goes through the pieces in column order, so the first claim of a value is its first
    // occurrence in the whole column. Each thread writes its own row of `fresher` and its own
    // shard's lists.
    forEachPiece(shards, builder.columnThreads(), [&](std::size_t s) {
        const auto shard = static_cast<unsigned>(s);
        Key lastKey{};
        // Needed because `Key{}` is a real key, zero: without the flag, a shard that starts with
        // zero would skip it as a repeat.
        bool claimed = false;
        for (std::size_t k = 0; k < pieces; ++k) {
            const std::size_t begin = k * piece;
            for (std::uint32_t& m : byShard[k][s]) {
                const Key key = keyOf(begin + m);
                if (claimed && key == lastKey) continue;
                lastKey = key;
                claimed = true;
                // A number no object has for now: the right one is known only once every shard is claimed.
                if (objects.claimInShard(shard, key, PlistBuilder::noObject - 1) == PlistBuilder::noObject) {
                    m |= isNew;
                    ++fresher[s][k];
                }
            }
        }
    });
    // Hands each piece a consecutive range of numbers. With `next` at 100 and pieces that have 3
    // and 2 new values, the first starts at 100, the second at 103, and `next` ends at 105.
    for (std::size_t k = 0; k < pieces; ++k) {
        std::size_t inPiece = 0;
        for (unsigned s = 0; s < shards; ++s)
            inPiece += fresher[s][k];
        // Compares with the room that is left instead of adding first, since the 32-bit sum could
        // wrap round and pass.
        if (inPiece > PlistBuilder::noObject - next) throw std::logic_error("property list object bound too small");
        fresh[k].firstNumber = next;
        next += static_cast<std::uint32_t>(inPiece);
    }
    // A streamed list needs no element's place again once its new values are
    // marked: the places go as each piece is done, and the new values stay as marks.
    const bool streamed = slots == deferredSlots;
    std::vector<std::uint64_t> pieceBytes(pieces);
    forEachPiece(pieces, builder.columnThreads(), [&](std::size_t k) {
        const std::size_t begin = k * piece, end = std::min(count, begin + piece);
        // A bitmap over the piece, which brings the new places of the separate shards back into
        // column order without sorting. The size is rounded up: 130 elements take 3 words, and
        // place 70 is bit 6 of word 1.
        std::vector<std::uint64_t> first((end - begin + 63) / 64);
        std::size_t inPiece = 0;
        for (std::vector<std::uint32_t>& places : byShard[k]) {
            for (std::uint32_t& m : places) {
                if ((m & isNew) == 0) continue;
                // Removes the mark so the entry is a plain place again; the lookup of references
                // below uses it as an offset.
                m &= ~isNew;
                first[m / 64] |= std::uint64_t{1} << (m % 64);
                ++inPiece;
            }
        }
        std::uint64_t pieceSize = 0;
        if (streamed) {
            // Frees the places before the sizes are counted. The lookup below, which would need
            // them, is skipped for a streamed list.
            byShard[k] = {};
            fresh[k].marks = std::move(first);
            fresh[k].forEach(begin, keyOf, [&](Key key) { pieceSize += Objects::size(key); });
        } else {
            std::vector<Key>& keys = fresh[k].keys;
            keys.reserve(inPiece);
            for (std::size_t w = 0; w < first.size(); ++w) {
                for (std::uint64_t bits = first[w]; bits != 0; bits &= bits - 1) {
                    const Key key = keyOf(begin + w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                    keys.push_back(key);
                    pieceSize += Objects::size(key);
                }
            }
        }
        pieceBytes[k] = pieceSize;
    });
    // Running total of the sizes: it tells each piece where its first object goes, so the pieces
    // can later be written in parallel without overlapping.
    for (std::size_t k = 0; k < pieces; ++k) {
        fresh[k].firstByte = bytes;
        bytes += pieceBytes[k];
    }
    // Replaces the placeholders. Each thread walks the new values of all shards, because the
    // number of a value depends on how many came before it, but it writes only those of its own
    // shard.
    forEachPiece(shards, builder.columnThreads(), [&](std::size_t s) {
        const auto shard = static_cast<unsigned>(s);
        for (std::size_t k = 0; k < pieces; ++k) {
            std::uint32_t number = fresh[k].firstNumber;
            fresh[k].forEach(k * piece, keyOf, [&](Key key) {
                if (objects.shardOf(key) == shard) objects.renumberInShard(shard, key, number);
                ++number;
            });
        }
    });
    if (streamed) return;
    // Has to wait until the renumbering is finished: `find` would return the placeholder before
    // that. It covers new values and repeats alike, as the lists hold all places that were not
    // found at first.
    forEachPiece(pieces, builder.columnThreads(), [&](std::size_t k) {
        const std::size_t begin = k * piece;
        for (const std::vector<std::uint32_t>& places : byShard[k])
            for (const std::uint32_t m : places)
                builder.setReference(slots, begin + m, objects.find(keyOf(begin + m)));
    });
}

// Writes the references of a column, looking up each element's object and
// reusing the previous one for a run of equal elements. The lookups of
// elements a little ahead are started early, so the table's cache misses overlap.
//
// A long column goes in pieces on several threads instead, in three steps:
// each piece looks its elements up in the numbers already written and writes
// the references it found; one ordered pass over the elements not found
// numbers the new values as a front-to-back pass would (by first occurrence)
// and writes their references (for a table split into shards, on several
// threads too: see claimInShards); then each piece writes the objects it met first
// at places known from the sizes counted in that pass.
//
// With the builder's columns deferred (`slots` is `deferredSlots`) only the
// objects are numbered and written; the references are looked up again as the
// list is streamed.
template <typename Key, typename KeyOf, typename Objects>
void fillColumn(PlistBuilder& builder, std::size_t slots, std::size_t count, KeyOf keyOf, const Objects& objects) {
    // When false, the references are not stored at all, and the column's closure looks them up
    // while streaming.
    const bool keep = slots != deferredSlots;
    constexpr std::size_t ahead = 16;
    const std::size_t piece = builder.columnPiece();
    const std::size_t pieces = (count + piece - 1) / piece;
    // One thread or a single piece: a plain front-to-back pass that sets the order of numbers the
    // threaded path has to match. Objects get their numbers by first occurrence.
    if (builder.columnThreads() == 1 || pieces < 2) {
        Key lastKey{};
        std::uint32_t lastObject = PlistBuilder::noObject;
        for (std::size_t i = 0; i < count; ++i) {
            if (i + ahead < count) objects.prefetch(keyOf(i + ahead));
            const Key key = keyOf(i);
            // `noObject` in `lastObject` means that no element has been handled yet, so a first
            // key equal to `Key{}` is still written.
            if (lastObject == PlistBuilder::noObject || key != lastKey) {
                lastObject = objects.write(key);
                lastKey = key;
            }
            if (keep) builder.setReference(slots, i, lastObject);
        }
        return;
    }
    // Per piece, the places (from the piece's start) of the elements not found.
    std::vector<std::vector<std::uint32_t>> missing(pieces);
    // The tables are only read in this step, which is why all pieces can search them at once.
    // Threads write to separate entries of `missing` and to separate slots.
    forEachPiece(pieces, builder.columnThreads(), [&](std::size_t k) {
        const std::size_t begin = k * piece, end = std::min(count, begin + piece);
        std::vector<std::uint32_t>& missed = missing[k];
        Key lastKey{};
        std::uint32_t lastObject = PlistBuilder::noObject;
        // A separate flag, because here `noObject` is also a valid result, "not found".
        // Remembering it spares a second search for a run of equal elements that are missing.
        bool looked = false;
        for (std::size_t i = begin; i < end; ++i) {
            if (i + ahead < end) objects.prefetch(keyOf(i + ahead));
            const Key key = keyOf(i);
            if (!looked || key != lastKey) {
                lastObject = objects.find(key);
                lastKey = key;
                looked = true;
            }
            if (lastObject == PlistBuilder::noObject) {
                missed.push_back(static_cast<std::uint32_t>(i - begin));
            } else if (keep) {
                builder.setReference(slots, i, lastObject);
            }
        }
    });
    std::vector<FreshObjects<Key>> fresh(pieces);
    std::uint32_t next = builder.objectCount();
    std::uint64_t bytes = 0;
    bool sharded = false;
    // Only objects that declare `shards` can be claimed on several threads. The others, here
    // 8-byte reals and 16-byte integers, are handled by the ordered pass below.
    if constexpr (requires { Objects::shards; }) {
        // The places in a piece keep their top bit free.
        if (piece <= 0x80000000u) {
            claimInShards<Key>(builder, slots, count, keyOf, objects, missing, fresh, next, bytes);
            sharded = true;
        }
    }
    if (!sharded) {
        Key lastKey{};
        std::uint32_t lastObject = PlistBuilder::noObject;
        for (std::size_t k = 0; k < pieces; ++k) {
            const std::size_t begin = k * piece;
            // Moved into a local, so the list is freed at the end of this piece rather than at the
            // end of the column.
            const std::vector<std::uint32_t> missed = std::move(missing[k]);
            FreshObjects<Key>& mine = fresh[k];
            mine.firstNumber = next;
            mine.firstByte = bytes;
            for (std::size_t m = 0; m < missed.size(); ++m) {
                if (m + ahead < missed.size()) objects.prefetch(keyOf(begin + missed[m + ahead]));
                const std::size_t i = begin + missed[m];
                const Key key = keyOf(i);
                if (lastObject == PlistBuilder::noObject || key != lastKey) {
                    if (next == PlistBuilder::noObject) throw std::logic_error("property list object bound too small");
                    // `claim` offers the next number and returns the one the value already has, or
                    // `noObject` if it was new and took the offer. With `next` at 10, missing
                    // values A, B, A give 10, 11 and 10 again, and `next` ends at 12.
                    lastObject = objects.claim(key, next);
                    if (lastObject == PlistBuilder::noObject) {
                        lastObject = next++;
                        mine.keys.push_back(key);
                        bytes += Objects::size(key);
                    }
                    lastKey = key;
                }
                if (keep) builder.setReference(slots, i, lastObject);
            }
        }
    }
    if (!keep) {
        // A streamed list keeps only the objects' lengths: each piece makes its
        // objects again as the list goes out, the elements whose object is the
        // next of the piece's own being the ones it met first.
        std::vector<PlistBuilder::RunPiece> runPieces(pieces);
        for (std::size_t k = 0; k < pieces; ++k)
            runPieces[k] = {fresh[k].firstNumber, fresh[k].firstByte};
        const std::uint64_t at = builder.appendRun(
            next - builder.objectCount(), bytes, std::move(runPieces),
            [keyOf, objects, piece, count](std::size_t k, std::uint32_t number, std::uint32_t end, std::uint8_t* to) {
                // Scans the piece again in column order. New values were numbered in that same
                // order, so an element starts the next object exactly when its number equals
                // `number`. If A is 20, B is 21 and X is an older 5, then X, A, A, B, A writes A
                // once, then B, and stops.
                const std::size_t begin = k * piece, stop = std::min(count, begin + piece);
                Key lastKey{};
                bool looked = false;
                for (std::size_t i = begin; i < stop && number != end; ++i) {
                    if (i + ahead < stop) objects.prefetch(keyOf(i + ahead));
                    const Key key = keyOf(i);
                    if (looked && key == lastKey) continue;
                    lastKey = key;
                    looked = true;
                    if (objects.find(key) != number) continue;
                    Objects::place(to, key);
                    to += Objects::size(key);
                    ++number;
                }
                // Reached when the column no longer yields the values that were numbered. The
                // lengths and offsets are fixed by then, so there is no way to go on.
                if (number != end) throw std::logic_error("a column changed while its list was written");
            });
        // Notes the place and length of each new object, without its bytes. Pieces have separate
        // ranges of numbers and bytes, so the threads do not meet.
        forEachPiece(pieces, builder.columnThreads(), [&](std::size_t k) {
            const FreshObjects<Key> mine = std::move(fresh[k]);
            std::uint32_t number = mine.firstNumber;
            std::uint64_t place = at + mine.firstByte;
            mine.forEach(k * piece, keyOf, [&](Key key) {
                builder.recordObject(number++, place, Objects::size(key));
                place += Objects::size(key);
            });
        });
        return;
    }
    // Makes room for all new objects in one step, before the threads start. Each piece then fills
    // its own range of it, from `firstNumber` and `firstByte` on.
    const std::size_t at = builder.appendObjects(next - builder.objectCount(), bytes);
    forEachPiece(pieces, builder.columnThreads(), [&](std::size_t k) {
        const std::vector<Key> keys = std::move(fresh[k].keys);
        std::uint32_t number = fresh[k].firstNumber;
        std::size_t place = at + fresh[k].firstByte;
        for (const Key key : keys) {
            Objects::place(builder.placeObject(number++, place, Objects::size(key)), key);
            place += Objects::size(key);
        }
    });
}

// A column array: its objects numbered and written, its references written
// now or, when the builder defers columns, looked up again as it streams.
template <typename Key, typename KeyOf, typename Objects>
std::uint32_t writeColumnOf(PlistBuilder& builder, std::size_t count, KeyOf keyOf, const Objects& objects) {
    std::size_t slots = deferredSlots;
    // The array is begun before its elements are written: it takes its object number first, and
    // `slots` is needed to store the references.
    if (!builder.defersColumns()) {
        const std::uint32_t number = builder.beginArray(count, slots);
        fillColumn<Key>(builder, slots, count, keyOf, objects);
        return number;
    }
    // The integers of the direct table the column looks up lie below the largest of them.
    std::uint64_t directKeys = 0;
    if constexpr (std::is_same_v<Objects, IntegerObjects>) {
        std::mutex lock;
        const std::size_t piece = builder.columnPiece();
        forEachPiece((count + piece - 1) / piece, builder.columnThreads(), [&](std::size_t k) {
            std::uint64_t mine = 0;
            for (std::size_t i = k * piece, end = std::min(count, i + piece); i < end; ++i) {
                const std::int64_t key = keyOf(i);
                if (builder.isDirectInteger(key)) mine = std::max(mine, static_cast<std::uint64_t>(key) + 1);
            }
            // Each piece finds its own maximum without the lock and takes it once, only to merge
            // the result.
            const std::lock_guard held(lock);
            directKeys = std::max(directKeys, mine);
        });
    }
    // The closure outlives this call, so it captures `keyOf` and `objects` by value. It can be
    // asked for any range of elements and writes `width` bytes for each, which is why it keeps no
    // state between calls.
    const std::uint32_t number = builder.beginDeferredArray(
        count,
        [keyOf, objects](std::size_t begin, std::size_t end, unsigned width, std::uint8_t* at) {
            constexpr std::size_t ahead = 16;
            Key lastKey{};
            std::uint32_t lastObject = PlistBuilder::noObject;
            for (std::size_t i = begin; i < end; ++i, at += width) {
                if (i + ahead < end) objects.prefetch(keyOf(i + ahead));
                const Key key = keyOf(i);
                if (lastObject == PlistBuilder::noObject || key != lastKey) {
                    lastObject = objects.find(key);
                    // By the time the list streams, `fillColumn` has numbered all values of the
                    // column. A value without an object therefore means the column has changed
                    // since.
                    if (lastObject == PlistBuilder::noObject) throw std::logic_error("column element not numbered");
                    lastKey = key;
                }
                writeBigEndian(at, lastObject, width);
            }
        },
        directKeys);
    fillColumn<Key>(builder, slots, count, keyOf, objects);
    return number;
}

// A column of flags in a streamed list: each element refers to the one `true`
// or `false` object, numbered as a pass over the elements meets them; the
// references are written again as the list streams.
template <typename FlagAt>
std::uint32_t writeDeferredFlags(PlistBuilder& builder, std::size_t count, FlagAt flagAt) {
    const PlistBuilder* objects = &builder;
    const std::uint32_t number = builder.beginDeferredArray(
        count, [objects, flagAt](std::size_t begin, std::size_t end, unsigned width, std::uint8_t* at) {
            // Looked up when the list streams and not when the array is begun, since neither
            // object may have a number at that point.
            const std::uint32_t yes = objects->findBoolean(true), no = objects->findBoolean(false);
            for (std::size_t i = begin; i < end; ++i, at += width)
                writeBigEndian(at, flagAt(i) ? yes : no, width);
        });
    if (count != 0) {
        // Writes the objects in the order of first occurrence: false, false, true numbers `false`
        // and then `true`, and the scan ends there. A column of one repeated flag writes only that
        // one object, and an empty column none.
        const bool first = flagAt(0);
        builder.boolean(first);
        for (std::size_t i = 1; i < count; ++i) {
            if (flagAt(i) != first) {
                builder.boolean(!first);
                break;
            }
        }
    }
    return number;
}

// Widening to `int64_t` keeps the value of all types used here, the largest unsigned one being 32
// bits. Columns of different integer types thus share objects for equal numbers. `u64` does not
// fit and has its own case below.
template <typename T>
std::uint32_t writeIntegers(PlistBuilder& builder, const ColumnRef& c) {
    const T* p = static_cast<const T*>(c.data);
    return writeColumnOf<std::int64_t>(
        builder, c.count, [p](std::size_t i) { return static_cast<std::int64_t>(p[i]); }, IntegerObjects{builder});
}

// Works in two stages. The types handled by `writeColumnOf` or by `writeDeferredFlags` return from
// the first switch; the rest leave it and are written element by element in the second one.
std::uint32_t writeColumn(PlistBuilder& builder, const ColumnRef& c) {
    switch (c.type) {
        case ColumnType::f32: {
            const float* p = static_cast<const float*>(c.data);
            // Floats are compared and looked up by bit pattern. 0.0 and -0.0 stay two objects, and
            // a run of equal NaNs counts as a run, which a comparison of floats would never see.
            return writeColumnOf<std::uint32_t>(
                builder, c.count, [p](std::size_t i) { return std::bit_cast<std::uint32_t>(p[i]); },
                Float32Objects{builder});
        }
        case ColumnType::f64: {
            const double* p = static_cast<const double*>(c.data);
            return writeColumnOf<std::uint64_t>(
                builder, c.count, [p](std::size_t i) { return std::bit_cast<std::uint64_t>(p[i]); },
                Float64Objects{builder});
        }
        case ColumnType::optionalF32: {
            const auto* p = static_cast<const std::optional<float>*>(c.data);
            return writeColumnOf<std::uint64_t>(
                builder, c.count,
                [p](std::size_t i) { return p[i] ? std::uint64_t{std::bit_cast<std::uint32_t>(*p[i])} : (1ull << 32); },
                OptionalFloat32Objects{builder});
        }
        case ColumnType::presentF32: {
            const auto* values = static_cast<const float*>(c.data);
            const std::uint8_t* present = c.present;
            // Takes the presence from a separate byte array. `values[i]` is not read where its
            // byte is zero, and both arrays are read again if the list streams.
            return writeColumnOf<std::uint64_t>(
                builder, c.count,
                [values, present](std::size_t i) {
                    return present[i] ? std::uint64_t{std::bit_cast<std::uint32_t>(values[i])} : (1ull << 32);
                },
                OptionalFloat32Objects{builder});
        }
        case ColumnType::i8:
            return writeIntegers<std::int8_t>(builder, c);
        case ColumnType::i16:
            return writeIntegers<std::int16_t>(builder, c);
        case ColumnType::i32:
            return writeIntegers<std::int32_t>(builder, c);
        case ColumnType::i64:
            return writeIntegers<std::int64_t>(builder, c);
        case ColumnType::u8:
            return writeIntegers<std::uint8_t>(builder, c);
        case ColumnType::u16:
            return writeIntegers<std::uint16_t>(builder, c);
        case ColumnType::u32:
            return writeIntegers<std::uint32_t>(builder, c);
        case ColumnType::u64: {
            const auto* p = static_cast<const std::uint64_t*>(c.data);
            return writeColumnOf<std::uint64_t>(
                builder, c.count, [p](std::size_t i) { return p[i]; }, SixteenByteIntegerObjects{builder});
        }
        // Captures the column itself by reference, as `codeAt` is one of its members. The column
        // lives in the tree, so with deferred columns the tree must last until streaming is over.
        case ColumnType::code:
            return writeColumnOf<std::int64_t>(
                builder, c.count, [&c](std::size_t i) { return c.codeAt(c.data, i); }, IntegerObjects{builder});
        // Flags have their own deferred form. Without deferral they go on to the second switch,
        // where a plain loop stores the references.
        case ColumnType::boolean:
            if (builder.defersColumns()) {
                const bool* p = static_cast<const bool*>(c.data);
                return writeDeferredFlags(builder, c.count, [p](std::size_t i) { return p[i]; });
            }
            break;
        case ColumnType::bitVector:
            if (builder.defersColumns()) {
                const auto* bits = static_cast<const std::vector<bool>*>(c.data);
                return writeDeferredFlags(builder, c.count,
                                          [bits](std::size_t i) { return static_cast<bool>((*bits)[i]); });
            }
            break;
        default:
            break;
    }
    std::size_t slots;
    const std::uint32_t number = builder.beginArray(c.count, slots);
    switch (c.type) {
        case ColumnType::optionalF64: {
            const auto* p = static_cast<const std::optional<double>*>(c.data);
            for (std::size_t i = 0; i < c.count; ++i) {
                // This type is always written with stored references, even if the builder defers
                // columns, so the caller's array is not read again later.
                builder.setReference(slots, i, p[i] ? builder.float64(*p[i]) : builder.nullMarker());
            }
            break;
        }
        case ColumnType::boolean: {
            const bool* p = static_cast<const bool*>(c.data);
            for (std::size_t i = 0; i < c.count; ++i)
                builder.setReference(slots, i, builder.boolean(p[i]));
            break;
        }
        case ColumnType::bitVector: {
            const auto& bits = *static_cast<const std::vector<bool>*>(c.data);
            for (std::size_t i = 0; i < c.count; ++i)
                builder.setReference(slots, i, builder.boolean(bits[i]));
            break;
        }
        default:
            break;
    }
    return number;
}

}  // namespace

// Adds up the upper bounds for objects, references and bytes from which the builder is set up. It
// must treat each kind as `write` does, or the reserved room will not match. It also holds the
// depth check, which `write` relies on and does not repeat.
PlistBounds EncodingTree::bounds(std::uint32_t number, unsigned depth) const {
    if (depth > maximumDepth) throw EncodingError(path(number), "Containers nest deeper than 512 levels.");
    const EncodingNode& node = nodes[number];
    PlistBounds b;
    switch (node.kind) {
        case EncodingNode::Kind::unset:
            // Counted as a container without references, matching the empty dictionary that
            // `write` makes of it.
            b.addContainer(0);
            break;
        case EncodingNode::Kind::value:
            b.add(valueBounds(value(node), depth));
            break;
        case EncodingNode::Kind::dictionary:
            // A dictionary holds two references per entry, one to the key and one to the value, so
            // 3 children count as 6. An array counts one per child.
            b.addContainer(2 * std::uint64_t{node.childCount});
            for (std::uint32_t child = node.firstChild; child != noNode; child = nodes[child].nextSibling) {
                b.addScalar(PlistBuilder::stringBytesBound(keyOf(nodes[child])));
                b.add(bounds(child, depth + 1));
            }
            break;
        case EncodingNode::Kind::array:
            b.addContainer(node.childCount);
            for (std::uint32_t child = node.firstChild; child != noNode; child = nodes[child].nextSibling)
                b.add(bounds(child, depth + 1));
            break;
        case EncodingNode::Kind::column: {
            const ColumnRef& column = columns[node.payload];
            b.addContainer(column.count);
            // The bound of a single element, multiplied by the count, avoids a pass over the
            // column's data.
            PlistBounds element;
            element.addScalar(columnElementBytes(column.type));
            b.add(element, column.count);
            break;
        }
        case EncodingNode::Kind::dataReference:
            b.addScalar(PlistBuilder::dataBytesBound(datas[node.payload].size()));
            break;
        case EncodingNode::Kind::producedData:
            b.addScalar(PlistBuilder::dataBytesBound(static_cast<std::size_t>(produced[node.payload].bound)));
            break;
    }
    return b;
}

// Writes the node's subtree and returns the number of its object. Call `bounds` on the same tree
// first: its result sizes the builder, and it rejects nesting that is too deep for this recursion.
std::uint32_t EncodingTree::write(PlistBuilder& builder, std::uint32_t number, unsigned depth) const {
    const EncodingNode& node = nodes[number];
    switch (node.kind) {
        case EncodingNode::Kind::unset: {
            // A value that encoded nothing is an empty record, as on the platform.
            std::size_t slots;
            return builder.beginDictionary(0, slots);
        }
        case EncodingNode::Kind::value:
            return writeValue(builder, value(node), depth);
        case EncodingNode::Kind::dictionary: {
            std::size_t slots;
            const std::size_t n = node.childCount;
            const std::uint32_t object = builder.beginDictionary(n, slots);
            std::size_t i = 0;
            // `i` runs on through both loops. With 3 children the keys take slots 0 to 2 and the
            // values 3 to 5. Writing all keys before any value gives the order of numbers the
            // platform uses.
            for (std::uint32_t child = node.firstChild; child != noNode; child = nodes[child].nextSibling, ++i)
                builder.setReference(slots, i, builder.string(keyOf(nodes[child])));
            for (std::uint32_t child = node.firstChild; child != noNode; child = nodes[child].nextSibling, ++i)
                builder.setReference(slots, i, write(builder, child, depth + 1));
            return object;
        }
        case EncodingNode::Kind::array: {
            std::size_t slots;
            const std::uint32_t object = builder.beginArray(node.childCount, slots);
            std::size_t i = 0;
            for (std::uint32_t child = node.firstChild; child != noNode; child = nodes[child].nextSibling, ++i)
                builder.setReference(slots, i, write(builder, child, depth + 1));
            return object;
        }
        case EncodingNode::Kind::column:
            return writeColumn(builder, columns[node.payload]);
        case EncodingNode::Kind::dataReference:
            return builder.data(datas[node.payload]);
        case EncodingNode::Kind::producedData: {
            const ProducedData& data = produced[node.payload];
            // Data are streamed only if the list is, and only from this size up. The condition has
            // to agree with `producedBytes`, whose total was taken off the reservation.
            if (!produceWhole && builder.defersColumns() && data.bound >= PlistBuilder::referencedDataBytes)
                return builder.producedData(data.bound, data.stream);
            // The vector is kept in the tree and not in a local, so the bytes are still there if
            // the builder only refers to them.
            const std::vector<std::uint8_t>& bytes = made.emplace_back(data.whole());
            if (bytes.size() > data.bound) throw std::logic_error("produced data longer than their bound");
            return builder.data(bytes);
        }
    }
    return PlistBuilder::noObject;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Encoding

using detail::EncodingNode;

// Continues a record that was already begun, so several calls on one encoder add to the same
// dictionary. If the node holds anything else, that content is dropped first. `array` follows the
// same rule.
KeyedEncoder Encoder::record() {
    if (tree_->nodes[node_].kind != EncodingNode::Kind::dictionary) tree_->reset(node_, EncodingNode::Kind::dictionary);
    return KeyedEncoder(tree_, node_);
}

UnkeyedEncoder Encoder::array() {
    if (tree_->nodes[node_].kind != EncodingNode::Kind::array) tree_->reset(node_, EncodingNode::Kind::array);
    return UnkeyedEncoder(tree_, node_);
}

void Encoder::encodeNil() {
    encodeValue(Value::nullMarker());
}

// A case is a record with one entry, the case's name, whose value is the record of its associated
// values: "circle" gives {"circle": {...}}. `decodeCase` expects one known key, so two different
// cases on one encoder give a record it refuses.
KeyedEncoder Encoder::encodeCase(std::string_view caseName) {
    return record().nestedRecord(caseName);
}

void Encoder::encodeOptionalColumn(std::span<const float> values, std::span<const std::uint8_t> present) {
    // Both spans are read with the same index later on, when their lengths are no longer compared.
    // Only the pointers are kept, so both arrays must outlive the writing.
    if (values.size() != present.size())
        throw std::invalid_argument("encodeOptionalColumn: " + std::to_string(values.size()) + " values but " +
                                    std::to_string(present.size()) + " presence bytes");
    detail::ColumnRef column;
    column.type = detail::ColumnType::presentF32;
    column.data = values.data();
    column.count = values.size();
    column.present = present.data();
    encodeColumnRef(std::move(column));
}

void Encoder::encodeDataReference(std::span<const std::uint8_t> bytes) {
    tree_->setData(node_, bytes);
}

// `bound` must be at least the length of what the producers make; a longer whole result ends in a
// `logic_error`. `stream` is used for large data in a streamed list, `whole` in the other cases.
void Encoder::encodeProducedData(std::uint64_t bound, detail::DataProducer stream,
                                 std::function<std::vector<std::uint8_t>()> whole) {
    tree_->setProducedData(node_, detail::ProducedData{bound, std::move(stream), std::move(whole)});
}

void Encoder::encodeValue(Value value) {
    tree_->setValue(node_, std::move(value));
}

void Encoder::encodeString(std::string_view utf8) {
    // Checked here, while the path of the value is at hand for the message. When it throws, the
    // node keeps what it held before.
    if (!isValidUtf8(utf8)) {
        throw EncodingError(codingPath(), "The string is not valid UTF-8 text.");
    }
    encodeValue(Value::string(std::string(utf8)));
}

void Encoder::encodeColumnRef(detail::ColumnRef column) {
    tree_->setColumn(node_, std::move(column));
}

CodingPath Encoder::codingPath() const {
    return tree_->path(node_);
}

// Gives the node for a key. A key used before in this record is reset and keeps its place among
// its siblings, so writing "a", "b", "a" leaves the order a, b with the new "a". Encoders handed
// out earlier for that key refer to the same node.
Encoder KeyedEncoder::slot(std::string_view key) {
    // If the tree has never seen the key, no child can have it and the search is skipped.
    // Otherwise children are compared by key number, which needs no string comparisons; the walk
    // still takes time in proportion to the record's size.
    if (const auto number = tree_->knownKeyNumber(key)) {
        for (std::uint32_t child = tree_->nodes[node_].firstChild; child != detail::noNode;
             child = tree_->nodes[child].nextSibling) {
            if (tree_->nodes[child].key == *number) {
                tree_->reset(child, EncodingNode::Kind::unset);
                return Encoder(tree_, child);
            }
        }
    }
    return Encoder(tree_, tree_->add(node_, tree_->keyNumber(key), detail::noIndex));
}

UnkeyedEncoder KeyedEncoder::nestedArray(std::string_view key) {
    return slot(key).array();
}

CodingPath KeyedEncoder::codingPath() const {
    return tree_->path(node_);
}

Encoder UnkeyedEncoder::next() {
    // The count before the insertion is the index of the new element, so the first one gets 0.
    // Each call adds an element, even if nothing is encoded into it afterwards.
    const std::uint32_t index = tree_->nodes[node_].childCount;
    return Encoder(tree_, tree_->add(node_, detail::noKey, index));
}

std::size_t UnkeyedEncoder::count() const {
    return tree_->nodes[node_].childCount;
}

CodingPath UnkeyedEncoder::codingPath() const {
    return tree_->path(node_);
}

// The constructor and destructor are defined here because a `unique_ptr` can only create and
// delete a complete type, and `EncodingTree` is complete from this file's definition on.
PropertyListEncoder::PropertyListEncoder() : tree_(std::make_unique<detail::EncodingTree>()) {}
PropertyListEncoder::~PropertyListEncoder() = default;

// The encoder points into the tree this object owns, so it must not be used after this object is
// gone.
Encoder PropertyListEncoder::root() {
    return Encoder(tree_.get(), 0);
}

namespace {

// A property list must have a container at its top. A column counts as an array. An unset root is
// an error here, while an unset node further down is written as an empty dictionary.
void checkTopLevel(const detail::EncodingTree& tree) {
    const EncodingNode& root = tree.nodes[0];
    switch (root.kind) {
        case EncodingNode::Kind::unset:
            throw EncodingError({}, "Top-level value did not encode any values.");
        case EncodingNode::Kind::dictionary:
        case EncodingNode::Kind::array:
        case EncodingNode::Kind::column:
            return;
        case EncodingNode::Kind::value: {
            const Value& value = tree.value(root);
            // `asArray` also covers sets, so arrays, sets and dictionaries pass, and the other
            // kinds are reported by name.
            if (value.asArray() != nullptr || value.asDictionary() != nullptr) return;
            throw EncodingError(
                {}, std::string("Top-level value encoded as ") + kindName(value.kind()) + " property list fragment.");
        }
        case EncodingNode::Kind::dataReference:
        case EncodingNode::Kind::producedData:
            throw EncodingError({}, "Top-level value encoded as data property list fragment.");
    }
}

}  // namespace

// The builder needs the bounds before it starts, and `finish` must come after the whole tree is
// written. The tree itself is left as it was, apart from produced data kept in `made`, so the call
// can be repeated.
std::vector<std::uint8_t> PropertyListEncoder::bytes() const {
    checkTopLevel(*tree_);
    const detail::PlistBounds bounds = tree_->bounds(0, 0);
    std::vector<std::uint8_t> out;
    detail::PlistBuilder builder(out, bounds);
    builder.setColumnThreads(columnThreads_, columnPiece_);
    tree_->write(builder, 0, 0);
    builder.finish();
    return out;
}

std::vector<std::uint8_t> PropertyListEncoder::archivedBytes() const {
    checkTopLevel(*tree_);
    // Must come before `bounds`, so the real lengths are counted. It changes the tree for good:
    // the produced nodes are data references from now on, for later calls too.
    tree_->makeProducedWhole();
    const detail::PlistBounds bounds = tree_->bounds(0, 0);
    return detail::archiveRootDataWrittenBy(detail::PlistBuilder::totalBytesBound(bounds),
                                            [&](std::vector<std::uint8_t>& out) {
                                                detail::PlistBuilder builder(out, bounds);
                                                builder.setColumnThreads(columnThreads_, columnPiece_);
                                                tree_->write(builder, 0, 0);
                                                builder.finish();
                                            });
}

// Sits on the heap behind a `unique_ptr`, because the builder refers to `list` and column closures
// refer to the builder. Moving a `StreamedArchive` moves only the pointer and leaves these
// addresses as they are.
struct StreamedArchive::Parts {
    std::vector<std::uint8_t> list;
    std::optional<detail::PlistBuilder> builder;
    std::uint64_t listSize = 0;
};

StreamedArchive::StreamedArchive(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
StreamedArchive::~StreamedArchive() = default;
StreamedArchive::StreamedArchive(StreamedArchive&&) noexcept = default;
StreamedArchive& StreamedArchive::operator=(StreamedArchive&&) noexcept = default;

// The archive's opening and closing bytes are made for the expected list size and only their
// lengths are used, so no part of the list is produced for this.
std::uint64_t StreamedArchive::size() const {
    return detail::archiveBytesBefore(parts_->listSize).size() + parts_->listSize +
           detail::archiveBytesAfter(parts_->listSize).size();
}

void StreamedArchive::writeTo(const std::function<void(std::span<const std::uint8_t>)>& sink) const {
    // This form can only append. Produced data may turn out different in length from what was
    // assumed, and then bytes already sent have to be corrected, which needs the overload with a
    // patch.
    if (parts_->builder->hasProducedData())
        throw std::logic_error("an archive with produced data is written with a patch");
    sink(detail::archiveBytesBefore(parts_->listSize));
    parts_->builder->stream(sink);
    sink(detail::archiveBytesAfter(parts_->listSize));
}

void StreamedArchive::writeOnceTo(const std::function<void(std::span<const std::uint8_t>)>& sink) const {
    if (parts_->builder->hasProducedData())
        throw std::logic_error("an archive with produced data is written with a patch");
    sink(detail::archiveBytesBefore(parts_->listSize));
    parts_->builder->stream(sink, {}, true);
    sink(detail::archiveBytesAfter(parts_->listSize));
}

void StreamedArchive::writeOnceTo(ByteRoom& into) const {
    if (parts_->builder->hasProducedData())
        throw std::logic_error("an archive with produced data is written with a patch");
    into.write(detail::archiveBytesBefore(parts_->listSize));
    parts_->builder->stream({}, {}, true, &into);
    into.write(detail::archiveBytesAfter(parts_->listSize));
}

// Writes the archive and corrects earlier bytes through `patch`, whose offsets count from the
// start of the archive. The result is the real total length, which can differ from `size()`.
std::uint64_t StreamedArchive::writeTo(const std::function<void(std::span<const std::uint8_t>)>& sink,
                                       const Patch& patch) const {
    const std::vector<std::uint8_t> before = detail::archiveBytesBefore(parts_->listSize);
    sink(before);
    // The list reports offsets from its own start, so the length of the opening bytes is added:
    // with 200 of them, offset 50 of the list becomes 250.
    const std::uint64_t listSize = parts_->builder->stream(
        sink, [&](std::uint64_t at, std::span<const std::uint8_t> bytes) { patch(before.size() + at, bytes); });
    const std::vector<std::uint8_t> after = detail::archiveBytesAfter(listSize);
    sink(after);
    // The opening bytes were sent for the expected size. If the list came out different, they are
    // made again and written over the old ones at offset 0. That works only if their length is the
    // same, since what follows cannot be shifted any more; otherwise it throws.
    if (listSize != parts_->listSize) {
        const std::vector<std::uint8_t> corrected = detail::archiveBytesBefore(listSize);
        if (corrected.size() != before.size()) throw StreamedListChanged();
        patch(0, corrected);
    }
    return before.size() + listSize + after.size();
}

bool StreamedArchive::hasProducedData() const {
    return parts_->builder->hasProducedData();
}

// Numbers all objects now and leaves most column bytes for the time of writing. The result keeps
// pointers to the caller's columns and into this encoder's tree, so both must live, unchanged,
// until the archive has been written.
StreamedArchive PropertyListEncoder::streamedArchive(bool produceWhole) const {
    checkTopLevel(*tree_);
    tree_->produceWhole = produceWhole;
    if (produceWhole) tree_->makeProducedWhole();
    detail::PlistBounds bounds = tree_->bounds(0, 0);
    // Room is reserved for the bytes the list holds; produced data only pass through.
    if (!produceWhole) bounds.bytes -= std::min(bounds.bytes, tree_->producedBytes());
    auto parts = std::make_unique<StreamedArchive::Parts>();
    // Built in its final place. Closures stored during `write` refer to this builder, so it could
    // not be moved there afterwards.
    detail::PlistBuilder& builder = parts->builder.emplace(parts->list, bounds);
    builder.setColumnThreads(columnThreads_, columnPiece_);
    // Must be set before `write`: `writeColumnOf` and the case for produced data ask for it while
    // the tree is walked.
    builder.deferColumns(true);
    tree_->write(builder, 0, 0);
#ifdef __GLIBC__
    // The numbering's scratch memory was mostly freed on the pool's threads,
    // whose arenas would keep it while the list streams (the peak of a large
    // save): it goes back to the system now, before the tables are compacted
    // beside it, and the tables they leave after.
    ::malloc_trim(0);
    if (builder.compactTables()) ::malloc_trim(0);
#else
    builder.compactTables();
#endif
    parts->listSize = builder.streamedSize();
    return StreamedArchive(std::move(parts));
}

// ---------------------------------------------------------------------------
// Decoding

std::shared_ptr<const detail::PathNode> Decoder::pathNode() const {
    // The top value adds no step, so its children hang directly from `parent_`, which is null
    // there. Other decoders create a node that the decoders below them share.
    if (index_ == detail::rootIndex) return parent_;
    return std::make_shared<const detail::PathNode>(detail::PathNode{parent_, key_, index_});
}

// Gives the same path that `pathNode` would lead to, without creating a node.
CodingPath Decoder::codingPath() const {
    CodingPath path = detail::pathOf(parent_.get());
    if (index_ != detail::rootIndex) path.push_back({key_, index_});
    return path;
}

void Decoder::throwError(DecodingError::Kind kind, const std::string& description) const {
    throw DecodingError(kind, codingPath(), description);
}

// For an error in an element that has no decoder of its own: the element's place is added as the
// last step of the path.
void Decoder::throwElementError(DecodingError::Kind kind, const std::string& description, std::uint64_t element) const {
    CodingPath path = codingPath();
    path.push_back({std::string(), static_cast<std::int64_t>(element)});
    throw DecodingError(kind, std::move(path), description);
}

void Decoder::rethrowReadError() const {
    try {
        // Rethrows the exception being handled, so this function may only be called from inside a
        // catch block; elsewhere the program would terminate. A `DecodingError` goes on unchanged,
        // with the path it already has, while other read errors get this decoder's path.
        throw;
    } catch (const DecodingError&) {
        throw;
    } catch (const CocoaError& e) {
        throwError(DecodingError::Kind::dataCorrupted,
                   "The given data was not a valid property list. (" + e.detail() + ")");
    }
}

// Called before a container's elements are reached. It refuses a container that was opened before,
// identified by its offset, and takes its count from the shared budget. This also means that one
// `PropertyListDecoder` can open a given container only once, even through the same `Decoder`.
void Decoder::openContainer(const ObjectInfo& container) const {
    if (!budget_->opened.insert(container.offset).second) {
        throwDataCorrupted("The property list refers to " + std::string(kindName(container.kind)) + " (object " +
                           std::to_string(container.ref) +
                           ") from more than one place; a list as the platform writes it never shares an array or a "
                           "dictionary.");
    }
    const std::uint64_t count = container.count;
    // Compared before subtracting, as the budget is unsigned and would wrap round to a huge
    // allowance.
    if (count > budget_->left) {
        throwDataCorrupted(
            "The property list refers to its arrays and dictionaries more often than its size allows: they would "
            "expand to more elements than the list has bytes.");
    }
    budget_->left -= count;
}

NumberObject Decoder::number() const {
    try {
        return reader_->number(ref_);
    } catch (const CocoaError&) {
        rethrowReadError();
    }
}

ObjectInfo Decoder::info() const {
    try {
        return reader_->object(ref_);
    } catch (const CocoaError&) {
        rethrowReadError();
    }
}

bool Decoder::isNil() const {
    // Tells whether the value is the platform's null marker. `record`, `array` and others ask this
    // only for strings, so that null is reported as a missing value and other strings as a wrong
    // type.
    return number().type == NumberObject::Type::nullMarker;
}

KeyedDecoder Decoder::record() const {
    const ObjectInfo object = info();
    if (object.kind != ValueKind::dictionary) {
        if (object.kind == ValueKind::string && isNil()) {
            throwError(DecodingError::Kind::valueNotFound, "Expected a record but found null instead.");
        }
        throwError(DecodingError::Kind::typeMismatch,
                   std::string("Expected to decode Dictionary but found ") + kindName(object.kind) + " instead.");
    }
    // `depth_` is the number of containers around this value, 0 at the top, so 512 nested
    // containers are accepted and the next one is refused.
    if (depth_ >= detail::maximumDepth) throwDataCorrupted("Containers nest deeper than 512 levels.");
    // Goes before the `KeyedDecoder` is made: its constructor reserves room for `count` entries,
    // and the budget is what keeps that count in proportion to the list.
    openContainer(object);
    return KeyedDecoder(reader_, budget_, object, pathNode(), depth_ + 1);
}

// For reading a whole array without a decoder per element. It charges the budget as `array` does,
// but has no depth check, since nothing further is opened below it.
ObjectInfo Decoder::openColumn() const {
    const ObjectInfo array = info();
    if (array.kind != ValueKind::array) {
        throwError(DecodingError::Kind::typeMismatch,
                   std::string("Expected to decode Array but found ") + kindName(array.kind) + " instead.");
    }
    openContainer(array);
    return array;
}

UnkeyedDecoder Decoder::array() const {
    const ObjectInfo object = info();
    if (object.kind != ValueKind::array) {
        if (object.kind == ValueKind::string && isNil()) {
            throwError(DecodingError::Kind::valueNotFound, "Expected an array but found null instead.");
        }
        throwError(DecodingError::Kind::typeMismatch,
                   std::string("Expected to decode Array but found ") + kindName(object.kind) + " instead.");
    }
    if (depth_ >= detail::maximumDepth) throwDataCorrupted("Containers nest deeper than 512 levels.");
    openContainer(object);
    return UnkeyedDecoder(reader_, budget_, object, pathNode(), depth_ + 1);
}

EnumCase Decoder::decodeCase(std::initializer_list<std::string_view> caseNames) const {
    return decodeCase(std::span<const std::string_view>(caseNames.begin(), caseNames.size()));
}

EnumCase Decoder::decodeCase(std::span<const std::string_view> caseNames) const {
    return decodeCase([caseNames](std::string_view key) -> std::optional<std::size_t> {
        const auto it = std::find(caseNames.begin(), caseNames.end(), key);
        if (it == caseNames.end()) return std::nullopt;
        return static_cast<std::size_t>(it - caseNames.begin());
    });
}

// Reads what `encodeCase` writes. Keys that `caseIndex` does not know are skipped, and exactly one
// known key must remain: none, two, or the same one twice are errors. The case is returned with
// its index and the record of its associated values.
EnumCase Decoder::decodeCase(const std::function<std::optional<std::size_t>(std::string_view)>& caseIndex) const {
    const KeyedDecoder entries = record();
    std::size_t found = 0;
    std::size_t index = 0;
    std::string_view name;
    for (const auto& [key, ref] : entries.keys_->entries) {
        const std::optional<std::size_t> place = caseIndex(key);
        if (!place) continue;
        ++found;
        index = *place;
        name = key;
    }
    if (found != 1) throwError(DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
    // `name` is a view into the key table of `entries`, so it is copied into the result before
    // `entries` goes away.
    return EnumCase{std::string(name), index, entries.nestedRecord(name)};
}

std::string Decoder::decodeString() const {
    const ObjectInfo object = info();
    if (object.kind != ValueKind::string) {
        throwError(DecodingError::Kind::typeMismatch,
                   std::string("Expected to decode String but found ") + kindName(object.kind) + " instead.");
    }
    std::string text;
    try {
        text = reader_->string(object);
    } catch (const CocoaError&) {
        rethrowReadError();
    }
    // Many references can lead to one string, and each decoding makes a new copy. The total length
    // is therefore charged to a budget shared by the whole list: a 1 MB string can be decoded 16
    // times from a list not much larger than itself.
    if (text.size() > budget_->textLeft) {
        throwDataCorrupted(
            "The property list refers to its strings more often than its size allows: they would "
            "expand to more than " +
            std::to_string(detail::textBudgetFactor) + " times its size.");
    }
    budget_->textLeft -= text.size();
    // The null marker is itself a string, so it can only be told apart by its text. A real string
    // with exactly this text cannot be decoded as a String.
    if (text == "$null")
        throwError(DecodingError::Kind::valueNotFound, "Expected String value but found null instead.");
    return text;
}

Date Decoder::decodeDate() const {
    const ObjectInfo object = info();
    if (object.kind != ValueKind::date) {
        if (object.kind == ValueKind::string && isNil()) {
            throwError(DecodingError::Kind::valueNotFound, "Expected Date value but found null instead.");
        }
        throwError(DecodingError::Kind::typeMismatch,
                   std::string("Expected to decode Date but found ") + kindName(object.kind) + " instead.");
    }
    // The kind was checked above, so the optional holds a date.
    return *reader_->scalar(object).asDate();
}

Uid Decoder::decodeUid() const {
    const ObjectInfo object = info();
    if (object.kind != ValueKind::uid) {
        throwError(DecodingError::Kind::typeMismatch,
                   std::string("Expected to decode UID but found ") + kindName(object.kind) + " instead.");
    }
    try {
        return reader_->uid(object);
    } catch (const CocoaError&) {
        rethrowReadError();
    }
}

Uuid Decoder::decodeUuid() const {
    const std::string text = decodeString();
    const auto uuid = Uuid::parse(text);
    if (!uuid) throwDataCorrupted("Attempted to decode UUID from invalid UUID string.");
    return *uuid;
}

std::span<const std::uint8_t> Decoder::dataView() const {
    const ObjectInfo object = info();
    if (object.kind != ValueKind::data) {
        if (object.kind == ValueKind::string && isNil()) {
            throwError(DecodingError::Kind::valueNotFound, "Expected Data value but found null instead.");
        }
        throwError(DecodingError::Kind::typeMismatch,
                   std::string("Expected to decode Data but found ") + kindName(object.kind) + " instead.");
    }
    return reader_->data(object);
}

// Only looks at the array's header: it neither opens the array nor uses budget, so the array can
// still be decoded afterwards. Sets and other kinds give no count.
std::optional<std::uint64_t> Decoder::arrayCount() const {
    const ObjectInfo object = info();
    if (object.kind != ValueKind::array) return std::nullopt;
    return object.count;
}

Value Decoder::value() const {
    try {
        return reader_->value(ref_);
    } catch (const CocoaError&) {
        rethrowReadError();
    }
}

// Reads all keys at once, so a damaged key is reported when the record is opened, while values are
// only resolved when asked for. `path_` is initialized before the body runs, which the errors
// thrown here depend on.
KeyedDecoder::KeyedDecoder(const BinaryPropertyListReader* reader, detail::ElementBudget* budget, ObjectInfo info,
                           std::shared_ptr<const detail::PathNode> path, unsigned depth)
    : reader_(reader), budget_(budget), info_(info), path_(std::move(path)), depth_(depth) {
    auto table = std::make_shared<detail::KeyTable>();
    table->entries.reserve(static_cast<std::size_t>(info.count));
    try {
        for (std::uint64_t i = 0; i < info.count; ++i) {
            const ObjectInfo key = reader->object(reader->keyReference(info, i));
            if (key.kind != ValueKind::string) {
                throw DecodingError(
                    DecodingError::Kind::dataCorrupted, codingPath(),
                    "Key " + std::to_string(i) + " of the dictionary is " + kindName(key.kind) + ", not a string.");
            }
            std::string_view text = reader->asciiView(key);
            // An ASCII key is used in place, as a view of the list's bytes. UTF-16 or non-ASCII
            // keys are converted by the reader first, and `owned` keeps the text the view refers
            // to.
            if (key.utf16 || !isAscii(text)) text = table->owned.emplace_back(reader->string(key));
            table->entries.emplace_back(text, reader->valueReference(info, i));
        }
    } catch (const DecodingError&) {
        throw;
    } catch (const CocoaError& e) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, codingPath(),
                            "The given data was not a valid property list. (" + e.detail() + ")");
    }
    // Assigned last, as a finished table. It is not changed after this, so copies of the decoder
    // can share it.
    keys_ = std::move(table);
}

const ObjectRef* KeyedDecoder::find(std::string_view key) const {
    const auto& entries = keys_->entries;
    // Searches from the back, so a key that occurs twice gives its last value, the same rule
    // `Dictionary` states. The search is linear, and the pointer is valid as long as the key
    // table.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->first == key) return &it->second;
    }
    return nullptr;
}

bool KeyedDecoder::contains(std::string_view key) const {
    return find(key) != nullptr;
}

// Keys come in file order, and one that occurs twice is listed twice.
std::vector<std::string> KeyedDecoder::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(keys_->entries.size());
    for (const auto& entry : keys_->entries)
        keys.emplace_back(entry.first);
    return keys;
}

std::optional<Decoder> KeyedDecoder::valueIfPresent(std::string_view key) const {
    const ObjectRef* ref = find(key);
    if (ref == nullptr) return std::nullopt;
    // The index -1 marks a value reached by key. The depth is passed on as it is, because it grows
    // only when `record` or `array` opens a container.
    return Decoder(reader_, budget_, *ref, path_, std::string(key), -1, depth_);
}

Decoder KeyedDecoder::value(std::string_view key) const {
    auto v = valueIfPresent(key);
    // The error carries the path of the record, with the missing key given separately, as there is
    // no value the path could lead to.
    if (!v) throw DecodingError::keyNotFound(codingPath(), std::string(key));
    return std::move(*v);
}

KeyedDecoder KeyedDecoder::nestedRecord(std::string_view key) const {
    return value(key).record();
}

UnkeyedDecoder KeyedDecoder::nestedArray(std::string_view key) const {
    return value(key).array();
}

CodingPath KeyedDecoder::codingPath() const {
    return detail::pathOf(path_.get());
}

// Makes a decoder for an element without moving the position. It does not compare `index` with the
// count; `next` and `decodeNil` do that through `isAtEnd` first.
Decoder UnkeyedDecoder::element(std::uint64_t index) const {
    ObjectRef ref;
    try {
        ref = reader_->reference(info_, index);
    } catch (const CocoaError& e) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, codingPath(),
                            "The given data was not a valid property list. (" + e.detail() + ")");
    }
    return Decoder(reader_, budget_, ref, path_, std::string(), static_cast<std::int64_t>(index), depth_);
}

Decoder UnkeyedDecoder::next() {
    if (isAtEnd()) {
        CodingPath path = codingPath();
        // Points one past the last element, the place where the caller expected another.
        path.push_back({std::string(), static_cast<std::int64_t>(index_)});
        throw DecodingError(DecodingError::Kind::valueNotFound, std::move(path), "Unkeyed container is at end.");
    }
    return element(index_++);
}

// Steps over the element only if it is null. Otherwise the position stays, so the following `next`
// returns the element that was just looked at.
bool UnkeyedDecoder::decodeNil() {
    if (isAtEnd() || !element(index_).isNil()) return false;
    ++index_;
    return true;
}

CodingPath UnkeyedDecoder::codingPath() const {
    return detail::pathOf(path_.get());
}

// A function of its own so the constructor's initializer list can use it: a read error becomes a
// `DecodingError` there without a try block around the whole constructor. The path is empty, as no
// value has been reached yet.
BinaryPropertyListReader PropertyListDecoder::open(std::span<const std::uint8_t> bytes) {
    try {
        return BinaryPropertyListReader(bytes);
    } catch (const CocoaError& e) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            "The given data was not a valid property list. (" + e.detail() + ")");
    }
}

// Sets the element budget, the empty record of opened containers and the text budget, in that
// order. A list of 100 bytes may open 65636 elements and make 16 MiB of text. These are totals for
// the life of this object and are not renewed by another `root()`.
PropertyListDecoder::PropertyListDecoder(std::span<const std::uint8_t> bytes)
    : reader_(open(bytes)),
      budget_{static_cast<std::uint64_t>(bytes.size()) + detail::elementBudgetSlack,
              {},
              std::max(detail::textBudgetLeast, detail::textBudgetFactor * static_cast<std::uint64_t>(bytes.size()))} {}

// The decoder keeps pointers to this object's reader and budget, as do the decoders made from it,
// so this object must outlive them and must not be moved meanwhile.
Decoder PropertyListDecoder::root() const {
    return Decoder(&reader_, &budget_, reader_.topObject(), nullptr, std::string(), detail::rootIndex, 0);
}

}  // namespace platform
