#pragma once

#include "app/colortables/ColorTableFamilies.h"

#include <array>
#include <initializer_list>

// The rules from which the built-in tables are generated. All arithmetic is
// on whole numbers, so every rounding mode is exact.
namespace corvelian::colortablerules {

using Channel = std::array<int, 256>;

struct Rgb {
    int red;
    int green;
    int blue;
};

// How a value between two breakpoints is made whole.
enum class Rounding {
    down,         // largest whole number not above the exact value
    up,           // smallest whole number not below it
    towardStart,  // start value plus the change truncated toward zero
    nearest,      // nearest whole number, an exact half to the larger one
};

struct Breakpoint {
    int row;
    int value;
};

// A channel running linearly between breakpoints (first at row 0, last at row 255, rows ascending).
Channel breakpoints(std::initializer_list<Breakpoint> points, Rounding rounding);

// `count` consecutive rows that each add `delta` to the previous row's value.
struct Difference {
    int count;
    int delta;
};

// A channel given by its value at row 0 and the differences of rows 1 to 255.
Channel differences(int start, std::initializer_list<Difference> terms);

// Rows `first` to `last` (inclusive) all of one colour.
struct Run {
    int first;
    int last;
    Rgb color;
};

ColorTableRows runs(std::initializer_list<Run> runs);

// The 256 rows divided into as many slices as there are colours: row i lies in
// slice n·i/255 (whole part), row 255 in the last slice.
ColorTableRows slices(std::initializer_list<Rgb> colors);

// Colours standing at the given rows, every channel a breakpoint rule through them.
struct Anchor {
    int row;
    Rgb color;
};
ColorTableRows anchoredBlend(std::initializer_list<Anchor> anchors, Rounding rounding);

ColorTableRows fromChannels(const Channel& red, const Channel& green, const Channel& blue);

}  // namespace corvelian::colortablerules
