/*
 * Converts a Background to two stored forms and back: a key-value record and a keyed archive whose
 * objects refer to each other by uid. Both forms walk the same table of array fields, which pairs
 * a key with its getter and setter, and handle the model code and the single floats one by one.
 * Decoding starts from a default Background and fills in what it finds. In the archive form,
 * unarchived insists on a proper root object, whereas decode answers an unreadable or foreign
 * object with the default one.
 */
#include "Calcora/BackgroundCoding.h"

#include <array>

#include "platform/ArchivedObject.h"
#include "platform/CocoaError.h"

namespace calcora {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

// Indexed by the numeric value of a key, so the order must follow the enumerators of
// BackgroundCodingKey. The names are part of the stored forms; changing one makes existing data
// unreadable under that key.
constexpr std::array<std::string_view, 8> kKeyNames{
    "model",          "flatModel", "userModelTime", "userModelAmplitude", "pellamModelAmplitude", "pellamModelKnots",
    "pellamTau",      "pellamLambda",
};

std::string_view key(BackgroundCodingKey k) {
    return codingKeyName(k);
}

using ArrayField = const std::optional<std::vector<float>>& (Background::*)() const;
using ArraySetter = void (Background::*)(std::optional<std::vector<float>>);

// One optional float array of Background, described by member pointers so that the encoding and
// decoding loops need no code per field.
struct ArrayMember {
    BackgroundCodingKey key;
    ArrayField get;
    ArraySetter set;
};

// The order here is the order in which both forms write the arrays. An array field added to
// Background needs a row here to be stored.
constexpr std::array<ArrayMember, 4> kArrays{{
    {BackgroundCodingKey::userModelTime, &Background::userModelTime, &Background::setUserModelTime},
    {BackgroundCodingKey::userModelAmplitude, &Background::userModelAmplitude, &Background::setUserModelAmplitude},
    {BackgroundCodingKey::pellamModelAmplitude, &Background::pellamModelAmplitude,
     &Background::setPellamModelAmplitude},
    {BackgroundCodingKey::pellamModelKnots, &Background::pellamModelKnots, &Background::setPellamModelKnots},
}};

// The numbers of an archived array as floats; none when an element is no number.
std::optional<std::vector<float>> floats(const Array& elements) {
    std::vector<float> values;
    values.reserve(elements.size());
    for (const auto& e : elements) {
        if (const auto real = e.asReal()) {
            values.push_back(static_cast<float>(*real));
        } else if (const auto integer = e.asInt64()) {
            // Numbers stored as integers are accepted as well and converted to float.
            values.push_back(static_cast<float>(*integer));
        } else {
            // One bad element rejects the whole array; skipping it would shift later values
            // against the parallel table.
            return std::nullopt;
        }
    }
    return values;
}

}  // namespace

// There is no range check, so the key must be a real enumerator; integers from outside go through
// backgroundCodingKeyFromInt first.
std::string_view codingKeyName(BackgroundCodingKey k) {
    return kKeyNames[static_cast<std::size_t>(k)];
}

// The position of the matching name is the key's value. The match is exact, including case.
std::optional<BackgroundCodingKey> backgroundCodingKeyFromName(std::string_view name) {
    for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
        if (kKeyNames[i] == name) return static_cast<BackgroundCodingKey>(i);
    }
    return std::nullopt;
}

// With eight names, 7 gives pellamLambda, and 8 or -1 gives none.
std::optional<BackgroundCodingKey> backgroundCodingKeyFromInt(std::int64_t value) {
    if (value < 0 || value >= static_cast<std::int64_t>(kKeyNames.size())) return std::nullopt;
    return static_cast<BackgroundCodingKey>(value);
}

// ---------------------------------------------------------------- key-value form

void encodeBackground(platform::KeyedEncoder& c, const Background& background) {
    using K = BackgroundCodingKey;
    c.encode(key(K::model), background.model());
    c.encode(key(K::flatModel), background.flatModel());
    for (const ArrayMember& member : kArrays) {
        const auto& values = (background.*member.get)();
        if (values) {
            c.encodeColumn(key(member.key), *values);
        } else {
            // An absent array is written as an explicit nil and an empty one as an empty column,
            // so the two remain distinct after decoding.
            c.encodeNil(key(member.key));
        }
    }
    c.encode(key(K::pellamTau), background.pellamTau());
    c.encode(key(K::pellamLambda), background.pellamLambda());
}

std::unique_ptr<Background> decodeBackground(const platform::KeyedDecoder& c) {
    using K = BackgroundCodingKey;
    auto background = std::make_unique<Background>();
    background->setModel(c.decode<Background::Model>(key(K::model)));
    background->setFlatModel(c.decode<float>(key(K::flatModel)));
    for (const ArrayMember& member : kArrays) {
        const auto value = c.valueIfPresent(key(member.key));
        // A missing key and a nil both leave the field absent, as in the new object.
        if (!value || value->isNil()) continue;
        std::vector<float> values;
        value->decodeColumn(values);
        ((*background).*member.set)(std::move(values));
    }
    background->setPellamTau(c.decode<float>(key(K::pellamTau)));
    background->setPellamLambda(c.decode<float>(key(K::pellamLambda)));
    return background;
}

// ---------------------------------------------------------------- keyed-archive form

platform::Uid BackgroundArchiving::encode(platform::KeyedArchiveWriter& archive, const Background& background) {
    // The uid is reserved before the arrays are archived and filled at the end, once the
    // dictionary holds all their uids.
    const platform::Uid self = archive.reserve();
    Dictionary object;
    // The archive calls this field model1, not the name in kKeyNames; decode uses the same
    // literal, so both must change together.
    object.append("model1", Value::integer(background.model()));
    object.append("flatModel", Value::float32(background.flatModel()));
    for (const ArrayMember& member : kArrays) {
        const auto& values = (background.*member.get)();
        // Here an absent array simply has no key, in contrast to the nil of the key-value form.
        if (!values) continue;
        Array numbers;
        numbers.reserve(values->size());
        for (const float v : *values)
            numbers.push_back(Value::float32(v));
        // Each array is an archive object of its own, and the dictionary holds only its uid.
        object.append(std::string(key(member.key)), Value::uid(platform::archiveArrayObject(archive, numbers)));
    }
    object.append("pellamTau", Value::float32(background.pellamTau()));
    object.append("pellamLambda", Value::float32(background.pellamLambda()));
    object.append("$class", Value::uid(archive.classDescription(kClassName, {kClassName, "NSObject"})));
    archive.set(self, Value::dictionary(std::move(object)));
    return self;
}

// Gives back a default Background when the object cannot be read, has another class or is no
// dictionary, so the caller gets a usable object and no sign of the failure.
std::unique_ptr<Background> BackgroundArchiving::decode(const platform::KeyedArchiveReader& archive,
                                                        platform::Uid uid) {
    auto background = std::make_unique<Background>();
    Value object;
    try {
        // The try block covers just the class lookup and the fetch of the object; the field reads
        // below lie outside it.
        if (archive.className(uid) != std::string(kClassName)) return background;
        object = archive.value(uid);
    } catch (const platform::CocoaError&) {
        return background;
    }
    const Dictionary* dictionary = object.asDictionary();
    if (!dictionary) return background;
    const platform::ArchivedObjectReader read(archive, *dictionary);

    const std::int64_t code = read.integer("model1").value_or(0);
    if (Background::modelFromCode(code)) {
        background->setModel(code);
    } else if (const auto legacy = read.data("model")) {
        const std::int64_t byte = legacy->empty() ? 0 : (*legacy)[0];
        if (Background::modelFromCode(byte)) background->setModel(byte);
    }
    background->setFlatModel(static_cast<float>(read.number("flatModel").value_or(0.0)));
    for (const ArrayMember& member : kArrays) {
        const auto elements = read.array(key(member.key));
        if (!elements) continue;
        // An array with an element that is no number is dropped as a whole and the field stays
        // absent.
        if (auto values = floats(*elements)) ((*background).*member.set)(std::move(values));
    }
    // A missing value becomes 0 here, not the 0.001 and 0.9995 of a new Background.
    background->setPellamTau(static_cast<float>(read.number("pellamTau").value_or(0.0)));
    background->setPellamLambda(static_cast<float>(read.number("pellamLambda").value_or(0.0)));
    return background;
}

std::vector<std::uint8_t> BackgroundArchiving::archivedData(const Background& background) {
    platform::KeyedArchiveWriter archive;
    archive.setTop("root", encode(archive, background));
    return archive.bytes();
}

// Checks the root more strictly than decode does, so that foreign data is reported as an error
// instead of turning into a default Background.
std::unique_ptr<Background> BackgroundArchiving::unarchived(std::span<const std::uint8_t> bytes) {
    const platform::KeyedArchiveReader archive(bytes);
    const auto root = archive.top("root");
    // Entry 0 of a keyed archive is the null placeholder, so a root uid of 0 means that nothing
    // was stored. The next check reads the root directly and depends on fail not returning.
    if (!root || root->value == 0) archive.fail("the archive has no root object");
    if (archive.className(*root) != std::string(kClassName))
        archive.fail("the root object is no " + std::string(kClassName));
    return decode(archive, *root);
}

}  // namespace calcora

// A null pointer is written as nil; otherwise the background becomes one record with the keys of
// encodeBackground.
void platform::Coding<std::unique_ptr<calcora::Background>>::encode(
    platform::Encoder& encoder, const std::unique_ptr<calcora::Background>& background) {
    if (!background) {
        encoder.encodeNil();
        return;
    }
    platform::KeyedEncoder container = encoder.record();
    calcora::encodeBackground(container, *background);
}

std::unique_ptr<calcora::Background> platform::Coding<std::unique_ptr<calcora::Background>>::decode(
    const platform::Decoder& decoder) {
    return calcora::decodeBackground(decoder.record());
}
