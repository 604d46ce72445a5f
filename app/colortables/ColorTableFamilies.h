#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

// The built-in colour-table families. A family maps a table number to its
// rows; every built-in table has 256 rows of red, green and blue, each a whole
// number from 0 to 255 held as a double. Each family is built on its first
// request, once per process (thread-safe), and never changes afterwards; a
// lookup hands out the stored rows, not a copy.
namespace corvelian {

// Red, green, blue on the 0 to 255 scale.
using ColorRow = std::array<double, 3>;
using ColorTableRows = std::vector<ColorRow>;
using ColorTableFamily = std::map<std::int64_t, ColorTableRows>;

const ColorTableFamily& idlColorTables();     // "IDL": 0, 1, 2, 10, 11, 12, 13, 33, 38, 47, 48
const ColorTableFamily& gmtColorTables();     // "gmt": 7, 8, 10, 12, 13, 14, 21
const ColorTableFamily& brewerColorTables();  // "brewer": 17, 21, 30
const ColorTableFamily& kwnaColorTables();    // "kwna": 11
const ColorTableFamily& qvtColorTables();     // "qvt": 16

// The rows of a table, or null when the family has no such number.
inline const ColorTableRows* findColorTable(const ColorTableFamily& family, std::int64_t number) {
    const auto it = family.find(number);
    return it == family.end() ? nullptr : &it->second;
}

}  // namespace corvelian
