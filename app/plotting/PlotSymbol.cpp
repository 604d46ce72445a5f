/*
 * Turns a symbol code into a scatter style: the code picks a shape, and the shape either maps to
 * one of QCustomPlot's own symbols or gets a path built here, as star, pentagon and hexagon do.
 * Both ways share one choice of pen and brush.
 */
#include "app/plotting/PlotSymbol.h"

#include "app/plotdata/PlotThemeColors.h"
#include "app/plotting/PlotStyle.h"

#include <cmath>
#include <numbers>

namespace corvelian {

PlotSymbolShape plotSymbolShape(int code) {
    switch (code) {
        case 1:
            return PlotSymbolShape::ellipse;
        case 2:
            return PlotSymbolShape::cross;
        case 3:
            return PlotSymbolShape::star;
        case 4:
            return PlotSymbolShape::triangle;
        case 5:
            return PlotSymbolShape::pentagon;
        case 6:
            return PlotSymbolShape::hexagon;
        default:
            return PlotSymbolShape::rectangle;
    }
}

namespace {

// Custom symbols are drawn at size / 6 of their path: radius 3 fills the size.
constexpr double radius = 3;

// Spaces the points evenly round a circle; a positive innerRatio adds a point between neighbouring
// corners, pulled inwards. The star has 10 points 36 degrees apart, alternating between radius 3
// and 3 × 0.382 = 1.146.
QPainterPath polygonPath(int corners, double innerRatio) {
    QPolygonF polygon;
    const int points = innerRatio > 0 ? 2 * corners : corners;
    for (int i = 0; i < points; ++i) {
        const double r = (innerRatio > 0 && i % 2 == 1) ? radius * innerRatio : radius;
        const double angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * i / points;  // first corner on top
        polygon << QPointF(r * std::cos(angle), r * std::sin(angle));
    }
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

}  // namespace

QCPScatterStyle plotSymbol(PlotSymbolShape shape, double size, const std::optional<QColor>& fill,
                           const std::optional<QColor>& outline) {
    // A default QPen draws a solid black line, so a missing outline must be an explicit NoPen.
    const QPen pen = outline ? plotPen(*outline, 1) : QPen(Qt::NoPen);
    const QBrush brush = fill ? QBrush(*fill) : QBrush(Qt::NoBrush);
    switch (shape) {
        case PlotSymbolShape::ellipse:
            return QCPScatterStyle(QCPScatterStyle::ssCircle, pen, brush, size);
        // A cross is strokes alone: the fill does not show, and without an outline nothing does.
        case PlotSymbolShape::cross:
            return QCPScatterStyle(QCPScatterStyle::ssCross, pen, brush, size);
        case PlotSymbolShape::triangle:
            return QCPScatterStyle(QCPScatterStyle::ssTriangle, pen, brush, size);
        case PlotSymbolShape::star:
            return QCPScatterStyle(polygonPath(5, 0.382), pen, brush, size);
        case PlotSymbolShape::pentagon:
            return QCPScatterStyle(polygonPath(5, 0), pen, brush, size);
        case PlotSymbolShape::hexagon:
            return QCPScatterStyle(polygonPath(6, 0), pen, brush, size);
        case PlotSymbolShape::rectangle:
            break;
    }
    return QCPScatterStyle(QCPScatterStyle::ssSquare, pen, brush, size);
}

QCPScatterStyle makePlotSymbol(const QColor& fillColor, PlotTheme theme, int code) {
    // At size 8 a path shape is scaled by 8 / 6, which puts its outer corners 4 from the centre.
    return plotSymbol(plotSymbolShape(code), 8, fillColor, toQColor(themeSymbolOutlineColor(theme)));
}

}  // namespace corvelian
