#pragma once

#include "Tessel/AxisTitle.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace corvelian {

// One axis of a plot as the annotations see it: where its visible range
// starts, how long it is, and whether it is logarithmic.
struct AxisSpan {
    double location = 0;
    double length = 1;
    bool logarithmic = false;
};

// A piece of text anchored at a point of a figure: a plain value that the
// computations make (on their task) and the plots draw (on the GUI thread).
// What a plot draws for it belongs to the plot's graph, not to the record.
class PlotAnnotation {
public:
    // Which corner of the text sits at the anchor: top → top left,
    // bottom and left → bottom left, right → bottom right.
    enum class Alignment { top, bottom, left, right };
    // data: the location is in data units; normal: fractions (x, y) of the
    // visible ranges, 0 at their start and 1 at their end.
    enum class Coordinates { data, normal };

    PlotAnnotation(std::vector<double> location, Coordinates coordinates, QColor color, std::optional<QString> label,
                   std::optional<tessel::AttributedTitle> attributedLabel, float fontSize, Alignment alignment);

    std::vector<double> location;
    QColor color;         // colour of a plain label
    float fontSize = 12;  // points, of a plain label
    std::optional<QString> label;
    std::optional<tessel::AttributedTitle> attributedLabel;  // drawn when there is no plain label
    Alignment alignment = Alignment::bottom;
    Coordinates coordinates = Coordinates::data;

    // The text that is drawn: the plain label in `color` at `fontSize`, else
    // the attributed label as it is; none without either.
    std::optional<tessel::AttributedTitle> drawnText() const;
};

using PlotAnnotations = std::vector<PlotAnnotation>;

// A location given as fractions of the visible ranges, in data units:
// L + f·D on a linear axis, 10^(log10 L + f·log10((L + D)/L)) on a
// logarithmic one. None for a location of fewer than two values.
std::optional<std::array<double, 2>> dataLocation(std::span<const double> location, const AxisSpan& x,
                                                  const AxisSpan& y);

}  // namespace corvelian
