#pragma once

#include "Tessel/Color.h"
#include "app/common/PlotTheme.h"

#include <QColor>

namespace corvelian {

// The colours a figure takes from its theme. Black and none draw light on
// dark, white and print dark on light.
//   text, ticks and axis lines: macOsWhite on black and none, macOsBlack on white and print
//   grid lines:                 macOsDarkGray, respectively macOsLightGray
//   outline of plot symbols:    macOsGray, respectively macOsDarkGray
tessel::Color themeTextColor(PlotTheme theme);
tessel::Color themeGridColor(PlotTheme theme);
tessel::Color themeSymbolOutlineColor(PlotTheme theme);

// The colour to paint a named colour with.
inline QColor toQColor(const tessel::Color& color) {
    return color.nsColor().toQColor();
}

// The size of the plots' text, in points: axis numbers, labels without a size of their own.
inline constexpr double plotFontSize = 12;

}  // namespace corvelian
