/*
 * Pins down how filter settings are stored in a binary property list, so that a change to the
 * coding which would make existing records unreadable shows up here. A denoising filter is wrapped
 * in a small record, encoded, and compared with a hand-built value; the way back starts from
 * hand-built values, so reading is tested apart from writing. Damaged records must fail with a
 * particular kind of decoding error. The plain codes are tested inside arrays as bare integers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Calcora/Filter/DenoisingFilterCoding.h"
#include "Calcora/Filter/NoiseFilterCoding.h"
#include "Calcora/Wavelets/WaveLabCoding.h"
#include "platform/BinaryPropertyListWriter.h"
#include "platform/PropertyListCoder.h"

using namespace calcora;
using platform::DecodingError;
using platform::Dictionary;
using platform::Value;

namespace {

// The stored form of a value as the record of a project would hold it, under "processingFilter".
struct Holder {
    DenoisingFilter filter;
    void encode(platform::KeyedEncoder& record) const { record.encode("processingFilter", filter); }
    static Holder decode(const platform::KeyedDecoder& record) {
        return Holder{record.decode<DenoisingFilter>("processingFilter")};
    }
};

// Encodes through the holder and reads the bytes back as a generic value, which shows the stored
// structure itself and not just that a round trip works. If the key is absent an empty value is
// returned, so the caller's comparison fails and no null pointer is followed.
Value storedForm(const DenoisingFilter& filter) {
    const std::vector<std::uint8_t> bytes = platform::PropertyListEncoder::encode(Holder{filter});
    const Value root = platform::PropertyListDecoder(bytes).root().value();
    const Value* stored = root.asDictionary()->find("processingFilter");
    return stored ? *stored : Value();
}

// Writes the given value straight to bytes, bypassing the filter's own encoder. This is what lets
// a test feed in records the encoder would not produce.
DenoisingFilter decodeStored(const Value& stored) {
    const std::vector<std::uint8_t> bytes =
        platform::writeBinaryPropertyList(Value::dictionary(Dictionary{{"processingFilter", stored}}));
    return platform::PropertyListDecoder::decode<Holder>(bytes).filter;
}

Value record(std::initializer_list<Dictionary::Entry> entries) {
    return Value::dictionary(Dictionary(entries));
}

}  // namespace

// A filter is a record with one key, the case name, whose value is another record holding the
// arguments under "_0", "_1" and so on. A case without arguments still has an empty inner record.
// For a wavelet "_0" is the family's number and "_1" the parameter, so symmlet with 8 is stored as
// 4 and 8.
TEST(DenoisingFilterStoredForm, EveryCaseReadsAsItsRecordAndRoundTrips) {
    struct Case {
        DenoisingFilter filter;
        Value stored;
    };
    const Case cases[] = {
        {DenoisingFilter::none(), record({{"none", record({})}})},
        {DenoisingFilter::smooth(2), record({{"smooth", record({{"_0", Value::integer(2)}})}})},
        {DenoisingFilter::lee(3), record({{"lee", record({{"_0", Value::integer(3)}})}})},
        {DenoisingFilter::median(2), record({{"median", record({{"_0", Value::integer(2)}})}})},
        {DenoisingFilter::wavelet(WlWaveletType::symmlet, 8),
         record({{"wavelet", record({{"_0", Value::integer(4)}, {"_1", Value::integer(8)}})}})},
        // Nothing else is checked: odd widths and parameters are kept as they are.
        {DenoisingFilter::smooth(-7), record({{"smooth", record({{"_0", Value::integer(-7)}})}})},
        {DenoisingFilter::wavelet(WlWaveletType::battle, 2),
         record({{"wavelet", record({{"_0", Value::integer(6)}, {"_1", Value::integer(2)}})}})},
        {DenoisingFilter::lee(std::numeric_limits<std::int64_t>::max()),
         record({{"lee", record({{"_0", Value::integer(std::numeric_limits<std::int64_t>::max())}})}})},
    };
    for (const Case& c : cases) {
        // Writing and reading are each held against the literal record. A matching mistake in both
        // would survive a mere round trip but not this.
        EXPECT_EQ(storedForm(c.filter), c.stored) << c.filter.description();
        EXPECT_EQ(decodeStored(c.stored), c.filter) << c.filter.description();
    }
    for (const DenoisingFilter& filter : DenoisingFilter::allCases()) {
        EXPECT_EQ(decodeStored(storedForm(filter)), filter) << filter.description();
    }
}

// The error kind tells what was wrong: typeMismatch for a bad shape or value type, keyNotFound for
// an absent argument, dataCorrupted for a number that names no family.
TEST(DenoisingFilterStoredForm, DamagedRecordsFailToDecode) {
    struct Case {
        const char* what;
        Value stored;
        DecodingError::Kind kind;
        std::string description;  // empty: not compared
    };
    // One text serves for no key, two keys and an unknown name. A name such as "gauss" is not
    // recognised and so does not count as a key.
    const std::string invalidKeys = "Invalid number of keys found, expected one.";
    const Case cases[] = {
        {"two cases",
         record({{"smooth", record({{"_0", Value::integer(2)}})}, {"lee", record({{"_0", Value::integer(2)}})}}),
         DecodingError::Kind::typeMismatch, invalidKeys},
        {"no case name", record({{"gauss", record({{"_0", Value::integer(2)}})}}), DecodingError::Kind::typeMismatch,
         invalidKeys},
        {"no key", record({}), DecodingError::Kind::typeMismatch, invalidKeys},
        {"missing width", record({{"smooth", record({})}}), DecodingError::Kind::keyNotFound, ""},
        {"width as text", record({{"median", record({{"_0", Value::string("2")}})}}), DecodingError::Kind::typeMismatch,
         ""},
        {"missing parameter", record({{"wavelet", record({{"_0", Value::integer(4)}})}}),
         DecodingError::Kind::keyNotFound, ""},
        {"unknown family", record({{"wavelet", record({{"_0", Value::integer(7)}, {"_1", Value::integer(8)}})}}),
         DecodingError::Kind::dataCorrupted, ""},
        {"not a record", Value::integer(1), DecodingError::Kind::typeMismatch, ""},
    };
    for (const Case& c : cases) {
        try {
            decodeStored(c.stored);
            // Reached only when decoding did not throw. The failure is not fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.what;
            if (!c.description.empty()) {
                EXPECT_EQ(error.debugDescription(), c.description) << c.what;
            }
            // The path leads to the stored filter.
            ASSERT_FALSE(error.codingPath().empty()) << c.what;
            EXPECT_EQ(error.codingPath()[0].key, "processingFilter") << c.what;
        }
    }
}

// Noise filters and thresholdings both accept 0 to 4, so the same bytes serve for both types. The
// rows 4 and 5 sit on either side of the upper end, and -1 lies just below the lower one.
TEST(FilterCodes, StoredAsRawValues) {
    struct Case {
        std::int64_t raw;
        bool valid;
    };
    for (const Case& c : {Case{0, true}, Case{4, true}, Case{5, false}, Case{-1, false}}) {
        // The code is wrapped in an array, so the property list's root is a container and the code
        // is its only element.
        const std::vector<std::uint8_t> bytes =
            platform::writeBinaryPropertyList(Value::array({Value::integer(c.raw)}));
        if (c.valid) {
            EXPECT_EQ(platform::PropertyListDecoder::decode<std::vector<NoiseFilter>>(bytes)[0].rawValue(), c.raw);
            EXPECT_EQ(rawValue(platform::PropertyListDecoder::decode<std::vector<WlThresholding>>(bytes)[0]), c.raw);
        } else {
            EXPECT_THROW(platform::PropertyListDecoder::decode<std::vector<NoiseFilter>>(bytes), DecodingError);
            EXPECT_THROW(platform::PropertyListDecoder::decode<std::vector<WlThresholding>>(bytes), DecodingError);
        }
    }
    // Wavelet families 0 ... 6.
    EXPECT_THROW(platform::PropertyListDecoder::decode<std::vector<WlWaveletType>>(
                     platform::writeBinaryPropertyList(Value::array({Value::integer(7)}))),
                 DecodingError);
    // The first and last families are written as 0 and 6, next to the 7 refused above. Renumbering
    // either of them would change what stored records mean.
    const std::vector<WlWaveletType> families{WlWaveletType::haar, WlWaveletType::battle};
    const std::vector<std::uint8_t> bytes = platform::PropertyListEncoder::encode(families);
    EXPECT_EQ(platform::PropertyListDecoder(bytes).root().value(),
              Value::array({Value::integer(0), Value::integer(6)}));
    EXPECT_EQ(platform::PropertyListDecoder::decode<std::vector<WlWaveletType>>(bytes), families);

    // Checks the stored numbers directly: lee is 2 and wavelet is 4.
    const std::vector<NoiseFilter> filters{NoiseFilter::lee, NoiseFilter::wavelet};
    EXPECT_EQ(platform::PropertyListDecoder(platform::PropertyListEncoder::encode(filters)).root().value(),
              Value::array({Value::integer(2), Value::integer(4)}));
}
