#pragma once

#include "app/colortables/PlotColorTable.h"

#include <QColor>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvelian {

// The 20 predefined colour tables the plots name, by code. Each knows its
// family and its number in that family and loads through PlotColorTable.
enum class PlotCT : int {
    idlBWLinear = 0,           // "IDL: B-W LINEAR"               IDL 0
    idlBlueWhite = 1,          // "IDL: Blue/White"               IDL 1
    idlGreenRedBlueWhite = 2,  // "IDL: Green-Red-Blue-White"     IDL 2
    idlGreenPink = 3,          // "IDL: Green-Pink"               IDL 10
    idlBlueRed = 4,            // "IDL: Blue-Red"                 IDL 11
    idl16Level = 5,            // "IDL: 16 Level"                 IDL 12
    idlRainbow = 6,            // "IDL: IDL Rainbow"              IDL 13
    idl33 = 7,                 // "IDL: 33"                       IDL 33
    gmtHaxby = 8,              // "GMT: Haxby"                    gmt 7
    gmtHot = 9,                // "GMT: Hot"                      gmt 8
    gmtNoGreen = 10,           // "GMT: No Green"                 gmt 10
    gmtPanoply = 11,           // "GMT: Panoply"                  gmt 12
    gmtPolar = 12,             // "GMT: Polar"                    gmt 13
    gmtRainbow = 13,           // "GMT: Rainbow"                  gmt 14
    gmtWysiwyg = 14,           // "GMT: WYSIWYG"                  gmt 21
    brewerPuBuGn = 15,         // "Brewer: PuBuGn (Sequential)"   brewer 17
    brewerRdBu = 16,           // "Brewer: RdBu (Diverging)"      brewer 21
    brewerSpectral = 17,       // "Brewer: Spectral (Diverging)"  brewer 30
    kwnaMinTop = 18,           // "KWNA: Min-Top"                 kwna 11
    qvtCyanotype01 = 19,       // "QVT: Cyanotype 01"             qvt 16
};

inline constexpr int plotCTCount = 20;

// The 20 tables in code order.
std::array<PlotCT, plotCTCount> allPlotCTs();

constexpr int code(PlotCT table) {
    return static_cast<int>(table);
}

// The table of a code 0 to 19; none for any other integer.
std::optional<PlotCT> plotCTFromCode(long long code);

// "IDL: IDL Rainbow" and so on.
std::string_view description(PlotCT table);
// The loader's family key ("IDL", "gmt", "brewer", "kwna", "qvt") and the table's number in it.
std::string_view familyKey(PlotCT table);
std::int64_t tableNumber(PlotCT table);

// The table, loaded anew on every call (the loader writes its verbose line each time).
PlotColorTable colorTable(PlotCT table);

// The colour of one row, from a fresh load; none when the row is outside the table.
std::optional<QColor> colorAt(PlotCT table, std::int64_t row);

}  // namespace corvelian
