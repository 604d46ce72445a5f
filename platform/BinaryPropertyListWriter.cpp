/*
 * Turns a value tree into binary property list bytes in two recursive passes. The first adds up an
 * upper bound for the list, and the builder is constructed with that bound; the second feeds the
 * same tree to the builder, which hands back an object number for each value. Parents store those
 * numbers in reference slots reserved before their children are written. Both passes enforce the
 * nesting limit, and `finish` comes after the last object.
 */
#include "platform/BinaryPropertyListWriter.h"

#include "platform/CocoaError.h"
#include "platform/detail/PlistBuilder.h"
#include "platform/detail/ValueWriting.h"

#include <unordered_map>

namespace platform {

namespace detail {

namespace {

// The root is at depth 0, so a value at depth 512 is accepted and one at 513 throws.
constexpr unsigned maximumDepth = 512;

// Bounds count repeated scalars each time they occur, so they can exceed what is written. `memo`
// is keyed by container address and spares a shared container a second walk; its bound is still
// added for each reference, because `writeValue` writes it again each time.
PlistBounds boundsOf(const Value& value, std::unordered_map<const void*, PlistBounds>& memo, unsigned depth) {
    if (depth > maximumDepth) throw EncodingError({}, "Containers nest deeper than 512 levels.");
    PlistBounds b;
    switch (value.kind()) {
        case ValueKind::null:
        case ValueKind::boolean:
            b.addScalar(1);
            return b;
        case ValueKind::integer:
            // The widest integer: a marker and 16 payload bytes, whatever the value needs.
            b.addScalar(17);
            return b;
        case ValueKind::real:
        case ValueKind::date:
        case ValueKind::uid:
            b.addScalar(9);
            return b;
        case ValueKind::string:
            b.addScalar(PlistBuilder::stringBytesBound(*value.asString()));
            return b;
        case ValueKind::data:
            b.addScalar(PlistBuilder::dataBytesBound(value.asData()->size()));
            return b;
        case ValueKind::array:
        case ValueKind::set: {
            const Array* items = value.asArray();
            // A hit skips the depth check for this container's contents, which may now sit deeper
            // than at the first visit; `writeValue` checks depth again on its own walk.
            if (auto it = memo.find(items); it != memo.end()) return it->second;
            b.addContainer(items->size());
            for (const Value& item : *items)
                b.add(boundsOf(item, memo, depth + 1));
            memo.emplace(items, b);
            return b;
        }
        case ValueKind::dictionary: {
            const Dictionary* entries = value.asDictionary();
            if (auto it = memo.find(entries); it != memo.end()) return it->second;
            // Each entry takes two references, key and value: 3 entries need 6.
            b.addContainer(2 * entries->size());
            for (const auto& [key, item] : *entries) {
                b.addScalar(PlistBuilder::stringBytesBound(key));
                b.add(boundsOf(item, memo, depth + 1));
            }
            memo.emplace(entries, b);
            return b;
        }
    }
    return b;
}

}  // namespace

PlistBounds valueBounds(const Value& value, unsigned depth) {
    std::unordered_map<const void*, PlistBounds> memo;
    return boundsOf(value, memo, depth);
}

std::uint32_t writeValue(PlistBuilder& builder, const Value& value, unsigned depth) {
    if (depth > maximumDepth) throw EncodingError({}, "Containers nest deeper than 512 levels.");
    switch (value.kind()) {
        case ValueKind::null:
            return builder.null();
        case ValueKind::boolean:
            return builder.boolean(*value.asBoolean());
        case ValueKind::integer:
            // Tested first because these integers are fetched as unsigned 64-bit values and go
            // through a separate builder call.
            if (value.isSixteenByteInteger()) return builder.unsignedInteger(*value.asUInt64());
            return builder.integer(static_cast<std::int64_t>(value.asInt64().value_or(0)));
        case ValueKind::real:
            if (value.isFloat32()) return builder.float32(static_cast<float>(*value.asReal()));
            return builder.float64(*value.asReal());
        case ValueKind::date:
            return builder.date(value.asDate()->secondsSinceReferenceDate);
        case ValueKind::data:
            return builder.data(*value.asData());
        case ValueKind::string:
            return builder.string(*value.asString());
        case ValueKind::uid:
            return builder.uid(value.asUid()->value);
        case ValueKind::array:
        case ValueKind::set: {
            const Array& items = *value.asArray();
            std::size_t slots;
            // Beginning the container before its items gives it its number ahead of theirs.
            // `slots` is an index rather than a pointer, and is passed back with each item's
            // position.
            const std::uint32_t number = value.kind() == ValueKind::set ? builder.beginSet(items.size(), slots)
                                                                        : builder.beginArray(items.size(), slots);
            for (std::size_t i = 0; i < items.size(); ++i) {
                builder.setReference(slots, i, writeValue(builder, items[i], depth + 1));
            }
            return number;
        }
        case ValueKind::dictionary: {
            const Dictionary& entries = *value.asDictionary();
            std::size_t slots;
            const std::uint32_t number = builder.beginDictionary(entries.size(), slots);
            // Keys fill the first half of the slots and values the second, as the reader expects:
            // with 3 entries, entry 1 has its key in slot 1 and its value in slot 4.
            for (std::size_t i = 0; i < entries.size(); ++i) {
                builder.setReference(slots, i, builder.string(entries[i].first));
            }
            for (std::size_t i = 0; i < entries.size(); ++i) {
                builder.setReference(slots, entries.size() + i, writeValue(builder, entries[i].second, depth + 1));
            }
            return number;
        }
    }
    return PlistBuilder::noObject;
}

}  // namespace detail

std::vector<std::uint8_t> writeBinaryPropertyList(const Value& root) {
    std::vector<std::uint8_t> out;
    // The bound is complete before the builder exists, so a tree found too deep there throws
    // before any output.
    detail::PlistBuilder builder(out, detail::valueBounds(root, 0));
    detail::writeValue(builder, root, 0);
    builder.finish();
    return out;
}

}  // namespace platform
