#pragma once

#include "app/colortables/ColorTableFamilies.h"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace corvelian {

// The colour of one table row: the row's components as fractions of 255, alpha 1.
struct TableColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    QColor toQColor() const { return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha)); }
    friend bool operator==(const TableColor&, const TableColor&) = default;
};

// One colour table: its rows (red, green, blue on the 0 to 255 scale) and one
// colour per row, side by side. A table is a plain value; the loader fills a
// new one for every request and it is only read afterwards, from any thread.
class PlotColorTable {
public:
    // An empty table, without rows or colours.
    PlotColorTable() = default;

    // The loader: table `ct` of the family with the key `family` ("IDL", "gmt",
    // "brewer", "kwna", "qvt"; compared exactly). When the family has no such
    // table or the key is none of the five, it logs an error and gives the
    // default table, IDL 13. It never fails and never gives an empty table.
    PlotColorTable(std::int64_t ct, std::string_view family);

    // Replaces the rows and the colours with `rows` and one colour per row.
    // A component that is not finite or not between -1 and 256 (exclusive)
    // throws std::invalid_argument and leaves the table as it was.
    void applyRows(const ColorTableRows& rows);

    // Fills the table with the default table, IDL 13.
    void loadDefaultTable();

    const std::vector<TableColor>& colors() const { return colors_; }
    const ColorTableRows& rows() const { return rows_; }

    // The packed pixel of a row: a 32-bit word whose bytes in memory order are
    // 255, red, green, blue (components truncated to bytes). 0 for an index
    // outside the table; a row never packs to 0.
    std::uint32_t packedPixel(std::int64_t index) const;

    // The packed pixels for lower, lower + 1, ..., upper - 1, where position i
    // shows row (number of colours - 1 - i): over 0 to the number of colours
    // that is the whole table, last row first. Empty when upper <= lower.
    std::vector<std::uint32_t> packedPixels(std::int64_t lower, std::int64_t upper) const;

    // The whole table as an image one pixel high (horizontal) or one pixel wide
    // (vertical), made from packedPixels over all rows: the first pixel (left,
    // respectively top) is the last row, the last pixel row 0. Opaque.
    // None for a table without colours.
    std::optional<QImage> colorBarImage(bool horizontal) const;

    friend bool operator==(const PlotColorTable&, const PlotColorTable&) = default;

private:
    std::vector<TableColor> colors_;
    ColorTableRows rows_;
};

// An opaque image of `width` × `height` pixels from packed pixels (bytes 255,
// red, green, blue each), row by row from the top. The one place where packed
// pixels become a QImage; colour bars and pixel maps both go through it.
// None when the sizes are not positive, do not match the number of pixels, or
// the image cannot be allocated.
std::optional<QImage> imageFromPackedPixels(std::span<const std::uint32_t> pixels, int width, int height);

}  // namespace corvelian
