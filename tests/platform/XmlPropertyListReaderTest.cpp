// The XML form of property lists: every kind of value, what XML allows around
// them, the errors (each with its line), and a bounded fuzz loop.

#include <gtest/gtest.h>

#include "platform/BinaryPropertyListReader.h"
#include "platform/CocoaError.h"
#include "platform/XmlPropertyListReader.h"

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

using platform::CocoaError;
using platform::Dictionary;
using platform::Value;

// The span borrows the characters of `text`, so the string must outlive every use of it. A
// temporary is fine only within the same full expression.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Safe with a temporary string as long as the returned Value is used and not the bytes: the
// argument lives until the whole calling expression ends.
Value read(const std::string& text) {
    return platform::readXmlPropertyList(bytesOf(text));
}

std::string inPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// Each row is one element, read inside a full plist. The integer rows cover both ends of the
// range: the smallest signed 64-bit number, and 2^64 - 1, which no longer fits a signed one and
// comes back as an unsigned integer. Dates count seconds from the start of 2001 in UTC, so 1970 is
// negative: 11323 days of 86400 seconds give -978307200. The 2024 row is 8459 days, 730857600
// seconds, plus 45296 for 12:34:56.
TEST(XmlPropertyList, ReadsEveryKindOfValue) {
    const struct {
        const char* xml;
        // Compared with Value's own ==, which has to take two NaNs as equal for the nan row to
        // pass; a plain comparison of doubles would not.
        Value expected;
    } cases[] = {
        {"<string>a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;</string>", Value::string("a <b> & \"c\" 'd'")},
        {"<string>&#65;caf&#233; &#x20AC; &#x1F600;</string>", Value::string("Acaf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80")},
        {"<string>caf\xC3\xA9</string>", Value::string("caf\xC3\xA9")},
        {"<string><![CDATA[<not> & markup]]>!</string>", Value::string("<not> & markup!")},
        {"<string>  two\r\nlines\r</string>", Value::string("  two\nlines\n")},
        {"<string/>", Value::string("")},
        {"<string>a<!-- note -->b</string>", Value::string("ab")},
        {"<integer>42</integer>", Value::integer(42)},
        {"<integer> -9223372036854775808 </integer>", Value::integer(std::numeric_limits<std::int64_t>::min())},
        {"<integer>18446744073709551615</integer>", Value::unsignedInteger(18446744073709551615ull)},
        {"<integer>0x1F</integer>", Value::integer(31)},
        {"<integer>+7</integer>", Value::integer(7)},
        {"<real>0.5</real>", Value::float64(0.5)},
        {"<real>-1.25e-3</real>", Value::float64(-1.25e-3)},
        {"<real>3</real>", Value::float64(3.0)},
        {"<real>+inf</real>", Value::float64(std::numeric_limits<double>::infinity())},
        {"<real>-infinity</real>", Value::float64(-std::numeric_limits<double>::infinity())},
        {"<real>nan</real>", Value::float64(std::numeric_limits<double>::quiet_NaN())},
        {"<true/>", Value::boolean(true)},
        {"<false></false>", Value::boolean(false)},
        {"<date>2001-01-01T00:00:00Z</date>", Value::date({0.0})},
        {"<date>1970-01-01T00:00:00Z</date>", Value::date({-978307200.0})},
        {"<date>2024-02-29T12:34:56Z</date>", Value::date({730902896.0})},
        {"<data>AQID</data>", Value::data({1, 2, 3})},
        {"<data>\n\tAQI=\n</data>", Value::data({1, 2})},
        {"<data>AQ==</data>", Value::data({1})},
        {"<data/>", Value::data({})},
        {"<array><integer>1</integer><string>x</string><array/></array>",
         Value::array({Value::integer(1), Value::string("x"), Value::array({})})},
        {"<dict>\n\t<key>b</key>\n\t<integer>1</integer>\n\t<key>a</key>\n\t<dict/>\n</dict>",
         Value::dictionary(Dictionary{{"b", Value::integer(1)}, {"a", Value::dictionary({})}})},
        {"<dict><key/><true/></dict>", Value::dictionary(Dictionary{{"", Value::boolean(true)}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(inPlist(c.xml)), c.expected) << c.xml;
    }
}

// All three spellings hold the same dictionary, so what surrounds it must not change the result.
TEST(XmlPropertyList, ThePlistElementAndThePrologAreOptional) {
    const Value expected = Value::dictionary(Dictionary{{"k", Value::float64(1.5)}});
    EXPECT_EQ(read("<dict><key>k</key><real>1.5</real></dict>"), expected);
    // The first three bytes are the UTF-8 byte order mark; a comment before the plist element and
    // white space after it are skipped too.
    EXPECT_EQ(read("\xEF\xBB\xBF<!-- c --><plist><dict><key>k</key><real>1.5</real></dict></plist>  \n"), expected);
    // The quoted \">\" inside the document type must not be taken for its end, or the rest of the
    // declaration would be read as content.
    EXPECT_EQ(read("<?xml version='1.0' encoding='utf-8'?>\n<!DOCTYPE plist [ <!ENTITY x \">\"> ]>\n"
                   "<plist version='1.0'><dict><key>k</key><real>1.5</real></dict></plist>"),
              expected);
}

TEST(XmlPropertyList, MalformedListsFailWithTheirLine) {
    const struct {
        const char* what;
        std::string xml;
        int line;
    } cases[] = {
        {"empty", "", 1},
        {"no XML", "just text", 1},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<plist><true/></plist>", 1},
        {"empty plist", "<plist>\n</plist>", 2},
        {"empty plist element", "<plist/>", 1},
        {"two values", "<plist>\n<true/>\n<false/>\n</plist>", 3},
        {"text after the value", "<plist><true/></plist>\nmore", 2},
        {"unknown element", inPlist("<dict>\n<key>a</key>\n<float>1</float>\n</dict>"), 6},
        {"key without value", inPlist("<dict>\n<key>a</key>\n</dict>"), 6},
        {"value without key", inPlist("<dict><true/></dict>"), 4},
        {"dict not closed", inPlist("<dict><key>a</key><true/>"), 5},
        {"string not closed", "<string>abc", 1},
        {"element inside a string", "<string>a<b/></string>", 1},
        {"mismatched end tag", "<array></dict>", 1},
        {"integer with letters", "<integer>12a</integer>", 1},
        {"empty integer", "<integer/>", 1},
        {"integer above 2^64", "<integer>18446744073709551616</integer>", 1},
        {"integer below -2^63", "<integer>-9223372036854775809</integer>", 1},
        {"signs twice", "<integer>+-1</integer>", 1},
        {"real that is text", "<real>abc</real>", 1},
        {"real with two signs", "<real>+-1</real>", 1},
        {"real out of range", "<real>1e999</real>", 1},
        {"date without zone", "<date>2001-01-01T00:00:00</date>", 1},
        {"date with month 13", "<date>2001-13-01T00:00:00Z</date>", 1},
        {"data that is no base64", "<data>AQ*D</data>", 1},
        {"data after padding", "<data>AQ==AQ</data>", 1},
        {"data of one character", "<data>A</data>", 1},
        {"unknown entity", "<string>&nbsp;</string>", 1},
        {"entity not closed", "<string>&amp</string>", 1},
        {"character zero", "<string>&#0;</string>", 1},
        {"surrogate", "<string>&#xD800;</string>", 1},
        {"beyond Unicode", "<string>&#x110000;</string>", 1},
        {"invalid UTF-8", "<string>\xC3(</string>", 1},
        {"comment not closed", "<plist><!-- <true/></plist>", 1},
        {"true with content", "<true>yes</true>", 1},
        {"tag not closed", "<plist version=\"1.0\"", 1},
        {"document type not closed", "<!DOCTYPE plist [", 1},
    };
    for (const auto& c : cases) {
        try {
            read(c.xml);
            // Reached only when the malformed list was accepted. An exception of another type is
            // not caught here and fails the test as well.
            ADD_FAILURE() << c.what << ": read";
        } catch (const CocoaError& error) {
            EXPECT_EQ(error.code(), CocoaError::Code::propertyListReadCorrupt) << c.what;
            EXPECT_NE(error.detail().find("line " + std::to_string(c.line) + ":"), std::string::npos)
                << c.what << ": " << error.detail();
        }
    }
}

// Gives well-formed XML for every depth above zero: 2 gives <array><array></array></array>. The
// depth is thus the only reason such a list can be refused.
std::string nestedArrays(unsigned depth) {
    std::string xml;
    for (unsigned i = 0; i < depth; ++i)
        xml += "<array>";
    for (unsigned i = 0; i < depth; ++i)
        xml += "</array>";
    return xml;
}

TEST(XmlPropertyList, NestingIsBoundedAsInTheBinaryForm) {
    // The deepest list that XML allows must also get through the binary reader, since converted
    // lists are read by it; a larger limit on the XML side would produce bytes that cannot be read
    // back.
    const std::string deepest = nestedArrays(platform::xmlPropertyListMaximumDepth);
    // Receives the converted list, and `binary` points into it, so it has to live until the
    // reading is done.
    std::vector<std::uint8_t> storage;
    const auto binary = platform::binaryPropertyListBytes(bytesOf(deepest), storage);
    EXPECT_EQ(platform::readBinaryPropertyList(binary).kind(), platform::ValueKind::array);

    EXPECT_THROW(read(nestedArrays(platform::xmlPropertyListMaximumDepth + 1)), CocoaError);
    // Long runs of opening characters are no real nesting, yet they must end in the same error
    // too, rather than use up the stack.
    EXPECT_THROW(read(std::string(1'000'000, '<')), CocoaError);
    EXPECT_THROW(read(std::string(100'000, '[') + "<dict>"), CocoaError);
}

TEST(XmlPropertyList, BinaryBytesPassThroughAndXmlIsConverted) {
    // Built in a lambda that returns a copy, because the converted bytes lie in its local storage
    // and would dangle after it.
    const std::vector<std::uint8_t> binary = [] {
        std::vector<std::uint8_t> storage;
        const std::string xml = inPlist("<dict><key>alpha</key><real>0.5</real></dict>");
        const auto bytes = platform::binaryPropertyListBytes(bytesOf(xml), storage);
        EXPECT_EQ(bytes.data(), storage.data());
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }();
    EXPECT_EQ(platform::readBinaryPropertyList(binary), Value::dictionary(Dictionary{{"alpha", Value::float64(0.5)}}));

    std::vector<std::uint8_t> storage;
    // Input that is already binary comes back as a view of itself: same address, and nothing
    // written to the storage. The caller must therefore keep the input alive, not just the
    // storage.
    const auto same = platform::binaryPropertyListBytes(binary, storage);
    EXPECT_EQ(same.data(), binary.data());
    EXPECT_TRUE(storage.empty());
}

// Mutations of valid lists must either read or fail with CocoaError; the
// sanitizer build checks that nothing reads out of bounds on the way.
TEST(XmlPropertyList, MutatedListsReadOrFailCleanly) {
    const std::vector<std::string> seeds = {
        inPlist("<dict>\n\t<key>aero</key>\n\t<dict>\n\t\t<key>alpha</key>\n\t\t<real>0.25</real>\n\t</dict>\n</dict>"),
        inPlist("<array><integer>-12</integer><date>2001-01-01T00:00:00Z</date><data>AQIDBA==</data>"
                "<string>a&amp;b&#xE9;<![CDATA[c]]></string><true/><false/></array>"),
    };
    // A fixed seed, with the numbers taken straight from the generator and no library
    // distribution, makes the mutations the same on every run, so a failure can be repeated.
    std::mt19937 rng(1105);
    const std::string alphabet = "<>/&;#x![]-=\"' \n0123456789abcdefgkyz";
    // Hides the helper of the same name for the rest of this test; here it counts the mutated
    // lists that could still be read.
    int read = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string s = seeds[static_cast<std::size_t>(i) % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 4);
        // An edit can leave the string empty, for instance a cut at position 0. The loop then
        // stops, as the remainder by a size of zero is undefined.
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const std::size_t at = rng() % s.size();
            switch (rng() % 4) {
                case 0: s[at] = alphabet[rng() % alphabet.size()]; break;
                // Removes 1 to 8 characters; erase stops at the end of the string when fewer are
                // left.
                case 1: s.erase(at, 1 + rng() % 8); break;
                case 2: s.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                default: s.resize(at); break;
            }
        }
        try {
            std::vector<std::uint8_t> storage;
            const auto binary = platform::binaryPropertyListBytes(bytesOf(s), storage);
            platform::readBinaryPropertyList(binary);
            ++read;
        } catch (const CocoaError&) {
        }
    }
    // Were every mutation refused, the loop would only exercise the error paths, so at least one
    // list has to be read.
    EXPECT_GT(read, 0);
}

}  // namespace
