/*
 * Builds line markers and answers what a plot asks of a marker: how many records it has, the x and
 * y of each, its colour and its label. recordCount sets the bound that markerValue checks, so the
 * two must agree for each marker type.
 */
#include "app/plotdata/PlotMarker.h"

#include "app/plotdata/PlotThemeColors.h"

#include <utility>

namespace corvelian {

PlotMarker PlotMarker::verticalLine(float x, std::span<const float> yRange, std::optional<QString> label,
                                    std::optional<tessel::Color> color, std::optional<QColor> nsColor, float lineWidth,
                                    std::optional<std::vector<double>> dashPattern) {
    PlotMarker marker;
    marker.type = MarkerType::verticalLine;
    marker.x = x;
    marker.y = 0;
    marker.yRange.assign(yRange.begin(), yRange.end());
    marker.label = std::move(label);
    marker.color = color;
    marker.nsColor = nsColor;
    marker.lineWidth = lineWidth;
    marker.dashPattern = std::move(dashPattern);
    return marker;
}

std::size_t PlotMarker::recordCount() const {
    switch (type) {
        case MarkerType::symbol:
        case MarkerType::label:
            return 1;
        case MarkerType::verticalLine:
        case MarkerType::horizontalLine:
            return 2;
        // With no records, a box fails the index test in markerValue for every index.
        case MarkerType::box:
            return 0;
    }
    return 0;
}

namespace {

std::optional<double> element(const std::vector<double>& values, std::size_t index) {
    // A line reports two records even when its range is shorter. With yRange holding only 5,
    // record 0 is (x, 5) and record 1 has an x but no y, instead of a read past the vector.
    if (index >= values.size()) return std::nullopt;
    return values[index];
}

}  // namespace

std::optional<double> PlotMarker::markerValue(int field, std::size_t index) const {
    if ((field != 0 && field != 1) || index >= recordCount()) return std::nullopt;
    switch (type) {
        case MarkerType::symbol:
        case MarkerType::label:
            return field == 0 ? x : y;
        case MarkerType::verticalLine:
            // Both ends share x and differ in y: at x = 3 over 0 to 10 the records are (3, 0) and
            // (3, 10).
            return field == 0 ? std::optional<double>(x) : element(yRange, index);
        case MarkerType::horizontalLine:
            return field == 0 ? element(xRange, index) : std::optional<double>(y);
        case MarkerType::box:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QColor> PlotMarker::markerColor() const {
    if (color) return toQColor(*color);
    return nsColor;
}

std::optional<tessel::AttributedTitle> PlotMarker::labelLayer() const {
    if (attributedLabel) return attributedLabel;
    if (!label) return std::nullopt;
    // An invalid QColor stands for "no colour of its own"; themedTitle leaves such a run as it is.
    return tessel::AttributedTitle{
        tessel::plainTitleRun(*label, markerColor().value_or(QColor()), plotFontSize, tessel::FontWeight::regular)};
}

}  // namespace corvelian
