/*
 * Generates the tables of three families from short lists of colours and hands each family out by
 * reference. Each table function passes anchor rows, bands or channel breakpoints to the rules in
 * colortablerules, which return 256 rows of red, green and blue. The accessors at the end hold one
 * static map each, so the generators run on an accessor's first call and later calls share the
 * result. The keys in those maps are the numbers that findColorTable looks up.
 */
#include "app/colortables/ColorTableFamilies.h"
#include "app/colortables/ColorTableRules.h"

// The Brewer, KWNA and QVT families. The Brewer tables spread the published
// ColorBrewer scheme colours over the rows, blending neighbouring colours
// linearly (rounded to the nearest whole number), and hold the last colour
// from its row to row 255.
namespace corvelian {
namespace {

using namespace colortablerules;

// 17: PuBuGn, sequential, 9 classes.
ColorTableRows puBuGn() {
    // The anchors stand at the whole part of 256·k/9 for k from 0 to 8, and a tenth one repeats
    // the last colour at row 255 so that the blend has an end point. Halves go up: row 14 is
    // midway between the first two anchors, where the exact 245.5, 236.5, 245.5 become 246, 237,
    // 246.
    return anchoredBlend({{0, {255, 247, 251}},
                          {28, {236, 226, 240}},
                          {56, {208, 209, 230}},
                          {85, {166, 189, 219}},
                          {113, {103, 169, 207}},
                          {142, {54, 144, 192}},
                          {170, {2, 129, 138}},
                          {199, {1, 108, 89}},
                          {227, {1, 70, 54}},
                          {255, {1, 70, 54}}},
                         Rounding::nearest);
}

// 21: RdBu, diverging, 11 classes.
ColorTableRows rdBu() {
    // The neutral colour stands at row 116 rather than in the middle of the table, because the
    // last colour already starts at row 233 and fills the rest. Row 35 lies halfway between the
    // anchors at 23 and 47 and becomes (196, 60, 60).
    return anchoredBlend({{0, {103, 0, 31}},
                          {23, {178, 24, 43}},
                          {47, {214, 96, 77}},
                          {70, {244, 165, 130}},
                          {93, {253, 219, 199}},
                          {116, {247, 247, 247}},
                          {139, {209, 229, 240}},
                          {163, {146, 197, 222}},
                          {186, {67, 147, 195}},
                          {209, {33, 102, 172}},
                          {233, {5, 48, 97}},
                          {255, {5, 48, 97}}},
                         Rounding::nearest);
}

// 30: Spectral, diverging, 11 classes.
ColorTableRows spectral() {
    // The anchor rows are the same as in rdBu, so a given row lies in the same step of either
    // scheme. Row 128 is 12/23 of the way from row 116 to row 139: 241.96, 249.78 and 170.65 round
    // to (242, 250, 171).
    return anchoredBlend({{0, {158, 1, 66}},
                          {23, {213, 62, 79}},
                          {47, {244, 109, 67}},
                          {70, {253, 174, 97}},
                          {93, {254, 224, 139}},
                          {116, {255, 255, 191}},
                          {139, {230, 245, 152}},
                          {163, {171, 221, 164}},
                          {186, {102, 194, 165}},
                          {209, {50, 136, 189}},
                          {233, {94, 79, 162}},
                          {255, {94, 79, 162}}},
                         Rounding::nearest);
}

// KWNA 11: Min-Top, eight bands of 32 rows.
ColorTableRows minTop() {
    // Both ends of a band are inclusive and nothing is blended: row 31 is pure red and row 32
    // already orange. The bands must join without a gap, since runs() leaves a row that no band
    // covers black.
    return runs({{0, 31, {255, 0, 0}},
                 {32, 63, {255, 179, 0}},
                 {64, 95, {255, 255, 0}},
                 {96, 127, {204, 255, 0}},
                 {128, 159, {0, 255, 0}},
                 {160, 191, {77, 255, 219}},
                 {192, 223, {179, 255, 237}},
                 {224, 255, {179, 179, 255}}});
}

// QVT 16: Cyanotype 01, black through dark and middle blues to white. Greys up
// to row 4; blue first reaches 255 at row 171, green at row 251, red at row 255.
// Rounding down keeps each channel below its top until that row.
ColorTableRows cyanotype() {
    // Red is not monotonic: it drops from 6 at row 16 to 0 at row 32 and starts to rise again only
    // after row 64. Blue dips by one between its late breakpoints, and rounding down makes each
    // dip start at once: 255 appears at rows 171, 224 and 255 only, with 254 in all the rows
    // between them.
    return fromChannels(breakpoints({{0, 0},
                                     {4, 4},
                                     {16, 6},
                                     {32, 0},
                                     {64, 0},
                                     {96, 14},
                                     {128, 43},
                                     {160, 80},
                                     {192, 131},
                                     {224, 191},
                                     {240, 223},
                                     {255, 255}},
                                    Rounding::down),
                        breakpoints({{0, 0},
                                     {4, 4},
                                     {16, 18},
                                     {32, 40},
                                     {64, 81},
                                     {96, 118},
                                     {128, 152},
                                     {160, 184},
                                     {192, 212},
                                     {224, 235},
                                     {240, 246},
                                     {251, 255},
                                     {255, 255}},
                                    Rounding::down),
                        breakpoints({{0, 0},
                                     {4, 4},
                                     {16, 34},
                                     {32, 78},
                                     {64, 148},
                                     {96, 201},
                                     {128, 229},
                                     {160, 250},
                                     {171, 255},
                                     {192, 254},
                                     {224, 255},
                                     {240, 254},
                                     {255, 255}},
                                    Rounding::down));
}

}  // namespace

// The reference stays valid for as long as the static map lives, so callers may keep pointers to
// its rows.
const ColorTableFamily& brewerColorTables() {
    static const ColorTableFamily family{{17, puBuGn()}, {21, rdBu()}, {30, spectral()}};
    return family;
}

// A number has a meaning only together with its family: 11 is also a number in the IDL family,
// with its own entry there.
const ColorTableFamily& kwnaColorTables() {
    static const ColorTableFamily family{{11, minTop()}};
    return family;
}

// Any number other than 16 gives null from findColorTable, and PlotColorTable then falls back to
// its default table.
const ColorTableFamily& qvtColorTables() {
    static const ColorTableFamily family{{16, cyanotype()}};
    return family;
}

}  // namespace corvelian
