/*
 * Supplies the font, the text-measuring device and the pens that plots are drawn with, turning
 * lengths in points into the units Qt expects for each.
 */
#include "app/plotting/PlotStyle.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace corvelian {

QFont plotFont(double points) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // No ligatures: "ffi" stays three letters, so a PDF's text can be searched.
    font.setStyleStrategy(QFont::PreferNoShaping);
    // Qt takes only whole pixel sizes above zero: 0.4 points rounds to 0 and is raised to 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points))));
    return font;
}

const QPaintDevice* textLayoutDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        constexpr int dotsPerMeter = 2835;  // 72 dots per inch
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

QPen plotPen(const QColor& color, double width, const std::optional<std::vector<double>>& dashPattern) {
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // A width of zero stays solid, as the lengths are divided by it below.
    if (dashPattern && !dashPattern->empty() && width > 0) {
        QList<qreal> pattern;
        bool anyPositive = false;
        for (const double length : *dashPattern) {
            const double valid = std::isfinite(length) && length > 0 ? length : 0;
            anyPositive = anyPositive || valid > 0;
            pattern.append(valid / width);  // Qt measures dashes in pen widths
        }
        // Qt needs an even number of lengths, so an odd pattern is repeated once: 4, 2, 1 at width
        // 2 becomes 2, 1, 0.5, 2, 1, 0.5.
        if (pattern.size() % 2 != 0) pattern.append(pattern);
        if (anyPositive) pen.setDashPattern(pattern);
    }
    return pen;
}

}  // namespace corvelian
