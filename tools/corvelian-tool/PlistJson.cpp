/*
 * Turns a binary property list into JSON that keeps apart the types JSON lacks. Such values become
 * an object with one marker key, for example $data or $uid. printPlistJson unwraps the archive if
 * asked, reads the list, measures what printing would write with expandedSize and, if that is
 * within the budget, lets print walk the same tree into a JsonWriter. The measuring must come
 * first, so that a refused list leaves the stream untouched.
 */
#include "PlistJson.h"

#include "Json.h"

#include "Tessel/NumberText.h"
#include "platform/BinaryPropertyListReader.h"
#include "platform/KeyedArchive.h"

#include <algorithm>
#include <unordered_map>

namespace tool {
namespace {

using platform::Value;
using platform::ValueKind;

// Printing repeats a shared container each time it is referenced, but never
// into more than this many times the list's own size, counted in values and in
// the bytes of their strings and data (a small list gets the least budget):
// a list that stands for more would take minutes and gigabytes to print.
constexpr std::uint64_t expansionFactor = 16;
// The floor decides for lists below 1 MiB, since 16 times 1 MiB is 1 << 24.
constexpr std::uint64_t leastExpansionBudget = 1ull << 24;

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes form 24 bits, cut into four groups of 6: 0x4D 0x61 0x6E gives the indices
        // 19, 22, 5 and 46, which is TWFu.
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[v >> 18], out += alphabet[(v >> 12) & 63], out += alphabet[(v >> 6) & 63],
            out += alphabet[v & 63];
    }
    // One or two bytes left over are filled up with zero bits and padded to four characters: 0x4D
    // gives TQ==, and 0x4D 0x61 gives TWE=.
    if (i + 1 == bytes.size()) {
        const std::uint32_t v = bytes[i] << 16;
        out += alphabet[v >> 18], out += alphabet[(v >> 12) & 63], out += "==";
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += alphabet[v >> 18], out += alphabet[(v >> 12) & 63], out += alphabet[(v >> 6) & 63], out += '=';
    }
    return out;
}

// The keys that print uses for its marker objects. A marker added there must be added here too, or
// a dictionary with that single key would look like the marked value.
bool isMarker(const std::string& key) {
    return key == "$real32" || key == "$real64" || key == "$date" || key == "$data" || key == "$uid" ||
           key == "$integer128" || key == "$set" || key == "$dictionary";
}

// What printing would write, in values and the bytes of their strings and
// data, up to budget + 1. A list may reference one container from many places;
// printing repeats it each time, so a small file can stand for an enormous
// tree, which is refused.
std::uint64_t expandedSize(const Value& value, std::uint64_t budget,
                           std::unordered_map<const void*, std::uint64_t>& memo) {
    if (const auto* text = value.asString()) return std::min<std::uint64_t>(budget + 1, 1 + text->size());
    if (const auto* data = value.asData()) return std::min<std::uint64_t>(budget + 1, 1 + data->size());
    // The address of its contents identifies a container, so a shared one is measured once and its
    // size added for each reference. Thirty arrays that each hold the next one twice stand for
    // over a billion values, yet are measured in thirty steps.
    const void* key = value.asArray() != nullptr ? static_cast<const void*>(value.asArray())
                                                 : static_cast<const void*>(value.asDictionary());
    if (key == nullptr) return 1;
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    // The container itself counts as one. Each sum below is cut to budget + 1, which keeps it from
    // growing without bound and still shows that the budget is passed.
    std::uint64_t total = 1;
    if (const auto* items = value.asArray()) {
        for (const Value& item : *items)
            total = std::min(budget + 1, total + expandedSize(item, budget, memo));
    } else {
        for (const auto& entry : *value.asDictionary()) {
            total = std::min(budget + 1, total + entry.first.size() + expandedSize(entry.second, budget, memo));
        }
    }
    // The stored size is already cut to the budget, so a memo serves one budget only.
    memo.emplace(key, total);
    return total;
}

void print(JsonWriter& json, const Value& value) {
    switch (value.kind()) {
        case ValueKind::null:
            json.null();
            return;
        case ValueKind::boolean:
            json.value(*value.asBoolean());
            return;
        case ValueKind::integer:
            // The marker keeps a sixteen-byte integer distinct from a shorter one of the same
            // value.
            if (value.isSixteenByteInteger()) {
                json.beginObject().key("$integer128").value(*value.asUInt64()).endObject();
            } else {
                json.value(*value.asInt64());
            }
            return;
        case ValueKind::real:
            // The marker records the width, and the cast to float gives the shortest digits for 32
            // bits instead of those of the widened double.
            if (value.isFloat32()) {
                json.beginObject().key("$real32").value(tessel::shortestText(static_cast<float>(*value.asReal())));
            } else {
                json.beginObject().key("$real64").value(tessel::shortestText(*value.asReal()));
            }
            json.endObject();
            return;
        case ValueKind::date:
            json.beginObject().key("$date").value(tessel::shortestText(value.asDate()->secondsSinceReferenceDate));
            json.endObject();
            return;
        case ValueKind::data:
            json.beginObject().key("$data").value(base64(*value.asData())).endObject();
            return;
        case ValueKind::string:
            json.value(*value.asString());
            return;
        case ValueKind::uid:
            json.beginObject().key("$uid").value(static_cast<std::uint64_t>(value.asUid()->value)).endObject();
            return;
        case ValueKind::array:
        case ValueKind::set:
            // A set is read through asArray like an array; the wrapper object is what tells them
            // apart, and it is closed after the array.
            if (value.kind() == ValueKind::set) json.beginObject().key("$set");
            json.beginArray();
            for (const Value& item : *value.asArray())
                print(json, item);
            json.endArray();
            if (value.kind() == ValueKind::set) json.endObject();
            return;
        case ValueKind::dictionary: {
            const auto& entries = *value.asDictionary();
            // A dictionary whose single key is a marker would read as a marked value, so it gets a
            // wrapper: {"$uid": 3} prints as {"$dictionary": {"$uid": 3}}. With two or more
            // entries no mix-up is possible, as marker objects have one key.
            const bool escaped = entries.size() == 1 && isMarker(entries[0].first);
            if (escaped) json.beginObject().key("$dictionary");
            json.beginObject();
            for (const auto& [key, item] : entries) {
                json.key(key);
                print(json, item);
            }
            json.endObject();
            if (escaped) json.endObject();
            return;
        }
    }
}

}  // namespace

std::optional<std::string> printPlistJson(std::span<const std::uint8_t> bytes, bool unarchive, std::ostream& out) {
    std::span<const std::uint8_t> list = bytes;
    if (unarchive) list = platform::unarchiveRootData(list);
    const Value root = platform::readBinaryPropertyList(list);

    // After unarchiving, list is the inner list, so the budget follows its size and not that of
    // the archive.
    const std::uint64_t budget = std::max<std::uint64_t>(leastExpansionBudget, expansionFactor * list.size());
    std::unordered_map<const void*, std::uint64_t> memo;
    if (expandedSize(root, budget, memo) > budget) {
        return "shares containers so often that it expands to more than " + std::to_string(expansionFactor) +
               " times its own size";
    }
    JsonWriter json(out);
    print(json, root);
    json.finish();
    return std::nullopt;
}

}  // namespace tool
