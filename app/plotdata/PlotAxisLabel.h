#pragma once

#include <QColor>
#include <QString>

namespace corvelian {

// A tick label placed by hand: its text, colour, the value it labels and its
// distance from the axis line in points. Computations make them for axes
// whose labels are not numbers (the relative-time axis of the mass line).
struct PlotAxisLabel {
    QString text;
    QColor color;
    double tickLocation = 0;
    double offset = 2;

    friend bool operator==(const PlotAxisLabel&, const PlotAxisLabel&) = default;
};

}  // namespace corvelian
