// The colour palette: constructors, the asset colours with their fallbacks,
// archiving platform colours, and painting them.

#include <gtest/gtest.h>

#include "Tessel/Color.h"
#include "Tessel/ColorPalette.h"
#include "platform/BinaryPropertyListWriter.h"
#include "platform/KeyedArchive.h"

#include <QColor>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>

namespace {

using platform::Dictionary;
using platform::Value;
using tessel::Color;
using tessel::ColorCase;
using tessel::PlatformColor;
namespace palette = tessel::palette;

// Takes the channels on the 0...255 scale and divides by 255.0, so 176 becomes the double 176.0 /
// 255.0. The tests compare with EXPECT_EQ and no tolerance, so the palette has to arrive at the
// very same doubles. The alpha is already a fraction and goes through as it is.
PlatformColor srgb(int r, int g, int b, double alpha = 1.0) {
    return PlatformColor::sRGB(r / 255.0, g / 255.0, b / 255.0, alpha);
}

// Installs a catalogue for one test and restores the one before.
class CatalogueGuard {
public:
    // Installing hands back the catalogue that was in place, and the guard keeps it for its
    // destructor. That makes guards nest, provided they are destroyed in the reverse order of
    // their construction, as locals are.
    explicit CatalogueGuard(palette::AssetCatalogue catalogue)
        : previous_(palette::installAssetCatalogue(std::move(catalogue))) {}
    // Restoring in the destructor also covers a failed ASSERT, which returns from the test early.
    // Without it the catalogue would leak into the tests that run next.
    ~CatalogueGuard() { palette::installAssetCatalogue(std::move(previous_)); }

private:
    palette::AssetCatalogue previous_;
};

// A catalogue over a map that counts its lookups.
struct TestCatalogue {
    // The transparent comparator std::less<> lets find() take the string_view of a lookup without
    // first building a std::string.
    std::map<std::string, PlatformColor, std::less<>> colors;
    int lookups = 0;

    // The returned function captures this, so the object must stay in place and outlive the
    // installed catalogue. The tests declare the catalogue before the guard, so the guard goes
    // first.
    palette::AssetCatalogue function() {
        return [this](std::string_view name) -> std::optional<PlatformColor> {
            // Counted before the search, so a lookup that finds nothing counts as well.
            ++lookups;
            const auto it = colors.find(name);
            if (it == colors.end()) return std::nullopt;
            return it->second;
        };
    }
};

TEST(PaletteConstructors, PublishedTriplesAndTheTwoWithoutACase) {
    EXPECT_EQ(palette::acidGreen(0.5), srgb(176, 191, 26, 0.5));
    EXPECT_EQ(palette::blueA100(1.0), srgb(130, 177, 255));
    EXPECT_EQ(palette::blueA200(1.0), srgb(68, 138, 255));
    EXPECT_EQ(palette::bulgarianRose(1.0), srgb(72, 6, 7));
    EXPECT_EQ(palette::burgundy(1.0), srgb(128, 0, 32));
    EXPECT_EQ(palette::cafeAuLait(1.0), srgb(166, 123, 91));
    EXPECT_EQ(palette::lightBrown(0.25), srgb(181, 101, 29, 0.25));
    EXPECT_EQ(palette::vividTangelo(1.0), srgb(240, 116, 39));

    // Ties the free constructor to the case of the same name: both paths must give the same colour
    // at the same opacity.
    EXPECT_EQ(palette::acidGreen(0.5), Color(ColorCase::acidGreen, 0.5).nsColor());
    // Three names share one triple, so their constructors must agree at equal alpha.
    EXPECT_EQ(palette::aqua(0.3), palette::electricCyan(0.3));
    EXPECT_EQ(palette::aqua(0.3), palette::spanishSkyBlue(0.3));
    EXPECT_EQ(palette::zomp(-2.0).alpha, -2.0) << "alpha outside 0...1 passes unchanged";
    EXPECT_EQ(palette::zomp(7.0).alpha, 7.0);
}

// Sets up no guard of its own, so it depends on no catalogue being installed at this point. The
// guards in the other tests put that state back.
TEST(PaletteCrayola, EmptyCatalogueGivesTheNineFallbacks) {
    const PlatformColor expected[] = {srgb(252, 40, 71),   srgb(255, 174, 66), srgb(113, 188, 120),
                                      srgb(0, 204, 153),   srgb(119, 221, 231), srgb(31, 117, 254),
                                      srgb(93, 118, 203),  srgb(120, 81, 169), srgb(255, 85, 163)};
    // Runs parallel to expected and to crayolaAssets: index i means the same colour in all three,
    // so a reordering in one of them has to be made in the others.
    const ColorCase sameAs[] = {ColorCase::scarletCrayola,        ColorCase::yellowOrangeCrayola,
                                ColorCase::fernCrayola,           ColorCase::caribbeanGreenCrayola,
                                ColorCase::turquoiseBlueCrayola,  ColorCase::blueCrayola,
                                ColorCase::indigoCrayola,         ColorCase::royalPurpleCrayola,
                                ColorCase::brilliantRoseCrayola};
    const std::vector<PlatformColor> colors = palette::crayolaColors();
    // An ASSERT, because the loop below indexes up to 8 and must not run on a shorter vector.
    ASSERT_EQ(colors.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(colors[i], expected[i]) << palette::crayolaAssets[i].name;
        EXPECT_EQ(colors[i], Color(sameAs[i], 1.0).nsColor()) << palette::crayolaAssets[i].name;
    }
    // crayolaColor answers only from the catalogue and has no fallback, unlike crayolaColors,
    // which fills each gap with one.
    for (std::int64_t n = 1; n <= 9; ++n) {
        EXPECT_FALSE(palette::crayolaColor(n)) << n;
    }
    EXPECT_FALSE(palette::namedColor("Crayola 1 Scarlet"));
}

TEST(PaletteCrayola, ACatalogueReplacesExactlyTheColoursItHolds) {
    TestCatalogue catalogue;
    // The values differ from the fallbacks, for instance 1, 2, 3 against 255, 174, 66 for the
    // second colour, so a fallback returned in their place fails the comparison.
    catalogue.colors = {{"Crayola 2 Yellow-Orange", srgb(1, 2, 3, 0.5)},
                        {"Crayola 5 Turquoise Blue", srgb(4, 5, 6)},
                        {"Crayola 9 Brilliant Rose", PlatformColor::calibratedRGB(0.1, 0.2, 0.3, 0.4)},
                        {"Accent", srgb(7, 8, 9)}};
    CatalogueGuard guard(catalogue.function());

    // The lambda runs at once, and its inner guard removes the catalogue just for that call. When
    // it returns, the guard puts the test catalogue back, so the next call to crayolaColors sees
    // the entries again.
    const std::vector<PlatformColor> fallbacks = [] {
        CatalogueGuard none(nullptr);
        return palette::crayolaColors();
    }();
    const std::vector<PlatformColor> colors = palette::crayolaColors();
    ASSERT_EQ(colors.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        const auto held = catalogue.colors.find(palette::crayolaAssets[i].name);
        if (held != catalogue.colors.end()) {
            EXPECT_EQ(colors[i], held->second) << i + 1;
            // The list counts from 0 and crayolaColor from 1: index 1 is \"Crayola 2
            // Yellow-Orange\", asked for as number 2.
            EXPECT_EQ(palette::crayolaColor(static_cast<std::int64_t>(i + 1)), held->second) << i + 1;
        } else {
            EXPECT_EQ(colors[i], fallbacks[i]) << i + 1;
            EXPECT_FALSE(palette::crayolaColor(static_cast<std::int64_t>(i + 1))) << i + 1;
        }
    }
    // namedColor is not limited to the nine Crayola names, and it passes the name on without
    // folding its case.
    EXPECT_EQ(palette::namedColor("Accent"), srgb(7, 8, 9));
    EXPECT_FALSE(palette::namedColor("accent"));
}

TEST(PaletteCrayola, NumbersOutsideOneToNineGiveNoneWithoutALookup) {
    TestCatalogue catalogue;
    // All nine names are present, so an empty answer below cannot come from a gap in the
    // catalogue.
    for (const auto& asset : palette::crayolaAssets) catalogue.colors.emplace(asset.name, srgb(1, 1, 1));
    CatalogueGuard guard(catalogue.function());
    // The numbers next to the range and the extremes of the type. At the minimum, working out n -
    // 1 before the range check would overflow.
    for (const std::int64_t n : {std::int64_t{0}, std::int64_t{10}, std::int64_t{-1},
                                 std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_FALSE(palette::crayolaColor(n)) << n;
    }
    // Has to stand before the two valid calls below, since those do consult the catalogue and
    // raise the count.
    EXPECT_EQ(catalogue.lookups, 0);
    EXPECT_TRUE(palette::crayolaColor(1));
    EXPECT_TRUE(palette::crayolaColor(9));
}

TEST(PaletteArchive, EveryColourSurvivesARoundTrip) {
    // The fixed seed gives the same generator output on each run, so a failure can be repeated.
    std::mt19937_64 rng(105);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    std::vector<PlatformColor> colors;
    for (const auto constructor : palette::namedCaseConstructors) colors.push_back(constructor(fraction(rng)));
    colors.push_back(palette::lightBrown(fraction(rng)));
    colors.push_back(palette::vividTangelo(fraction(rng)));
    // Components outside 0...1 and an alpha of 2.0 must come back unclamped, and in the calibrated
    // space.
    colors.push_back(PlatformColor::calibratedRGB(1.5, -0.25, fraction(rng), 2.0));
    for (const PlatformColor& color : colors) {
        const std::optional<PlatformColor> back = palette::colorFromArchivedData(palette::archivedData(color));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, color);
    }
}

TEST(PaletteArchive, IsAKeyedArchiveWithOneColourObject) {
    const std::vector<std::uint8_t> bytes = palette::archivedData(palette::acidGreen(0.5));
    const platform::KeyedArchiveReader archive(bytes);
    const auto root = archive.top("root");
    ASSERT_TRUE(root);
    EXPECT_EQ(archive.className(*root), "NSColor");
    // The hierarchy runs from the class itself to its root class.
    EXPECT_EQ(archive.classHierarchy(*root), (std::vector<std::string>{"NSColor", "NSObject"}));
}

// Archives of our own making, to break one thing at a time.
std::vector<std::uint8_t> colourArchive(const std::string& className, const Dictionary& fields) {
    platform::KeyedArchiveWriter archive;
    // The root's identifier is reserved first and its object filled in by set() once the class
    // description, which the object refers to, has been added.
    const platform::Uid root = archive.reserve();
    Dictionary object = fields;
    object.set("$class", Value::uid(archive.classDescription(className, {className, "NSObject"})));
    archive.set(root, Value::dictionary(object));
    archive.setTop("root", root);
    return archive.bytes();
}

// The complete set of five fields. The cases below remove or replace one of them at a time, so
// each failure has a single cause.
Dictionary colourFields() {
    return Dictionary{{"space", Value::string("sRGB")},
                      {"red", Value::float64(0.1)},
                      {"green", Value::float64(0.2)},
                      {"blue", Value::float64(0.3)},
                      {"alpha", Value::float64(1.0)}};
}

TEST(PaletteArchive, BytesThatDoNotDecodeGiveNoneAndAreReported) {
    // Copies the fields except the one named, while the next helper overwrites a field and leaves
    // the others alone.
    const auto without = [](const char* key) {
        Dictionary fields;
        for (const auto& [k, v] : colourFields())
            if (k != key) fields.append(k, v);
        return colourArchive("NSColor", fields);
    };
    const auto with = [](const char* key, Value value) {
        Dictionary fields = colourFields();
        fields.set(key, std::move(value));
        return colourArchive("NSColor", fields);
    };
    const std::string text = "colour";
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"no property list", std::vector<std::uint8_t>(text.begin(), text.end())},
        {"a property list that is no archive", platform::writeBinaryPropertyList(Value::dictionary({}))},
        {"a root of another class", colourArchive("NSString", colourFields())},
        {"no space", without("space")},
        {"no alpha", without("alpha")},
        {"unknown space", with("space", Value::string("CMYK"))},
        {"a component that is text", with("red", Value::string("0.1"))},
        {"a root that is a data object", platform::archiveRootData(std::vector<std::uint8_t>{1, 2, 3})},
    };
    for (const auto& c : cases) {
        // A fresh list for each case, so the size check counts the entries of this one call.
        std::vector<tessel::LogEntry> entries;
        const tessel::Logger logger("test", tessel::LogLevel::trace,
                                    [&](const tessel::LogEntry& e) { entries.push_back(e); });
        EXPECT_FALSE(palette::colorFromArchivedData(c.bytes, &logger)) << c.what;
        // Exactly one entry, and an ASSERT because entries[0] is read next.
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0].level, tessel::LogLevel::error);
        EXPECT_TRUE(entries[0].message.starts_with("Failed to unarchive NSColor object: ")) << entries[0].message;
        // The prefix is 36 characters long, so more than 40 means that at least five characters of
        // description follow it.
        EXPECT_GT(entries[0].message.size(), 40u) << "the error's description follows";
        EXPECT_FALSE(palette::colorFromArchivedData(c.bytes)) << c.what << ", without a logger";
    }
    std::vector<tessel::LogEntry> entries;
    const tessel::Logger logger("test", tessel::LogLevel::trace,
                                [&](const tessel::LogEntry& e) { entries.push_back(e); });
    // Absent data differs from empty data: nullopt gives no colour and logs nothing, while the
    // empty vector in the first case is logged as an error.
    EXPECT_FALSE(palette::colorFromArchivedData(std::nullopt, &logger));
    EXPECT_TRUE(entries.empty()) << "absent data is no failure";
}

TEST(PlatformColorPainting, ClampsOnlyWhenPainting) {
    // One component above the range, one below, and one that is not a number, which an ordinary
    // clamp by comparisons would let through.
    const PlatformColor color = PlatformColor::calibratedRGB(1.5, -0.25, std::nan(""), 0.85);
    EXPECT_EQ(color.red, 1.5);
    const QColor painted = color.toQColor();
    EXPECT_FLOAT_EQ(painted.redF(), 1.0f);
    EXPECT_FLOAT_EQ(painted.greenF(), 0.0f);
    // NaN is painted as 0.
    EXPECT_FLOAT_EQ(painted.blueF(), 0.0f);
    // QColor keeps 16 bits per component, a step of about 0.000015, so 0.85 returns only
    // approximately and needs the tolerance.
    EXPECT_NEAR(painted.alphaF(), 0.85, 1e-4);
    EXPECT_EQ(painted.spec(), QColor::Rgb);
    EXPECT_EQ(palette::acidGreen(1.0).toQColor(), QColor(176, 191, 26));
}

}  // namespace
