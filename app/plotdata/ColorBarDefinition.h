#pragma once

#include "app/plotdata/PlotCT.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace corvelian {

// What a plot's data carries when the plot shows a colour bar: the table, the
// scale and range of the bar's value axis, its tick labels and its title.
struct ColorBarDefinition {
    // The scale of the value axis; a discrete bar is not drawn.
    enum class AxisType { discrete, linear, log };
    // none: the axis's own number labels; empty: labels that print nothing.
    enum class FormatterType { none, empty };

    std::vector<std::optional<QColor>> colors;  // explicit colours; the bar shows the table, not these
    PlotCT colorTable = PlotCT::idlRainbow;
    AxisType type = AxisType::linear;
    std::vector<float> range;  // lower, upper
    FormatterType formatter = FormatterType::none;
    QString title;

    friend bool operator==(const ColorBarDefinition&, const ColorBarDefinition&) = default;
};

}  // namespace corvelian
