#pragma once

#include "Tessel/AxisTitle.h"
#include "app/plotdata/PlotAnnotation.h"
#include "app/plotdata/PlotMarker.h"
#include "app/common/PlotTheme.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

class QCustomPlot;

namespace corvelian {

class DataPlot;
class MarkerPlot;

// What the four analysis plots share beyond the builders.

// The first two values as a range; `fallback` when there are fewer.
template <class Number>
std::array<Number, 2> rangeOf(std::span<const Number> values, std::array<Number, 2> fallback) {
    if (values.size() < 2) return fallback;
    return {values[0], values[1]};
}

// The text with every run in the platform's label colour drawn in the theme's
// text colour instead, so that it reads on black and prints black.
tessel::AttributedTitle themedTitle(tessel::AttributedTitle title, PlotTheme theme);

// Draws the annotations on the graph's main axes, in order: a `normal`
// location moved to data units first (skipped when that gives nothing), a
// plain label as it is, an attributed one in the theme's colours.
void addAnnotations(const PlotAnnotations& annotations, QCustomPlot* graph, PlotTheme theme);

// The plot of marker `index` as the mass line draws it: a line marker in its
// colour (the theme's text colour without one), a label in the text colour,
// a symbol as a 6-point disc of darkMediumGray with its label beside it; a
// box gets none. Only the kinds `symbols` asks for (symbols or the others).
MarkerPlot* addMarkerPlot(DataPlot& plot, QCustomPlot* graph, const PlotMarker& marker, int identifier, bool symbols);

}  // namespace corvelian
