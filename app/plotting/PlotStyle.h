#pragma once

#include "app/plotdata/PlotThemeColors.h"

#include <QFont>
#include <QPen>

#include <optional>
#include <vector>

class QPaintDevice;

namespace corvelian {

// Plot geometry is in points, and a point is one logical pixel on screen and
// one point on a PDF page, so a figure looks the same in both. Plain texts
// (tick numbers) use pixel-sized fonts; rich texts are laid out for
// textLayoutDevice(), a device of 72 dots per inch.

// DejaVu Sans at `points`, named explicitly so that figures render alike everywhere.
QFont plotFont(double points = plotFontSize);

// The device rich texts are laid out for: 72 dots per inch. GUI thread only.
const QPaintDevice* textLayoutDevice();

// A solid pen of `width` points, or dashed by `dashPattern` (lengths in points,
// on and off in turn); an empty or all-zero pattern draws solid.
QPen plotPen(const QColor& color, double width, const std::optional<std::vector<double>>& dashPattern = std::nullopt);

}  // namespace corvelian
