/*
 * Tests the compression methods through compress and decompress, each test running once per method
 * it applies to. The EveryMethod tests include none, which hands bytes through unchanged, and
 * check round trips and the handling of absent data. The EveryAlgorithm tests cover the four real
 * algorithms, which must also shrink redundant text and refuse streams that are not their own. The
 * inputs come from seeded generators, so calling one again with the same arguments gives the same
 * bytes to compare with.
 */
#include "platform/Compression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "CompressionSamples.h"

namespace {

using platform::Bytes;
using platform::Compression;

struct CaseRow {
    Compression method;
    std::int64_t raw;
    const char* description;
};

// Raw values are stored in documents and preferences; descriptions are shown in the settings.
constexpr CaseRow kCases[] = {
    {Compression::none, 0, "None"},   {Compression::lzma, 1, "LZMA"}, {Compression::lzfse, 2, "LZFSE"},
    {Compression::lz4, 3, "LZ4"},     {Compression::zlib, 4, "zLib"},
};

TEST(CompressionCases, RawValuesDescriptionsAndOrder) {
    // Must stop the test on a mismatch, because the loop indexes allCompressions by positions in
    // kCases.
    ASSERT_EQ(platform::allCompressions.size(), std::size(kCases));
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].description);
        EXPECT_EQ(platform::allCompressions[i], kCases[i].method);
        EXPECT_EQ(platform::rawValue(kCases[i].method), kCases[i].raw);
        EXPECT_EQ(platform::description(kCases[i].method), kCases[i].description);
        EXPECT_EQ(platform::compressionFromRawValue(kCases[i].raw), kCases[i].method);
    }
    // The neighbours of the valid range 0 to 4, and a larger value whose low byte is 1: a lookup
    // that narrowed it to 8 bits would take it for LZMA.
    for (std::int64_t raw : {std::int64_t{-1}, std::int64_t{5}, std::int64_t{0x801}}) {
        EXPECT_EQ(platform::compressionFromRawValue(raw), std::nullopt) << raw;
    }
}

TEST(CompressionNone, KeepsTheBytes) {
    const Bytes data = samples::random(1000);
    EXPECT_EQ(platform::compress(Compression::none, data), data);
    EXPECT_EQ(platform::decompress(Compression::none, data), data);
    EXPECT_EQ(platform::decompress(Compression::none, Bytes{}), Bytes{});
}

std::string lower(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class EveryMethod : public ::testing::TestWithParam<Compression> {};

TEST_P(EveryMethod, AbsentInAbsentOut) {
    // The explicit optional type selects the overload that passes an absent value through. The
    // empty Bytes in the test above are present, and come back as empty bytes.
    EXPECT_EQ(platform::decompress(GetParam(), std::optional<Bytes>{}), std::nullopt);
    const std::optional<Bytes> present = platform::compress(GetParam(), samples::text(100));
    EXPECT_EQ(platform::decompress(GetParam(), present), samples::text(100));
}

struct Input {
    const char* name;
    Bytes bytes;
};

std::vector<Input> roundTripInputs() {
    return {
        {"empty", {}},
        {"1 byte", {0x41}},
        {"7 bytes", samples::text(7)},
        {"8 bytes", samples::text(8)},
        {"4095 bytes", samples::text(4095)},
        {"4096 bytes", samples::text(4096)},
        {"4097 bytes", samples::text(4097)},
        {"1 MiB of text", samples::text(1 << 20)},
        {"float32 columns", samples::float32Columns(100000)},
        {"2 MiB of random bytes", samples::random(2 << 20)},
        {"300 KiB of zeros", Bytes(300 * 1024, 0)},
        {"long repeats across blocks", samples::repeated("0123456789abcdefghij", 600000)},
    };
}

TEST_P(EveryMethod, RoundTripsEveryInput) {
    for (const Input& input : roundTripInputs()) {
        SCOPED_TRACE(input.name);
        const Bytes compressed = platform::compress(GetParam(), input.bytes);
        // The empty input has to survive too, although the algorithms refuse an empty stream
        // below. Their compress must therefore produce some bytes even for no input.
        EXPECT_EQ(platform::decompress(GetParam(), compressed), input.bytes);
    }
}

// The four algorithms (every method but none).
class EveryAlgorithm : public ::testing::TestWithParam<Compression> {};

TEST_P(EveryAlgorithm, CompressesRedundantData) {
    const Bytes text = samples::text(1 << 20);
    EXPECT_LT(platform::compress(GetParam(), text).size(), text.size() / 2);
}

TEST_P(EveryAlgorithm, RefusesBytesOfNoStreamOrAnotherMethod) {
    std::vector<Bytes> wrong = {{}, samples::text(64), samples::random(64)};
    for (Compression other : platform::allCompressions) {
        // The output of none is the text itself and not a stream of another method, so it is left
        // out. Each algorithm gets six wrong inputs: three fixed ones and the streams of the three
        // others.
        if (other != GetParam() && other != Compression::none) {
            wrong.push_back(platform::compress(other, samples::text(5000)));
        }
    }
    for (const Bytes& bytes : wrong) {
        try {
            platform::decompress(GetParam(), bytes);
            ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
        } catch (const platform::CompressionError& e) {
            // The message names the algorithm.
            EXPECT_NE(lower(e.what()).find(lower(std::string(platform::description(GetParam())))), std::string::npos)
                << e.what();
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, so the descriptions have to stay within that.
std::string nameOf(const ::testing::TestParamInfo<Compression>& info) {
    return std::string(platform::description(info.param));
}

INSTANTIATE_TEST_SUITE_P(Methods, EveryMethod, ::testing::ValuesIn(platform::allCompressions), nameOf);
// Lists the algorithms one by one to leave out none, which neither shrinks data nor refuses any.
INSTANTIATE_TEST_SUITE_P(Algorithms, EveryAlgorithm,
                         ::testing::Values(Compression::lzma, Compression::lzfse, Compression::lz4, Compression::zlib),
                         nameOf);

}  // namespace
