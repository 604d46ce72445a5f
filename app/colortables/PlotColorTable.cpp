/*
 * Loads a table by family and number, keeps its rows beside their fractional colours, and turns
 * them into packed pixels and images. The loading constructor looks the number up in the static
 * families and copies the rows through applyRows, with IDL 13 as the fallback. Colour bars go from
 * packedPixel through packedPixels to imageFromPackedPixels. The pixel methods rely on rows_ and
 * colors_ having the same length, which applyRows establishes.
 */
#include "app/colortables/PlotColorTable.h"

#include "app/colortables/PlotColorTableInternal.h"
#include "app/common/Log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace corvelian {
namespace {

void logVerbose(const std::string& message) {
    logging::logVerbose(LogChannel::PlotColorTable, message);
}

void logError(const std::string& message, std::string_view function, long line) {
    logging::logError(LogChannel::PlotColorTable, message, function, line);
}

// Ends the process without unwinding, so code after a call can rely on the condition that was
// checked.
[[noreturn]] void fatalError(const char* message, const char* file, long line) {
    std::fprintf(stderr, "Fatal error: %s: file %s, line %ld\n", message, file, line);
    std::fflush(stderr);
    std::abort();
}

// Accepts just what truncates to a byte: -0.5 becomes 0 and 255.9 becomes 255. NaN and infinities
// are refused, which keeps the cast in componentByte defined.
bool isPixelComponent(double component) {
    return std::isfinite(component) && component > -1 && component < 256;
}

std::uint8_t componentByte(double component) {
    return static_cast<std::uint8_t>(static_cast<int>(component));
}

}  // namespace

namespace colortabledetail {

// The family is a parameter, so the lookup works on whichever map is passed in. If that map lacks
// number 13 there is nothing left to fall back to, and the process aborts.
void loadDefaultTable(PlotColorTable& table, const ColorTableFamily& idl) {
    const ColorTableRows* rows = findColorTable(idl, 13);
    if (rows == nullptr) {
        fatalError("PlotColorTable.loadDefaultTable():85 Default color table IDL #13 does not exist!",
                   "Corvelian/PlotColorTable", 85);
    }
    logVerbose("Loaded default color table IDL #13");
    table.applyRows(*rows);
}

}  // namespace colortabledetail

PlotColorTable::PlotColorTable(std::int64_t ct, std::string_view family) {
    static constexpr std::string_view kFunction = "init(ct:family:)";
    const std::string number = std::to_string(ct);
    // Returns whether the table was found; the constructor returns at once on true, and on false
    // it logs and goes on to the default.
    auto load = [&](const ColorTableFamily& tables, const char* label) {
        const ColorTableRows* rows = findColorTable(tables, ct);
        if (rows == nullptr) return false;
        logVerbose(std::string("Loaded color table ") + label + " #" + number);
        applyRows(*rows);
        return true;
    };
    auto undefined = [&] { return "Undefined color table " + std::string(family) + " #" + number + " - load default"; };

    // Each miss logs from its own line.
    if (family == "gmt") {
        if (load(gmtColorTables(), "GMT")) return;
        logError(undefined(), kFunction, __LINE__);
    } else if (family == "brewer") {
        if (load(brewerColorTables(), "Brewer")) return;
        logError(undefined(), kFunction, __LINE__);
    } else if (family == "kwna") {
        if (load(kwnaColorTables(), "KWNA")) return;
        logError(undefined(), kFunction, __LINE__);
    } else if (family == "qvt") {
        if (load(qvtColorTables(), "QVT")) return;
        logError(undefined(), kFunction, __LINE__);
    } else if (family == "IDL") {
        if (load(idlColorTables(), "IDL")) return;
        logError(undefined(), kFunction, __LINE__);
    } else {
        logError(undefined(), kFunction, __LINE__);
    }
    // Reached only after a miss, including a key in the wrong case such as "GMT".
    loadDefaultTable();
}

void PlotColorTable::applyRows(const ColorTableRows& rows) {
    std::vector<TableColor> colors;
    colors.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ColorRow& row = rows[i];
        // Checked while only the local list has been filled, so a bad row late in the table leaves
        // both members unchanged.
        if (!isPixelComponent(row[0]) || !isPixelComponent(row[1]) || !isPixelComponent(row[2])) {
            throw std::invalid_argument("Color table row " + std::to_string(i) + " has a component outside 0 to 255");
        }
        colors.push_back(TableColor{row[0] / 255.0, row[1] / 255.0, row[2] / 255.0, 1.0});
    }
    colors_ = std::move(colors);
    rows_ = rows;
}

void PlotColorTable::loadDefaultTable() {
    colortabledetail::loadDefaultTable(*this, idlColorTables());
}

std::uint32_t PlotColorTable::packedPixel(std::int64_t index) const {
    // 0 can stand for "no such row" because the first byte of a real pixel is 255.
    if (index < 0 || static_cast<std::uint64_t>(index) >= colors_.size()) return 0;
    const ColorRow& row = rows_[static_cast<std::size_t>(index)];
    const std::uint8_t bytes[4] = {255, componentByte(row[0]), componentByte(row[1]), componentByte(row[2])};
    std::uint32_t pixel;
    // Copying the bytes instead of shifting them keeps their order in memory the same on
    // little-endian and big-endian machines.
    std::memcpy(&pixel, bytes, sizeof pixel);
    return pixel;
}

std::vector<std::uint32_t> PlotColorTable::packedPixels(std::int64_t lower, std::int64_t upper) const {
    std::vector<std::uint32_t> pixels;
    if (upper <= lower) return pixels;
    const auto last = static_cast<std::int64_t>(colors_.size()) - 1;
    // The unsigned difference is right even where upper - lower would overflow a signed 64-bit
    // number.
    pixels.reserve(static_cast<std::size_t>(static_cast<std::uint64_t>(upper) - static_cast<std::uint64_t>(lower)));
    for (std::int64_t i = lower; i < upper; ++i) {
        std::int64_t row;
        // With 256 colours, position 0 shows row 255 and position 255 shows row 0. Positions
        // outside the table give 0, as does a subtraction that overflows for a very negative
        // position.
        pixels.push_back(__builtin_sub_overflow(last, i, &row) ? 0 : packedPixel(row));
    }
    return pixels;
}

std::optional<QImage> PlotColorTable::colorBarImage(bool horizontal) const {
    const auto n = static_cast<std::int64_t>(colors_.size());
    // QImage takes its sizes as int, so the count must fit before it is narrowed.
    if (n == 0 || n > std::numeric_limits<int>::max()) return std::nullopt;
    const std::vector<std::uint32_t> pixels = packedPixels(0, n);
    const int count = static_cast<int>(n);
    return horizontal ? imageFromPackedPixels(pixels, count, 1) : imageFromPackedPixels(pixels, 1, count);
}

std::optional<QImage> imageFromPackedPixels(std::span<const std::uint32_t> pixels, int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    // Multiplying in 64 bits avoids int overflow, and the match guarantees that the loops read
    // exactly the pixels of the span.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) != pixels.size()) return std::nullopt;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return std::nullopt;
    const std::uint32_t* source = pixels.data();
    for (int y = 0; y < height; ++y) {
        // Each line is fetched by itself, so the code does not depend on how QImage lays out its
        // lines.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, ++source) {
            std::uint8_t bytes[4];
            std::memcpy(bytes, source, sizeof bytes);
            // Rebuilt through qRgb because QRgb has its own channel order within the word;
            // bytes[0] is not needed, as qRgb sets full opacity.
            line[x] = qRgb(bytes[1], bytes[2], bytes[3]);
        }
    }
    return image;
}

}  // namespace corvelian
