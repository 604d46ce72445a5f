/*
 * Generates the tables of the "gmt" family and keeps them in one static map that is filled on
 * first use. Stepped tables come from slices, smooth ones from breakpoint channels that all round
 * down, and the hue ramp is computed row by row. One table combines two rules by overwriting part
 * of a sliced table with a channel.
 */
#include "app/colortables/ColorTableFamilies.h"
#include "app/colortables/ColorTableRules.h"

namespace corvelian {
namespace {

using namespace colortablerules;

// 7: Haxby, 32 slices of 8 rows.
ColorTableRows haxby() {
    // The order of the list is the order of the rows: with 32 colours, row 7 gives 224/255 = 0 and
    // row 8 gives 256/255 = 1, so the second colour starts at row 8.
    return slices({{10, 0, 121},    {40, 0, 150},    {20, 5, 175},    {0, 10, 200},    {0, 25, 212},    {0, 40, 224},
                   {26, 102, 240},  {13, 129, 248},  {25, 175, 255},  {50, 190, 255},  {68, 202, 255},  {97, 225, 240},
                   {106, 235, 225}, {124, 235, 200}, {138, 236, 174}, {172, 245, 168}, {205, 255, 162}, {223, 245, 141},
                   {240, 236, 121}, {247, 215, 104}, {255, 189, 87},  {255, 160, 69},  {244, 117, 75},  {238, 80, 78},
                   {255, 90, 90},   {255, 124, 124}, {255, 158, 158}, {245, 179, 174}, {255, 196, 196}, {255, 215, 215},
                   {255, 235, 235}, {255, 255, 255}});
}

// 8: Hot, black to red to yellow to white. Ramps round down on rising and falling segments alike.
ColorTableRows hot() {
    // The channels rise one after another: red is full at row 95, green leaves 0 after row 96 and
    // blue after row 192. Row 48 has red 255·48/95 = 128.8, stored as 128.
    return fromChannels(breakpoints({{0, 0}, {95, 255}, {255, 255}}, Rounding::down),
                        breakpoints({{0, 0}, {96, 0}, {191, 255}, {255, 255}}, Rounding::down),
                        breakpoints({{0, 0}, {192, 0}, {255, 255}}, Rounding::down));
}

// 10: No Green, 16 slices of 16 rows.
ColorTableRows noGreen() {
    // The halves meet without a transition: row 127 is the last pale cyan row and row 128 the
    // first yellow one.
    return slices({{32, 96, 255},
                   {32, 159, 255},
                   {32, 191, 255},
                   {0, 207, 255},
                   {42, 255, 255},
                   {85, 255, 255},
                   {127, 255, 255},
                   {170, 255, 255},
                   {255, 255, 84},
                   {255, 240, 0},
                   {255, 191, 0},
                   {255, 168, 0},
                   {255, 138, 0},
                   {255, 112, 0},
                   {255, 77, 0},
                   {255, 0, 0}});
}

// 12: Panoply, 16 slices of 16 rows.
ColorTableRows panoply() {
    return slices({{4, 14, 216},
                   {32, 80, 255},
                   {65, 150, 255},
                   {109, 193, 255},
                   {134, 217, 255},
                   {156, 238, 255},
                   {175, 245, 255},
                   {206, 255, 255},
                   {255, 254, 71},
                   {255, 235, 0},
                   {255, 196, 0},
                   {255, 144, 0},
                   {255, 72, 0},
                   {255, 0, 0},
                   {213, 0, 0},
                   {158, 0, 0}});
}

// 13: Polar, blue to white to red.
ColorTableRows polar() {
    // Rows 127 and 128 are both pure white. Rounding down makes the falling side drop faster at
    // first: row 1 has red and green at 2, but row 129 has green and blue at 255 - 3 = 252.
    return fromChannels(breakpoints({{0, 0}, {127, 255}, {255, 255}}, Rounding::down),
                        breakpoints({{0, 0}, {127, 255}, {128, 255}, {255, 0}}, Rounding::down),
                        breakpoints({{0, 255}, {128, 255}, {255, 0}}, Rounding::down));
}

// 14: Rainbow, a hue ramp of whole degrees from 300 (magenta) at row 0 to 2 at row 254,
// each changing channel ⌊4.25·d⌋ = ⌊17·d/4⌋ for d whole degrees. Row 255 is (255, 4, 0).
ColorTableRows rainbow() {
    ColorTableRows rows;
    rows.reserve(256);
    auto ramp = [](int degrees) -> double {
        // Each branch below passes 0 to 60 degrees, so the result runs from 0 to 255 and the
        // division of a non-negative number rounds down.
        const int floored = 17 * degrees / 4;
        return floored;
    };
    for (int row = 0; row < 255; ++row) {
        // Row 50 gives 300 - 58 = 242 and the colour (8, 0, 255); row 51 gives exactly 240, pure
        // blue. Neighbouring branches agree at their common hue, so the ramp has no jump there.
        const int hue = 300 - 300 * row / 255;
        if (hue >= 240) {
            rows.push_back({ramp(hue - 240), 0, 255});
        } else if (hue >= 180) {
            rows.push_back({0, ramp(240 - hue), 255});
        } else if (hue >= 120) {
            rows.push_back({0, 255, ramp(hue - 120)});
        } else if (hue >= 60) {
            rows.push_back({ramp(120 - hue), 255, 0});
        } else {
            rows.push_back({255, ramp(hue), 0});
        }
    }
    // The formula would give hue 0 and green 0 for this row; it gets the value of one degree
    // instead, ramp(1) = 4.
    rows.push_back({255, 4, 0});
    return rows;
}

// 21: WYSIWYG, 20 slices of 12 or 13 rows; the last slice has a blue ramp from 255 down to 225.
ColorTableRows wysiwyg() {
    ColorTableRows rows = slices({{64, 0, 64},    {64, 0, 192},   {0, 64, 255},   {0, 128, 255},   {0, 160, 255},
                                  {64, 192, 255}, {64, 224, 255}, {64, 255, 255}, {64, 255, 192},  {64, 255, 64},
                                  {128, 255, 64}, {192, 255, 64}, {255, 255, 64}, {255, 224, 64},  {255, 160, 64},
                                  {255, 96, 64},  {255, 32, 64},  {255, 96, 192}, {255, 160, 255}, {255, 224, 255}});
    // Row 243 is where the last slice begins: 20·242/255 is 18.98 and 20·243/255 is 19.06. The
    // rising segment before it only fills the channel and is not used.
    const Channel blue = breakpoints({{0, 0}, {243, 255}, {255, 225}}, Rounding::down);
    // Only blue is replaced, so red and green keep the slice colour. Blue runs 255, 252, 250 and
    // so on, as 2.5 per row rounds down.
    for (std::size_t row = 243; row < 256; ++row)
        rows[row][2] = blue[row];
    return rows;
}

}  // namespace

const ColorTableFamily& gmtColorTables() {
    static const ColorTableFamily family{
        {7, haxby()}, {8, hot()}, {10, noGreen()}, {12, panoply()}, {13, polar()}, {14, rainbow()}, {21, wysiwyg()},
    };
    return family;
}

}  // namespace corvelian
