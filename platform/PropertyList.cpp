/*
 * Builds, reads and compares property list values of different kinds through one tagged type. The
 * factories store small kinds as 64 bits in scalar_ and put strings, data and containers behind
 * payload_ as const objects. The accessors check kind_ before they interpret either one, and
 * answer a mismatch with nullopt or a null pointer. Dictionary keeps its entries in a sequence and
 * looks keys up by linear search.
 */
#include "platform/PropertyList.h"

#include <bit>
#include <cstring>
#include <limits>

namespace platform {

const char* kindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::null:
            return "null";
        case ValueKind::boolean:
            return "a boolean";
        case ValueKind::integer:
            return "an integer";
        case ValueKind::real:
            return "a real";
        case ValueKind::date:
            return "a date";
        case ValueKind::data:
            return "data";
        case ValueKind::string:
            return "a string";
        case ValueKind::uid:
            return "a UID";
        case ValueKind::array:
            return "an array";
        case ValueKind::set:
            return "a set";
        case ValueKind::dictionary:
            return "a dictionary";
    }
    // Reached only when kind holds a number that matches none of the cases.
    return "an unknown object";
}

Value Value::boolean(bool flag) {
    Value v;
    v.kind_ = ValueKind::boolean;
    v.scalar_ = flag ? 1 : 0;
    return v;
}

Value Value::integer(std::int64_t value) {
    Value v;
    v.kind_ = ValueKind::integer;
    // Negative numbers keep their two's complement bits, so -1 is stored as all ones; with wide_
    // unset, the accessors read them back as signed.
    v.scalar_ = static_cast<std::uint64_t>(value);
    return v;
}

Value Value::unsignedInteger(std::uint64_t value) {
    Value v;
    v.kind_ = ValueKind::integer;
    // Marks scalar_ as unsigned, which is what tells 2^64 - 1 from -1, as both have the same bits.
    v.wide_ = true;
    v.scalar_ = value;
    return v;
}

Value Value::float32(float value) {
    Value v;
    v.kind_ = ValueKind::real;
    // For a real, wide_ marks a value that came in as a float. Widening to double is exact, so
    // asReal reads both sorts the same way.
    v.wide_ = true;
    v.scalar_ = std::bit_cast<std::uint64_t>(static_cast<double>(value));
    return v;
}

Value Value::float64(double value) {
    Value v;
    v.kind_ = ValueKind::real;
    v.scalar_ = std::bit_cast<std::uint64_t>(value);
    return v;
}

Value Value::date(Date value) {
    Value v;
    v.kind_ = ValueKind::date;
    v.scalar_ = std::bit_cast<std::uint64_t>(value.secondsSinceReferenceDate);
    return v;
}

Value Value::data(std::vector<std::uint8_t> bytes) {
    Value v;
    v.kind_ = ValueKind::data;
    v.payload_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return v;
}

Value Value::string(std::string utf8) {
    Value v;
    v.kind_ = ValueKind::string;
    v.payload_ = std::make_shared<const std::string>(std::move(utf8));
    return v;
}

Value Value::uid(Uid value) {
    Value v;
    v.kind_ = ValueKind::uid;
    v.scalar_ = value.value;
    return v;
}

Value Value::array(Array items) {
    Value v;
    v.kind_ = ValueKind::array;
    v.payload_ = std::make_shared<const Array>(std::move(items));
    return v;
}

Value Value::set(Array items) {
    // Sets share the array payload and differ only in kind_, which is why asArray serves both.
    Value v = array(std::move(items));
    v.kind_ = ValueKind::set;
    return v;
}

Value Value::dictionary(Dictionary entries) {
    Value v;
    v.kind_ = ValueKind::dictionary;
    v.payload_ = std::make_shared<const Dictionary>(std::move(entries));
    return v;
}

Value Value::nullMarker() {
    // Built once, on the first call. The marker is an ordinary string value, not one of kind null,
    // so isNullMarker goes by the text and also accepts an equal string made elsewhere.
    static const Value marker = string("$null");
    return marker;
}

bool Value::isNullMarker() const {
    const std::string* s = asString();
    return s != nullptr && *s == "$null";
}

std::optional<bool> Value::asBoolean() const {
    if (kind_ != ValueKind::boolean) return std::nullopt;
    return scalar_ != 0;
}

std::optional<std::int64_t> Value::asInt64() const {
    if (kind_ != ValueKind::integer) return std::nullopt;
    // An unsigned value from 2^63 up has no int64 form and would turn negative in the cast below.
    if (wide_ && scalar_ > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(scalar_);
}

std::optional<std::uint64_t> Value::asUInt64() const {
    if (kind_ != ValueKind::integer) return std::nullopt;
    // A negative signed value is refused here; 5 passes whether it was stored as signed or
    // unsigned.
    if (!wide_ && static_cast<std::int64_t>(scalar_) < 0) return std::nullopt;
    return scalar_;
}

std::optional<double> Value::asReal() const {
    if (kind_ != ValueKind::real) return std::nullopt;
    return std::bit_cast<double>(scalar_);
}

std::optional<Date> Value::asDate() const {
    if (kind_ != ValueKind::date) return std::nullopt;
    return Date{std::bit_cast<double>(scalar_)};
}

std::optional<Uid> Value::asUid() const {
    if (kind_ != ValueKind::uid) return std::nullopt;
    return Uid{static_cast<std::uint32_t>(scalar_)};
}

const std::string* Value::asString() const {
    // The cast is valid only because kind_ names the type that the factory put into payload_; a
    // new kind with a payload needs the same pairing.
    return kind_ == ValueKind::string ? static_cast<const std::string*>(payload_.get()) : nullptr;
}

const std::vector<std::uint8_t>* Value::asData() const {
    return kind_ == ValueKind::data ? static_cast<const std::vector<std::uint8_t>*>(payload_.get()) : nullptr;
}

const Array* Value::asArray() const {
    return kind_ == ValueKind::array || kind_ == ValueKind::set ? static_cast<const Array*>(payload_.get()) : nullptr;
}

const Dictionary* Value::asDictionary() const {
    return kind_ == ValueKind::dictionary ? static_cast<const Dictionary*>(payload_.get()) : nullptr;
}

bool operator==(const Value& a, const Value& b) {
    // Comparing wide_ makes equality follow the stored form as well as the number: integer(5)
    // differs from unsignedInteger(5), and float32(1.5) from float64(1.5).
    if (a.kind_ != b.kind_ || a.wide_ != b.wide_) return false;
    switch (a.kind_) {
        case ValueKind::null:
            return true;
        case ValueKind::boolean:
        case ValueKind::integer:
        case ValueKind::real:
        case ValueKind::date:
        case ValueKind::uid:
            // Reals and dates are compared by their bits, not as doubles: 0.0 and -0.0 differ,
            // while a NaN equals another with the same bits.
            return a.scalar_ == b.scalar_;
        case ValueKind::string:
            return *a.asString() == *b.asString();
        case ValueKind::data:
            return *a.asData() == *b.asData();
        case ValueKind::array:
        case ValueKind::set:
            // Two values that share one payload are equal without walking their contents, which
            // saves a deep comparison of nested containers.
            return a.payload_ == b.payload_ || *a.asArray() == *b.asArray();
        case ValueKind::dictionary:
            return a.payload_ == b.payload_ || *a.asDictionary() == *b.asDictionary();
    }
    return false;
}

void Dictionary::set(std::string key, Value value) {
    // A key already present keeps its position and only its value is replaced; a new key goes to
    // the end.
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

const Value* Dictionary::find(std::string_view key) const {
    // Searching from the back makes the last entry win if a key occurs more than once. The result
    // points into entries_, so it is valid only while that entry stays in place.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->first == key) return &it->second;
    }
    return nullptr;
}

}  // namespace platform
