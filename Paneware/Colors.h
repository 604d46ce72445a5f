#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

// The colours of the components. Semantic colours come from the widget's
// palette, so light and dark palettes both work; three colours are fixed.
namespace paneware::colors {

inline QColor green() { return QColor(0x34, 0xC7, 0x59); }
inline QColor gray() { return QColor(0x8E, 0x8E, 0x93); }
inline QColor white() { return QColor(Qt::white); }

// Background of controls and text areas.
inline QColor controlBackground(const QWidget& w) { return w.palette().color(QPalette::Base); }
// The user's accent colour: selection, focus.
inline QColor accent(const QWidget& w) { return w.palette().color(QPalette::Highlight); }
// Secondary text and icons.
inline QColor secondary(const QWidget& w) { return w.palette().color(QPalette::PlaceholderText); }
// Primary text and icons.
inline QColor label(const QWidget& w) { return w.palette().color(QPalette::Text); }

// `colour` with its alpha multiplied by `opacity` (0…1).
inline QColor withOpacity(QColor colour, qreal opacity) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

}  // namespace paneware::colors
