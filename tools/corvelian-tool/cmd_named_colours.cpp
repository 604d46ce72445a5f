// corvelian-tool named-colours table | stats | unarchive FILE | archive CASE ALPHA OUT
//
//   table      the sRGB rows of the named colours: index, name, r, g, b (tab-separated)
//   stats      how many rows and distinct triples, and how many triples are
//              shared by two, three, ... names; the same for the palette
//              (the named colours plus lightBrown and vividTangelo); then each
//              shared triple with its names
//   unarchive  reads a stored colour (binary or XML property list) and prints
//              "acidGreen alpha 0.5" or "custom red … green … blue … alpha …";
//              "none" (exit status 1) when it does not decode
//   archive    writes the stored form of CASE carrying ALPHA to OUT

#include "Command.h"
#include "FileText.h"

#include "Tessel/Color.h"
#include "Tessel/ColorPalette.h"
#include "Tessel/NumberText.h"
#include "platform/AtomicFile.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using tessel::Color;
using tessel::ColorCase;

constexpr std::size_t maximumFileSize = 64u << 20;

const tool::Command& self() {
    static const tool::Command* command = tool::Registry::instance().find("named-colours");
    return *command;
}

struct Rgb {
    int r, g, b;
    friend auto operator<=>(const Rgb&, const Rgb&) = default;
};

Rgb eightBit(const tessel::PlatformColor& color) {
    return {static_cast<int>(std::lround(color.red * 255)), static_cast<int>(std::lround(color.green * 255)),
            static_cast<int>(std::lround(color.blue * 255))};
}

std::vector<ColorCase> namedCases() {
    std::vector<ColorCase> cases;
    for (std::size_t i = tessel::firstNamedColorCase; i < tessel::colorCaseCount; ++i) {
        cases.push_back(static_cast<ColorCase>(i));
    }
    return cases;
}

int table() {
    std::cout << "index\tname\tr\tg\tb\n";
    for (const ColorCase kind : namedCases()) {
        const Rgb rgb = eightBit(Color(kind).nsColor());
        std::cout << static_cast<std::size_t>(kind) << '\t' << Color::caseName(kind) << '\t' << rgb.r << '\t' << rgb.g
                  << '\t' << rgb.b << '\n';
    }
    return 0;
}

// Names by triple, in table order within a triple.
using Groups = std::map<Rgb, std::vector<std::string>>;

void printCounts(const Groups& groups, std::size_t members, const std::string& prefix) {
    std::map<std::size_t, std::size_t> bySize;
    for (const auto& [rgb, names] : groups) ++bySize[names.size()];
    std::cout << prefix << "rows\t" << members << '\n';
    std::cout << prefix << "distinct triples\t" << groups.size() << '\n';
    for (const auto& [size, count] : bySize) {
        if (size > 1) std::cout << prefix << "shared by " << size << '\t' << count << '\n';
    }
}

int stats() {
    Groups named;
    for (const ColorCase kind : namedCases()) {
        named[eightBit(Color(kind).nsColor())].emplace_back(Color::caseName(kind));
    }
    Groups palette = named;
    palette[eightBit(tessel::palette::lightBrown(1.0))].emplace_back("lightBrown");
    palette[eightBit(tessel::palette::vividTangelo(1.0))].emplace_back("vividTangelo");

    printCounts(named, tessel::namedColorCaseCount, "");
    printCounts(palette, tessel::namedColorCaseCount + 2, "palette ");
    for (std::size_t size = 5; size >= 2; --size) {
        for (const auto& [rgb, names] : palette) {
            if (names.size() != size) continue;
            std::cout << "shared\t" << rgb.r << ',' << rgb.g << ',' << rgb.b << '\t';
            for (std::size_t i = 0; i < names.size(); ++i) std::cout << (i ? " " : "") << names[i];
            std::cout << '\n';
        }
    }
    return 0;
}

int unarchive(const std::string& path) {
    // A pipe or a device is refused without being read: it may block or never end.
    std::string reason;
    const std::optional<std::string> text = tool::readFileUpTo(path, maximumFileSize, &reason);
    if (!text) {
        std::cerr << "named-colours: cannot read " << path << ": " << reason << "\n";
        return 2;
    }
    const std::vector<std::uint8_t> bytes(text->begin(), text->end());
    const std::optional<Color> color = Color::fromArchivedData(bytes);
    if (!color) {
        std::cout << "none\n";
        return 1;
    }
    std::cout << Color::caseName(color->kind());
    if (color->kind() == ColorCase::custom) {
        std::cout << " red " << tessel::shortestText(color->red()) << " green " << tessel::shortestText(color->green())
                  << " blue " << tessel::shortestText(color->blue());
    }
    std::cout << " alpha " << tessel::shortestText(color->alpha()) << '\n';
    return 0;
}

int archive(const std::vector<std::string>& args) {
    const std::optional<ColorCase> kind = Color::caseNamed(args[1]);
    if (!kind || *kind == ColorCase::custom) return tool::usageError(self(), "unknown colour case \"" + args[1] + "\"");
    double alpha = 0;
    const std::string& text = args[2];
    const auto [end, parsed] = std::from_chars(text.data(), text.data() + text.size(), alpha);
    if (parsed != std::errc() || end != text.data() + text.size()) {
        return tool::usageError(self(), "ALPHA is no number: \"" + text + "\"");
    }
    const std::vector<std::uint8_t> bytes = Color(*kind, alpha).archivedData();
    platform::writeFileAtomically(args[3], bytes);
    return 0;
}

int run(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "table") return table();
    if (args.size() == 1 && args[0] == "stats") return stats();
    if (args.size() == 2 && args[0] == "unarchive") return unarchive(args[1]);
    if (args.size() == 4 && args[0] == "archive") return archive(args);
    return tool::usageError(self(), "expected table, stats, unarchive FILE or archive CASE ALPHA OUT");
}

tool::Registration reg{tool::Command{"named-colours", "table | stats | unarchive FILE | archive CASE ALPHA OUT",
                                     "the named colours: value table, shared triples, reading and writing the stored form",
                                     run}};

}  // namespace
