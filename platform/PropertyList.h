#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The value tree of a property list: every object kind of the binary format
// (null, boolean, integer, real of 4 or 8 bytes, date, data, string, UID,
// array, set, dictionary). Values are immutable and cheap to copy: strings,
// data and containers are shared, so a list whose containers are referenced
// from many places stays as small in memory as in the file.
namespace platform {

// A point in time as the platform stores it: seconds since 2001-01-01 00:00:00 UTC.
struct Date {
    static constexpr double secondsFrom1970To2001 = 978307200.0;

    double secondsSinceReferenceDate = 0;

    static Date fromUnixTime(double seconds) { return Date{seconds - secondsFrom1970To2001}; }
    double unixTime() const { return secondsSinceReferenceDate + secondsFrom1970To2001; }
    friend bool operator==(const Date&, const Date&) = default;
};

// A keyed archive's object reference: an index into the archive's "$objects".
struct Uid {
    std::uint32_t value = 0;
    friend bool operator==(const Uid&, const Uid&) = default;
};

// Bytes of a data object (distinct from an array of small integers).
struct Data {
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Data&, const Data&) = default;
};

enum class ValueKind : std::uint8_t { null, boolean, integer, real, date, data, string, uid, array, set, dictionary };
const char* kindName(ValueKind kind);

class Value;
class Dictionary;
using Array = std::vector<Value>;

class Value {
public:
    // The null object (marker 0x00). The platform's encoder never writes it;
    // an absent value is the string "$null" there (see `nullMarker()`).
    Value() = default;

    static Value boolean(bool flag);
    // An integer in the smallest of 1, 2, 4 or 8 bytes; negative values take 8.
    static Value integer(std::int64_t value);
    // An unsigned 64-bit integer in the 16-byte form the platform's encoder
    // uses for UInt64 (high 8 bytes zero).
    static Value unsignedInteger(std::uint64_t value);
    static Value float32(float value);   // a 4-byte real
    static Value float64(double value);  // an 8-byte real
    static Value date(Date value);
    static Value data(std::vector<std::uint8_t> bytes);
    static Value string(std::string utf8);
    static Value uid(Uid value);
    static Value array(Array items);
    static Value set(Array items);
    static Value dictionary(Dictionary entries);
    // The string "$null", the platform encoder's marker of an absent value.
    static Value nullMarker();

    ValueKind kind() const { return kind_; }
    bool isNull() const { return kind_ == ValueKind::null; }
    bool isNullMarker() const;

    std::optional<bool> asBoolean() const;
    // Integers in range of the type asked for; absent for other kinds.
    std::optional<std::int64_t> asInt64() const;
    std::optional<std::uint64_t> asUInt64() const;
    // True when the integer was (or will be) stored in the 16-byte form.
    bool isSixteenByteInteger() const { return kind_ == ValueKind::integer && wide_; }
    // Reals of either width.
    std::optional<double> asReal() const;
    // True for a 4-byte real.
    bool isFloat32() const { return kind_ == ValueKind::real && wide_; }
    std::optional<Date> asDate() const;
    std::optional<Uid> asUid() const;
    const std::string* asString() const;
    const std::vector<std::uint8_t>* asData() const;
    // Arrays and sets.
    const Array* asArray() const;
    const Dictionary* asDictionary() const;

    // Deep equality; reals compare by width and bit pattern, so -0.0 != 0.0 and NaN == NaN.
    friend bool operator==(const Value& a, const Value& b);

private:
    ValueKind kind_ = ValueKind::null;
    bool wide_ = false;                    // integer: 16-byte form; real: 4-byte
    std::uint64_t scalar_ = 0;             // boolean, integer bits, real bits (as double), date bits, UID
    std::shared_ptr<const void> payload_;  // string, data, array/set, dictionary
};

// Dictionary entries in their order. Keys are strings; a key that occurs twice
// (which a damaged file can hold) is found at its last place.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries) : entries_(entries) {}

    // Sets the value of a key: replaces it in place, or appends it.
    void set(std::string key, Value value);
    // Appends without looking for an existing entry.
    void append(std::string key, Value value) { entries_.emplace_back(std::move(key), std::move(value)); }
    const Value* find(std::string_view key) const;
    void reserve(std::size_t n) { entries_.reserve(n); }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const Entry& operator[](std::size_t i) const { return entries_[i]; }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    friend bool operator==(const Dictionary&, const Dictionary&) = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace platform
