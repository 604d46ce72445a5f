/*
 * Stores arrays and UUIDs in a keyed archive as class-tagged dictionaries, and reads typed fields
 * back out of one archived object. The writing functions return the uid of the wrapper they add,
 * for the caller to refer to. On the reading side, plain values come straight from the object's
 * dictionary, while arrays, UUIDs and wrapped data are followed by uid through the two lookups at
 * the end. Those turn a CocoaError from the archive into an empty optional, the same result as a
 * missing key or a wrong type.
 */
#include "platform/ArchivedObject.h"

#include <algorithm>

#include "platform/CocoaError.h"

namespace platform {

// The elements are added first, because the wrapper holds only their uids, in the same order. An
// empty input gives an empty NS.objects list, which reads back as an empty array and not as
// nullopt.
Uid archiveArrayObject(KeyedArchiveWriter& archive, const Array& elements) {
    Array references;
    references.reserve(elements.size());
    for (const auto& element : elements)
        references.push_back(Value::uid(archive.add(element)));
    return archive.add(Value::dictionary(Dictionary{
        {"NS.objects", Value::array(std::move(references))},
        {"$class", Value::uid(archive.classDescription("NSArray", {"NSArray", "NSObject"}))},
    }));
}

Uid archiveUuidObject(KeyedArchiveWriter& archive, const Uuid& uuid) {
    return archive.add(Value::dictionary(Dictionary{
        {"NS.uuidbytes", Value::data(std::vector<std::uint8_t>(uuid.bytes.begin(), uuid.bytes.end()))},
        {"$class", Value::uid(archive.classDescription("NSUUID", {"NSUUID", "NSObject"}))},
    }));
}

// Accepts a number however it was stored: an integer 3 gives 3.0 and true gives 1.0. Integers
// beyond 2^53 may be rounded by the conversion.
std::optional<double> ArchivedObjectReader::number(std::string_view key) const {
    const Value* v = object_.find(key);
    if (!v) return std::nullopt;
    if (auto real = v->asReal()) return real;
    if (auto integer = v->asInt64()) return static_cast<double>(*integer);
    if (auto flag = v->asBoolean()) return *flag ? 1.0 : 0.0;
    return std::nullopt;
}

// An integer counts as true unless it is 0, so 2 is true.
std::optional<bool> ArchivedObjectReader::boolean(std::string_view key) const {
    const Value* v = object_.find(key);
    if (!v) return std::nullopt;
    if (auto flag = v->asBoolean()) return flag;
    if (auto integer = v->asInt64()) return *integer != 0;
    return std::nullopt;
}

std::optional<std::int64_t> ArchivedObjectReader::integer(std::string_view key) const {
    const Value* v = object_.find(key);
    if (!v) return std::nullopt;
    return v->asInt64();
}

// All or nothing: one element that is no uid or cannot be read fails the whole array, so positions
// never shift. References inside the elements are left unresolved.
std::optional<Array> ArchivedObjectReader::array(std::string_view key) const {
    const auto object = referenced(key, {"NSArray", "NSMutableArray"});
    if (!object) return std::nullopt;
    const Value* references = object->find("NS.objects");
    const Array* list = references ? references->asArray() : nullptr;
    if (!list) return std::nullopt;
    Array elements;
    elements.reserve(list->size());
    for (const auto& reference : *list) {
        const auto uid = reference.asUid();
        if (!uid) return std::nullopt;
        const auto element = valueAt(*uid);
        if (!element) return std::nullopt;
        elements.push_back(*element);
    }
    return elements;
}

std::optional<Uuid> ArchivedObjectReader::uuid(std::string_view key) const {
    const auto object = referenced(key, {"NSUUID"});
    if (!object) return std::nullopt;
    const Value* bytes = object->find("NS.uuidbytes");
    const auto* data = bytes ? bytes->asData() : nullptr;
    // std::copy writes as many bytes as the data holds, so the length has to be checked before it.
    if (!data || data->size() != 16) return std::nullopt;
    Uuid uuid;
    std::copy(data->begin(), data->end(), uuid.bytes.begin());
    return uuid;
}

// Tries three forms in turn: bytes inline in the field, a uid leading to bare bytes, and a uid
// leading to an NSData object.
std::optional<std::vector<std::uint8_t>> ArchivedObjectReader::data(std::string_view key) const {
    const Value* v = object_.find(key);
    if (!v) return std::nullopt;
    if (const auto* inline_ = v->asData()) return *inline_;
    const auto uid = v->asUid();
    // Uid 0 is the $null entry of a keyed archive, that is, a nil field.
    if (!uid || uid->value == 0) return std::nullopt;
    const auto target = valueAt(*uid);
    if (!target) return std::nullopt;
    if (const auto* bytes = target->asData()) return *bytes;
    const auto object = referenced(key, {"NSData", "NSMutableData"});
    if (!object) return std::nullopt;
    // The first field present decides: if NS.data exists but yields no bytes, inline or through
    // one more uid, NS.bytes is not tried.
    for (const char* field : {"NS.data", "NS.bytes"}) {
        const Value* content = object->find(field);
        if (!content) continue;
        if (const auto* bytes = content->asData()) return *bytes;
        if (const auto inner = content->asUid()) {
            const auto value = valueAt(*inner);
            if (const auto* bytes = value ? value->asData() : nullptr) return *bytes;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Value> ArchivedObjectReader::valueAt(Uid uid) const {
    try {
        return archive_.value(uid);
    } catch (const CocoaError&) {
        return std::nullopt;
    }
}

// The class name must equal one in the list; superclasses are not consulted, which is why callers
// name the mutable variants too. The dictionary is returned as a copy, since the value it comes
// from is local.
std::optional<Dictionary> ArchivedObjectReader::referenced(std::string_view key,
                                                           std::initializer_list<std::string_view> classes) const {
    const Value* v = object_.find(key);
    const auto uid = v ? v->asUid() : std::nullopt;
    if (!uid || uid->value == 0) return std::nullopt;
    try {
        const auto name = archive_.className(*uid);
        if (!name || std::find(classes.begin(), classes.end(), *name) == classes.end()) return std::nullopt;
        const Value object = archive_.value(*uid);
        if (const Dictionary* dictionary = object.asDictionary()) return *dictionary;
    } catch (const CocoaError&) {
    }
    return std::nullopt;
}

}  // namespace platform
