#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace paneware {

// Small line icons drawn for this project, named like the symbols the views
// ask for ("gearshape", "folder", "magnifyingglass", "xmark.circle.fill" …).
//
// symbolPixmap renders the named symbol into a square of `size` points
// (device-independent pixels) at the given device pixel ratio, tinted with
// `colour` (its alpha included). An unknown name gives an empty pixmap and one
// warning per name. Results are cached. GUI thread only.
QPixmap symbolPixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio = 1.0);

// Whether a symbol of that name exists.
bool hasSymbol(const QString& name);

// The names of every symbol, sorted.
QStringList symbolNames();

}  // namespace paneware
