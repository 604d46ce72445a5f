#pragma once

#include "Tessel/AxisTitle.h"
#include "Tessel/TitleLayout.h"

#include <qcustomplot.h>

#include <memory>

namespace corvelian {

// A rich text drawn on a plot: titles, axis titles, annotations and data
// labels. The text box (the runs' extent plus `padding` on every side) is
// placed so that the point `anchor` of the box — fractions of its width and
// height, (0, 0) its top left — sits at `position` moved by `displacement`
// (pixels, y down), and turned clockwise by `rotation` degrees about it.
// Runs without a colour take `defaultColor`. Not clipped to the axis rect.
class PlotTextItem final : public QCPAbstractItem {
    Q_OBJECT
public:
    explicit PlotTextItem(QCustomPlot* plot);
    ~PlotTextItem() override;

    QCPItemPosition* const position;

    void setText(const tessel::AttributedTitle& text);
    const tessel::AttributedTitle& text() const { return text_; }
    void setDefaultColor(const QColor& color);
    void setAnchor(const QPointF& anchor) { anchor_ = anchor; }
    QPointF anchor() const { return anchor_; }
    void setDisplacement(const QPointF& displacement) { displacement_ = displacement; }
    QPointF displacement() const { return displacement_; }
    void setRotation(double degrees) { rotation_ = degrees; }
    double rotation() const { return rotation_; }
    void setPadding(double padding) { padding_ = padding; }
    double padding() const { return padding_; }
    // A plate of this colour under the text box (none when invalid): lines
    // and data drawn before the text pass under it instead of through it.
    void setPlate(const QColor& color) { plate_ = color; }
    QColor plate() const { return plate_; }

    // A movable label (a data label) gives way to the fixed texts and tick
    // labels of its graph: the label guard tries its mirrored side, else drops
    // it for this drawing. Titles and annotations are fixed.
    void setMovable(bool movable) { movable_ = movable; }
    bool isMovable() const { return movable_; }
    // Where the label stands by its point before the guard moves it.
    void setPreferredPlace(const QPointF& anchor, const QPointF& displacement) {
        anchor_ = preferredAnchor_ = anchor;
        displacement_ = preferredDisplacement_ = displacement;
    }
    void restorePreferredPlace() {
        anchor_ = preferredAnchor_;
        displacement_ = preferredDisplacement_;
    }
    void setDropped(bool dropped) { dropped_ = dropped; }
    bool isDropped() const { return dropped_; }

    // The size of the unturned text box, padding included (pixels).
    QSizeF boxSize() const;
    // Where the box lies on the plot, turned, in pixels (after the plot's layout).
    QRectF pixelBoundingRect() const;

    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }

protected:
    void draw(QCPPainter* painter) override;

private:
    const tessel::TitleLayout& layout() const;
    QTransform placement() const;

    tessel::AttributedTitle text_;
    QColor defaultColor_ = Qt::black;
    QPointF anchor_{0.5, 0.5};
    QPointF displacement_;
    double rotation_ = 0;
    double padding_ = 0;
    QColor plate_;
    bool movable_ = false;
    bool dropped_ = false;
    QPointF preferredAnchor_{0.5, 0.5};
    QPointF preferredDisplacement_;
    mutable std::shared_ptr<const tessel::TitleLayout> layout_;
};

}  // namespace corvelian
