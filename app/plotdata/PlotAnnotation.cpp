/*
 * Chooses the text an annotation draws and turns a location given in fractions of the visible
 * ranges into data units. Each axis is converted by itself, so one may be linear and the other
 * logarithmic.
 */
#include "app/plotdata/PlotAnnotation.h"

#include <cmath>
#include <utility>

namespace corvelian {

PlotAnnotation::PlotAnnotation(std::vector<double> location, Coordinates coordinates, QColor color,
                               std::optional<QString> label, std::optional<tessel::AttributedTitle> attributedLabel,
                               float fontSize, Alignment alignment)
    : location(std::move(location)),
      color(color),
      fontSize(fontSize),
      label(std::move(label)),
      attributedLabel(std::move(attributedLabel)),
      alignment(alignment),
      coordinates(coordinates) {}

std::optional<tessel::AttributedTitle> PlotAnnotation::drawnText() const {
    if (label)
        return tessel::AttributedTitle{tessel::plainTitleRun(*label, color, fontSize, tessel::FontWeight::regular)};
    return attributedLabel;
}

namespace {

double fromFraction(double fraction, const AxisSpan& axis) {
    if (axis.logarithmic) {
        const double lower = axis.location;
        // Equal fractions cover equal ratios: from 10 with length 990 the range ends at 1000, and
        // fraction 0.5 gives 10^(1 + 0.5 · 2) = 100. Both ends must be above 0 for the logarithms
        // to be finite.
        return std::pow(10.0, std::log10(lower) + fraction * std::log10((lower + axis.length) / lower));
    }
    return axis.location + fraction * axis.length;
}

}  // namespace

std::optional<std::array<double, 2>> dataLocation(std::span<const double> location, const AxisSpan& x,
                                                  const AxisSpan& y) {
    // Values after the second are ignored.
    if (location.size() < 2) return std::nullopt;
    return std::array<double, 2>{fromFraction(location[0], x), fromFraction(location[1], y)};
}

}  // namespace corvelian
