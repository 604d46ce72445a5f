#pragma once

#include "Tessel/AxisTitle.h"
#include "app/common/PlotTheme.h"
#include "app/plotdata/PlotAnnotation.h"
#include "app/plotdata/PlotMarker.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

class QColor;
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

// The colour of the plate under a text: the theme's background, and a
// see-through dark one for the theme without a background.
QColor plateColor(PlotTheme theme);

// Draws the annotations on the graph's main axes, in order: a `normal`
// location moved to data units first (skipped when that gives nothing), a
// plain label as it is, an attributed one in the theme's colours. Each stands
// on a plate of the graph's background (plateColor), so that a spike of the
// data or a marker line passes under the text and it stays readable.
void addAnnotations(const PlotAnnotations& annotations, QCustomPlot* graph, PlotTheme theme);

// The plot of marker `index` as the mass line draws it: a line marker in its
// colour (the theme's text colour without one), a label in the text colour,
// a symbol as a 6-point disc of darkMediumGray with its label beside it; a
// box gets none. Only the kinds `symbols` asks for (symbols or the others).
MarkerPlot* addMarkerPlot(DataPlot& plot, QCustomPlot* graph, const PlotMarker& marker, int identifier, bool symbols);

// What a figure's marker plots answer: marker i of `markers` is the plot
// `base + i` (i below 1000); any other identifier, or one of a marker the
// list does not hold, names none and gets 0 records.
struct MarkerPlots {
    std::span<const PlotMarker> markers;
    int base = 0;

    // The marker an identifier names, or none.
    const PlotMarker* marker(int identifier) const;
    std::size_t recordCount(int identifier) const;
    std::optional<double> number(int identifier, int field, std::size_t record) const;
    // The label of a record, its label-coloured runs in the theme's text colour.
    std::optional<tessel::AttributedTitle> label(int identifier, std::size_t record, PlotTheme theme) const;
};

}  // namespace corvelian
