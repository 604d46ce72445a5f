#pragma once

#include "app/common/PlotTheme.h"

#include <qcustomplot.h>

#include <QColor>

namespace corvelian {

// The symbol shapes of the plots by code: 1 ellipse, 2 cross, 3 star (five
// points), 4 triangle, 5 pentagon, 6 hexagon; any other code a rectangle.
enum class PlotSymbolShape { rectangle, ellipse, cross, star, triangle, pentagon, hexagon };
PlotSymbolShape plotSymbolShape(int code);

// A symbol of `shape` and `size` points, filled with `fill` (none: unfilled)
// and outlined by `outline` at width 1 (none: no outline).
QCPScatterStyle plotSymbol(PlotSymbolShape shape, double size, const std::optional<QColor>& fill,
                           const std::optional<QColor>& outline);

// The data-point symbol of the plots: the shape of `code`, 8 × 8 points, filled
// with `fillColor` and outlined in the theme's symbol outline colour.
QCPScatterStyle makePlotSymbol(const QColor& fillColor, PlotTheme theme, int code);

}  // namespace corvelian
