/*
 * Checks how a PlotColorTable turns rows of three components into colours, packed 32-bit pixels
 * and colour bar images. Many tests start from rampTable(), where a swapped channel or a reversed
 * order shows at once, and follow its rows through applyRows into the pixel and image methods.
 * Pixels are compared by their bytes in memory, so the expectations do not depend on the machine's
 * byte order. A pixel of 0 means that there is no row: a real row cannot give it, because its
 * first byte is 255.
 */
#include "app/colortables/PlotColorTable.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

using corvelian::ColorRow;
using corvelian::ColorTableRows;
using corvelian::PlotColorTable;

// Copies the bytes in memory order, which shifting would not give: on a little-endian machine
// 0x79000AFF comes out as FF 0A 00 79.
std::array<std::uint8_t, 4> bytesOf(std::uint32_t pixel) {
    std::array<std::uint8_t, 4> bytes;
    std::memcpy(bytes.data(), &pixel, 4);
    return bytes;
}

// 256 distinct rows: row i is (i, 255 - i, i / 2).
PlotColorTable rampTable() {
    // Red rises while green falls, and blue uses integer division, so row 200 is (200, 55, 100)
    // and row 255 is (255, 0, 127).
    ColorTableRows rows;
    for (int i = 0; i < 256; ++i)
        rows.push_back({double(i), double(255 - i), double(i / 2)});
    PlotColorTable table;
    table.applyRows(rows);
    return table;
}

TEST(ApplyRows, EmptyListLeavesBothListsEmpty) {
    // Starts from a filled table, so that the empty list has to clear the old rows and not merely
    // do nothing.
    PlotColorTable table = rampTable();
    table.applyRows({});
    EXPECT_TRUE(table.colors().empty());
    EXPECT_TRUE(table.rows().empty());
}

TEST(ApplyRows, OneOpaqueColourPerRowAsFractionsOf255) {
    const PlotColorTable table = rampTable();
    ASSERT_EQ(table.colors().size(), 256u);
    ASSERT_EQ(table.rows().size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
        const ColorRow& row = table.rows()[i];
        const corvelian::TableColor& color = table.colors()[i];
        // Exact comparison of doubles works here because both sides come from the same division.
        EXPECT_EQ(color.red, row[0] / 255.0);
        EXPECT_EQ(color.green, row[1] / 255.0);
        EXPECT_EQ(color.blue, row[2] / 255.0);
        EXPECT_EQ(color.alpha, 1.0);
    }
    // The fractions must lead back to the original bytes: 200 / 255 gives 200 again, not 199.
    const QColor q = table.colors()[200].toQColor();
    EXPECT_EQ(q.red(), 200);
    EXPECT_EQ(q.green(), 55);
    EXPECT_EQ(q.blue(), 100);
    EXPECT_EQ(q.alpha(), 255);
}

TEST(ApplyRows, SecondCallReplaces) {
    PlotColorTable table = rampTable();
    // Two rows after 256 must leave two, which rules out appending or overwriting in place.
    table.applyRows({{1, 2, 3}, {4, 5, 6}});
    ASSERT_EQ(table.rows().size(), 2u);
    EXPECT_EQ(table.colors().size(), 2u);
    EXPECT_EQ(table.rows()[1], (ColorRow{4, 5, 6}));
}

TEST(ApplyRows, RefusesComponentsThatCannotBecomeBytes) {
    // With the accepted values in the packed pixel cases this brackets the limits: -0.5 and 255.9
    // pass because dropping the fraction gives 0 and 255, while -1.0 and 256.0 do not.
    const double bad[] = {std::nan(""),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          -1.0,
                          256.0,
                          300.0,
                          -5.0};
    for (double component : bad) {
        PlotColorTable table = rampTable();
        for (std::size_t channel = 0; channel < 3; ++channel) {
            ColorRow row{10, 20, 30};
            row[channel] = component;
            // The bad row stands behind a good one, so a call that stored rows while still
            // checking them would leave a changed table. The three channels share one table, which
            // works only because a refused call leaves it as it was.
            EXPECT_THROW(table.applyRows({{0, 0, 0}, row}), std::invalid_argument) << component;
            EXPECT_EQ(table, rampTable()) << "table changed by a refused call";
        }
    }
}

struct PixelCase {
    ColorRow row;
    std::array<std::uint8_t, 4> bytes;
};

TEST(PackedPixel, BytesInMemoryAre255RedGreenBlue) {
    const PixelCase cases[] = {
        {{10, 0, 121}, {0xFF, 0x0A, 0x00, 0x79}},
        {{0, 0, 0}, {0xFF, 0x00, 0x00, 0x00}},  // black is not "no row"
        {{255, 255, 255}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {{10.9, 0.5, 121.99}, {0xFF, 0x0A, 0x00, 0x79}},  // fractions dropped
        {{-0.5, 255.9, 128}, {0xFF, 0x00, 0xFF, 0x80}},   // just inside the byte range
    };
    for (const PixelCase& c : cases) {
        PlotColorTable table;
        // The row under test is at index 1, so a lookup that ignored the index would return the
        // filler row.
        table.applyRows({{1, 1, 1}, c.row});
        const std::uint32_t pixel = table.packedPixel(1);
        EXPECT_NE(pixel, 0u);
        EXPECT_EQ(bytesOf(pixel), c.bytes) << c.row[0] << "," << c.row[1] << "," << c.row[2];
    }
    // The numeric value depends on the byte order, so it is checked on little-endian machines
    // only: 255 + 2560 + 0 + 121 * 16777216 = 2030045951.
    if constexpr (std::endian::native == std::endian::little) {
        PlotColorTable table;
        table.applyRows({{10, 0, 121}});
        EXPECT_EQ(table.packedPixel(0), 255u + 10u * 256u + 0u * 65536u + 121u * 16777216u);
    }
}

TEST(PackedPixel, IndexesOutsideTheTableGiveZero) {
    const PlotColorTable table = rampTable();
    // The extreme values catch an index cut down to 32 bits: the smallest would become 0, which is
    // a valid row.
    for (std::int64_t index : {std::int64_t{-1}, std::int64_t{256}, std::int64_t{1000},
                               std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_EQ(table.packedPixel(index), 0u) << index;
    }
    EXPECT_EQ(bytesOf(table.packedPixel(255)), (std::array<std::uint8_t, 4>{0xFF, 255, 0, 127}));
    EXPECT_EQ(PlotColorTable().packedPixel(0), 0u);
}

TEST(PackedPixels, RunFromTheLastRowToRowZero) {
    const PlotColorTable table = rampTable();
    // Position p shows row 255 - p, and the end of the range is exclusive.
    const auto whole = table.packedPixels(0, 256);
    ASSERT_EQ(whole.size(), 256u);
    for (std::int64_t p = 0; p < 256; ++p)
        EXPECT_EQ(whole[std::size_t(p)], table.packedPixel(255 - p)) << p;

    // Position 256 would be row -1, so it gets 0; the length follows the range asked for, not the
    // table.
    const auto beyond = table.packedPixels(0, 257);
    ASSERT_EQ(beyond.size(), 257u);
    EXPECT_EQ(beyond.back(), 0u);

    const auto before = table.packedPixels(-1, 1);  // rows 256 (none) and 255
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0], 0u);
    EXPECT_EQ(before[1], table.packedPixel(255));

    // An empty or reversed range gives no pixels and is not an error.
    EXPECT_TRUE(table.packedPixels(5, 5).empty());
    EXPECT_TRUE(table.packedPixels(7, 3).empty());
    EXPECT_TRUE(PlotColorTable().packedPixels(0, 0).empty());
    EXPECT_EQ(PlotColorTable().packedPixels(0, 3), (std::vector<std::uint32_t>{0, 0, 0}));
}

// The row's colour as QImage::pixel reports it for an opaque image, since qRgb sets alpha to 255.
QRgb rgbOfRow(const PlotColorTable& table, std::size_t row) {
    const ColorRow& r = table.rows()[row];
    return qRgb(int(r[0]), int(r[1]), int(r[2]));
}

TEST(ColorBarImage, VerticalBarShowsTheLastRowOnTop) {
    const PlotColorTable table = rampTable();
    const std::optional<QImage> image = table.colorBarImage(false);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width(), 1);
    EXPECT_EQ(image->height(), 256);
    // One pixel of 4 bytes per line, so the lines follow each other without padding.
    EXPECT_EQ(image->bytesPerLine(), 4);
    EXPECT_FALSE(image->hasAlphaChannel());
    for (int y = 0; y < 256; ++y) {
        EXPECT_EQ(image->pixel(0, y), rgbOfRow(table, std::size_t(255 - y))) << y;
        EXPECT_EQ(qAlpha(image->pixel(0, y)), 255);
    }
}

TEST(ColorBarImage, HorizontalBarShowsTheLastRowAtTheLeft) {
    const PlotColorTable table = rampTable();
    const std::optional<QImage> image = table.colorBarImage(true);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width(), 256);
    EXPECT_EQ(image->height(), 1);
    // 256 pixels of 4 bytes each; the pixel order is that of the vertical bar, with only width and
    // height exchanged.
    EXPECT_EQ(image->bytesPerLine(), 1024);
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(image->pixel(x, 0), rgbOfRow(table, std::size_t(255 - x))) << x;
}

TEST(ColorBarImage, NoneForATableWithoutColours) {
    EXPECT_FALSE(PlotColorTable().colorBarImage(false).has_value());
    EXPECT_FALSE(PlotColorTable().colorBarImage(true).has_value());
}

TEST(ImageFromPackedPixels, LaysOutRowsFromTheTopAndDrawsZeroBlack) {
    PlotColorTable table;
    table.applyRows({{10, 0, 121}, {255, 128, 1}, {0, 0, 0}});
    // Pixel (x, y) is at index y * 3 + x, so (1, 1) is index 4. The 0 at index 2 and the packed
    // black row at index 3 are different values that must both draw as black.
    const std::vector<std::uint32_t> pixels{table.packedPixel(0), table.packedPixel(1), 0,
                                            table.packedPixel(2), table.packedPixel(1), table.packedPixel(0)};
    const std::optional<QImage> image = corvelian::imageFromPackedPixels(pixels, 3, 2);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixel(0, 0), qRgb(10, 0, 121));
    EXPECT_EQ(image->pixel(1, 0), qRgb(255, 128, 1));
    EXPECT_EQ(image->pixel(2, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image->pixel(0, 1), qRgb(0, 0, 0));
    EXPECT_EQ(image->pixel(1, 1), qRgb(255, 128, 1));
    EXPECT_EQ(image->pixel(2, 1), qRgb(10, 0, 121));
}

TEST(ImageFromPackedPixels, NoneWhenSizesDoNotFit) {
    const std::vector<std::uint32_t> six(6, 0xFFFFFFFFu);
    struct Size {
        int width, height;
    };
    // The product alone does not decide: -1 x -6 and -2 x -3 also give 6 and must still be
    // refused. 2 x 2 needs too few pixels and 4 x 2 too many.
    for (Size s : {Size{2, 2}, Size{4, 2}, Size{0, 6}, Size{6, 0}, Size{-1, -6}, Size{-2, -3}}) {
        EXPECT_FALSE(corvelian::imageFromPackedPixels(six, s.width, s.height).has_value())
            << s.width << "x" << s.height;
    }
    // Here the count does fit, 0 pixels for 0 x 0, yet there is no image.
    EXPECT_FALSE(corvelian::imageFromPackedPixels({}, 0, 0).has_value());
}

}  // namespace
