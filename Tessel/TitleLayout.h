#pragma once

// Measures and draws an AttributedTitle: one QTextLayout per run, set one
// after the other on a common baseline, each run raised or lowered by its
// baseline offset. Plots use it where a plain-text axis label cannot carry
// subscripts and superscripts; a y-axis title is the same drawing turned.

#include <memory>
#include <vector>

#include <QPointF>
#include <QRectF>

#include "Tessel/AxisTitle.h"

class QPainter;
class QPaintDevice;
class QTextLayout;

namespace tessel {

class TitleLayout {
public:
    // Lays the title out for drawing on `device`, whose resolution turns points
    // into pixels; without one, for the resolution QFontMetrics uses (the
    // primary screen's). Call from the GUI thread or with a QImage device.
    explicit TitleLayout(const AttributedTitle& title, const QPaintDevice* device = nullptr);
    ~TitleLayout();
    TitleLayout(TitleLayout&&) noexcept;
    TitleLayout& operator=(TitleLayout&&) noexcept;

    bool isEmpty() const { return runs_.empty(); }

    // The title's extent in device pixels around its origin, the start of the
    // baseline (y grows downwards): the line boxes of the runs, each moved by
    // its offset. Empty for an empty title. This is what margins reserve.
    QRectF boundingRect() const { return bounds_; }

    // The extent of each non-empty run, in the same coordinates.
    std::vector<QRectF> runRects() const;

    // Draws the title with its baseline starting at `origin` (painter coordinates).
    // The painter's pen and font are left as they were.
    void draw(QPainter& painter, const QPointF& origin) const;

    // Draws the title with the centre of its bounding rect at `center`, turned
    // clockwise by `degrees`: -90 for a title along a left y axis, read upwards.
    void drawCentered(QPainter& painter, const QPointF& center, double degrees = 0) const;

private:
    struct Run {
        std::unique_ptr<QTextLayout> layout;
        QRectF rect;  // line box in title coordinates
        QColor color;
    };
    std::vector<Run> runs_;
    QRectF bounds_;
};

}  // namespace tessel
