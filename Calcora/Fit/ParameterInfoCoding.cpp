/*
 * Converts a fit parameter to and from two stored forms whose readers treat bad input differently.
 * The key-value pair of functions shares one table of key names, and its reader lets decoding
 * errors reach the caller. The keyed-archive reader replaces what it cannot use with defaults, so
 * the check that the root really is a parameter record sits in the entry point that takes bytes.
 * Both forms write a tie as the uuid of the other parameter, and neither reader here links the
 * records themselves. The name travels in the key-value form alone.
 */
#include "Calcora/Fit/ParameterInfoCoding.h"

#include <algorithm>
#include <array>

#include "Tessel/NumberText.h"
#include "platform/ArchivedObject.h"
#include "platform/CocoaError.h"

namespace calcora {
namespace {

// The position in this table is the enumerator's integer value, so the two lists must keep the
// same order: tiedToUUID is 11 and stands twelfth here. A key inserted in one list alone would
// shift the names of those after it.
constexpr std::array<std::string_view, 13> kKeyNames{
    "value",   "fixed",   "limited", "limits", "tiedTo",     "tieFactor", "step",
    "relStep", "maxStep", "side",    "uuid",   "tiedToUUID", "name",
};

std::string_view key(ParameterInfoCodingKey k) {
    return codingKeyName(k);
}

}  // namespace

std::string_view codingKeyName(ParameterInfoCodingKey k) {
    // The index is not checked, so k has to be one of the named enumerators; integers from outside
    // go through codingKeyFromInt first.
    return kKeyNames[static_cast<std::size_t>(k)];
}

std::optional<ParameterInfoCodingKey> codingKeyFromName(std::string_view name) {
    for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
        if (kKeyNames[i] == name) return static_cast<ParameterInfoCodingKey>(i);
    }
    return std::nullopt;
}

std::optional<ParameterInfoCodingKey> codingKeyFromInt(std::int64_t value) {
    if (value < 0 || value >= static_cast<std::int64_t>(kKeyNames.size())) return std::nullopt;
    return static_cast<ParameterInfoCodingKey>(value);
}

// ---------------------------------------------------------------- key-value form

void encodeParameterInfo(platform::KeyedEncoder& c, const ParameterInfo& info) {
    using K = ParameterInfoCodingKey;
    c.encode(key(K::uuid), info.uuid());
    c.encode(key(K::value), info.value());
    c.encode(key(K::fixed), info.fixed());
    c.encode(key(K::limited), info.limited());
    c.encode(key(K::limits), info.limits());
    // The tie is written under tiedToUUID; the tiedTo key is one that decodeParameterInfo accepts
    // but this function does not write.
    c.encodeOptional(key(K::tiedToUUID), info.tiedToUUID());
    c.encode(key(K::tieFactor), info.tieFactor());
    c.encodeOptional(key(K::step), info.step());
    c.encodeOptional(key(K::relStep), info.relStep());
    c.encodeOptional(key(K::maxStep), info.maxStep());
    c.encode(key(K::side), info.sideCode());
    c.encodeOptional(key(K::name), info.name());
}

ParameterInfoRef decodeParameterInfo(const platform::KeyedDecoder& c) {
    using K = ParameterInfoCodingKey;
    auto info = std::make_shared<ParameterInfo>();
    // Without a stored uuid the record keeps the one it was constructed with.
    if (const auto uuid = c.decodeIfPresent<Uuid>(key(K::uuid))) info->setUuid(*uuid);
    info->setValue(c.decode<double>(key(K::value)));
    info->setFixed(c.decode<bool>(key(K::fixed)));
    info->setLimited(c.decode<std::vector<bool>>(key(K::limited)));
    info->setLimits(c.decode<std::vector<double>>(key(K::limits)));
    info->setTiedToUUID(c.decodeIfPresent<Uuid>(key(K::tiedToUUID)));
    // A nested record in this same form; the decoder bounds how deep records nest.
    if (const auto nested = c.valueIfPresent(key(K::tiedTo)); nested && !nested->isNil()) {
        // Of the nested record just its uuid is kept, and it replaces whatever tiedToUUID gave
        // above, so this step has to come after that one. The nested record is still decoded in
        // full, which is why an error anywhere inside it fails the outer record too.
        info->setTiedToUUID(decodeParameterInfo(nested->record())->uuid());
    }
    info->setTieFactor(c.decode<double>(key(K::tieFactor)));
    info->setStep(c.decodeIfPresent<double>(key(K::step)));
    info->setRelStep(c.decodeIfPresent<double>(key(K::relStep)));
    info->setMaxStep(c.decodeIfPresent<double>(key(K::maxStep)));
    const platform::Decoder sideValue = c.value(key(K::side));
    const auto code = sideValue.decode<std::int64_t>();
    const auto side = ParameterInfo::sideFromCode(code);
    // The error is raised through the side's own decoder rather than the container. The
    // dereference below relies on this call not returning.
    if (!side)
        sideValue.throwDataCorrupted("Cannot initialize Side from invalid Int value " + tessel::integerText(code));
    info->setSide(*side);
    info->setName(c.decodeIfPresent<std::string>(key(K::name)));
    return info;
}

// ---------------------------------------------------------------- keyed-archive form

namespace {

using platform::Array;
using platform::ArchivedObjectReader;
using platform::Dictionary;
using platform::KeyedArchiveReader;
using platform::KeyedArchiveWriter;
using platform::Uid;
using platform::Value;
using platform::ValueKind;

}  // namespace

Uid ParameterInfoArchiving::encode(KeyedArchiveWriter& archive, const ParameterInfo& info) {
    // The UID is reserved before the arrays and uuids are archived, so the record takes its place
    // ahead of the objects it refers to; the slot is filled by set at the end, once their UIDs are
    // known.
    const Uid self = archive.reserve();
    Dictionary object;
    object.append("value", Value::float64(info.value()));
    object.append("fixed", Value::boolean(info.fixed()));
    Array flags, limits;
    for (bool flag : info.limited())
        flags.push_back(Value::boolean(flag));
    for (double limit : info.limits())
        limits.push_back(Value::float64(limit));
    object.append("limited", Value::uid(platform::archiveArrayObject(archive, flags)));
    object.append("limits", Value::uid(platform::archiveArrayObject(archive, limits)));
    object.append("uuid", Value::uid(platform::archiveUuidObject(archive, info.uuid())));
    const auto tied = info.tiedToUUID();
    // UID 0 is the archive's null object, so an untied parameter still has the key, with a
    // reference to null.
    object.append("tiedToUUID", Value::uid(tied ? platform::archiveUuidObject(archive, *tied) : Uid{0}));
    object.append("tieFactor", Value::float64(info.tieFactor()));
    // The three step settings are left out when unset, and decode then reads the missing key back
    // as no value.
    if (const auto step = info.step()) object.append("step", Value::float64(*step));
    if (const auto step = info.relStep()) object.append("relStep", Value::float64(*step));
    if (const auto step = info.maxStep()) object.append("maxStep", Value::float64(*step));
    object.append("side", Value::integer(info.sideCode()));
    object.append("$class", Value::uid(archive.classDescription(kClassName, {kClassName, "NSObject"})));
    archive.set(self, Value::dictionary(std::move(object)));
    return self;
}

ParameterInfoRef ParameterInfoArchiving::decode(const KeyedArchiveReader& archive, Uid uid) {
    auto info = std::make_shared<ParameterInfo>();
    Value object;
    try {
        // A wrong class and a CocoaError from either lookup end the same way, with the untouched
        // default record. Other exception types are not caught here.
        if (archive.className(uid) != std::string(kClassName)) return info;
        object = archive.value(uid);
    } catch (const platform::CocoaError&) {
        return info;
    }
    const Dictionary* dictionary = object.asDictionary();
    if (!dictionary) return info;
    const ArchivedObjectReader read(archive, *dictionary);

    info->setValue(read.number("value").value_or(0.0));
    info->setFixed(read.boolean("fixed").value_or(false));
    std::vector<bool> flags{false, false};
    if (const auto elements = read.array("limited")) {
        std::vector<bool> taken;
        for (const auto& e : *elements) {
            // Stopping at the first element that is no boolean leaves taken shorter than elements,
            // so the size test below rejects the whole array: true followed by a number gives
            // false, false and not a half-read pair.
            if (e.kind() != ValueKind::boolean) break;
            taken.push_back(*e.asBoolean());
        }
        if (taken.size() == elements->size()) flags = std::move(taken);
    }
    info->setLimited(std::move(flags));
    std::vector<double> limits{0.0, 0.0};
    if (const auto elements = read.array("limits")) {
        std::vector<double> taken;
        for (const auto& e : *elements) {
            if (auto real = e.asReal()) {
                taken.push_back(*real);
            } else if (auto integer = e.asInt64()) {
                // Whole numbers may be stored as integers, so they are widened: 0 and 5.5 read as
                // 0.0 and 5.5. Any other kind stops the loop, and the size test then keeps both
                // limits at 0.0.
                taken.push_back(static_cast<double>(*integer));
            } else {
                break;
            }
        }
        if (taken.size() == elements->size()) limits = std::move(taken);
    }
    info->setLimits(std::move(limits));
    if (const auto uuid = read.uuid("uuid")) info->setUuid(*uuid);
    info->setTiedToUUID(read.uuid("tiedToUUID"));
    const double tieFactor = read.number("tieFactor").value_or(0.0);
    info->setStep(read.number("step"));
    info->setRelStep(read.number("relStep"));
    info->setMaxStep(read.number("maxStep"));
    // There are two fallbacks: a missing code counts as 0, and a code that names no side, such as
    // 7, becomes automatic where the key-value reader would throw.
    info->setSide(
        ParameterInfo::sideFromCode(read.integer("side").value_or(0)).value_or(ParameterInfo::Side::automatic));
    // A missing factor and a factor of 0 both read as 1.
    info->setTieFactor(tieFactor == 0.0 ? 1.0 : tieFactor);
    return info;
}

std::vector<std::uint8_t> ParameterInfoArchiving::archivedData(const ParameterInfo& info) {
    KeyedArchiveWriter archive;
    archive.setTop("root", encode(archive, info));
    return archive.bytes();
}

ParameterInfoRef ParameterInfoArchiving::unarchived(std::span<const std::uint8_t> bytes) {
    const KeyedArchiveReader archive(bytes);
    const auto root = archive.top("root");
    if (!root || root->value == 0) archive.fail("the archive has no root object");
    // This has to be checked before decode, which would answer a root of another class with a
    // default record instead of an error.
    if (archive.className(*root) != std::string(kClassName)) {
        archive.fail("the root object is no " + std::string(kClassName));
    }
    return decode(archive, *root);
}

}  // namespace calcora

void platform::Coding<calcora::ParameterInfoRef>::encode(platform::Encoder& encoder,
                                                         const calcora::ParameterInfoRef& info) {
    // encodeParameterInfo takes a reference, so a null pointer has to be handled here and is
    // stored as nil.
    if (!info) {
        encoder.encodeNil();
        return;
    }
    platform::KeyedEncoder container = encoder.record();
    calcora::encodeParameterInfo(container, *info);
}

calcora::ParameterInfoRef platform::Coding<calcora::ParameterInfoRef>::decode(const platform::Decoder& decoder) {
    return calcora::decodeParameterInfo(decoder.record());
}
