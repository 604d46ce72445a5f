// corvelian-tool plist-json FILE [--unarchive]
//
// Prints a binary property list as JSON. Dictionaries, arrays, strings,
// booleans, 8-byte-or-smaller integers and null map to JSON; everything JSON
// cannot hold exactly is marked by a one-key object:
//   {"$real32": "0.1"}, {"$real64": "-0.0"}   reals, by width, in their shortest text
//   {"$date": "-31.5"}                       seconds since 2001-01-01 00:00:00 UTC
//   {"$data": "AQID"}                        base64
//   {"$uid": 17}                             a keyed archive's object reference
//   {"$integer128": 18446744073709551615}   an integer in the 16-byte form
//   {"$set": [...]}                          a set
//   {"$dictionary": {...}}                   a dictionary whose one key is one of these markers
// With --unarchive, FILE is a keyed archive whose root is data, and the
// property list inside it is printed.

#include "Command.h"
#include "Json.h"

#include "Tessel/NumberText.h"
#include "platform/BinaryPropertyListReader.h"
#include "platform/KeyedArchive.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <unordered_map>

namespace {

using platform::Value;
using platform::ValueKind;

constexpr std::uint64_t maximumValues = 1ull << 28;

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[v >> 18], out += alphabet[(v >> 12) & 63], out += alphabet[(v >> 6) & 63],
            out += alphabet[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const std::uint32_t v = bytes[i] << 16;
        out += alphabet[v >> 18], out += alphabet[(v >> 12) & 63], out += "==";
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += alphabet[v >> 18], out += alphabet[(v >> 12) & 63], out += alphabet[(v >> 6) & 63], out += '=';
    }
    return out;
}

bool isMarker(const std::string& key) {
    return key == "$real32" || key == "$real64" || key == "$date" || key == "$data" || key == "$uid" ||
           key == "$integer128" || key == "$set" || key == "$dictionary";
}

// The number of values printing would write. A list may reference one
// container from many places; printing repeats it each time, so a small file
// can stand for an enormous tree, which is refused.
std::uint64_t expandedSize(const Value& value, std::unordered_map<const void*, std::uint64_t>& memo) {
    const void* key = value.asArray() != nullptr ? static_cast<const void*>(value.asArray())
                                                 : static_cast<const void*>(value.asDictionary());
    if (key == nullptr) return 1;
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    std::uint64_t total = 1;
    if (const auto* items = value.asArray()) {
        for (const Value& item : *items)
            total = std::min(maximumValues + 1, total + expandedSize(item, memo));
    } else {
        for (const auto& entry : *value.asDictionary()) {
            total = std::min(maximumValues + 1, total + expandedSize(entry.second, memo));
        }
    }
    memo.emplace(key, total);
    return total;
}

void print(tool::JsonWriter& json, const Value& value) {
    switch (value.kind()) {
        case ValueKind::null:
            json.null();
            return;
        case ValueKind::boolean:
            json.value(*value.asBoolean());
            return;
        case ValueKind::integer:
            if (value.isSixteenByteInteger()) {
                json.beginObject().key("$integer128").value(*value.asUInt64()).endObject();
            } else {
                json.value(*value.asInt64());
            }
            return;
        case ValueKind::real:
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
            if (value.kind() == ValueKind::set) json.beginObject().key("$set");
            json.beginArray();
            for (const Value& item : *value.asArray())
                print(json, item);
            json.endArray();
            if (value.kind() == ValueKind::set) json.endObject();
            return;
        case ValueKind::dictionary: {
            const auto& entries = *value.asDictionary();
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

int run(const tool::Command& command, const std::vector<std::string>& args) {
    std::string path;
    bool unarchive = false;
    for (const auto& arg : args) {
        if (arg == "--unarchive") {
            unarchive = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return tool::usageError(command, "unknown option " + arg);
        } else if (path.empty()) {
            path = arg;
        } else {
            return tool::usageError(command, "more than one file given");
        }
    }
    if (path.empty()) return tool::usageError(command, "no file given");

    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "corvelian-tool plist-json: cannot open " << path << "\n";
        return 1;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::span<const std::uint8_t> list(bytes);
    if (unarchive) list = platform::unarchiveRootData(list);
    const Value root = platform::readBinaryPropertyList(list);

    std::unordered_map<const void*, std::uint64_t> memo;
    if (expandedSize(root, memo) > maximumValues) {
        std::cerr << "corvelian-tool plist-json: " << path
                  << " shares containers so often that it expands to more than " << maximumValues << " values\n";
        return 1;
    }
    tool::JsonWriter json(std::cout);
    print(json, root);
    json.finish();
    return 0;
}

const tool::Command command{"plist-json", "FILE [--unarchive]",
                            "print a binary property list (with --unarchive: the list inside a keyed archive) as JSON",
                            [](const std::vector<std::string>& args) { return run(command, args); }};
tool::Registration registration{command};

}  // namespace
