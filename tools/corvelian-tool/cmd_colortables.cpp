// corvelian-tool colortables OUT_DIR: every built-in colour table as a PNG
// strip to look at and a CSV of its 256 rows.
#include "Command.h"
#include "FileText.h"

#include "Tessel/FileWriting.h"
#include "app/colortables/PlotColorTable.h"
#include "platform/AtomicFile.h"

#include <QImage>

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// Goes through the table families and writes two files for each table: its rows as text and a
// strip of pixels drawn from the same PlotColorTable. A family pairs a key with the function that
// returns its numbered tables. The key both selects the table when the PlotColorTable is built and
// begins the file names, so changing it affects both.
struct Family {
    const char* key;
    const corvelian::ColorTableFamily& (*tables)();
};

constexpr Family kFamilies[] = {
    {"IDL", corvelian::idlColorTables},   {"gmt", corvelian::gmtColorTables}, {"brewer", corvelian::brewerColorTables},
    {"kwna", corvelian::kwnaColorTables}, {"qvt", corvelian::qvtColorTables},
};

constexpr int kStripHeight = 32;

// There is no header line, so line n of the CSV is row n - 1. The casts give whole numbers, for
// example "0,128,255".
void writeCsv(const corvelian::PlotColorTable& table, const std::filesystem::path& path) {
    std::string text;
    for (const corvelian::ColorRow& row : table.rows()) {
        text += std::to_string(static_cast<int>(row[0])) + ',' + std::to_string(static_cast<int>(row[1])) + ',' +
                std::to_string(static_cast<int>(row[2])) + '\n';
    }
    platform::writeFileAtomically(path, text);
}

// Row 0 at the left, the last row at the right.
void writeStrip(const corvelian::PlotColorTable& table, const std::filesystem::path& path) {
    const auto width = static_cast<int>(table.rows().size());
    std::vector<std::uint32_t> pixels;
    // The pixels go in line by line, each line running once through the table; 256 rows make 256 *
    // 32 = 8192 pixels.
    pixels.reserve(static_cast<std::size_t>(width) * kStripHeight);
    for (int y = 0; y < kStripHeight; ++y) {
        for (int x = 0; x < width; ++x)
            pixels.push_back(table.packedPixel(x));
    }
    const std::optional<QImage> image = corvelian::imageFromPackedPixels(pixels, width, kStripHeight);
    // The exception ends the whole run, and files written for earlier tables stay in the folder.
    if (!image) throw std::runtime_error("the strip of " + path.string() + " cannot be drawn");
    tessel::writeImage(*image, QString::fromStdString(path.string()), "PNG");
}

int run(const std::vector<std::string>& args) {
    // The registration below passes run directly, without a Command, so run looks up its own for
    // the usage error. The name must equal the registered one.
    static const tool::Command* self = tool::Registry::instance().find("colortables");
    if (args.size() != 1) return tool::usageError(*self, "expected one output folder");
    const std::filesystem::path folder = args[0];
    tool::createFolders(folder.string());
    int written = 0;
    for (const Family& family : kFamilies) {
        for (const auto& [number, rows] : family.tables()) {
            const corvelian::PlotColorTable table(number, family.key);
            // Table 3 of the family "gmt" becomes gmt-3.csv and gmt-3.png.
            const std::string stem = std::string(family.key) + "-" + std::to_string(number);
            writeCsv(table, folder / (stem + ".csv"));
            writeStrip(table, folder / (stem + ".png"));
            ++written;
        }
    }
    std::cout << "wrote " << written << " colour tables to " << folder.string() << "\n";
    return 0;
}

tool::Registration reg{tool::Command{"colortables", "OUT_DIR",
                                     "write every built-in colour table as <family>-<number>.png and .csv", run}};

}  // namespace
