/*
 * Turns each non-empty run of a title into a finished one-line text layout when constructed, and
 * keeps it with its rectangle and colour. All rectangles share one coordinate system, with the
 * baseline at y = 0, and their union is bounds_. Drawing measures nothing again: draw() shifts the
 * stored layouts to the origin, and drawCentered() turns the painter and then calls draw().
 */
#include "Tessel/TitleLayout.h"

#include <cmath>

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QTextOption>

namespace tessel {
namespace {

// Pixels per point on the device; without one, as Qt lays out text without a device.
double pixelsPerPoint(const QPaintDevice* device) {
    if (device != nullptr) return device->logicalDpiY() / 72.0;
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) return 96 / 72.0;
    // Screens exist only under a QGuiApplication; a plain QCoreApplication, or none, falls through
    // to 96 dpi.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            return std::round(screen->logicalDotsPerInchY()) / 72.0;
        }
    }
    return 96 / 72.0;
}

}  // namespace

TitleLayout::TitleLayout(const AttributedTitle& title, const QPaintDevice* device) {
    const double scale = pixelsPerPoint(device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // Counts spaces at a run's end in its width, so the next run does not slide over them.
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    double x = 0;
    for (const TitleRun& run : title) {
        if (run.text.isEmpty()) continue;
        auto layout = std::make_unique<QTextLayout>(run.text, run.font, const_cast<QPaintDevice*>(device));
        layout->setTextOption(option);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setPosition(QPointF(0, 0));
        layout->endLayout();
        const double width = line.naturalTextWidth();
        // y grows downwards, so a positive offset raises the run: 3 points at 96 dpi are 4 pixels,
        // and with an ascent of 12 the top is -16.
        const double top = -run.baselineOffset * scale - line.ascent();
        const QRectF rect(x, top, width, line.ascent() + line.descent());
        bounds_ = runs_.empty() ? rect : bounds_.united(rect);
        runs_.push_back(Run{std::move(layout), rect, run.color});
        x += width;
    }
}

// Defaulted here, where QTextLayout is a complete type, as unique_ptr needs to delete it.
TitleLayout::~TitleLayout() = default;
TitleLayout::TitleLayout(TitleLayout&&) noexcept = default;
TitleLayout& TitleLayout::operator=(TitleLayout&&) noexcept = default;

std::vector<QRectF> TitleLayout::runRects() const {
    std::vector<QRectF> rects;
    rects.reserve(runs_.size());
    for (const Run& run : runs_)
        rects.push_back(run.rect);
    return rects;
}

void TitleLayout::draw(QPainter& painter, const QPointF& origin) const {
    painter.save();
    for (const Run& run : runs_) {
        painter.setPen(run.color);
        run.layout->draw(&painter, origin + run.rect.topLeft());
    }
    painter.restore();
}

void TitleLayout::drawCentered(QPainter& painter, const QPointF& center, double degrees) const {
    painter.save();
    painter.translate(center);
    painter.rotate(degrees);
    // The painter's origin is now `center`, so starting at minus the box's centre makes the title
    // turn about its own middle.
    draw(painter, -bounds_.center());
    painter.restore();
}

}  // namespace tessel
