#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdlib>
#include <functional>

namespace panewaretest {

// The widget as drawn now, one device pixel per point.
inline QImage render(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

inline bool near(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// `colour` (with its alpha) drawn over an opaque background.
inline QColor over(QColor colour, QColor background) {
    const qreal a = colour.alphaF();
    return QColor::fromRgbF(a * colour.redF() + (1 - a) * background.redF(),
                            a * colour.greenF() + (1 - a) * background.greenF(),
                            a * colour.blueF() + (1 - a) * background.blueF());
}

// The smallest rectangle holding every pixel for which `match` holds; empty when none does.
inline QRect boundingBox(const QImage& image, const std::function<bool(QColor)>& match) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (match(image.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

inline int countPixels(const QImage& image, const std::function<bool(QColor)>& match) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) n += match(image.pixelColor(x, y)) ? 1 : 0;
    }
    return n;
}

}  // namespace panewaretest
