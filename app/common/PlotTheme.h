#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace corvelian {

// The colour scheme of the plots, kept in the preferences as its integer code.
enum class PlotTheme : int {
    black = 0,
    white = 1,
    print = 2,  // drawn as white
    none = 3,   // no theme
};

// The theme of an integer code 0 to 3; no theme for any other integer.
std::optional<PlotTheme> plotThemeFromCode(long long code);

constexpr int code(PlotTheme theme) {
    return static_cast<int>(theme);
}

// "Black Theme", "White Theme", "Print Theme", "None".
std::string_view description(PlotTheme theme);

inline constexpr std::array<PlotTheme, 4> allPlotThemes = {PlotTheme::black, PlotTheme::white, PlotTheme::print,
                                                           PlotTheme::none};

}  // namespace corvelian
