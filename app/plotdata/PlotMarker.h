#pragma once

#include "Tessel/AxisTitle.h"
#include "Tessel/Color.h"

#include <QColor>
#include <QString>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace corvelian {

// A reference mark a computation puts into its plot data: a point, a label,
// a vertical or horizontal line segment, or a box. A plot draws each marker
// as one series whose records come from markerValue.
struct PlotMarker {
    // In this order; records reported: symbol 1, label 1, verticalLine 2
    // (x, yRange[0]) and (x, yRange[1]), horizontalLine 2 (xRange[0], y) and
    // (xRange[1], y), box 0.
    enum class MarkerType { symbol, label, verticalLine, horizontalLine, box };

    MarkerType type = MarkerType::symbol;
    double x = 0;                // of a symbol or label; of a vertical line
    double y = 0;                // of a symbol or label; of a horizontal line
    std::vector<double> xRange;  // the two ends of a horizontal line
    std::vector<double> yRange;  // the two ends of a vertical line
    std::optional<QString> label;
    std::optional<tessel::AttributedTitle> attributedLabel;  // preferred over label
    std::optional<tessel::Color> color;                      // of the marker and of its plain label
    std::optional<QColor> nsColor;                           // used when color is none
    bool rotate = false;
    float lineWidth = 1;
    std::optional<std::vector<double>> dashPattern;  // of a line marker, in points

    // A vertical line at x over yRange: no x range, y 0, no attributed label, not rotated.
    static PlotMarker verticalLine(float x, std::span<const float> yRange, std::optional<QString> label,
                                   std::optional<tessel::Color> color, std::optional<QColor> nsColor, float lineWidth,
                                   std::optional<std::vector<double>> dashPattern);

    // The number of records the marker's type reports.
    std::size_t recordCount() const;

    // Field 0 (x) or 1 (y) of a record; none for another field, for any
    // field of a box, and for a record beyond what the marker holds.
    std::optional<double> markerValue(int field, std::size_t index) const;

    // The marker's colour: `color` painted, else `nsColor`, else none.
    std::optional<QColor> markerColor() const;

    // The label as drawn: the attributed label as it is; else the plain label
    // in the plots' font and the marker's colour (an invalid QColor when it
    // has none: the plot's default text colour); none without a label.
    std::optional<tessel::AttributedTitle> labelLayer() const;
};

}  // namespace corvelian
