/*
 * Sorts the themes into dark and light and picks each named colour by that one test.
 */
#include "app/plotdata/PlotThemeColors.h"

namespace corvelian {
namespace {

bool isDark(PlotTheme theme) {
    // None counts as dark, which matches the translucent black plate that plateColor gives it; the
    // three colour functions rely on this grouping to stay consistent.
    return theme == PlotTheme::black || theme == PlotTheme::none;
}

}  // namespace

tessel::Color themeTextColor(PlotTheme theme) {
    return tessel::Color(isDark(theme) ? tessel::ColorCase::macOsWhite : tessel::ColorCase::macOsBlack);
}

tessel::Color themeGridColor(PlotTheme theme) {
    return tessel::Color(isDark(theme) ? tessel::ColorCase::macOsDarkGray : tessel::ColorCase::macOsLightGray);
}

tessel::Color themeSymbolOutlineColor(PlotTheme theme) {
    return tessel::Color(isDark(theme) ? tessel::ColorCase::macOsGray : tessel::ColorCase::macOsDarkGray);
}

}  // namespace corvelian
