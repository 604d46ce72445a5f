/*
 * Checks the keyed property list coder from several sides. Local record and enumeration types are
 * encoded and decoded again, the stored value tree is compared entry by entry, and trees altered
 * or assembled by hand must fail with a given kind, message and coding path. Further tests encode
 * the same columns with other thread counts, piece sizes and output paths and compare the bytes
 * with a list written whole. Columns and referenced data are borrowed by the encoder, so their
 * vectors have to live until the last bytes are written.
 */
#include "platform/BinaryPropertyListReader.h"
#include "platform/BinaryPropertyListWriter.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyListCoder.h"

#include "PlistAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using platform::DecodingError;
using platform::Dictionary;
using platform::EncodingError;
using platform::KeyedDecoder;
using platform::KeyedEncoder;
using platform::PropertyListDecoder;
using platform::PropertyListEncoder;
using platform::Value;
using plisttest::Bytes;

// The numbers are the stored form: reflectron is expected as integer 1, and 7 must be refused. The
// underlying type shows as well, since the error text for an unknown Shape names Int64 and the one
// for Site names UInt8.
enum class Shape : std::int64_t { linear = 0, reflectron = 1, largeArea = 2 };
enum class Site : std::uint8_t { unidentified = 0, sensor = 1, target = 2 };

// An enumeration with values: none, smooth(width), lee(width).
struct Filter {
    enum class Kind { none, smooth, lee } kind = Kind::none;
    // Equality compares the width for every kind, so a filter of kind none equals Filter{} only
    // while its width is 0.
    int width = 0;
    friend bool operator==(const Filter&, const Filter&) = default;
};

// Both fields are required. A stored boundary without "upper" fails at the path of the boundary
// itself, such as "boundaries"[1], because the key that would extend the path is not there.
struct Boundary {
    float lower = 0;
    float upper = 0;

    void encode(KeyedEncoder& c) const {
        c.encode("lower", lower);
        c.encode("upper", upper);
    }
    // Braced initialisers run from left to right, so a record that lacks both keys is reported for
    // "lower".
    static Boundary decode(const KeyedDecoder& c) { return {c.decode<float>("lower"), c.decode<float>("upper")}; }
    friend bool operator==(const Boundary&, const Boundary&) = default;
};

}  // namespace

// Specialisations of a platform template cannot be written inside the unnamed namespace, which is
// why it is closed above and opened again below. They have to come before Sample's functions,
// which use them. The enumerators listed are the codes that decode, and typeName is the name the
// error texts show.
template <>
struct platform::Coding<Shape> : platform::CodeEnumCoding<Shape, Shape::linear, Shape::reflectron, Shape::largeArea> {
    static constexpr std::string_view typeName = "Shape";
};
template <>
struct platform::Coding<Site> : platform::CodeEnumCoding<Site, Site::unidentified, Site::sensor, Site::target> {
    static constexpr std::string_view typeName = "Site";
};
template <>
struct platform::Coding<Filter> {
    // A case becomes a record with a single key, the name of the case, whose value is a record of
    // the associated values. smooth(2) is stored as {"smooth": {"_0": 2}} and none as {"none":
    // {}}.
    static void encode(Encoder& e, const Filter& f) {
        switch (f.kind) {
            case Filter::Kind::none:
                e.encodeCase("none");
                break;
            case Filter::Kind::smooth:
                e.encodeCase("smooth").encode("_0", f.width);
                break;
            case Filter::Kind::lee:
                e.encodeCase("lee").encode("_0", f.width);
                break;
        }
    }
    static Filter decode(const Decoder& d) {
        // The index counts in the order of the names given here: 0 is none, 1 smooth, 2 lee. The
        // two lines below depend on that order. A record without keys, with two cases or with an
        // unlisted name fails in this call, before an index exists.
        const auto c = d.decodeCase({"none", "smooth", "lee"});
        if (c.index == 0) return {};
        return {c.index == 1 ? Filter::Kind::smooth : Filter::Kind::lee, c.values.decode<int>("_0")};
    }
};

namespace {

// A record with sixteen fields, of which a sample without planePosition stores fifteen. The order
// of the calls in encode is the order of the stored keys, so a field added or moved changes the
// count and the first key that the round trip test checks.
struct Sample {
    platform::Uuid id;
    std::string name;
    platform::Date created;
    Shape shape = Shape::linear;
    float mass = 0;
    double responseTime = 0;
    std::optional<Boundary> grid;        // written as "$null" when absent
    std::optional<float> planePosition;  // left out when absent
    std::vector<float> range;
    std::vector<Boundary> boundaries;
    Filter filter;
    bool flag = false;
    std::uint32_t count = 0;
    std::int64_t position = 0;
    platform::Data blob;
    std::vector<std::optional<float>> sparse;

    void encode(KeyedEncoder& c) const {
        c.encode("id", id);
        c.encode("name", name);
        c.encode("created", created);
        c.encode("shape", shape);
        c.encode("mass", mass);
        c.encode("responseTime", responseTime);
        c.encodeOptional("grid", grid);
        c.encodeIfPresent("planePosition", planePosition);
        c.encode("range", range);
        c.encode("boundaries", boundaries);
        c.encode("filter", filter);
        c.encode("flag", flag);
        c.encode("count", count);
        c.encode("position", position);
        c.encode("blob", blob);
        c.encode("sparse", sparse);
    }
    static Sample decode(const KeyedDecoder& c) {
        Sample s;
        s.id = c.decode<platform::Uuid>("id");
        s.name = c.decode<std::string>("name");
        s.created = c.decode<platform::Date>("created");
        s.shape = c.decode<Shape>("shape");
        s.mass = c.decode<float>("mass");
        s.responseTime = c.decode<double>("responseTime");
        // An empty optional comes back both for a missing key and for a stored null marker. So
        // grid, written as "$null", and planePosition, not written at all, read back alike, and
        // either key may take the other form.
        s.grid = c.decodeIfPresent<Boundary>("grid");
        s.planePosition = c.decodeIfPresent<float>("planePosition");
        s.range = c.decode<std::vector<float>>("range");
        s.boundaries = c.decode<std::vector<Boundary>>("boundaries");
        // Lists without these two keys still decode: the filter becomes none and the flag false.
        // The fields read with plain decode have no such fallback and fail when their key is
        // missing.
        s.filter = c.decodeIfPresent<Filter>("filter").value_or(Filter{});
        s.flag = c.decodeIfPresent<bool>("flag").value_or(false);
        s.count = c.decode<std::uint32_t>("count");
        s.position = c.decode<std::int64_t>("position");
        s.blob = c.decode<platform::Data>("blob");
        s.sparse = c.decode<std::vector<std::optional<float>>>("sparse");
        return s;
    }
    friend bool operator==(const Sample&, const Sample&) = default;
};

// Several values would show a wrong conversion: 0.1f and 0.1 are different numbers once both are
// doubles, 4294967295 is the largest UInt32 and would turn to -1 in a signed 32-bit integer, and
// the name holds a two-byte UTF-8 character. grid and planePosition stay unset, which the tests of
// optional keys rely on.
Sample sample() {
    Sample s;
    s.id = *platform::Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    s.name = "Caf\xc3\xa9 run";
    s.created = platform::Date{-12.25};
    s.shape = Shape::reflectron;
    s.mass = 0.1f;
    s.responseTime = 0.1;
    s.range = {1, 2};
    s.boundaries = {{-1, 1}, {0, 5.5f}};
    s.filter = {Filter::Kind::smooth, 2};
    s.flag = true;
    s.count = 4294967295u;
    s.position = -3;
    s.blob = {{9, 8, 7}};
    s.sparse = {1.5f, std::nullopt, 1.5f};
    return s;
}

Value storedForm(const Bytes& bytes) {
    return platform::readBinaryPropertyList(bytes);
}

TEST(PropertyListCoder, RecordRoundTripsInThePlatformsStoredForm) {
    const Sample original = sample();
    const Bytes bytes = PropertyListEncoder::encode(original);
    EXPECT_EQ(PropertyListDecoder::decode<Sample>(bytes), original);

    const Value stored = storedForm(bytes);
    // find gives a null pointer for an absent key, as the check of "planePosition" shows. The
    // dereferences below therefore need each of their keys to be present.
    const Dictionary& d = *stored.asDictionary();
    EXPECT_EQ(d.size(), 15u);     // "planePosition" is left out
    EXPECT_EQ(d[0].first, "id");  // keys in the order encoded
    // The sample parses the identifier from lower-case text, and it is stored in upper case. A
    // round trip alone would not notice a change of that form, since it compares the parsed
    // values.
    EXPECT_EQ(*d.find("id"), Value::string("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_EQ(*d.find("created"), Value::date(platform::Date{-12.25}));
    EXPECT_EQ(*d.find("shape"), Value::integer(1));
    EXPECT_EQ(*d.find("mass"), Value::float32(0.1f));
    EXPECT_EQ(*d.find("responseTime"), Value::float64(0.1));
    EXPECT_EQ(*d.find("grid"), Value::nullMarker());
    EXPECT_EQ(d.find("planePosition"), nullptr);
    EXPECT_EQ(*d.find("range"), Value::array({Value::float32(1), Value::float32(2)}));
    EXPECT_EQ(*d.find("boundaries"),
              Value::array({Value::dictionary({{"lower", Value::float32(-1)}, {"upper", Value::float32(1)}}),
                            Value::dictionary({{"lower", Value::float32(0)}, {"upper", Value::float32(5.5f)}})}));
    EXPECT_EQ(*d.find("filter"), Value::dictionary({{"smooth", Value::dictionary({{"_0", Value::integer(2)}})}}));
    EXPECT_EQ(*d.find("count"), Value::integer(4294967295LL));
    EXPECT_EQ(*d.find("position"), Value::integer(-3));
    EXPECT_EQ(*d.find("blob"), Value::data({9, 8, 7}));
    EXPECT_EQ(*d.find("sparse"), Value::array({Value::float32(1.5f), Value::nullMarker(), Value::float32(1.5f)}));
}

TEST(PropertyListCoder, CaseWithoutValuesIsAnEmptyRecord) {
    Sample s = sample();
    s.filter = {};
    const Value stored = storedForm(PropertyListEncoder::encode(s));
    EXPECT_EQ(*stored.asDictionary()->find("filter"), Value::dictionary({{"none", Value::dictionary({})}}));
    EXPECT_EQ(PropertyListDecoder::decode<Sample>(PropertyListEncoder::encode(s)).filter, Filter{});
}

// The stored form of the sample with entries changed or removed.
Bytes storedWith(const std::function<void(Dictionary&)>& change) {
    // The entries are copied out because the value tree is a temporary that ends with this
    // statement; a reference kept to its dictionary could dangle.
    Dictionary entries = *storedForm(PropertyListEncoder::encode(sample())).asDictionary();
    change(entries);
    return platform::writeBinaryPropertyList(Value::dictionary(entries));
}

// Builds a new dictionary and leaves its argument alone, so a caller can assign the result to the
// very dictionary passed in, as d = without(d, "grid") does. The other entries keep their order,
// and a key that is not there gives an equal copy.
Dictionary without(const Dictionary& d, std::string_view key) {
    Dictionary out;
    for (const auto& [k, v] : d) {
        if (k != key) out.append(k, v);
    }
    return out;
}

TEST(PropertyListCoder, OptionalKeysMayBeMissingOrNull) {
    struct Case {
        const char* name;
        std::function<void(Dictionary&)> change;
    } cases[] = {
        {"grid missing", [](Dictionary& d) { d = without(d, "grid"); }},
        {"plane position null", [](Dictionary& d) { d.set("planePosition", Value::nullMarker()); }},
        {"filter and flag missing", [](Dictionary& d) { d = without(without(d, "filter"), "flag"); }},
        {"extra key of another name", [](Dictionary& d) { d.set("somethingElse", Value::integer(1)); }},
    };
    // The sample has neither a grid nor a plane position, so both must be empty in every case,
    // whatever else was changed. The last case shows that a key the record does not ask for is
    // ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Sample s = PropertyListDecoder::decode<Sample>(storedWith(c.change));
        EXPECT_FALSE(s.grid);
        EXPECT_FALSE(s.planePosition);
    }
    // The sample itself has smooth(2) and a set flag. Reading none and false here can therefore
    // come only from the fallbacks for the missing keys, not from stored values.
    const Sample defaults = PropertyListDecoder::decode<Sample>(
        storedWith([](Dictionary& d) { d = without(without(d, "filter"), "flag"); }));
    EXPECT_EQ(defaults.filter, Filter{});
    EXPECT_FALSE(defaults.flag);
}

// The message may be any part of the error's text, while the path has to match in full. An error
// at the top record has the path text "(root)".
struct FailureCase {
    const char* name;
    std::function<void(Dictionary&)> change;
    DecodingError::Kind kind;
    const char* message;  // part of what()
    const char* path;     // the coding path's text
};

TEST(PropertyListCoder, StoredFormsOfTheWrongShapeFailWithTheDecodersErrors) {
    using K = DecodingError::Kind;
    // The path names the place that is wrong. A missing key is reported at the record that lacks
    // it, so "count" gives "(root)", while a value of the wrong kind is reported at its own key or
    // index. Range counts as well as kind: 1e39 is beyond the largest Float, about 3.4e38, and 2.5
    // has no Int64 form, so both are corrupted data and not type mismatches.
    const FailureCase cases[] = {
        {"missing required key", [](Dictionary& d) { d = without(d, "count"); }, K::keyNotFound,
         "No value associated with key \"count\".", "(root)"},
        {"missing key of a nested record",
         [](Dictionary& d) {
             // Element 0 has both keys and decodes; element 1 lacks "upper", and so the path must
             // end in [1].
             d.set("boundaries",
                   Value::array({Value::dictionary({{"lower", Value::float32(0)}, {"upper", Value::float32(1)}}),
                                 Value::dictionary({{"lower", Value::float32(0)}})}));
         },
         K::keyNotFound, "No value associated with key \"upper\".", "\"boundaries\"[1]"},
        {"null for a required value", [](Dictionary& d) { d.set("mass", Value::nullMarker()); }, K::valueNotFound,
         "Expected Float value but found null instead.", "\"mass\""},
        {"string for a real", [](Dictionary& d) { d.set("mass", Value::string("1")); }, K::typeMismatch,
         "Expected to decode Float but found a string instead.", "\"mass\""},
        {"double beyond Float", [](Dictionary& d) { d.set("mass", Value::float64(1e39)); }, K::dataCorrupted,
         "Parsed property list number <1e+39> does not fit in Float.", "\"mass\""},
        {"negative for UInt32", [](Dictionary& d) { d.set("count", Value::integer(-1)); }, K::dataCorrupted,
         "does not fit in UInt32.", "\"count\""},
        {"fraction for an integer", [](Dictionary& d) { d.set("position", Value::float64(2.5)); }, K::dataCorrupted,
         "Parsed property list number <2.5> does not fit in Int64.", "\"position\""},
        {"boolean for an integer", [](Dictionary& d) { d.set("count", Value::boolean(true)); }, K::typeMismatch,
         "Expected to decode UInt32 but found a boolean instead.", "\"count\""},
        {"unknown code", [](Dictionary& d) { d.set("shape", Value::integer(7)); }, K::dataCorrupted,
         "Cannot initialize Shape from invalid Int64 value 7", "\"shape\""},
        {"invalid UUID text", [](Dictionary& d) { d.set("id", Value::string("E621E1F8-C36C-495A-93FC")); },
         K::dataCorrupted, "Attempted to decode UUID from invalid UUID string.", "\"id\""},
        {"case record without keys", [](Dictionary& d) { d.set("filter", Value::dictionary({})); }, K::typeMismatch,
         "Invalid number of keys found, expected one.", "\"filter\""},
        {"case record with two cases",
         [](Dictionary& d) {
             // Both names are known cases, so it is their number that makes this fail.
             d.set("filter", Value::dictionary({{"none", Value::dictionary({})}, {"lee", Value::dictionary({})}}));
         },
         K::typeMismatch, "Invalid number of keys found, expected one.", "\"filter\""},
        {"case record of an unknown case",
         [](Dictionary& d) {
             // "median" is not among the names given to decodeCase. The expected error is the one
             // for a wrong number of keys, the same as for an empty record.
             d.set("filter", Value::dictionary({{"median", Value::dictionary({})}}));
         },
         K::typeMismatch, "Invalid number of keys found, expected one.", "\"filter\""},
        {"case values that are no record",
         [](Dictionary& d) {
             // "lee" is a known case, so decoding gets one step further: the error concerns the
             // case's own value, and the path gains "lee".
             d.set("filter", Value::dictionary({{"lee", Value::integer(3)}}));
         },
         K::typeMismatch, "Expected to decode Dictionary but found an integer instead.", "\"filter\".\"lee\""},
        {"string in a column",
         [](Dictionary& d) {
             // Element 0 is a proper Float; the error has to carry the index of the string after
             // it.
             d.set("range", Value::array({Value::float32(1), Value::string("x")}));
         },
         K::typeMismatch, "Expected to decode Float but found a string instead.", "\"range\"[1]"},
        {"record in a column", [](Dictionary& d) { d.set("sparse", Value::array({Value::dictionary({})})); },
         K::typeMismatch, "Expected to decode Float but found a dictionary instead.", "\"sparse\"[0]"},
        {"array where a record belongs", [](Dictionary& d) { d.set("boundaries", Value::array({Value::array({})})); },
         K::typeMismatch, "Expected to decode Dictionary but found an array instead.", "\"boundaries\"[0]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = storedWith(c.change);
        try {
            PropertyListDecoder::decode<Sample>(bytes);
            // Reached only when decoding returned normally. ADD_FAILURE does not leave the test,
            // so the remaining cases still run. An exception of a type other than DecodingError is
            // not caught here and ends the whole test.
            ADD_FAILURE() << "no error";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(platform::codingPathText(e.codingPath()), c.path);
        }
    }
}

TEST(PropertyListCoder, MissingAndNullValuesAreCoderValueNotFound) {
    const Bytes missing = storedWith([](Dictionary& d) { d = without(d, "name"); });
    // The failure is caught as a CocoaError, so a caller that knows nothing of decoding kinds and
    // paths still gets a code and a text to show.
    try {
        PropertyListDecoder::decode<Sample>(missing);
        FAIL();
    } catch (const platform::CocoaError& e) {
        EXPECT_EQ(e.code(), platform::CocoaError::Code::coderValueNotFound);
        EXPECT_EQ(e.localizedDescription(), "The data couldn\u2019t be read because it is missing.");
    }
}

// Numbers convert as the platform's decoder converts them.
TEST(PropertyListCoder, NumbersConvertBetweenWidthsAndKinds) {
    // The tag is passed for its type alone; its value is never used. Each number is written into a
    // list of one key and read back from the bytes, so the conversion starts from the stored form.
    // The temporary decoder lives to the end of the return expression, which is enough because the
    // result is a plain number.
    auto decodeAs = [](const Value& v, auto tag) {
        const Bytes bytes = platform::writeBinaryPropertyList(Value::dictionary({{"v", v}}));
        return PropertyListDecoder(bytes).root().record().decode<decltype(tag)>("v");
    };
    // Going to Float rounds 0.1 to the nearest float. Going the other way is exact, and the result
    // is the widened float and not the double 0.1, which is why the next line expects a cast of
    // 0.1f.
    EXPECT_EQ(decodeAs(Value::float64(0.1), float{}), 0.1f);
    EXPECT_EQ(decodeAs(Value::float32(0.1f), double{}), static_cast<double>(0.1f));
    EXPECT_EQ(decodeAs(Value::integer(7), float{}), 7.0f);
    EXPECT_EQ(decodeAs(Value::float64(3.0), std::int32_t{}), 3);
    EXPECT_EQ(decodeAs(Value::unsignedInteger(5), std::int8_t{}), 5);
    EXPECT_EQ(decodeAs(Value::integer(-128), std::int8_t{}), -128);
    // Infinity passes into Float as infinity, unlike the finite 1e39 in the table of failures,
    // which is refused as too large.
    EXPECT_TRUE(std::isinf(decodeAs(Value::float64(INFINITY), float{})));
    EXPECT_EQ(decodeAs(Value::unsignedInteger(~0ull), std::uint64_t{}), ~0ull);
    // The limits are exact: -128 fits Int8 above and 128 does not. Likewise 2^64 - 1 decodes as
    // UInt64 but must not wrap to -1 as Int64.
    EXPECT_THROW(decodeAs(Value::integer(128), std::int8_t{}), DecodingError);
    EXPECT_THROW(decodeAs(Value::unsignedInteger(~0ull), std::int64_t{}), DecodingError);
}

// UInt64 is written in the 16-byte form, every other integer in its smallest width.
TEST(PropertyListCoder, UInt64TakesTheSixteenByteForm) {
    PropertyListEncoder encoder;
    auto root = encoder.root().record();
    // Both fields hold the number 1, so a difference in the stored form comes from the C++ type
    // given to encode and not from the value.
    root.encode("small", std::uint64_t{1});
    root.encode("signed", std::int64_t{1});
    const Value stored = storedForm(encoder.bytes());
    EXPECT_TRUE(stored.asDictionary()->find("small")->isSixteenByteInteger());
    EXPECT_FALSE(stored.asDictionary()->find("signed")->isSixteenByteInteger());
}

struct Columns {
    std::vector<std::uint32_t> ids;
    std::vector<float> values;
    std::vector<std::optional<float>> optional;
    std::vector<bool> flags;
    std::vector<Site> sites;
    std::vector<std::int8_t> small;
    std::vector<double> doubles;
    friend bool operator==(const Columns&, const Columns&) = default;
};

Columns columns() {
    Columns c;
    c.ids = {0, 1, 4294967295u, 1};
    // -0.0f and 0.0f compare equal but must stay two values. A lookup that used == to share equal
    // numbers would give back one of them with the wrong sign.
    c.values = {-0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(), 0.0f};
    c.optional = {std::nullopt, 2.5f, std::nullopt, 2.5f};
    c.flags = {true, false, false, true};
    c.sites = {Site::sensor, Site::target, Site::unidentified, Site::sensor};
    c.small = {-128, 127, 0, -1};
    c.doubles = {0.1, -1e300, 0.1, 5};
    return c;
}

Bytes encodeColumns(const Columns& c) {
    // The columns are borrowed, not copied, so c has to stay alive and unchanged until bytes() has
    // returned.
    PropertyListEncoder encoder;
    auto record = encoder.root().record();
    record.encodeColumn("ids", c.ids);
    record.encodeColumn("values", c.values);
    record.encodeColumn("optional", c.optional);
    record.encodeColumn("flags", c.flags);
    record.encodeColumn("sites", c.sites);
    record.encodeColumn("small", c.small);
    record.encodeColumn("doubles", c.doubles);
    return encoder.bytes();
}

// Decoded into `c`, whose vectors may hold values already.
Columns decodeColumns(const Bytes& bytes, Columns c = {}) {
    PropertyListDecoder decoder(bytes);
    const auto record = decoder.root().record();
    record.decodeColumn("ids", c.ids);
    record.decodeColumn("values", c.values);
    record.decodeColumn("optional", c.optional);
    record.decodeColumn("flags", c.flags);
    record.decodeColumn("sites", c.sites);
    record.decodeColumn("small", c.small);
    record.decodeColumn("doubles", c.doubles);
    return c;
}

// Every column decoded as the original holds it; the floats bit for bit (-0,
// infinities and subnormals included).
void expectSameColumns(const Columns& decoded, const Columns& original) {
    EXPECT_EQ(decoded.ids, original.ids);
    EXPECT_EQ(decoded.optional, original.optional);
    EXPECT_EQ(decoded.flags, original.flags);
    EXPECT_EQ(decoded.sites, original.sites);
    EXPECT_EQ(decoded.small, original.small);
    EXPECT_EQ(decoded.doubles, original.doubles);
    // This check is fatal because the loop below indexes both vectors by the original's size. It
    // leaves this function alone; the calling test goes on.
    ASSERT_EQ(decoded.values.size(), original.values.size());
    // With == a 0.0f would pass for -0.0f. As 32-bit patterns they are 0 and 0x80000000 and
    // differ.
    for (std::size_t i = 0; i < original.values.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded.values[i]), std::bit_cast<std::uint32_t>(original.values[i]))
            << "value " << i;
}

// One encoding twice: its archive written whole, and the same made ready to
// stream (its encoder kept alive beside it).
struct WholeAndStreamed {
    Bytes archived;
    // Has to be declared before archive. Members are initialised in the order of their
    // declaration, and the initialiser of archive fills this encoder; they are destroyed in
    // reverse, so the encoder also outlives the archive made from it.
    PropertyListEncoder streamed;
    platform::StreamedArchive archive;

    // encode runs twice, on two encoders, and must make the same calls both times or the
    // comparison means nothing. Vectors it captures by reference must outlive this object, because
    // the streamed archive reads them again when it is written.
    explicit WholeAndStreamed(const std::function<void(PropertyListEncoder&)>& encode)
        : archived([&] {
              PropertyListEncoder whole;
              encode(whole);
              return whole.archivedBytes();
          }()),
          archive([&] {
              encode(streamed);
              return streamed.streamedArchive();
          }()) {}
};

// Room that ends where pieces of a fixed size end, as a compressor's pieces do.
class PieceRoom final : public platform::ByteRoom {
public:
    explicit PieceRoom(std::size_t piece) : piece_(piece) {}
    // Lends what is left of the current piece. With pieces of 4099 and 4090 bytes filled that is 9
    // bytes; at exactly 4099 the remainder is 0 and a whole new piece is lent, so the span is
    // never empty. The piece size must not be 0.
    std::span<std::uint8_t> room() override {
        const std::size_t left = piece_ - bytes.size() % piece_;
        // Grows once, to a full piece, on the first call. Later calls find enough room, so the
        // buffer does not move again.
        if (lent_.size() < left) lent_.resize(piece_);
        return std::span(lent_).first(left);
    }
    void fill(std::size_t n) override {
        // bytes has not grown since the room was lent, so this computes the same length again.
        // Filling less than the room is allowed; the next call then lends the rest of the piece.
        if (n > piece_ - bytes.size() % piece_) throw std::logic_error("filled past the room lent");
        bytes.insert(bytes.end(), lent_.begin(), lent_.begin() + static_cast<std::ptrdiff_t>(n));
    }
    Bytes bytes;

private:
    std::size_t piece_;
    Bytes lent_;
};

// The bytes of a streamed archive, handed over twice: both times the same, and as long as it says.
Bytes streamedBytes(const platform::StreamedArchive& archive) {
    Bytes first, second;
    archive.writeTo([&](std::span<const std::uint8_t> piece) { first.insert(first.end(), piece.begin(), piece.end()); });
    archive.writeTo([&](std::span<const std::uint8_t> piece) { second.insert(second.end(), piece.begin(), piece.end()); });
    EXPECT_EQ(first, second);
    // Exact for archives whose data are all known when they are made. With data produced during
    // the writing, size() is only an upper limit, as the test of produced data checks.
    EXPECT_EQ(first.size(), archive.size());
    return first;
}

TEST(PropertyListCoder, ColumnsRoundTripElementForElement) {
    const Columns original = columns();
    const Bytes bytes = encodeColumns(original);
    expectSameColumns(decodeColumns(bytes), original);
    // As a value tree: the same elements in the platform's forms.
    const Value stored = storedForm(bytes);
    // The tree is read without the column decoder, so a mistake made in the same way by
    // encodeColumn and decodeColumn cannot cancel out here.
    EXPECT_EQ(*stored.asDictionary()->find("optional"),
              Value::array({Value::nullMarker(), Value::float32(2.5f), Value::nullMarker(), Value::float32(2.5f)}));
    EXPECT_EQ(*stored.asDictionary()->find("sites"),
              Value::array({Value::integer(1), Value::integer(2), Value::integer(0), Value::integer(1)}));
}

// A streamed archive is the archive written whole, byte for byte: references
// narrowed when fewer objects came out than the bound allowed (in records and
// arrays kept whole as in the columns written again as they stream), objects
// of every kind between the columns, columns longer than one stretch of
// references handed on at a time, and large data handed on from the caller's
// memory (equal ones written once, whether or not they are one buffer).
TEST(PropertyListCoder, StreamedArchivesAreTheArchivedLists) {
    std::vector<float> fewValues(10000), manyValues(1'500'000);
    for (std::size_t i = 0; i < fewValues.size(); ++i)
        fewValues[i] = static_cast<float>(i % 3);
    // This gives 70,001 distinct values, more than the 65,536 objects that two-byte references can
    // number. That is why the case using this column expects a width of 4.
    for (std::size_t i = 0; i < manyValues.size(); ++i)
        manyValues[i] = static_cast<float>(i % 70001) + 0.25f;
    const std::vector<std::optional<double>> optionalDoubles = {1.0, std::nullopt, 2.0, 1.0};
    // Values new to the list in every piece, absent ones first met past the first piece.
    std::vector<std::optional<float>> gaps(5000);
    std::vector<std::uint32_t> ids(3000);
    std::vector<std::uint64_t> wideIds(3000);
    // From index 20 on, every fifth element is absent. In pieces of 7 the first absent one is the
    // last element of the third piece, indices 14 to 20.
    for (std::size_t i = 0; i < gaps.size(); ++i)
        if (i < 20 || i % 5 != 0) gaps[i] = static_cast<float>(i % 997) - 0.5f;
    // 7919 shares no factor with 2000 or 2500, so the values come in scattered order without an
    // early repeat: ids meets each of 0 to 1999 once and then its first 1000 again, wideIds each
    // of 0 to 2499 and then its first 500.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = static_cast<std::uint32_t>((i * 7919) % 2000);
        wideIds[i] = (i * 7919) % 2500;
    }
    const std::vector<bool> flags = {true, false, false, true};
    const bool falseThenTrue[] = {false, false, true, false}, allFalse[] = {false, false, false};
    const std::vector<std::int32_t> counts = {7, -7, 300, 7};
    const std::vector<std::uint8_t> blob = {1, 2, 3};
    // Around the size from which data are handed on uncopied; `twin` equals
    // `large` in another buffer, `other` differs from it in its last byte only.
    std::vector<std::uint8_t> large(std::size_t{64} << 10), smaller(large.size() - 1);
    // The term i / 977 shifts the pattern as it goes on; without it the bytes would repeat every
    // 256.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 131 + i / 977);
    const std::vector<std::uint8_t> twin = large;
    std::vector<std::uint8_t> other = large, huge(std::size_t{5} << 20, 0xAB);
    other.back() ^= 1;
    std::copy(large.begin(), large.end() - 1, smaller.begin());
    // With their headers, objects of 254, 255, 256 and more bytes.
    std::vector<Bytes> straddling;
    // Lengths from 15 to 255 take a header of three bytes: the marker, an integer marker and the
    // count. So 251, 252 and 253 bytes of content make objects of 254, 255 and 256 bytes.
    for (const std::size_t length : {251u, 252u, 253u, 300u, 40000u})
        straddling.emplace_back(length, static_cast<std::uint8_t>(length));
    struct Case {
        const char* name;
        std::function<void(PropertyListEncoder&)> encode;
        unsigned referenceWidth;  // of the list, to show what the case covers
    } cases[] = {
        {"few distinct values", [&](PropertyListEncoder& e) { e.root().record().encodeColumn("values", fewValues); },
         1},
        {"objects of every kind around the columns",
         [&](PropertyListEncoder& e) {
             auto record = e.root().record();
             record.encode("title", std::string("Flug über Land"));
             record.encodeNil("nothing");
             record.encodeColumn("values", fewValues);
             auto nested = record.nestedRecord("nested");
             // This is the text that absent values are stored as. The string and the marker from
             // encodeNil above must come out of the stream just as they do in the whole list.
             nested.encode("text", std::string("$null"));
             nested.encodeDataReference("data", blob);
             nested.encodeColumn("optional", optionalDoubles);
             nested.encodeColumn("flags", flags);
             auto list = record.nestedArray("list");
             list.encode(std::int64_t{7});
             list.encode(2.5);
             record.encodeColumn("counts", counts);
             // The same vector a second time: each element finds its number already in the list,
             // so the column adds references but no number objects.
             record.encodeColumn("again", fewValues);
         },
         1},
        {"an empty record", [&](PropertyListEncoder& e) { (void)e.root().record(); }, 1},
        {"large data between other objects",
         [&](PropertyListEncoder& e) {
             auto record = e.root().record();
             record.encode("title", std::string("before"));
             record.encodeDataReference("large", large);
             record.encodeDataReference("small", blob);
             // The same buffer and an equal one elsewhere must both lead to the object already
             // written. The two entries after them differ from it in the last byte or in length,
             // and need objects of their own.
             record.encodeDataReference("same buffer", large);
             record.encodeDataReference("equal bytes", twin);
             record.encodeDataReference("one byte apart", other);
             record.encodeDataReference("one byte shorter", smaller);
             auto nested = record.nestedRecord("after");
             nested.encodeColumn("values", fewValues);
             nested.encodeDataReference("huge", huge);
             nested.encode("text", std::string("after the data"));
         },
         1},
        {"objects of 254, 255 and 256 bytes among many short ones",
         [&](PropertyListEncoder& e) {
             auto record = e.root().record();
             record.encodeColumn("before", fewValues);
             // 150 keys and 150 numbers alone are 300 objects, more than one-byte references can
             // number, hence the expected width of 2.
             for (std::int64_t i = 0; i < 150; ++i)
                 record.encode("n" + std::to_string(i), 1000 + i);
             for (const Bytes& data : straddling) {
                 record.encode("text " + std::to_string(data.size()), std::string(data.size(), 'a'));
                 record.encodeDataReference("data " + std::to_string(data.size()), data);
             }
             record.encodeColumn("after", counts);
         },
         2},
        {"a null marker first met inside a column, then given as values",
         [&](PropertyListEncoder& e) {
             auto record = e.root().record();
             // The gaps bring 997 distinct floats at most and the ids 2000 integers, so the list
             // needs two-byte references while staying far below 65,536 objects.
             record.encodeColumn("gaps", gaps);
             record.encodeNil("nothing");
             record.encode("text", std::string("$null"));
             record.encodeColumn("more gaps", gaps);
             record.encodeColumn("ids", ids);
             record.encodeColumn("wide ids", wideIds);
             record.encode("last", std::string("after the columns"));
         },
         2},
        {"columns of flags, the first false, one without true, one empty",
         [&](PropertyListEncoder& e) {
             auto record = e.root().record();
             // A vector<bool> packs its elements and has no bool array to make a span of, so these
             // columns come from plain arrays. The column "flags" below goes in as a vector<bool>.
             record.encodeColumn("all false", std::span<const bool>(allFalse));
             record.encodeColumn("none", std::span<const bool>());
             record.encodeColumn("false then true", std::span<const bool>(falseThenTrue));
             record.encode("flag", true);
             record.encodeColumn("flags", flags);
         },
         1},
        {"a column of many stretches",
         [&](PropertyListEncoder& e) {
             auto record = e.root().record();
             record.encodeColumn("many", manyValues);
             record.encodeColumn("few", fewValues);
         },
         4},
    };
    for (const Case& c : cases) {
        PropertyListEncoder whole;
        whole.setColumnThreads(1);
        c.encode(whole);
        const Bytes archived = whole.archivedBytes();
        // The archive wraps the list as its root data. The expected width is that of the inner
        // list, so it is taken out before the reader looks at it.
        const platform::BinaryPropertyListReader list(platform::unarchiveRootData(archived));
        EXPECT_EQ(list.referenceSize(), c.referenceWidth) << c.name;
        // Pieces of 7 cut a column of 10,000 elements into 1,429 pieces, while pieces of 1,000,000
        // leave every column whole except the one of 1,500,000. The bytes must not depend on the
        // cut or on the number of threads.
        for (const auto& [threads, piece] :
             std::vector<std::pair<unsigned, std::size_t>>{{1, 65536}, {3, 7}, {0, 65536}, {4, 1'000'000}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads, pieces of " +
                         std::to_string(piece));
            PropertyListEncoder streamed;
            streamed.setColumnThreads(threads, piece);
            c.encode(streamed);
            EXPECT_EQ(streamedBytes(streamed.streamedArchive()), archived);
        }
    }
}

// A column changed after its archive was made, before the archive is written:
// where the values it had first in a piece are gone or come in another order,
// the objects it had can no longer be made again, and the stream stops with an
// error instead of handing on a list of other objects.
TEST(PropertyListCoder, StreamedArchiveOfAChangedColumnStops) {
    // Pieces of 7: each has values of its own, first met in order.
    std::vector<float> base(70);
    // Each value comes as a pair: 0.5, 0.5, 1.5, 1.5 and so on up to 34.5. Overwriting elements 22
    // and 23 removes 11.5 altogether. Elements 28 and 34 hold 14.5 and 17.5, both first met in the
    // piece of indices 28 to 34, so swapping them changes the order within one piece.
    for (std::size_t i = 0; i < base.size(); ++i)
        base[i] = static_cast<float>(i / 2) + 0.5f;
    struct Case {
        const char* name;
        std::function<void(std::vector<float>&)> change;
    } cases[] = {
        {"a value first met in a later piece, now an earlier one's",
         [](std::vector<float>& v) { v[22] = v[23] = v[0]; }},
        {"a piece's own values, now in another order", [](std::vector<float>& v) { std::swap(v[28], v[34]); }},
        {"the last piece's last value, now a value the list lacks", [](std::vector<float>& v) { v[69] = -1.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values = base;
        PropertyListEncoder streamed;
        streamed.setColumnThreads(3, 7);
        auto record = streamed.root().record();
        record.encode("title", std::string("before"));
        record.encodeColumn("values", std::span<const float>(values));
        record.encode("after", std::string("after the column"));
        // The list's objects are settled here, from the values as they are now. writeTo reads the
        // vector a second time, and the change is made between the two.
        const platform::StreamedArchive archive = streamed.streamedArchive();
        // The changes assign to elements in place. A change that made the vector reallocate would
        // leave the encoder with a span of freed memory.
        c.change(values);
        EXPECT_THROW(archive.writeTo([](std::span<const std::uint8_t>) {}), std::logic_error);
    }
}

// A large archive written once, its list's memory given back behind the bytes
// handed on, is still the archive written whole: the columns' references, the
// objects after them and the offset table, which is written last, after the
// bytes of the containers (a record among them, with megabytes of new values
// after it) have gone; and the integers a later column still looks up (ids
// again, a column of small codes, the count) once the ids' column has gone.
// It cannot be written again.
TEST(PropertyListCoder, LargeArchiveWrittenOnceIsTheArchivedList) {
    std::vector<float> distinct(3'000'000), more(1'500'000), repeating(2'000'000);
    std::vector<std::uint32_t> ids(1'000'000), idsAgain(300'000);
    std::vector<std::int32_t> codes(1'000'000);
    std::vector<bool> flags(1'000'000);
    // ids holds 1 to 1,000,000, so of the codes 0 to 4 only the 0 is a number not seen before, and
    // the count of 12 given near the end is an old one too.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = static_cast<std::uint32_t>(i + 1);
        codes[i] = static_cast<std::int32_t>(i % 5);
        flags[i] = i % 3 == 0;
    }
    // Runs from 300,000 down to 1, all of them in ids already, but met in the opposite order.
    for (std::size_t i = 0; i < idsAgain.size(); ++i)
        idsAgain[i] = static_cast<std::uint32_t>(idsAgain.size() - i);
    // The largest value, 2,999,999.5, needs 23 significant bits, and so does 1,499,999.25 in the
    // next column. A float has 24, so no two elements round to the same number and each adds an
    // object to the list.
    for (std::size_t i = 0; i < distinct.size(); ++i)
        distinct[i] = static_cast<float>(i) + 0.5f;
    for (std::size_t i = 0; i < more.size(); ++i)
        more[i] = -static_cast<float>(i) - 0.25f;
    for (std::size_t i = 0; i < repeating.size(); ++i)
        repeating[i] = static_cast<float>(i % 7);
    const std::vector<std::uint8_t> blob(std::size_t{100} << 10, 0x5A);
    const auto encode = [&](PropertyListEncoder& e) {
        auto record = e.root().record();
        record.encode("title", std::string("before"));
        record.encodeColumn("ids", ids);
        record.encodeColumn("distinct", distinct);
        record.encodeColumn("ids again", idsAgain);
        record.encodeColumn("flags", flags);
        record.encodeColumn("codes", codes);
        auto nested = record.nestedRecord("nested");
        nested.encodeDataReference("blob", blob);
        nested.encodeColumn("repeating", repeating);
        nested.encodeColumn("more", more);
        nested.encode("count", std::int64_t{12});
        record.encode("after", std::string("after the columns"));
    };
    const WholeAndStreamed lists(encode);
    const Bytes& archived = lists.archived;
    const platform::StreamedArchive& archive = lists.archive;
    Bytes once;
    archive.writeOnceTo([&](std::span<const std::uint8_t> piece) { once.insert(once.end(), piece.begin(), piece.end()); });
    // Fatal, because std::mismatch below is given no end for the archived bytes and would read
    // past them if the written ones were longer.
    ASSERT_EQ(once.size(), archived.size());
    // Compared as a single condition, so that a failure names the first differing position instead
    // of printing two very large vectors.
    EXPECT_TRUE(once == archived) << "the bytes differ from "
                                  << std::mismatch(once.begin(), once.end(), archived.begin()).first - once.begin();
    const auto ignore = [](std::span<const std::uint8_t>) {};
    EXPECT_THROW(archive.writeOnceTo(ignore), std::logic_error);
    EXPECT_THROW(archive.writeTo(ignore), std::logic_error);

    // Made in place, in rooms that end where fixed pieces end (as a compressor's
    // do): the references and objects across an end are made aside and copied over.
    for (const std::size_t piece : {std::size_t{4099}, (std::size_t{1} << 20) + 3}) {
        // Neither size, 4099 nor 1,048,579, is a multiple of four. The ends of the rooms therefore
        // fall at changing places within references of that width.
        SCOPED_TRACE(piece);
        PieceRoom room(piece);
        // Each size needs a fresh encoding, since an archive written once cannot be written again.
        const WholeAndStreamed again(encode);
        again.archive.writeOnceTo(room);
        ASSERT_EQ(room.bytes.size(), archived.size());
        EXPECT_TRUE(room.bytes == archived)
            << "the bytes differ from "
            << std::mismatch(room.bytes.begin(), room.bytes.end(), archived.begin()).first - room.bytes.begin();
        EXPECT_THROW(again.archive.writeOnceTo(room), std::logic_error);
    }
}

// Data made only as the archive is written: wherever the streamed archive can
// be the archive written whole, it is, byte for byte once the lengths are set
// (below, above and at the size from which data are handed on, between other
// objects and large data handed on from memory); where it cannot (a length
// narrower than its bound's, below that size, equal to another large data
// object's, or a producer that gives up), the writer says so.
TEST(PropertyListCoder, ProducedDataStreamAsTheArchiveWrittenWhole) {
    const auto bytesOf = [](std::size_t n, unsigned seed) {
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i)
            b[i] = static_cast<std::uint8_t>(i * seed + i / 251);
        return b;
    };
    // Has to match the size from which the writer hands data on uncopied. Cases such as threshold
    // and threshold - 1 stand on either side of that border and would both land on one side if the
    // two numbers drifted apart.
    constexpr std::size_t threshold = std::size_t{64} << 10;
    const Bytes large = bytesOf(100'000, 7), other = bytesOf(300'000, 11), columnValues = bytesOf(5000, 3);
    std::vector<float> values(columnValues.begin(), columnValues.end());
    // The bound is the greatest length promised when the data are encoded; the bytes are what the
    // producer really hands on, often fewer.
    struct Produced {
        std::uint64_t bound;
        Bytes bytes;
        bool givesUp = false;
    };
    // The header must keep its size when the true length replaces the bound. 70,000 and 1,000,000
    // both need a four-byte count, so that works. 60,000 fits in two bytes while its bound of
    // 70,000 takes four, so the list written whole has a shorter header and the stream cannot
    // match it.
    struct Case {
        const char* name;
        std::vector<Produced> produced;
        bool same;  // whether the streamed archive can be the whole one
    } cases[] = {
        {"far below its bound", {{1'000'000, bytesOf(70'000, 5)}}, true},
        {"as long as its bound", {{threshold, bytesOf(threshold, 5)}}, true},
        {"two of them", {{1'000'000, bytesOf(70'000, 5)}, {200'000, bytesOf(150'000, 9)}}, true},
        {"a bound below the size handed on: made whole", {{threshold - 1, bytesOf(1000, 5)}}, true},
        {"a length of a narrower width", {{70'000, bytesOf(60'000, 5)}}, false},
        {"as long as other large data", {{1'000'000, bytesOf(large.size(), 5)}}, false},
        {"two of one length", {{1'000'000, bytesOf(80'000, 5)}, {1'000'000, bytesOf(80'000, 9)}}, false},
        {"a producer that gives up", {{1'000'000, bytesOf(70'000, 5), true}}, false},
        {"a bound past the largest list", {{std::uint64_t{9} << 30, bytesOf(70'000, 5)}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto encode = [&](PropertyListEncoder& e) {
            auto record = e.root().record();
            record.encode("title", std::string("before"));
            record.encodeDataReference("large", large);
            auto list = record.nestedArray("produced");
            for (const Produced& p : c.produced) {
                // The first function hands the bytes on in stretches and returns their number, or
                // nothing when it gives up. The second makes the same bytes in one go, for a list
                // written whole. Both hold a reference to p, which lives in the table of cases and
                // so outlasts the lists built from it.
                list.next().encodeProducedData(
                    p.bound,
                    [&p](const std::function<void(std::span<const std::uint8_t>)>& sink)
                        -> std::optional<std::uint64_t> {
                        // Handed on in stretches, as a compressor does.
                        for (std::size_t at = 0; at < p.bytes.size(); at += 9999)
                            sink(std::span<const std::uint8_t>(p.bytes).subspan(
                                at, std::min<std::size_t>(9999, p.bytes.size() - at)));
                        // It gives up only after handing on all its bytes, so the missing length
                        // is the one sign of failure the writer gets.
                        if (p.givesUp) return std::nullopt;
                        return p.bytes.size();
                    },
                    [&p] { return p.bytes; });
            }
            record.encodeColumn("values", values);
            record.encodeDataReference("other", other);
            record.encode("text", std::string("after"));
        };
        const WholeAndStreamed lists(encode);
        const Bytes& archived = lists.archived;
        const platform::StreamedArchive& archive = lists.archive;
        Bytes out;
        const auto write = [&] {
            // The first function receives the bytes in order. The second goes back over bytes
            // already handed on, to set lengths that were not known when they went out, so an
            // output used this way must allow rewriting at a position.
            return archive.writeTo(
                [&](std::span<const std::uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); },
                [&](std::uint64_t at, std::span<const std::uint8_t> bytes) {
                    // Stops a correction that would reach past the bytes received so far. As a
                    // fatal check it leaves only this lambda, before the copy.
                    ASSERT_LE(at + bytes.size(), out.size());
                    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
                });
        };
        if (!c.same) {
            // The stream can fail after bytes have already gone to out. A caller has to drop those
            // and start over with the archive made whole, which is what the argument true asks for
            // below.
            EXPECT_THROW(write(), platform::StreamedListChanged);
            // Made whole instead, the archive is the one written whole.
            EXPECT_EQ(streamedBytes(lists.streamed.streamedArchive(true)), archived);
            continue;
        }
        const std::uint64_t size = write();
        EXPECT_EQ(size, out.size());
        // size() allows for the full bound: with 70,000 bytes produced against a bound of
        // 1,000,000, far fewer bytes are written than it says. The return value of writeTo is the
        // true size.
        EXPECT_LE(out.size(), archive.size());
        EXPECT_EQ(out, archived);
        EXPECT_EQ(streamedBytes(lists.streamed.streamedArchive(true)), archived);
    }
}

// A column decoded into a vector that holds values already, more or fewer
// than the column has, leaves the column's values alone in it.
TEST(PropertyListCoder, AColumnReplacesWhatItsVectorHeld) {
    const Columns original = columns();
    const Bytes bytes = encodeColumns(original);
    // longer starts as the original and gets three more elements in each column. shorter starts
    // with empty vectors, and four of them get a single element below, so growing from nothing is
    // covered too.
    Columns longer = original, shorter;
    for (int i = 0; i < 3; ++i) {
        longer.ids.push_back(7);
        longer.values.push_back(7);
        longer.optional.push_back(7.0f);
        longer.flags.push_back(true);
        longer.sites.push_back(Site::target);
        longer.small.push_back(7);
        longer.doubles.push_back(7);
    }
    // The first four ids held are now 7, 7, 7, 1 where the column has 0, 1, 4294967295, 1. An
    // element that decoding failed to overwrite would show.
    std::reverse(longer.ids.begin(), longer.ids.end());
    shorter.ids = {9};
    shorter.optional = {9.0f};
    shorter.flags = {true};
    shorter.doubles = {9};
    for (const Columns& held : {longer, shorter}) {
        SCOPED_TRACE(held.ids.size() > original.ids.size() ? "longer" : "shorter");
        expectSameColumns(decodeColumns(bytes, held), original);
    }
}

// A column of few distinct values writes each value once.
TEST(PropertyListCoder, ColumnsShareEqualValues) {
    std::vector<float> values(10000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i % 3);
    PropertyListEncoder encoder;
    encoder.root().record().encodeColumn("values", values);
    const Bytes bytes = encoder.bytes();
    const platform::BinaryPropertyListReader reader(bytes);
    EXPECT_EQ(reader.objectCount(), 6u);  // record, key, array, 0, 1, 2
    EXPECT_EQ(reader.referenceSize(), 1u);
    std::vector<float> back;
    PropertyListDecoder(bytes).root().record().decodeColumn("values", back);
    EXPECT_EQ(back, values);
}

// Every distinct number is one object however it is looked up: small
// non-negative integers (an id column) apart from larger ones, and tables of
// numbers grown well past their first size. Each value comes twice, far apart
// and in another order, so a second lookup that missed would add objects.
TEST(PropertyListCoder, EqualNumbersInColumnsAreOneObjectWhateverTheirSize) {
    // Appends the values in reverse: 1, 2, 3 becomes 1, 2, 3, 3, 2, 1. The insertion reads from
    // the parameter and not from the copy that is growing, so its iterators stay valid.
    const auto twice = [](auto values) {
        auto column = values;
        column.insert(column.end(), values.rbegin(), values.rend());
        return column;
    };
    // straddling gets four consecutive integers from each of six bases, 24 in all and none twice.
    // Those from 2^32 - 2 run across the 32-bit limit to 2^32 + 1.
    std::vector<std::int64_t> ids(200'000), straddling, wide;
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<std::int64_t>(i + 1);
    // Around the number of objects in the list and far above it, below and above 2^32.
    for (const std::int64_t base : {std::int64_t{0}, std::int64_t{999}, std::int64_t{1} << 26, std::int64_t{1} << 31,
                                    (std::int64_t{1} << 32) - 2, std::int64_t{1} << 40})
        for (std::int64_t k = 0; k < 4; ++k)
            straddling.push_back(base + k);
    // The values rise in steps of 0.37 to about 111,000, where neighbouring floats are 1/128
    // apart. Rounding therefore merges none of them, and the expected count of distinct numbers is
    // the size of the vector.
    std::vector<float> floats(300'000);
    for (std::size_t i = 0; i < floats.size(); ++i)
        floats[i] = static_cast<float>(i) * 0.37f + 0.5f;
    struct Case {
        const char* name;
        std::vector<std::int64_t> integers;
        std::vector<float> floats;
        std::size_t distinct;
    } cases[] = {
        {"ids 1 ... n", twice(ids), {}, ids.size()},
        {"integers on both sides of the directly looked-up range", twice(straddling), {}, straddling.size()},
        {"ids beside many distinct floats", twice(ids), twice(floats), ids.size() + floats.size()},
    };
    for (const Case& c : cases) {
        for (const unsigned threads : {1u, 0u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            PropertyListEncoder encoder;
            // The doubled ids are 400,000 elements, or 98 pieces of 4096, so the second half of
            // the values is looked up in other pieces than the first.
            encoder.setColumnThreads(threads, 4096);
            auto record = encoder.root().record();
            record.encodeColumn("integers", c.integers);
            record.encodeColumn("floats", c.floats);
            const Bytes bytes = encoder.bytes();
            const platform::BinaryPropertyListReader reader(bytes);
            // The record, its two keys and two arrays, and one object per distinct number.
            EXPECT_EQ(reader.objectCount(), 5 + c.distinct);
            std::vector<std::int64_t> integers;
            std::vector<float> back;
            const PropertyListDecoder decoder(bytes);
            const auto decoded = decoder.root().record();
            decoded.decodeColumn("integers", integers);
            decoded.decodeColumn("floats", back);
            EXPECT_EQ(integers, c.integers);
            EXPECT_EQ(back, c.floats);
            PropertyListEncoder streamed;
            streamed.setColumnThreads(threads, 4096);
            auto again = streamed.root().record();
            again.encodeColumn("integers", c.integers);
            again.encodeColumn("floats", c.floats);
            // The encoder has already given its plain list above and is now asked for the archive:
            // taking the bytes does not use it up.
            EXPECT_EQ(streamedBytes(streamed.streamedArchive()), encoder.archivedBytes());
        }
    }
}

// Long columns are looked up on several threads; the list must come out as the
// calling thread alone writes it, object numbers included. The fixture has two
// records of columns (as two simulations), values shared between columns and
// records, NaNs of several payloads, -0 beside +0, denormals, integers of every
// width, and the absent-element marker first met in a later piece, once new
// and once already in the list as an ordinary string.
TEST(PropertyListCoder, ColumnsLookedUpOnSeveralThreadsWriteTheSameList) {
    const std::vector<float> special = {
        0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), std::bit_cast<float>(0x7FC00001u),
        std::bit_cast<float>(0xFFC00000u), std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::infinity(),
        1.5f};
    // The list alone, as the root data of a keyed archive, or that archive streamed.
    enum class Form { list, archive, streamed };
    const auto encodeAll = [&](unsigned threads, std::size_t piece, bool markerTextFirst, Form form = Form::list) {
        struct Run {
            std::vector<float> floats, later;
            std::vector<std::optional<float>> optional;
            std::vector<std::int64_t> integers;
            std::vector<std::uint64_t> wide;
            std::vector<Site> sites;
            std::vector<double> doubles;
            std::vector<bool> flags;
        };
        Run runs[2];  // columns are given by reference: they outlive the encoding
        PropertyListEncoder encoder;
        encoder.setColumnThreads(threads, piece);
        auto records = encoder.root().array();
        // Puts the marker's text into the list as an ordinary string before any column needs it,
        // so the first absent element finds an object already there instead of adding one.
        if (markerTextFirst) records.next().encode(std::string("$null"));
        for (std::uint32_t r = 0; r < 2; ++r) {
            auto record = records.next().record();
            record.encode("title", std::string("run ") + std::to_string(r));
            record.encode("scale", 1.5f);  // a number a column meets again
            // The lengths are 3001 and 3008. Pieces of 1000 leave a last piece of 1 and 8
            // elements, and pieces of 2999 one of 2 and 9, so very short last pieces are covered.
            const std::size_t n = 3001 + 7 * r;
            // The names are bound by the order of Run's members, not by their spelling. Swapping
            // floats and later in the struct would still compile, as they have the same type, and
            // would exchange the two columns.
            auto& [floats, later, optional, integers, wide, sites, doubles, flags] = runs[r];
            for (auto* column : {&floats, &later}) column->resize(n);
            optional.resize(n);
            integers.resize(n);
            wide.resize(n);
            sites.resize(n);
            doubles.resize(n);
            flags.resize(n);
            // Every fifth float is one of the eight special values, so each of those returns after
            // 40 elements. The others are sevenths of 0 to 612 in scattered order.
            for (std::size_t i = 0; i < n; ++i) {
                // Runs of equal values, values repeated far apart, and new ones throughout.
                floats[i] = i % 5 == 0 ? special[(i / 5) % special.size()] : static_cast<float>((i * 7919) % 613) / 7.0f;
                later[i] = i % 2 ? floats[n - 1 - i] : static_cast<float>(i / 3 + r);
                // The first absent element is index 2001. In pieces of 1000 it lies in the third
                // piece and in pieces of 64 in the 32nd, so a later piece meets the marker before
                // any earlier one has asked for it.
                if (i < 2000 || i % 3 != 0) optional[i] = floats[i / 2];
                const std::int64_t big = std::int64_t{1} << 40;
                // Three kinds take turns: -i, 2^40 plus at most 96, and 0 to 299. Sign and stored
                // width thus change from one element to the next within every longer piece.
                integers[i] = i % 4 == 0 ? -static_cast<std::int64_t>(i) : i % 4 == 1 ? big + i % 97 : std::int64_t(i % 300);
                // The eleven largest UInt64 values, from 2^64 - 1 downwards. Taken as Int64 they
                // would be -1 to -11.
                wide[i] = ~std::uint64_t{0} - i % 11;
                sites[i] = static_cast<Site>(i % 3);
                doubles[i] = i % 6 == 0 ? -0.0 : static_cast<double>(i % 50) / 3.0;
                flags[i] = i % 7 == 0;
            }
            record.encodeColumn("floats", floats);
            record.encodeColumn("optional", optional);
            record.encodeColumn("integers", integers);
            record.encodeColumn("wide", wide);
            record.encodeColumn("sites", sites);
            record.encodeColumn("doubles", doubles);
            record.encodeColumn("flags", flags);
            record.encodeColumn("later", later);
        }
        if (form == Form::list) return encoder.bytes();
        if (form == Form::archive) return encoder.archivedBytes();
        return streamedBytes(encoder.streamedArchive());
    };
    for (const bool markerTextFirst : {false, true}) {
        // One thread gives the bytes that all the other settings must reproduce. The reference is
        // made anew for each value of markerTextFirst, because the extra string shifts the object
        // numbers.
        const Bytes reference = encodeAll(1, 64, markerTextFirst);
        const Bytes archived = encodeAll(1, 64, markerTextFirst, Form::archive);
        for (const auto& [threads, piece] : std::vector<std::pair<unsigned, std::size_t>>{
                 {1, 64}, {2, 1}, {3, 7}, {4, 64}, {8, 1000}, {8, 3}, {3, 2999}, {0, 65536}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, pieces of " + std::to_string(piece) +
                         (markerTextFirst ? ", \"$null\" written first" : ""));
            EXPECT_EQ(encodeAll(threads, piece, markerTextFirst), reference);
            EXPECT_EQ(encodeAll(threads, piece, markerTextFirst, Form::streamed), archived);
        }
        const PropertyListDecoder decoder(reference);
        auto records = decoder.root().array();
        // Steps over the string written first, so that the next element is the first run's record.
        if (markerTextFirst) (void)records.next();
        std::vector<float> back;
        records.next().record().decodeColumn("floats", back);
        ASSERT_EQ(back.size(), 3001u);
        // Index 15 is a multiple of 5 and takes special[15 / 5], the NaN with payload 1. A NaN is
        // not equal even to itself, so its bits are compared; they show that the payload was
        // neither lost nor merged with the other NaNs.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back[15]), 0x7FC00001u);
    }
}

TEST(PropertyListCoder, ColumnElementsOfTheWrongKindFailWithTheirIndex) {
    struct Case {
        const char* name;
        Value column;
        std::function<void(const KeyedDecoder&)> decode;
        DecodingError::Kind kind;
        const char* message;
    } cases[] = {
        {"null in a Float column", Value::array({Value::float32(1), Value::nullMarker()}),
         [](const KeyedDecoder& c) {
             std::vector<float> v;
             c.decodeColumn("c", v);
         },
         DecodingError::Kind::valueNotFound, "Expected Float value but found null instead."},
        {"unknown code", Value::array({Value::integer(1), Value::integer(9)}),
         [](const KeyedDecoder& c) {
             // 1 is the code of sensor. 9 fits UInt8 but belongs to no listed enumerator, so the
             // error is about the code and not about the range.
             std::vector<Site> v;
             c.decodeColumn("c", v);
         },
         DecodingError::Kind::dataCorrupted, "Cannot initialize Site from invalid UInt8 value 9"},
        {"integer beyond UInt32", Value::array({Value::integer(1), Value::integer(4294967296LL)}),
         [](const KeyedDecoder& c) {
             std::vector<std::uint32_t> v;
             c.decodeColumn("c", v);
         },
         DecodingError::Kind::dataCorrupted, "does not fit in UInt32."},
        {"number in a Bool column", Value::array({Value::boolean(true), Value::integer(1)}),
         [](const KeyedDecoder& c) {
             // A stored integer is not taken for a Bool, not even 1.
             std::vector<bool> v;
             c.decodeColumn("c", v);
         },
         DecodingError::Kind::typeMismatch, "Expected to decode Bool but found an integer instead."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = platform::writeBinaryPropertyList(Value::dictionary({{"c", c.column}}));
        PropertyListDecoder decoder(bytes);
        try {
            c.decode(decoder.root().record());
            ADD_FAILURE() << "no error";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // Each column above begins with an element that decodes, so the path must name index
            // 1. A decoder that reported the column alone, or its start, would fail here.
            EXPECT_EQ(platform::codingPathText(e.codingPath()), "\"c\"[1]");
        }
    }
}

TEST(PropertyListCoder, DamagedBytesFailAsDataCorrupted) {
    // Not a list at all.
    try {
        PropertyListDecoder::decode<Sample>(Bytes{'n', 'o'});
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_NE(std::string(e.what()).find("The given data was not a valid property list."), std::string::npos);
    }
    // A column whose element reference points outside the list, found while decoding.
    plisttest::Assembler a;
    // Object 0 is the root: its one key is object 1 and its one value object 2. The numbers can be
    // written before those objects exist because they follow from the order of the add calls.
    a.add(a.dictionary({1}, {2}));
    a.add(plisttest::Assembler::ascii("values"));
    // Reference 3 is the float added next. The list has objects 0 to 3, so 40 points past its end.
    a.add(a.array({3, 40}));
    // 0x22 marks a real of four bytes, and 3F 80 00 00 is 1.0f.
    a.add(Bytes{0x22, 0x3f, 0x80, 0, 0});
    const Bytes bytes = a.bytes();
    try {
        std::vector<float> v;
        PropertyListDecoder(bytes).root().record().decodeColumn("values", v);
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_NE(std::string(e.what()).find("object reference 40 is out of range"), std::string::npos) << e.what();
        // The path stops at the column's key. A broken reference is damage to the list, unlike an
        // element of the wrong kind, which is reported with its index.
        EXPECT_EQ(platform::codingPathText(e.codingPath()), "\"values\"");
    }
}

// A list whose arrays and dictionaries are referenced again and again would
// expand to far more elements than it holds; it is refused before it is
// expanded, whichever way it is read. Lists as the platform writes them (every
// container once) read in full, also when they are large.
TEST(PropertyListCoder, SharedContainersDoNotExpandBeyondTheListsSize) {
    constexpr std::uint64_t n = 2000;  // n × n elements from a list of about 8 kB
    const auto repeated = [](std::uint64_t ref) { return std::vector<std::uint64_t>(n, ref); };
    // rows: one array of n floats, referenced n times.
    plisttest::Assembler rows;
    // Both widths are set before array() writes its references. Two bytes are needed for the
    // offsets: an array takes 10 + 2 * 2000 = 4010 bytes, so the three objects begin at 8, 4018
    // and 8028.
    rows.refSize = 2;
    rows.offsetSize = 2;
    rows.add(rows.array(repeated(1)));
    rows.add(rows.array(repeated(2)));
    rows.add(Bytes{0x22, 0x3f, 0x80, 0, 0});
    // records: one record {"v": [n floats]}, referenced n times.
    plisttest::Assembler records;
    records.refSize = 2;
    records.offsetSize = 2;
    records.add(records.array(repeated(1)));
    // The key is object 2 and the value object 3. The column itself is referenced once; it is the
    // record that the root names 2000 times, so each further reading would expand the column
    // again.
    records.add(records.dictionary({2}, {3}));
    records.add(plisttest::Assembler::ascii("v"));
    records.add(records.array(repeated(4)));
    records.add(Bytes{0x22, 0x3f, 0x80, 0, 0});
    // nested: arrays of arrays of strings, each level referencing the next n times.
    plisttest::Assembler nested;
    nested.refSize = 2;
    nested.offsetSize = 2;
    nested.add(nested.array(repeated(1)));
    nested.add(nested.array(repeated(2)));
    nested.add(plisttest::Assembler::ascii("x"));

    struct OneFloatColumn {
        std::vector<float> v;
        void encode(KeyedEncoder& c) const { c.encode("v", v); }
        static OneFloatColumn decode(const KeyedDecoder& c) { return {c.decode<std::vector<float>>("v")}; }
    };
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void(const Bytes&)> read;
    };
    const Case cases[] = {
        {"rows as columns", rows.bytes(),
         [](const Bytes& b) { PropertyListDecoder::decode<std::vector<std::vector<float>>>(b); }},
        {"rows element by element", rows.bytes(),
         [](const Bytes& b) {
             // Walks the containers by hand. The refusal must also come when the caller opens each
             // row itself, and not only when whole vectors are decoded.
             PropertyListDecoder decoder(b);
             auto outer = decoder.root().array();
             while (!outer.isAtEnd()) {
                 auto inner = outer.nestedArray();
                 while (!inner.isAtEnd())
                     inner.decode<float>();
             }
         }},
        {"records", records.bytes(),
         [](const Bytes& b) { PropertyListDecoder::decode<std::vector<OneFloatColumn>>(b); }},
        {"strings", nested.bytes(),
         [](const Bytes& b) { PropertyListDecoder::decode<std::vector<std::vector<std::string>>>(b); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 10000u);
        try {
            c.read(c.bytes);
            FAIL() << "read " << n * n << " elements from " << c.bytes.size() << " bytes";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
            // Refused at the second reference, before anything is expanded.
            EXPECT_NE(std::string(e.what()).find("from more than one place"), std::string::npos) << e.what();
            // Element 0 is the first to name the shared container and is accepted; element 1 names
            // it again. The path is therefore [1] in every case, whatever the container holds.
            EXPECT_NE(std::string(e.what()).find("Coding path: [1]"), std::string::npos) << e.what();
        }
    }

    // Written as the platform writes: a column of 300,000 equal values (one
    // element per reference), 500 rows of 2,000 elements each, and records.
    const std::vector<float> column(300000, 1.5f);
    // Sharing as such is allowed: all 300,000 references name one number. What is refused is an
    // array or dictionary with more than one reference to it.
    EXPECT_EQ(PropertyListDecoder::decode<std::vector<float>>(PropertyListEncoder::encode(column)), column);
    // All 500 rows are equal, yet the encoder has to write each as an array of its own. If it
    // shared equal containers as it shares equal numbers, the decoder would refuse its output.
    std::vector<std::vector<float>> table(500, std::vector<float>(2000, 0.5f));
    EXPECT_EQ(PropertyListDecoder::decode<std::vector<std::vector<float>>>(PropertyListEncoder::encode(table)), table);
    const std::vector<OneFloatColumn> many(20000, OneFloatColumn{{1, 2, 3}});
    EXPECT_EQ(PropertyListDecoder::decode<std::vector<OneFloatColumn>>(PropertyListEncoder::encode(many)).size(),
              many.size());
}

TEST(PropertyListCoder, EncoderRefusesWhatNoPropertyListHolds) {
    try {
        // A number cannot stand at the top of a list. The other tests put a record or an array
        // there.
        PropertyListEncoder::encode(5);
        FAIL();
    } catch (const EncodingError& e) {
        EXPECT_NE(std::string(e.what()).find("Top-level value encoded as an integer property list fragment."),
                  std::string::npos);
    }
    PropertyListEncoder encoder;
    auto record = encoder.root().record();
    try {
        // FF is not valid anywhere in UTF-8, so this text cannot be stored. The error comes from
        // encode itself, without bytes() being called, and carries the keys from the root down to
        // the value.
        record.nestedRecord("outer").encode("text", std::string("\xff\xfe"));
        FAIL();
    } catch (const EncodingError& e) {
        EXPECT_EQ(e.code(), platform::CocoaError::Code::coderInvalidValue);
        EXPECT_EQ(platform::codingPathText(e.codingPath()), "\"outer\".\"text\"");
    }
}

TEST(PropertyListCoder, LaterValueOfAKeyWinsAndEmptyValuesAreEmptyRecords) {
    PropertyListEncoder encoder;
    auto record = encoder.root().record();
    record.encode("a", 1);
    record.encode("b", 2);
    // The key keeps its place at the front and takes the new value, which may be of another kind:
    // the integer 1 gives way to a string.
    record.encode("a", std::string("again"));
    // A slot that is asked for and never filled still leaves its key in the record, with an empty
    // record as its value.
    record.slot("nothing");
    EXPECT_EQ(storedForm(encoder.bytes()),
              Value::dictionary(Dictionary{
                  {"a", Value::string("again")}, {"b", Value::integer(2)}, {"nothing", Value::dictionary({})}}));
}

// A key given again drops everything its earlier value held (fields, elements,
// a column, data), and equal keys in different records stay apart.
TEST(PropertyListCoder, ValueGivenAgainReplacesEverythingTheKeyHeld) {
    const std::vector<float> column{1.5f, 2.5f};
    const std::vector<std::uint8_t> bytes{7, 8, 9};
    PropertyListEncoder encoder;
    auto record = encoder.root().record();
    auto first = record.nestedRecord("r");
    first.encode("x", 1);
    first.encode("y", 2);
    record.encode("c", column);
    record.encodeDataReference("d", bytes);
    auto list = record.nestedArray("l");
    list.encode(1);
    list.encode(2);
    // Opening "r" again starts an empty record. The earlier x = 1 and y = 2 are dropped, and in
    // the expected list y now comes before x, the order in which they are given this time.
    auto again = record.nestedRecord("r");
    again.encode("y", 3);
    // x was a number before and is a record now. Its own y must be kept apart from the y of "r"
    // and from the one given to the root further down.
    again.nestedRecord("x").encode("y", 4);
    // The replacements cross kinds: "c" goes from a column to a string, "d" from referenced data
    // to a column. Nothing of the borrowed content may remain under the key.
    record.encode("c", std::string("text"));
    record.encode("d", column);
    auto other = record.nestedArray("l");
    // The array opened again under "l" does not continue the first one, which had two elements.
    // Its count begins at 0, and 5 becomes its only element.
    EXPECT_EQ(other.count(), 0u);
    other.encode(5);
    record.encode("y", 6);
    EXPECT_EQ(storedForm(encoder.bytes()),
              Value::dictionary(Dictionary{
                  {"r", Value::dictionary(Dictionary{{"y", Value::integer(3)},
                                                     {"x", Value::dictionary(Dictionary{{"y", Value::integer(4)}})}})},
                  {"c", Value::string("text")},
                  {"d", Value::array({Value::float32(1.5f), Value::float32(2.5f)})},
                  {"l", Value::array({Value::integer(5)})},
                  {"y", Value::integer(6)}}));
}

}  // namespace
