/*
 * Puts annotations and markers from the plot data onto a graph in the colours of the current
 * theme. Annotations are copied, recoloured, converted to data units and added as text items, with
 * columns of text stacked by their measured heights. Markers become series with an identifier, and
 * MarkerPlots later answers for the records and labels of a series by turning that identifier back
 * into an index into its markers.
 */
#include "app/plotting/AnalysisPlotSupport.h"

#include "app/plotdata/PlotThemeColors.h"
#include "app/plotting/DataPlot.h"
#include "app/plotting/PlotTextItem.h"
#include "app/plotting/ScatterPlot.h"

#include <qcustomplot.h>

#include <array>

namespace corvelian {

tessel::AttributedTitle themedTitle(tessel::AttributedTitle title, PlotTheme theme) {
    const QColor label = toQColor(tessel::Color(tessel::ColorCase::macOsLabelColor));
    const QColor text = toQColor(themeTextColor(theme));
    for (tessel::TitleRun& run : title) {
        // Only runs in the system label colour follow the theme; a run with another colour keeps
        // it, and an invalid colour is left alone. Comparing rgba() matches the 8-bit channels
        // whatever colour model each QColor holds.
        if (run.color.isValid() && run.color.rgba() == label.rgba()) run.color = text;
    }
    return title;
}

QColor plateColor(PlotTheme theme) {
    switch (theme) {
        case PlotTheme::white:
        case PlotTheme::print:
            return Qt::white;
        case PlotTheme::none:
            // Alpha 160 of 255 is about 63 % opaque, so what lies behind the text still shows
            // through.
            return QColor(0, 0, 0, 160);
        case PlotTheme::black:
            break;
    }
    return Qt::black;
}

void addAnnotations(const PlotAnnotations& annotations, QCustomPlot* graph, PlotTheme theme) {
    if (graph == nullptr) return;
    // A column of texts in normal coordinates (the same x, each lower than the
    // one before: the ion-fate lines) is stacked line under line from its
    // first text, so the lines never overlap however small the plot.
    PlotTextItem* above = nullptr;
    // Holds the fractions of the text above, not its data coordinates, so the column test below
    // does not depend on the axis ranges or on rounding in the conversion.
    std::array<double, 2> aboveLocation{};
    for (const PlotAnnotation& annotation : annotations) {
        // A copy carries the theme's colours; the record stays as the computation made it.
        PlotAnnotation drawn = annotation;
        // The attributed label needs the theme only when there is no plain label, because
        // drawnText prefers the plain one.
        if (!drawn.label && drawn.attributedLabel) drawn.attributedLabel = themedTitle(*drawn.attributedLabel, theme);
        const bool normal = drawn.coordinates == PlotAnnotation::Coordinates::normal && drawn.location.size() >= 2;
        const std::array<double, 2> fraction =
            normal ? std::array<double, 2>{drawn.location[0], drawn.location[1]} : std::array<double, 2>{};
        if (drawn.coordinates == PlotAnnotation::Coordinates::normal) {
            const auto location = dataLocation(drawn.location, graph);
            // A skipped annotation leaves the text above in place, so the next one can still join
            // that column.
            if (!location) continue;
            drawn.location = {(*location)[0], (*location)[1]};
            drawn.coordinates = PlotAnnotation::Coordinates::data;
        }
        PlotTextItem* item = addToGraph(drawn, graph);
        if (item) item->setPlate(plateColor(theme));
        // A text in data units, or one that was not added, ends the column; the next normal text
        // starts a new one.
        if (item == nullptr || !normal) {
            above = nullptr;
            continue;
        }
        if (above && fraction[0] == aboveLocation[0] && fraction[1] < aboveLocation[1]) {
            // Sharing the anchor of the line above leaves the displacement alone to separate the
            // lines. It adds up down the column: if the first text has displacement 0 and each box
            // is 15 high, the next two sit at 15 and 30.
            item->position->setCoords(above->position->coords());
            // Under the line above; across, the text keeps its own alignment at the shared x.
            item->setDisplacement({item->displacement().x(), above->displacement().y() + above->boxSize().height()});
        }
        above = item;
        aboveLocation = fraction;
    }
}

MarkerPlot* addMarkerPlot(DataPlot& plot, QCustomPlot* graph, const PlotMarker& marker, int identifier, bool symbols) {
    const bool isSymbol = marker.type == PlotMarker::MarkerType::symbol;
    // With symbols true only symbol markers are made, with false only lines and labels, so drawing
    // both groups takes two calls. The result is also null for a box, which a caller has to
    // expect.
    if (isSymbol != symbols) return nullptr;
    const QColor text = toQColor(themeTextColor(plot.theme()));
    MarkerPlot* made = nullptr;
    switch (marker.type) {
        case PlotMarker::MarkerType::verticalLine:
        case PlotMarker::MarkerType::horizontalLine:
            made = plot.makeMarkerPlot(graph, {.lineColor = marker.markerColor().value_or(text),
                                               .dashPattern = marker.dashPattern,
                                               .lineWidth = marker.lineWidth});
            break;
        case PlotMarker::MarkerType::label:
            // Neither labels nor symbols take the marker's own colour here; it reaches their text
            // through labelLayer.
            made = plot.makeMarkerPlot(graph, {.lineColor = text, .lineWidth = 1, .labelOffset = 5});
            break;
        case PlotMarker::MarkerType::symbol:
            made = plot.makeMarkerPlot(graph, {.symbols = true,
                                               .symbolFill = toQColor(tessel::Color(tessel::ColorCase::darkMediumGray)),
                                               .symbolSize = 6,
                                               .labelOffset = 5});
            break;
        case PlotMarker::MarkerType::box:
            return nullptr;
    }
    if (made) plot.setIdentifier(made, identifier);
    return made;
}

const PlotMarker* MarkerPlots::marker(int identifier) const {
    // An identifier that yields no index, or one past the end, gives null, which the three queries
    // below turn into 0 or none. The pointer refers into markers, so it holds only while that
    // storage stays unchanged.
    const auto index = identifierIndex(identifier, base);
    return index && *index < markers.size() ? &markers[*index] : nullptr;
}

std::size_t MarkerPlots::recordCount(int identifier) const {
    const PlotMarker* m = marker(identifier);
    return m ? m->recordCount() : 0;
}

std::optional<double> MarkerPlots::number(int identifier, int field, std::size_t record) const {
    const PlotMarker* m = marker(identifier);
    if (m == nullptr || record >= m->recordCount()) return std::nullopt;
    return m->markerValue(field, record);
}

std::optional<tessel::AttributedTitle> MarkerPlots::label(int identifier, std::size_t record, PlotTheme theme) const {
    const PlotMarker* m = marker(identifier);
    if (m == nullptr || record >= m->recordCount()) return std::nullopt;
    // The label does not depend on the record: both records of a line return the same text.
    // Theming comes last, so a plain label in the marker's own colour keeps it unless that equals
    // the system label colour.
    if (auto text = m->labelLayer()) return themedTitle(std::move(*text), theme);
    return std::nullopt;
}

}  // namespace corvelian
