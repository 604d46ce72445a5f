#pragma once

#include "platform/BinaryPropertyListReader.h"
#include "platform/CocoaError.h"
#include "platform/DecompressionLimits.h"
#include "platform/PropertyList.h"
#include "platform/Uuid.h"
#include "platform/detail/HugePages.h"

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

// The coding conventions of the platform's property-list encoder and decoder,
// for the stored forms of records:
//
// - a record is a dictionary keyed by its field names; an optional field
//   without a value is either left out (`encodeIfPresent`) or written as the
//   string "$null" (`encodeOptional`); reading, a missing key and "$null" both
//   give no value (`decodeIfPresent`), and a missing required key fails with
//   a key-not-found error naming the key;
// - Bool as a boolean, integers in their smallest width (uint64_t, the
//   platform's UInt64, always in the 16-byte form), float as a 4-byte real,
//   double as an 8-byte real, strings, `Date` as a date, `Data` as data,
//   `Uuid` as its upper-case text, arrays as arrays ("$null" for an absent
//   element), nested records as dictionaries;
// - enumerations standing for codes by their integer code (`CodeEnumCoding`;
//   an unknown code fails as data corrupted); enumerations with values as a
//   dictionary with one key, the case name, whose value is a dictionary of the
//   values under "_0", "_1", ... (`Encoder::encodeCase`, `Decoder::decodeCase`).
//
// A type takes part by members
//     void encode(platform::KeyedEncoder&) const;
//     static T decode(const platform::KeyedDecoder&);
// or by a specialisation of `platform::Coding<T>` with
//     static void encode(platform::Encoder&, const T&);
//     static T decode(const platform::Decoder&);
//
// Numeric arrays are columns: `encodeColumn` writes one straight from the
// caller's memory (referenced, not copied, until the encoder's bytes are
// made), `decodeColumn` reads one straight into a `std::vector`, for float,
// double, integers, bool, std::optional<float / double> ("$null" for absent)
// and code enumerations, with no heap object per element.
namespace platform {

class Encoder;
class KeyedEncoder;
class UnkeyedEncoder;
class Decoder;
class KeyedDecoder;
class UnkeyedDecoder;

// Specialise for types that are not records: static encode(Encoder&, const T&) and static T decode(const Decoder&).
template <typename T>
struct Coding {};

template <typename T>
concept CodingEncodable = requires(Encoder& e, const T& v) {
    Coding<T>::encode(e, v);
};
template <typename T>
concept CodingDecodable = requires(const Decoder& d) {
    { Coding<T>::decode(d) } -> std::convertible_to<T>;
};
template <typename T>
concept RecordEncodable = requires(const T& v, KeyedEncoder& c) {
    v.encode(c);
};
template <typename T>
concept RecordDecodable = requires(const KeyedDecoder& c) {
    { T::decode(c) } -> std::convertible_to<T>;
};

// The coding of an enumeration that stands for integer codes: the code as an
// integer; decoding a code that is not one of `Cases` fails as data corrupted
// ("Cannot initialize <typeName> from invalid <raw type> value <code>").
// Use:  template <> struct platform::Coding<Compression>
//           : platform::CodeEnumCoding<Compression, Compression::none, Compression::lzma, ...> {
//           static constexpr std::string_view typeName = "Compression";
//       };
template <typename E, E... Cases>
struct CodeEnumCoding {
    using Raw = std::underlying_type_t<E>;
    static constexpr bool isKnownCode(Raw raw) { return ((raw == static_cast<Raw>(Cases)) || ...); }
    static void encode(Encoder& encoder, E value);
    static E decode(const Decoder& decoder);
};

namespace detail {

class EncodingTree;
struct PathNode;
struct KeyTable;

// How many more container elements a decoding may open, and the containers it
// has opened. The platform's writers never refer to one array or dictionary
// from two places, so a decoding opens each container once: a second opening
// (a few kilobytes that stand for the same records a thousand times) fails.
// Every element takes at least one byte of the list, so decoding opens fewer
// elements than the list has bytes; the budget (the list's size and a little
// room) also stops containers whose bytes overlap from standing for more.
// Strings are the one kind of object a list may share, so a long one referred
// to from many places would decode to far more text than the list holds; the
// text decoded is held to a multiple of the list's size.
struct ElementBudget {
    std::uint64_t left = 0;
    std::unordered_set<std::size_t> opened;  // offsets of the containers opened
    std::uint64_t textLeft = 0;              // bytes of strings still to be decoded
};

template <typename T>
inline constexpr bool alwaysFalse = false;

template <typename T>
struct VectorTraits : std::false_type {};
template <typename T, typename A>
struct VectorTraits<std::vector<T, A>> : std::true_type {
    using Element = T;
};
template <typename T>
struct OptionalTraits : std::false_type {};
template <typename T>
struct OptionalTraits<std::optional<T>> : std::true_type {
    using Inner = T;
};

template <typename T>
concept Integer =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> && !std::is_same_v<T, char8_t> &&
    !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> && !std::is_same_v<T, wchar_t>;
// The platform's UInt64: written as a 16-byte integer.
template <typename T>
concept UInt64 = Integer<T> && std::is_unsigned_v<T> && sizeof(T) == 8;

template <typename T>
concept CodeEnum = std::is_enum_v<T> && requires(std::underlying_type_t<T> raw) {
    { Coding<T>::isKnownCode(raw) } -> std::same_as<bool>;
};

template <typename T>
concept ColumnElement =
    Integer<T> || std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, bool> ||
    std::is_same_v<T, std::optional<float>> || std::is_same_v<T, std::optional<double>> || CodeEnum<T>;

template <typename T>
constexpr std::string_view numberTypeName() {
    if constexpr (std::is_same_v<T, bool>)
        return "Bool";
    else if constexpr (std::is_same_v<T, float>)
        return "Float";
    else if constexpr (std::is_same_v<T, double>)
        return "Double";
    else if constexpr (std::is_signed_v<T>) {
        if constexpr (sizeof(T) == 1)
            return "Int8";
        else if constexpr (sizeof(T) == 2)
            return "Int16";
        else if constexpr (sizeof(T) == 4)
            return "Int32";
        else
            return "Int64";
    } else {
        if constexpr (sizeof(T) == 1)
            return "UInt8";
        else if constexpr (sizeof(T) == 2)
            return "UInt16";
        else if constexpr (sizeof(T) == 4)
            return "UInt32";
        else
            return "UInt64";
    }
}

template <typename E>
constexpr std::string_view enumTypeName() {
    if constexpr (requires { std::string_view(Coding<E>::typeName); }) {
        return Coding<E>::typeName;
    } else {
        return "enumeration";
    }
}

// Why a number object does not give a value of the type asked for.
enum class NumberFailure : std::uint8_t { none, typeMismatch, valueNotFound, doesNotFit };

template <typename T>
inline bool integralRealFits(double d) {
    if (!std::isfinite(d) || std::trunc(d) != d) return false;
    // The range of T in doubles: [min, max + 1), exact for every integer type.
    const double lower = static_cast<double>(std::numeric_limits<T>::min());
    const double upperExclusive = std::ldexp(1.0, std::numeric_limits<T>::digits);
    return d >= lower && d < upperExclusive;
}

// Converts a number object the way the platform's decoder does: reals of
// either width for Float and Double (a Double beyond Float's range does not
// fit), integers for any integer type they fit, booleans only for Bool.
template <typename T>
inline NumberFailure convertNumber(const NumberObject& n, T& out) {
    using Type = NumberObject::Type;
    if (n.type == Type::nullMarker) return NumberFailure::valueNotFound;
    if constexpr (std::is_same_v<T, bool>) {
        if (n.type != Type::boolean) return NumberFailure::typeMismatch;
        out = n.bits != 0;
        return NumberFailure::none;
    } else if constexpr (std::is_floating_point_v<T>) {
        switch (n.type) {
            case Type::real32:
                out = static_cast<T>(std::bit_cast<float>(static_cast<std::uint32_t>(n.bits)));
                break;
            case Type::real64: {
                const double d = std::bit_cast<double>(n.bits);
                if constexpr (std::is_same_v<T, float>) {
                    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
                        return NumberFailure::doesNotFit;
                    }
                }
                out = static_cast<T>(d);
                break;
            }
            case Type::integer:
                out = static_cast<T>(static_cast<std::int64_t>(n.bits));
                break;
            case Type::unsignedInteger:
                out = static_cast<T>(n.bits);
                break;
            default:
                return NumberFailure::typeMismatch;
        }
        return NumberFailure::none;
    } else {
        switch (n.type) {
            case Type::integer: {
                const auto v = static_cast<std::int64_t>(n.bits);
                if constexpr (std::is_signed_v<T>) {
                    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
                        return NumberFailure::doesNotFit;
                    }
                } else {
                    if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max()) {
                        return NumberFailure::doesNotFit;
                    }
                }
                out = static_cast<T>(v);
                return NumberFailure::none;
            }
            case Type::unsignedInteger:
                if (n.bits > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                    return NumberFailure::doesNotFit;
                out = static_cast<T>(n.bits);
                return NumberFailure::none;
            case Type::real32:
            case Type::real64: {
                const double d = n.realValue();
                if (!integralRealFits<T>(d)) return NumberFailure::doesNotFit;
                out = static_cast<T>(d);
                return NumberFailure::none;
            }
            default:
                return NumberFailure::typeMismatch;
        }
    }
}

std::string numberText(const NumberObject& n);

// A column handed to the encoder: where its elements are and how to read them.
enum class ColumnType : std::uint8_t {
    f32,
    f64,
    i8,
    i16,
    i32,
    i64,
    u8,
    u16,
    u32,
    u64,
    boolean,
    bitVector,
    optionalF32,
    optionalF64,
    code,
    presentF32  // float values beside a byte each that says whether the value is there
};
// Hands data to the sink it gets; returns their length, or nothing when it cannot make them so.
using DataProducer =
    std::function<std::optional<std::uint64_t>(const std::function<void(std::span<const std::uint8_t>)>& sink)>;
struct ProducedData {
    std::uint64_t bound = 0;
    DataProducer stream;
    std::function<std::vector<std::uint8_t>()> whole;
};

struct ColumnRef {
    ColumnType type = ColumnType::f32;
    const void* data = nullptr;
    std::size_t count = 0;
    std::int64_t (*codeAt)(const void* data, std::size_t index) = nullptr;
    const std::uint8_t* present = nullptr;  // presentF32: nonzero where the element has a value
    std::shared_ptr<const void> owner;      // an owned copy, when the column was given by value
};

template <typename T>
ColumnRef columnRef(std::span<const T> column) {
    ColumnRef ref;
    ref.data = column.data();
    ref.count = column.size();
    if constexpr (std::is_same_v<T, float>)
        ref.type = ColumnType::f32;
    else if constexpr (std::is_same_v<T, double>)
        ref.type = ColumnType::f64;
    else if constexpr (std::is_same_v<T, bool>)
        ref.type = ColumnType::boolean;
    else if constexpr (std::is_same_v<T, std::optional<float>>)
        ref.type = ColumnType::optionalF32;
    else if constexpr (std::is_same_v<T, std::optional<double>>)
        ref.type = ColumnType::optionalF64;
    else if constexpr (CodeEnum<T>) {
        ref.type = ColumnType::code;
        ref.codeAt = [](const void* data, std::size_t i) {
            return static_cast<std::int64_t>(static_cast<std::underlying_type_t<T>>(static_cast<const T*>(data)[i]));
        };
    } else if constexpr (std::is_signed_v<T>) {
        ref.type = sizeof(T) == 1   ? ColumnType::i8
                   : sizeof(T) == 2 ? ColumnType::i16
                   : sizeof(T) == 4 ? ColumnType::i32
                                    : ColumnType::i64;
    } else {
        ref.type = sizeof(T) == 1   ? ColumnType::u8
                   : sizeof(T) == 2 ? ColumnType::u16
                   : sizeof(T) == 4 ? ColumnType::u32
                                    : ColumnType::u64;
    }
    return ref;
}
ColumnRef columnRef(const std::vector<bool>& column);

}  // namespace detail

// ---------------------------------------------------------------------------
// Encoding

// One value being encoded: it becomes a record, an array or a single value.
class Encoder {
public:
    KeyedEncoder record();
    UnkeyedEncoder array();
    // The string "$null".
    void encodeNil();
    template <typename T>
    void encode(const T& value);
    // An enumeration with values: {caseName: {...}}; the returned record takes
    // the values under "_0", "_1", ... (nothing for a case without values).
    KeyedEncoder encodeCase(std::string_view caseName);
    // A numeric column, referenced until the encoder's bytes are made.
    template <typename T>
    requires detail::ColumnElement<T>
    void encodeColumn(std::span<const T> column) { encodeColumnRef(detail::columnRef(column)); }
    void encodeColumn(const std::vector<bool>& column) { encodeColumnRef(detail::columnRef(column)); }
    // A column of optional floats held as values and, beside each, a byte that is
    // nonzero where the value is there: written as the column of std::optional<float>
    // it stands for ("$null" where absent), referenced as a column is. Throws
    // std::invalid_argument when the two differ in length.
    void encodeOptionalColumn(std::span<const float> values, std::span<const std::uint8_t> present);
    // Data referenced until the encoder's bytes are made (no copy).
    void encodeDataReference(std::span<const std::uint8_t> bytes);
    // Data made only when the list is written: in a streamed archive `stream`
    // hands them on as the archive is written (see StreamedArchive), at most
    // `bound` bytes; otherwise, and when streaming them cannot give the list
    // written whole, `whole` makes them. The two must give the same bytes.
    void encodeProducedData(std::uint64_t bound, detail::DataProducer stream,
                            std::function<std::vector<std::uint8_t>()> whole);

    CodingPath codingPath() const;

private:
    friend class KeyedEncoder;
    friend class UnkeyedEncoder;
    friend class PropertyListEncoder;
    Encoder(detail::EncodingTree* tree, std::uint32_t node) : tree_(tree), node_(node) {}

    void encodeValue(Value value);
    void encodeString(std::string_view utf8);
    void encodeColumnRef(detail::ColumnRef column);

    detail::EncodingTree* tree_;
    std::uint32_t node_;
};

// A record being encoded: a dictionary whose keys are written in the order they are encoded.
class KeyedEncoder {
public:
    template <typename T>
    void encode(std::string_view key, const T& value) {
        slot(key).encode(value);
    }
    // Writes nothing when the value is absent.
    template <typename T>
    void encodeIfPresent(std::string_view key, const std::optional<T>& value) {
        if (value) encode(key, *value);
    }
    // Writes the string "$null" when the value is absent.
    template <typename T>
    void encodeOptional(std::string_view key, const std::optional<T>& value) {
        if (value)
            encode(key, *value);
        else
            encodeNil(key);
    }
    void encodeNil(std::string_view key) { slot(key).encodeNil(); }
    template <typename T>
    requires detail::ColumnElement<T>
    void encodeColumn(std::string_view key, std::span<const T> column) { slot(key).encodeColumn(column); }
    template <typename T>
    requires detail::ColumnElement<T>
    void encodeColumn(std::string_view key, const std::vector<T>& column) {
        if constexpr (std::is_same_v<T, bool>)
            slot(key).encodeColumn(column);
        else
            slot(key).encodeColumn(std::span<const T>(column));
    }
    void encodeOptionalColumn(std::string_view key, std::span<const float> values,
                              std::span<const std::uint8_t> present) {
        slot(key).encodeOptionalColumn(values, present);
    }
    void encodeDataReference(std::string_view key, std::span<const std::uint8_t> bytes) {
        slot(key).encodeDataReference(bytes);
    }
    KeyedEncoder nestedRecord(std::string_view key) { return slot(key).record(); }
    UnkeyedEncoder nestedArray(std::string_view key);
    // The value under a key, to encode in any form. A key given twice keeps its later value.
    Encoder slot(std::string_view key);

    CodingPath codingPath() const;

private:
    friend class Encoder;
    KeyedEncoder(detail::EncodingTree* tree, std::uint32_t node) : tree_(tree), node_(node) {}
    detail::EncodingTree* tree_;
    std::uint32_t node_;
};

// An array being encoded, element after element.
class UnkeyedEncoder {
public:
    template <typename T>
    void encode(const T& value) {
        next().encode(value);
    }
    void encodeNil() { next().encodeNil(); }
    KeyedEncoder nestedRecord() { return next().record(); }
    UnkeyedEncoder nestedArray() { return next().array(); }
    Encoder next();
    std::size_t count() const;

    CodingPath codingPath() const;

private:
    friend class Encoder;
    UnkeyedEncoder(detail::EncodingTree* tree, std::uint32_t node) : tree_(tree), node_(node) {}
    detail::EncodingTree* tree_;
    std::uint32_t node_;
};

// A streamed archive that cannot be the one written whole (see StreamedArchive::writeTo).
class StreamedListChanged : public std::runtime_error {
public:
    StreamedListChanged() : std::runtime_error("the streamed property list differs from the one written whole") {}
};

// A list made ready to be handed on as the root data object of a keyed
// archive, in order, piece by piece: the bytes of `archivedBytes`, without ever
// holding them whole. Keep the encoder it came from, and what it refers to,
// alive while it is written.
class StreamedArchive {
public:
    ~StreamedArchive();
    StreamedArchive(StreamedArchive&&) noexcept;
    StreamedArchive& operator=(StreamedArchive&&) noexcept;

    // The archive's length in bytes; with produced data, the most it can be.
    std::uint64_t size() const;
    // Hands the archive's bytes to `sink` in order; may be called again. Not for
    // an archive with produced data.
    void writeTo(const std::function<void(std::span<const std::uint8_t>)>& sink) const;
    // The same, once: the list's memory goes back to the system behind the bytes
    // handed on, so that a large list is not held beside what takes them. The
    // archive cannot be written again (std::logic_error).
    void writeOnceTo(const std::function<void(std::span<const std::uint8_t>)>& sink) const;
    // The same, once, made straight in the room `into` lends.
    void writeOnceTo(ByteRoom& into) const;
    // The same for an archive with produced data, whose lengths are known only
    // after their bytes: `patch(at, bytes)` overwrites the bytes handed on from
    // `at` (counted from the archive's first byte) with as many others. Returns
    // the archive's length. Throws StreamedListChanged, having handed on
    // a part, when the archive would differ from the one written whole: the
    // caller then discards what it got and writes a `streamedArchive(true)`.
    using Patch = std::function<void(std::uint64_t at, std::span<const std::uint8_t> bytes)>;
    std::uint64_t writeTo(const std::function<void(std::span<const std::uint8_t>)>& sink, const Patch& patch) const;
    bool hasProducedData() const;

private:
    friend class PropertyListEncoder;
    struct Parts;
    explicit StreamedArchive(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

// Encodes values as a binary property list. Keep the encoder, and every
// column or data given by reference, alive until `bytes` or `archivedBytes`
// (or while a `streamedArchive` is written).
class PropertyListEncoder {
public:
    PropertyListEncoder();
    ~PropertyListEncoder();
    PropertyListEncoder(const PropertyListEncoder&) = delete;
    PropertyListEncoder& operator=(const PropertyListEncoder&) = delete;

    // The top-level value; it must become a record or an array.
    Encoder root();
    // The binary property list. Throws EncodingError.
    std::vector<std::uint8_t> bytes() const;
    // The list as the root data object of a keyed archive, written in place.
    std::vector<std::uint8_t> archivedBytes() const;
    // The same bytes, to be handed on as they are made. Throws EncodingError.
    // With `produceWhole`, produced data are made whole first.
    StreamedArchive streamedArchive(bool produceWhole = false) const;

    // Long columns are looked up on up to `threads` threads (0: every core, 1:
    // the calling thread alone), in pieces of `pieceElements` elements. The
    // bytes do not depend on either.
    void setColumnThreads(unsigned threads, std::size_t pieceElements = std::size_t{1} << 16) {
        columnThreads_ = threads;
        columnPiece_ = pieceElements;
    }

    template <typename T>
    static std::vector<std::uint8_t> encode(const T& value) {
        PropertyListEncoder encoder;
        encoder.root().encode(value);
        return encoder.bytes();
    }

private:
    std::unique_ptr<detail::EncodingTree> tree_;
    unsigned columnThreads_ = 0;
    std::size_t columnPiece_ = std::size_t{1} << 16;
};

// ---------------------------------------------------------------------------
// Decoding

struct EnumCase;

// One value of a property list being decoded.
class Decoder {
public:
    // True when the value is the string "$null".
    bool isNil() const;
    KeyedDecoder record() const;
    UnkeyedDecoder array() const;
    template <typename T>
    T decode() const;
    // An enumeration with values: the dictionary's one key among `caseNames`
    // (keys of other names are not counted) and the record of its values.
    // Anything but exactly one such key fails with "Invalid number of keys found, expected one."
    EnumCase decodeCase(std::initializer_list<std::string_view> caseNames) const;
    EnumCase decodeCase(std::span<const std::string_view> caseNames) const;
    // The same for enumerations with many cases: `caseIndex` gives a key's place
    // among the case names, or none for a key that names no case.
    EnumCase decodeCase(const std::function<std::optional<std::size_t>(std::string_view)>& caseIndex) const;
    // A numeric array read straight into a typed column.
    template <typename T>
    requires detail::ColumnElement<T>
    void decodeColumn(std::vector<T>& out) const {
        fillColumn(openColumn(), out);
    }
    // decodeColumn in two steps. openColumn checks that the value is an array
    // and takes its elements from the decoding's budget (which also refuses an
    // array opened twice); fillColumn reads the elements into the column.
    // Filling touches nothing that the decoders of one list share, so columns
    // opened one after another (the budget sees them in that order, and so
    // fails on the same one every time) may be filled on several threads.
    ObjectInfo openColumn() const;
    template <typename T>
    requires detail::ColumnElement<T>
    void fillColumn(const ObjectInfo& array, std::vector<T>& out) const;
    // The bytes of a data object, as a view into the list's bytes.
    std::span<const std::uint8_t> dataView() const;
    // The number of elements when the value is an array (without opening it); none for any other value.
    std::optional<std::uint64_t> arrayCount() const;
    // The value tree (for stored forms that keep arbitrary property lists).
    Value value() const;

    CodingPath codingPath() const;
    [[noreturn]] void throwError(DecodingError::Kind kind, const std::string& description) const;
    [[noreturn]] void throwDataCorrupted(const std::string& description) const {
        throwError(DecodingError::Kind::dataCorrupted, description);
    }

    // The underlying list, for readers that walk it themselves.
    const BinaryPropertyListReader& reader() const { return *reader_; }
    ObjectRef objectRef() const { return ref_; }

private:
    friend class KeyedDecoder;
    friend class UnkeyedDecoder;
    friend class PropertyListDecoder;
    Decoder(const BinaryPropertyListReader* reader, detail::ElementBudget* budget, ObjectRef ref,
            std::shared_ptr<const detail::PathNode> parent, std::string key, std::int64_t index, unsigned depth)
        : reader_(reader),
          budget_(budget),
          ref_(ref),
          parent_(std::move(parent)),
          key_(std::move(key)),
          index_(index),
          depth_(depth) {}

    template <typename T>
    T decodeNumber() const;
    template <typename T>
    [[noreturn]] void throwNumberFailure(detail::NumberFailure failure, const NumberObject& n,
                                         std::int64_t element = -1) const;
    NumberObject number() const;
    ObjectInfo info() const;
    std::string decodeString() const;
    Date decodeDate() const;
    Uid decodeUid() const;
    Uuid decodeUuid() const;
    std::shared_ptr<const detail::PathNode> pathNode() const;
    [[noreturn]] void rethrowReadError() const;
    [[noreturn]] void throwElementError(DecodingError::Kind kind, const std::string& description,
                                        std::uint64_t element) const;
    // Marks a container as opened and takes its elements from the budget; fails
    // (data corrupted) when it was opened before or the budget is spent.
    void openContainer(const ObjectInfo& container) const;

    const BinaryPropertyListReader* reader_;
    detail::ElementBudget* budget_;
    ObjectRef ref_;
    std::shared_ptr<const detail::PathNode> parent_;
    std::string key_;
    std::int64_t index_;
    unsigned depth_;
};

// A record being decoded: its keys are looked up by name, in any order.
class KeyedDecoder {
public:
    bool contains(std::string_view key) const;
    std::vector<std::string> allKeys() const;

    // A required value: a missing key fails with key-not-found, "$null" with value-not-found.
    template <typename T>
    T decode(std::string_view key) const {
        return value(key).template decode<T>();
    }
    // An optional value: absent when the key is missing or holds "$null".
    template <typename T>
    std::optional<T> decodeIfPresent(std::string_view key) const {
        auto v = valueIfPresent(key);
        if (!v || v->isNil()) return std::nullopt;
        return v->template decode<T>();
    }
    // True when the key holds "$null"; a missing key fails with key-not-found.
    bool decodeNil(std::string_view key) const { return value(key).isNil(); }
    template <typename T>
    requires detail::ColumnElement<T>
    void decodeColumn(std::string_view key, std::vector<T>& out) const { value(key).decodeColumn(out); }
    std::span<const std::uint8_t> decodeDataView(std::string_view key) const { return value(key).dataView(); }
    KeyedDecoder nestedRecord(std::string_view key) const;
    UnkeyedDecoder nestedArray(std::string_view key) const;
    Decoder value(std::string_view key) const;
    std::optional<Decoder> valueIfPresent(std::string_view key) const;

    CodingPath codingPath() const;

private:
    friend class Decoder;
    KeyedDecoder(const BinaryPropertyListReader* reader, detail::ElementBudget* budget, ObjectInfo info,
                 std::shared_ptr<const detail::PathNode> path, unsigned depth);
    const ObjectRef* find(std::string_view key) const;

    const BinaryPropertyListReader* reader_;
    detail::ElementBudget* budget_;
    ObjectInfo info_;
    std::shared_ptr<const detail::PathNode> path_;
    std::shared_ptr<const detail::KeyTable> keys_;
    unsigned depth_;
};

// An array being decoded, element after element.
class UnkeyedDecoder {
public:
    std::size_t count() const { return static_cast<std::size_t>(info_.count); }
    bool isAtEnd() const { return index_ >= info_.count; }
    std::size_t currentIndex() const { return static_cast<std::size_t>(index_); }

    template <typename T>
    T decode() {
        return next().template decode<T>();
    }
    // Absent for "$null".
    template <typename T>
    std::optional<T> decodeIfPresent() {
        Decoder d = next();
        if (d.isNil()) return std::nullopt;
        return d.template decode<T>();
    }
    // Moves past the element when it is "$null" and returns true.
    bool decodeNil();
    KeyedDecoder nestedRecord() { return next().record(); }
    UnkeyedDecoder nestedArray() { return next().array(); }
    // The next element; at the end fails with value-not-found.
    Decoder next();

    CodingPath codingPath() const;

private:
    friend class Decoder;
    UnkeyedDecoder(const BinaryPropertyListReader* reader, detail::ElementBudget* budget, ObjectInfo info,
                   std::shared_ptr<const detail::PathNode> path, unsigned depth)
        : reader_(reader), budget_(budget), info_(info), path_(std::move(path)), depth_(depth) {}
    Decoder element(std::uint64_t index) const;

    const BinaryPropertyListReader* reader_;
    detail::ElementBudget* budget_;
    ObjectInfo info_;
    std::shared_ptr<const detail::PathNode> path_;
    std::uint64_t index_ = 0;
    unsigned depth_;
};

struct EnumCase {
    std::string name;   // the case
    std::size_t index;  // its place among the case names given to `decodeCase`
    KeyedDecoder values;
};

// Decodes a binary property list. The bytes must outlive the decoder and
// every Decoder taken from it.
class PropertyListDecoder {
public:
    // Fails with DecodingError (data corrupted) when the bytes are no binary property list.
    explicit PropertyListDecoder(std::span<const std::uint8_t> bytes);

    Decoder root() const;

    template <typename T>
    static T decode(std::span<const std::uint8_t> bytes) {
        PropertyListDecoder decoder(bytes);
        return decoder.root().template decode<T>();
    }

private:
    static BinaryPropertyListReader open(std::span<const std::uint8_t> bytes);
    BinaryPropertyListReader reader_;
    mutable detail::ElementBudget budget_;
};

// ---------------------------------------------------------------------------
// Templates

template <typename T>
void Encoder::encode(const T& value) {
    if constexpr (CodingEncodable<T>) {
        Coding<T>::encode(*this, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        encodeValue(Value::boolean(value));
    } else if constexpr (std::is_same_v<T, float>) {
        encodeValue(Value::float32(value));
    } else if constexpr (std::is_same_v<T, double>) {
        encodeValue(Value::float64(value));
    } else if constexpr (detail::UInt64<T>) {
        encodeValue(Value::unsignedInteger(value));
    } else if constexpr (detail::Integer<T>) {
        encodeValue(Value::integer(static_cast<std::int64_t>(value)));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        encodeString(std::string_view(value));
    } else if constexpr (std::is_same_v<T, Date>) {
        encodeValue(Value::date(value));
    } else if constexpr (std::is_same_v<T, Uid>) {
        encodeValue(Value::uid(value));
    } else if constexpr (std::is_same_v<T, Uuid>) {
        encodeString(value.text());
    } else if constexpr (std::is_same_v<T, Data>) {
        encodeValue(Value::data(value.bytes));
    } else if constexpr (std::is_same_v<T, Value>) {
        encodeValue(value);
    } else if constexpr (detail::OptionalTraits<T>::value) {
        if (value) {
            encode(*value);
        } else {
            encodeNil();
        }
    } else if constexpr (detail::VectorTraits<T>::value) {
        using Element = typename detail::VectorTraits<T>::Element;
        if constexpr (detail::ColumnElement<Element>) {
            // An owned copy: the caller's vector may go before the bytes are made.
            auto copy = std::make_shared<const T>(value);
            detail::ColumnRef ref;
            if constexpr (std::is_same_v<Element, bool>) {
                ref = detail::columnRef(*copy);
            } else {
                ref = detail::columnRef(std::span<const Element>(*copy));
            }
            ref.owner = copy;
            encodeColumnRef(std::move(ref));
        } else {
            UnkeyedEncoder elements = array();
            for (const auto& element : value)
                elements.encode(element);
        }
    } else if constexpr (RecordEncodable<T>) {
        KeyedEncoder fields = record();
        value.encode(fields);
    } else {
        static_assert(
            detail::alwaysFalse<T>,
            "no coding for this type: give it encode(platform::KeyedEncoder&) const, or specialise platform::Coding");
    }
}

template <typename T>
T Decoder::decode() const {
    if constexpr (CodingDecodable<T>) {
        return Coding<T>::decode(*this);
    } else if constexpr (std::is_same_v<T, bool> || std::is_floating_point_v<T> || detail::Integer<T>) {
        return decodeNumber<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        return decodeString();
    } else if constexpr (std::is_same_v<T, Date>) {
        return decodeDate();
    } else if constexpr (std::is_same_v<T, Uid>) {
        return decodeUid();
    } else if constexpr (std::is_same_v<T, Uuid>) {
        return decodeUuid();
    } else if constexpr (std::is_same_v<T, Data>) {
        auto view = dataView();
        return Data{std::vector<std::uint8_t>(view.begin(), view.end())};
    } else if constexpr (std::is_same_v<T, Value>) {
        return value();
    } else if constexpr (detail::OptionalTraits<T>::value) {
        if (isNil()) return std::nullopt;
        return decode<typename detail::OptionalTraits<T>::Inner>();
    } else if constexpr (detail::VectorTraits<T>::value) {
        using Element = typename detail::VectorTraits<T>::Element;
        T out;
        if constexpr (detail::ColumnElement<Element>) {
            decodeColumn(out);
        } else {
            UnkeyedDecoder elements = array();
            out.reserve(elements.count());
            while (!elements.isAtEnd())
                out.push_back(elements.template decode<Element>());
        }
        return out;
    } else if constexpr (RecordDecodable<T>) {
        return T::decode(record());
    } else {
        static_assert(detail::alwaysFalse<T>,
                      "no coding for this type: give it static T decode(const platform::KeyedDecoder&), or specialise "
                      "platform::Coding");
    }
}

template <typename T>
void Decoder::throwNumberFailure(detail::NumberFailure failure, const NumberObject& n, std::int64_t element) const {
    using F = detail::NumberFailure;
    std::string name;
    if constexpr (std::is_enum_v<T>) {
        name = detail::enumTypeName<T>();
    } else {
        name = detail::numberTypeName<T>();
    }
    DecodingError::Kind kind;
    std::string description;
    switch (failure) {
        case F::valueNotFound:
            kind = DecodingError::Kind::valueNotFound;
            description = "Expected " + name + " value but found null instead.";
            break;
        case F::doesNotFit:
            kind = DecodingError::Kind::dataCorrupted;
            description = "Parsed property list number <" + detail::numberText(n) + "> does not fit in " + name + ".";
            break;
        default:
            kind = DecodingError::Kind::typeMismatch;
            description = "Expected to decode " + name + " but found " + kindName(n.kind) + " instead.";
            break;
    }
    if (element >= 0) throwElementError(kind, description, static_cast<std::uint64_t>(element));
    throwError(kind, description);
}

template <typename T>
T Decoder::decodeNumber() const {
    const NumberObject n = number();
    T out{};
    const auto failure = detail::convertNumber(n, out);
    if (failure != detail::NumberFailure::none) throwNumberFailure<T>(failure, n);
    return out;
}

template <typename T>
requires detail::ColumnElement<T>
void Decoder::fillColumn(const ObjectInfo& array, std::vector<T>& out) const {
    const auto count = static_cast<std::size_t>(array.count);
    out.clear();
    if constexpr (!std::is_same_v<T, bool>) {
        if (out.capacity() < count) {
            std::vector<T> fresh;
            fresh.reserve(count);
            detail::adviseHugePages(fresh.data(), count * sizeof(T));
            out.swap(fresh);
        }
    } else {
        out.reserve(count);
    }
    // The elements come in order and are appended to the room reserved: the
    // column is written once, not cleared first and then written again.
    try {
        reader_->forEachNumber(array, [&](std::uint64_t i, const NumberObject& n) __attribute__((always_inline)) {
            if constexpr (detail::OptionalTraits<T>::value) {
                using Inner = typename detail::OptionalTraits<T>::Inner;
                if (n.type == NumberObject::Type::nullMarker) {
                    out.push_back(std::nullopt);
                    return;
                }
                Inner v{};
                const auto failure = detail::convertNumber(n, v);
                if (failure != detail::NumberFailure::none)
                    throwNumberFailure<Inner>(failure, n, static_cast<std::int64_t>(i));
                out.push_back(v);
            } else if constexpr (detail::CodeEnum<T>) {
                using Raw = std::underlying_type_t<T>;
                Raw raw{};
                const auto failure = detail::convertNumber(n, raw);
                if (failure != detail::NumberFailure::none)
                    throwNumberFailure<Raw>(failure, n, static_cast<std::int64_t>(i));
                if (!Coding<T>::isKnownCode(raw)) {
                    throwElementError(DecodingError::Kind::dataCorrupted,
                                      "Cannot initialize " + std::string(detail::enumTypeName<T>()) + " from invalid " +
                                          std::string(detail::numberTypeName<Raw>()) + " value " +
                                          detail::numberText(n),
                                      i);
                }
                out.push_back(static_cast<T>(raw));
            } else {
                T v{};
                const auto failure = detail::convertNumber(n, v);
                if (failure != detail::NumberFailure::none)
                    throwNumberFailure<T>(failure, n, static_cast<std::int64_t>(i));
                out.push_back(v);
            }
        });
    } catch (const DecodingError&) {
        throw;
    } catch (const CocoaError&) {
        rethrowReadError();
    }
}

template <typename E, E... Cases>
void CodeEnumCoding<E, Cases...>::encode(Encoder& encoder, E value) {
    encoder.encode(static_cast<Raw>(value));
}

template <typename E, E... Cases>
E CodeEnumCoding<E, Cases...>::decode(const Decoder& decoder) {
    const Raw raw = decoder.decode<Raw>();
    if (!isKnownCode(raw)) {
        std::string code;
        if constexpr (std::is_signed_v<Raw>) {
            code = std::to_string(static_cast<std::int64_t>(raw));
        } else {
            code = std::to_string(static_cast<std::uint64_t>(raw));
        }
        decoder.throwDataCorrupted("Cannot initialize " + std::string(detail::enumTypeName<E>()) + " from invalid " +
                                   std::string(detail::numberTypeName<Raw>()) + " value " + code);
    }
    return static_cast<E>(raw);
}

}  // namespace platform
