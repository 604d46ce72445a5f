/*
 * Maps each PlotCT to its text, family and number through one constant table, and loads the
 * colours from that family and number. The lookups go through entry, and colorTable and colorAt
 * build on them.
 */
#include "app/plotdata/PlotCT.h"

namespace corvelian {
namespace {

struct TableEntry {
    std::string_view description;
    std::string_view family;
    std::int64_t number;
};

// A row's position is its PlotCT code, so the rows must keep the enum's order: code 6 finds number
// 13 of family IDL. Too many rows fail to compile, but a missing one would leave a last entry with
// empty texts and number 0.
constexpr std::array<TableEntry, plotCTCount> tables = {{
    {"IDL: B-W LINEAR", "IDL", 0},
    {"IDL: Blue/White", "IDL", 1},
    {"IDL: Green-Red-Blue-White", "IDL", 2},
    {"IDL: Green-Pink", "IDL", 10},
    {"IDL: Blue-Red", "IDL", 11},
    {"IDL: 16 Level", "IDL", 12},
    {"IDL: IDL Rainbow", "IDL", 13},
    {"IDL: 33", "IDL", 33},
    {"GMT: Haxby", "gmt", 7},
    {"GMT: Hot", "gmt", 8},
    {"GMT: No Green", "gmt", 10},
    {"GMT: Panoply", "gmt", 12},
    {"GMT: Polar", "gmt", 13},
    {"GMT: Rainbow", "gmt", 14},
    {"GMT: WYSIWYG", "gmt", 21},
    {"Brewer: PuBuGn (Sequential)", "brewer", 17},
    {"Brewer: RdBu (Diverging)", "brewer", 21},
    {"Brewer: Spectral (Diverging)", "brewer", 30},
    {"KWNA: Min-Top", "kwna", 11},
    {"QVT: Cyanotype 01", "qvt", 16},
}};

const TableEntry& entry(PlotCT table) {
    // The index is not checked here, so the table must be one of the enumerators; plotCTFromCode
    // keeps other integers out.
    return tables[static_cast<std::size_t>(code(table))];
}

}  // namespace

std::array<PlotCT, plotCTCount> allPlotCTs() {
    std::array<PlotCT, plotCTCount> all{};
    for (int i = 0; i < plotCTCount; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<PlotCT>(i);
    return all;
}

std::optional<PlotCT> plotCTFromCode(long long code) {
    if (code < 0 || code >= plotCTCount) return std::nullopt;
    return static_cast<PlotCT>(code);
}

std::string_view description(PlotCT table) {
    return entry(table).description;
}

std::string_view familyKey(PlotCT table) {
    return entry(table).family;
}

std::int64_t tableNumber(PlotCT table) {
    return entry(table).number;
}

PlotColorTable colorTable(PlotCT table) {
    return PlotColorTable(tableNumber(table), familyKey(table));
}

std::optional<QColor> colorAt(PlotCT table, std::int64_t row) {
    // The local keeps the table alive while its rows are read. To read many rows, hold one
    // colorTable result instead of calling this for each, which loads the table every time.
    const PlotColorTable loaded = colorTable(table);
    const auto& colors = loaded.colors();
    if (row < 0 || static_cast<std::size_t>(row) >= colors.size()) return std::nullopt;
    const TableColor& color = colors[static_cast<std::size_t>(row)];
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
}

}  // namespace corvelian
