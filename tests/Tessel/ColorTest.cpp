// Named colours: case names and descriptions, the opacity, the stored form
// (archiving and the decode failures) and the platform colours of the cases.

#include <gtest/gtest.h>

#include "Tessel/Color.h"
#include "Tessel/ColorCoding.h"
#include "Tessel/ColorPalette.h"
#include "platform/BinaryPropertyListReader.h"
#include "platform/BinaryPropertyListWriter.h"

#include <bit>
#include <cmath>
#include <random>
#include <set>
#include <string>

namespace {

using platform::Dictionary;
using platform::Value;
using tessel::Color;
using tessel::ColorCase;
using tessel::PlatformColor;

// Casts each number from 0 to colorCaseCount - 1, which works because the cases are numbered
// without gaps from custom at 0. Tests that loop over this list pick up a new case without being
// changed.
std::vector<ColorCase> allCases() {
    std::vector<ColorCase> cases;
    for (std::size_t i = 0; i < tessel::colorCaseCount; ++i)
        cases.push_back(static_cast<ColorCase>(i));
    return cases;
}

// Divides channels on the 0...255 scale by 255.0 and leaves the alpha alone. The default alpha of
// 1.0 matters, since many rows below compare with a fully opaque colour.
PlatformColor srgb(int r, int g, int b, double alpha = 1.0) {
    return PlatformColor::sRGB(r / 255.0, g / 255.0, b / 255.0, alpha);
}

// Encodes hand-built values, so the decoding tests can feed in forms that Color itself would not
// write.
std::vector<std::uint8_t> plist(const Value& root) {
    return platform::writeBinaryPropertyList(root);
}

Value dict(std::initializer_list<Dictionary::Entry> entries) {
    return Value::dictionary(Dictionary(entries));
}

// The inner dictionary stored for every case but custom, which carries its three components too.
Value alphaOnly(double alpha) {
    return dict({{"alpha", Value::float64(alpha)}});
}

TEST(ColorCases, DeclarationOrderAtTheEndsAndAroundThePlatformCases) {
    // The total is custom, 14 platform cases and 1499 named colours: 1 + 14 + 1499 = 1514.
    EXPECT_EQ(tessel::colorCaseCount, 1514u);
    const std::vector<std::string_view> platformNames = {
        "macOsBlack",        "macOsRed",          "macOsBlue",       "macOsGreen", "macOsWhite",
        "macOsSystemBlue",   "macOsSystemGreen",  "macOsSystemYellow", "macOsSystemOrange",
        "macOsSystemRed",    "macOsGray",         "macOsDarkGray",   "macOsLightGray", "macOsLabelColor"};
    EXPECT_EQ(Color::caseName(ColorCase::custom), "custom");
    for (std::size_t i = 0; i < platformNames.size(); ++i) {
        // The offset of 1 skips custom, which holds number 0, so the platform cases take 1 to 14.
        EXPECT_EQ(Color::caseName(static_cast<ColorCase>(i + 1)), platformNames[i]) << i + 1;
    }
    // The named colours follow directly after platform case 14 and end at 1513, one less than the
    // count.
    EXPECT_EQ(static_cast<int>(ColorCase::acidGreen), 15);
    EXPECT_EQ(static_cast<int>(ColorCase::zomp), 1513);
    // The sum is 224. A case added or removed anywhere before this one shifts its number and fails
    // here, even when the total is updated to match.
    EXPECT_EQ(static_cast<int>(ColorCase::cafeAuLait), 15 + 67 + 132 + 10);
}

TEST(ColorCases, EveryNameLooksUpItsOwnCase) {
    // Collects the distinct names, so two cases with the same name would leave the set smaller
    // than the case count. It holds views and not copies, which requires the text behind caseName
    // to outlive the loop.
    std::set<std::string_view> names;
    for (const ColorCase kind : allCases()) {
        const std::string_view name = Color::caseName(kind);
        names.insert(name);
        // Name and case must map to each other in both directions. The ASSERT stops at the first
        // mismatch instead of reporting up to 1514 of them.
        ASSERT_EQ(Color::caseNamed(name), kind) << name;
    }
    EXPECT_EQ(names.size(), tessel::colorCaseCount);
    EXPECT_EQ(Color::caseNamed("cafeAuLait"), std::nullopt) << "identifiers drop the accents, names keep them";
    // The lookup is exact: a different capital letter or an empty name finds nothing.
    EXPECT_EQ(Color::caseNamed("AcidGreen"), std::nullopt);
    EXPECT_EQ(Color::caseNamed(""), std::nullopt);
}

TEST(ColorDescription, NamesNamedAndFiveGrayScaleCasesOnly) {
    // The accented names are written as UTF-8 bytes. Some literals are split in two because a hex
    // escape swallows every hex digit after it: the b and e of \"be\", or the A of \"AuLait\",
    // would otherwise become part of the escape. \"Noir\" needs no split, as N is not a hex digit.
    const struct {
        Color color;
        std::string_view text;
    } cases[] = {
        {Color(ColorCase::halayaube, 0.3), "halay\xC3\xA0\xC3\xBA"
                                           "be"},
        {Color(ColorCase::cafeAuLait), "caf\xC3\xA9"
                                       "AuLait"},
        {Color(ColorCase::cafeNoir), "caf\xC3\xA9Noir"},
        {Color(ColorCase::tenne), "tenn\xC3\xA9"},
        {Color(ColorCase::acidGreen, 0.5), "acidGreen"},
        {Color(ColorCase::macOsGray), "macOsGray"},
        {Color(ColorCase::macOsBlack), "macOsBlack"},
        {Color(ColorCase::macOsRed), "not implemented yet"},
        {Color(ColorCase::macOsLabelColor), "not implemented yet"},
        {Color::custom(0.1, 0.2, 0.3, 1.0), "not implemented yet"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.color.description(), c.text) << Color::caseName(c.color.kind());
    }

    // Goes over all cases to show that no others fall into the wrong group. A description is
    // either the case name or the fixed text, so the two counts, 1504 and 10, add up to 1514.
    std::size_t named = 0, notImplemented = 0;
    for (const ColorCase kind : allCases()) {
        const std::string_view text = Color(kind, 0.7).description();
        if (text == "not implemented yet") {
            ++notImplemented;
        } else {
            EXPECT_EQ(text, Color::caseName(kind));
            ++named;
        }
    }
    EXPECT_EQ(named, 1499u + 5u);
    EXPECT_EQ(notImplemented, 10u);
}

TEST(ColorWithAlpha, NamedReplacesPlatformResetsCustomKeepsComponents) {
    // A platform case takes neither the new opacity nor the one it had: 0.4 with 0.25 requested
    // ends at 1.0.
    const Color blue = Color(ColorCase::macOsSystemBlue, 0.4).withAlpha(0.25);
    EXPECT_EQ(blue.kind(), ColorCase::macOsSystemBlue);
    EXPECT_EQ(blue.alpha(), 1.0);

    const Color aero = Color(ColorCase::aero, 1.0).withAlpha(0.25);
    EXPECT_EQ(aero.kind(), ColorCase::aero);
    EXPECT_EQ(aero.alpha(), 0.25);

    // Only the alpha changes. The blue of 1.5 shows that components outside 0...1 are not clamped
    // on the way.
    const Color custom = Color::custom(0.1, 0.2, 1.5, 1.0).withAlpha(0.3);
    EXPECT_EQ(custom.kind(), ColorCase::custom);
    EXPECT_EQ(custom.red(), 0.1);
    EXPECT_EQ(custom.green(), 0.2);
    EXPECT_EQ(custom.blue(), 1.5);
    EXPECT_EQ(custom.alpha(), 0.3);
}

TEST(ColorStoredForm, OneKeyHoldingTheCarriedValuesInOrder) {
    // Reads the bytes back as plain property list values and not through Color, so an error made
    // alike in encoding and decoding cannot hide. The outer dictionary has the case name as its
    // single key.
    EXPECT_EQ(platform::readBinaryPropertyList(Color(ColorCase::acidGreen, 0.5).archivedData()),
              dict({{"acidGreen", alphaOnly(0.5)}}));
    EXPECT_EQ(platform::readBinaryPropertyList(Color::custom(0.1, 0.2, 0.3, 1.0).archivedData()),
              dict({{"custom", dict({{"red", Value::float64(0.1)},
                                     {"green", Value::float64(0.2)},
                                     {"blue", Value::float64(0.3)},
                                     {"alpha", Value::float64(1.0)}})}}));
    // The stored alpha is 0.4 although nsColor ignores it for platform cases, so archiving loses
    // nothing that the value carries.
    EXPECT_EQ(platform::readBinaryPropertyList(Color(ColorCase::macOsSystemRed, 0.4).archivedData()),
              dict({{"macOsSystemRed", alphaOnly(0.4)}}))
        << "a platform case is stored with the alpha it carries";
    // The key is the accented name from caseName, not the identifier tenne. Changing a name would
    // therefore make data already stored under it unreadable.
    EXPECT_EQ(platform::readBinaryPropertyList(Color(ColorCase::tenne, 1.0).archivedData()),
              dict({{"tenn\xC3\xA9", alphaOnly(1.0)}}));
}

TEST(ColorStoredForm, EveryCaseSurvivesARoundTrip) {
    std::mt19937_64 rng(18);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    for (const ColorCase kind : allCases()) {
        const double alpha = fraction(rng);
        // Custom gets its own constructor, because its components have to be given. The values
        // -0.5 and 2.0 check that the stored form does not limit them.
        const Color color = kind == ColorCase::custom ? Color::custom(fraction(rng), -0.5, 2.0, alpha)
                                                      : Color(kind, alpha);
        const std::optional<Color> back = Color::fromArchivedData(color.archivedData());
        // Stops before back is dereferenced if a case does not decode.
        ASSERT_TRUE(back) << Color::caseName(kind);
        EXPECT_EQ(back->kind(), kind);
        // Compares the bit patterns, which is stricter than ==: that would accept -0.0 for 0.0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back->alpha()), std::bit_cast<std::uint64_t>(alpha));
        // The components are compared for every case and not just custom, so they must be
        // readable, and equal after decoding, where a case carries only an alpha.
        EXPECT_EQ(back->red(), color.red());
        EXPECT_EQ(back->green(), color.green());
        EXPECT_EQ(back->blue(), color.blue());
    }
}

TEST(ColorStoredForm, DecodeFailuresGiveNoColor) {
    // Builds a custom colour from the components whose flag is true. The four calls below each
    // leave out a different one, which proves that all four are required.
    const auto custom = [](bool red, bool green, bool blue, bool alpha) {
        Dictionary values;
        if (red) values.append("red", Value::float64(0.1));
        if (green) values.append("green", Value::float64(0.2));
        if (blue) values.append("blue", Value::float64(0.3));
        if (alpha) values.append("alpha", Value::float64(1.0));
        return plist(dict({{"custom", Value::dictionary(values)}}));
    };
    const std::string text = "not a property list";
    // Ordered roughly from the outside in: bytes that are no property list, then a wrong set of
    // case keys, then wrong values under a valid key. Each case must give nullopt, and no
    // exception may reach the caller.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty bytes", {}},
        {"no property list", std::vector<std::uint8_t>(text.begin(), text.end())},
        {"truncated binary list", [] {
             auto b = Color(ColorCase::aero, 1.0).archivedData();
             // A binary property list ends with a 32-byte trailer that tells the reader where its
             // tables are, so losing the last five bytes breaks the whole list.
             b.resize(b.size() - 5);
             return b;
         }()},
        {"no case-name key", plist(dict({{"notAColour", alphaOnly(1.0)}}))},
        {"empty dictionary", plist(dict({}))},
        {"two case-name keys", plist(dict({{"aero", alphaOnly(1.0)}, {"zomp", alphaOnly(1.0)}}))},
        {"no alpha", plist(dict({{"aero", dict({{"opacity", Value::float64(1.0)}})}}))},
        {"alpha is text", plist(dict({{"aero", dict({{"alpha", Value::string("1")}})}}))},
        {"values not a dictionary", plist(dict({{"aero", Value::float64(0.5)}}))},
        {"root is an array", plist(Value::array({alphaOnly(1.0)}))},
        {"custom without red", custom(false, true, true, true)},
        {"custom without green", custom(true, false, true, true)},
        {"custom without blue", custom(true, true, false, true)},
        {"custom without alpha", custom(true, true, true, false)},
        {"accent dropped from the key", plist(dict({{"cafeAuLait", alphaOnly(1.0)}}))},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Color::fromArchivedData(c.bytes)) << c.what;
    }
    // Absent data gives no colour either, just as empty bytes do.
    EXPECT_FALSE(Color::fromArchivedData(std::nullopt));
}

TEST(ColorStoredForm, KeysThatAreNoCaseNamesAreIgnored) {
    // Only keys that are case names count towards the one that is expected. Here \"note\" and
    // \"version\" are passed over and aero remains, whereas aero beside zomp is rejected in the
    // failure cases above.
    const std::optional<Color> outer = Color::fromArchivedData(
        plist(dict({{"note", Value::string("x")}, {"aero", alphaOnly(0.25)}, {"version", Value::integer(2)}})));
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->kind(), ColorCase::aero);
    EXPECT_EQ(outer->alpha(), 0.25);

    // The same tolerance holds one level down: an unknown key next to alpha does no harm.
    const std::optional<Color> nested = Color::fromArchivedData(
        plist(dict({{"zomp", dict({{"alpha", Value::integer(1)}, {"extra", Value::boolean(true)}})}})));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->kind(), ColorCase::zomp);
    EXPECT_EQ(nested->alpha(), 1.0) << "an integer reads as a Double";
}

// Calls the decoder directly, because fromArchivedData turns the error into nullopt and its
// details would be lost.
TEST(ColorStoredForm, TheDecodingErrorIsATypeMismatchAtTheOuterContainer) {
    const auto bytes = plist(dict({{"aero", alphaOnly(1.0)}, {"zomp", alphaOnly(1.0)}}));
    try {
        platform::PropertyListDecoder::decode<Color>(bytes);
        // Reached only if decode returns normally, which would mean that one of the two keys had
        // been picked silently.
        FAIL() << "decoded two case keys";
    } catch (const platform::DecodingError& error) {
        EXPECT_EQ(error.kind(), platform::DecodingError::Kind::typeMismatch);
        // An empty path places the error at the root dictionary, where the case keys are, and not
        // inside the values of aero or zomp.
        EXPECT_TRUE(error.codingPath().empty());
        EXPECT_EQ(error.debugDescription(), "Invalid number of keys found, expected one.");
    }
}

TEST(ColorStoredForm, ReadsTheXmlForm) {
    // The XML declaration must be the very first characters of the text, so the raw string begins
    // with it directly. The accent is written as a character reference, which the reader has to
    // resolve to the same UTF-8 bytes as in the case name before the key can match.
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>caf&#xE9;AuLait</key>
	<dict>
		<key>alpha</key>
		<real>0.75</real>
	</dict>
</dict>
</plist>
)";
    // The span only points into xml, which therefore has to be a named string that lives through
    // the call.
    const std::optional<Color> color =
        Color::fromArchivedData(std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
    ASSERT_TRUE(color);
    EXPECT_EQ(color->kind(), ColorCase::cafeAuLait);
    EXPECT_EQ(color->alpha(), 0.75);
}

// The rows given for the named colours: the application's own colours, the
// blue family, the stretch bubbleGum ... byzantium, the ends, the accented
// names and a shared triple.
TEST(ColorNsColor, PublishedRows) {
    const struct {
        ColorCase kind;
        int r, g, b;
    } rows[] = {
        {ColorCase::burntOrangeCrayola, 255, 127, 73},
        {ColorCase::greenCrayola, 28, 172, 120},
        {ColorCase::redCrayola, 238, 32, 77},
        {ColorCase::cornflowerBlueCrayola, 154, 206, 235},
        {ColorCase::violetPurpleCrayola, 146, 110, 174},
        {ColorCase::burntSiennaCrayola, 234, 126, 93},
        {ColorCase::yellowCrayola, 252, 232, 131},
        {ColorCase::grayCrayola, 149, 145, 140},
        {ColorCase::darkMediumGray, 169, 169, 169},
        {ColorCase::blue100, 187, 222, 251},
        {ColorCase::blue200, 144, 202, 249},
        {ColorCase::blue300, 100, 181, 246},
        {ColorCase::blue400, 66, 165, 245},
        {ColorCase::blue50, 227, 242, 253},
        {ColorCase::blue500, 33, 150, 243},
        {ColorCase::blue600, 30, 136, 229},
        {ColorCase::blue700, 25, 118, 210},
        {ColorCase::blue800, 21, 101, 192},
        {ColorCase::blue900, 13, 71, 161},
        {ColorCase::blueA100, 130, 177, 255},
        {ColorCase::blueA200, 68, 138, 255},
        {ColorCase::blueA400, 41, 121, 255},
        {ColorCase::blueA700, 41, 98, 255},
        {ColorCase::bubbleGum, 255, 193, 204},
        {ColorCase::bubbles, 231, 254, 255},
        {ColorCase::budGreen, 123, 182, 97},
        {ColorCase::buff, 240, 220, 130},
        {ColorCase::bulgarianRose, 72, 6, 7},
        {ColorCase::burgundy, 128, 0, 32},
        {ColorCase::burlywood, 222, 184, 135},
        {ColorCase::burntOrange, 204, 85, 0},
        {ColorCase::burntSienna, 233, 116, 81},
        {ColorCase::burntUmber, 138, 51, 36},
        {ColorCase::byzantine, 189, 51, 164},
        {ColorCase::byzantium, 112, 41, 99},
        {ColorCase::acidGreen, 176, 191, 26},
        {ColorCase::zomp, 57, 167, 142},
        {ColorCase::cafeAuLait, 166, 123, 91},
        {ColorCase::cafeNoir, 75, 54, 33},
        {ColorCase::halayaube, 102, 55, 84},
        {ColorCase::tenne, 205, 87, 0},
        {ColorCase::navy, 0, 0, 128},
        {ColorCase::navyBlue, 0, 0, 128},
    };
    // The row's case name is printed on failure, since the bare numbers would not tell which row
    // is wrong.
    for (const auto& row : rows) {
        EXPECT_EQ(Color(row.kind, 1.0).nsColor(), srgb(row.r, row.g, row.b)) << Color::caseName(row.kind);
    }
    // Our own choices where the published lists fall short.
    EXPECT_EQ(Color(ColorCase::brilliantRoseCrayola).nsColor(), srgb(255, 85, 163));
    // No opacity is passed here, so the comparison with an opaque colour also fixes the default
    // alpha at 1.0.
    EXPECT_EQ(Color(ColorCase::tiffanyBlueAlternate).nsColor(), srgb(129, 216, 208));
}

TEST(ColorNsColor, AcidGreenAtHalfOpacity) {
    const PlatformColor color = Color(ColorCase::acidGreen, 0.5).nsColor();
    // Checks the fields one by one, with the divisions written out, so it does not lean on the
    // srgb helper or on the equality operator of PlatformColor.
    EXPECT_EQ(color.space, tessel::ColorSpace::sRGB);
    EXPECT_EQ(color.red, 176.0 / 255.0);
    EXPECT_EQ(color.green, 191.0 / 255.0);
    EXPECT_EQ(color.blue, 26.0 / 255.0);
    EXPECT_EQ(color.alpha, 0.5);
}

// The colours of the platform cases are constants in this library, so the expected values do not
// depend on the system the tests run on.
TEST(ColorNsColor, PlatformCasesAreFixedAndIgnoreTheCarriedAlpha) {
    const struct {
        ColorCase kind;
        PlatformColor color;
    } rows[] = {
        {ColorCase::macOsBlack, srgb(0, 0, 0)},         {ColorCase::macOsRed, srgb(255, 0, 0)},
        {ColorCase::macOsBlue, srgb(0, 0, 255)},        {ColorCase::macOsGreen, srgb(0, 255, 0)},
        {ColorCase::macOsWhite, srgb(255, 255, 255)},   {ColorCase::macOsSystemBlue, srgb(0, 122, 255)},
        {ColorCase::macOsSystemGreen, srgb(40, 205, 65)}, {ColorCase::macOsSystemYellow, srgb(255, 204, 0)},
        {ColorCase::macOsSystemOrange, srgb(255, 149, 0)}, {ColorCase::macOsSystemRed, srgb(255, 59, 48)},
        {ColorCase::macOsGray, srgb(128, 128, 128)},    {ColorCase::macOsDarkGray, srgb(85, 85, 85)},
        {ColorCase::macOsLightGray, srgb(170, 170, 170)}, {ColorCase::macOsLabelColor, srgb(0, 0, 0, 0.85)},
    };
    for (const auto& row : rows) {
        // A carried alpha of 0.2 or even -3.0 must leave the result alone: thirteen of the rows
        // stay opaque, and macOsLabelColor keeps its own 0.85.
        for (const double alpha : {0.2, 1.0, -3.0}) {
            EXPECT_EQ(Color(row.kind, alpha).nsColor(), row.color) << Color::caseName(row.kind) << " at " << alpha;
        }
    }
}

TEST(ColorNsColor, ValuesPassUnchanged) {
    // Custom colours come out in the calibrated RGB space, while acidGreen above is sRGB. Their
    // components are not brought into 0...1.
    EXPECT_EQ(Color::custom(1.5, -0.25, 0.5, 0.75).nsColor(), PlatformColor::calibratedRGB(1.5, -0.25, 0.5, 0.75));
    // A named colour hands its alpha on unclamped, below 0 as well as above 1. Limiting it is left
    // to the painting step.
    EXPECT_EQ(Color(ColorCase::aero, -1.0).nsColor().alpha, -1.0);
    EXPECT_EQ(Color(ColorCase::aero, 2.0).nsColor().alpha, 2.0);
}

TEST(ColorNsColor, EqualsThePaletteConstructorOfEveryName) {
    // Must hold before the loop indexes the table, so a table that is too short ends the test
    // here.
    ASSERT_EQ(tessel::palette::namedCaseConstructors.size(), 1499u);
    for (std::size_t i = 0; i < tessel::namedColorCaseCount; ++i) {
        // The table has no keys, so position alone links a constructor to its case. With acidGreen
        // at 15 and zomp at 1513, the 1499 entries run in step: 1513 - 15 + 1 = 1499. A
        // constructor out of place shows up as a wrong colour, unless its neighbour has the same
        // triple.
        const auto kind = static_cast<ColorCase>(tessel::firstNamedColorCase + i);
        // The value 0.375 is three eighths, which a double holds exactly. It also differs from the
        // default of 1.0, so an alpha that was dropped would be noticed.
        EXPECT_EQ(Color(kind, 0.375).nsColor(), tessel::palette::namedCaseConstructors[i](0.375))
            << Color::caseName(kind);
    }
}

// Groups of names that share one triple: each group holds exactly these names.
TEST(ColorNsColor, SharedTriplesHoldExactlyTheirNames) {
    const std::vector<std::vector<ColorCase>> groups = {
        {ColorCase::navy, ColorCase::navyBlue},
        {ColorCase::amber, ColorCase::fluorescentOrange},
        {ColorCase::aqua, ColorCase::electricCyan, ColorCase::spanishSkyBlue},
        {ColorCase::crimsonRed, ColorCase::oUCrimsonRed, ColorCase::stizza, ColorCase::uSCCardinal},
        {ColorCase::grayAlternate, ColorCase::grayHTMLCSSGray, ColorCase::trolleyGrey, ColorCase::webGray},
        {ColorCase::aoEnglish, ColorCase::greenHTMLCSS, ColorCase::officeGreen, ColorCase::webGreen},
        {ColorCase::camel, ColorCase::desert, ColorCase::fallow, ColorCase::lion, ColorCase::woodBrown},
        {ColorCase::bistreBrown, ColorCase::drab, ColorCase::modeBeige, ColorCase::sandDune, ColorCase::sandyTaupe},
    };
    for (const auto& group : groups) {
        // The first name stands for the group. Its colour is then searched for among all named
        // cases.
        const PlatformColor shared = Color(group.front()).nsColor();
        std::set<ColorCase> expected(group.begin(), group.end());
        std::set<ColorCase> found;
        // Starts after custom and the platform cases on purpose. macOsGray is also 128, 128, 128,
        // so a search from 0 would add it to the group of webGray and fail.
        for (std::size_t i = tessel::firstNamedColorCase; i < tessel::colorCaseCount; ++i) {
            if (Color(static_cast<ColorCase>(i)).nsColor() == shared) found.insert(static_cast<ColorCase>(i));
        }
        // Comparing whole sets catches both kinds of error: a listed name whose triple has
        // changed, and an unlisted name that has taken on the shared triple. As sets are ordered,
        // the order within a group does not matter.
        EXPECT_EQ(found, expected) << Color::caseName(group.front());
    }
    // The search above only proves that the names agree with each other, so these lines fix the
    // actual triple of seven groups. The eighth, navy, has its triple in the published rows.
    EXPECT_EQ(Color(ColorCase::amber).nsColor(), srgb(255, 191, 0));
    EXPECT_EQ(Color(ColorCase::aqua).nsColor(), srgb(0, 255, 255));
    EXPECT_EQ(Color(ColorCase::crimsonRed).nsColor(), srgb(153, 0, 0));
    EXPECT_EQ(Color(ColorCase::webGray).nsColor(), srgb(128, 128, 128));
    EXPECT_EQ(Color(ColorCase::aoEnglish).nsColor(), srgb(0, 128, 0));
    EXPECT_EQ(Color(ColorCase::camel).nsColor(), srgb(193, 154, 107));
    EXPECT_EQ(Color(ColorCase::drab).nsColor(), srgb(150, 113, 23));
    // Two pairs with similar names that must stay apart: blueA100 is 130, 177, 255 and blueA200 is
    // 68, 138, 255.
    EXPECT_NE(Color(ColorCase::blueA100).nsColor(), Color(ColorCase::blueA200).nsColor());
    EXPECT_NE(Color(ColorCase::burgundy).nsColor(), Color(ColorCase::bulgarianRose).nsColor());
}

}  // namespace
