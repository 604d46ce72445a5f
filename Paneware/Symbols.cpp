/*
 * Looks up SVG drawings in the compiled-in resources and turns them into tinted pixmaps. Both name
 * queries register the resources first, and rendering starts with hasSymbol, so callers need no
 * set-up call. Finished pixmaps go to Qt's application-wide QPixmapCache.
 */
#include "Paneware/Symbols.h"

#include <QDir>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>

// Registers the compiled-in symbols; a static library's resources are not
// registered on their own, so the first use of a symbol does it.
static void registerSymbolResources() {
    // The static's initialiser runs once. Q_INIT_RESOURCE must be used outside any namespace, so
    // this function stays at file scope.
    static const bool registered = [] {
        Q_INIT_RESOURCE(symbols);
        return true;
    }();
    (void)registered;
}

namespace paneware {

namespace {

Q_LOGGING_CATEGORY(symbolLog, "paneware.symbols")

QString symbolPath(const QString& name) { return QStringLiteral(":/paneware/symbols/") + name + QStringLiteral(".svg"); }

void warnOnce(const QString& name) {
    static QSet<QString> warned;
    if (warned.contains(name)) return;
    warned.insert(name);
    qCWarning(symbolLog, "unknown symbol \"%s\"", qUtf8Printable(name));
}

}  // namespace

bool hasSymbol(const QString& name) {
    registerSymbolResources();
    // Refusing a slash keeps the name from reaching into another resource directory.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && QFile::exists(symbolPath(name));
}

QStringList symbolNames() {
    registerSymbolResources();
    QStringList names;
    const QStringList files = QDir(QStringLiteral(":/paneware/symbols")).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    // Drops only ".svg", so inner dots stay: "xmark.circle.fill.svg" gives "xmark.circle.fill".
    for (const QString& file : files) names << file.chopped(4);
    return names;
}

QPixmap symbolPixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio) {
    if (!hasSymbol(name)) {
        warnOnce(name);
        return {};
    }
    if (size <= 0 || !(devicePixelRatio > 0)) return {};
    // Rounds up to whole pixels: size 15 at ratio 1.5 is 22.5, so 23.
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    // The key holds pixels, not the ratio: size 20 at 2.0 and size 40 at 1.0 share one 40-pixel
    // entry. Each return therefore sets the caller's own ratio.
    const QString key = QStringLiteral("paneware:%1:%2:%3").arg(name).arg(pixels).arg(colour.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        cached.setDevicePixelRatio(devicePixelRatio);
        return cached;
    }
    QSvgRenderer renderer(symbolPath(name));
    if (!renderer.isValid()) {
        warnOnce(name);
        return {};
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is moved from.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // Keep the drawing's coverage, take the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace paneware
