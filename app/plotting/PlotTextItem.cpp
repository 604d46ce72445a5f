#include "app/plotting/PlotTextItem.h"

#include "app/plotting/PlotStyle.h"

namespace corvelian {

PlotTextItem::PlotTextItem(QCustomPlot* plot)
    : QCPAbstractItem(plot), position(createPosition(QStringLiteral("position"))) {
    setClipToAxisRect(false);
    setSelectable(false);
}

PlotTextItem::~PlotTextItem() = default;

void PlotTextItem::setText(const tessel::AttributedTitle& text) {
    text_ = text;
    layout_.reset();
}

void PlotTextItem::setDefaultColor(const QColor& color) {
    defaultColor_ = color;
    layout_.reset();
}

const tessel::TitleLayout& PlotTextItem::layout() const {
    if (!layout_) {
        tessel::AttributedTitle coloured = text_;
        for (tessel::TitleRun& run : coloured) {
            if (!run.color.isValid()) run.color = defaultColor_;
            run.font.setStyleStrategy(QFont::PreferNoShaping);  // no ligatures, as plotFont
        }
        layout_ = std::make_unique<tessel::TitleLayout>(coloured, textLayoutDevice());
    }
    return *layout_;
}

QSizeF PlotTextItem::boxSize() const {
    const QRectF bounds = layout().boundingRect();
    return {bounds.width() + 2 * padding_, bounds.height() + 2 * padding_};
}

// From box coordinates (origin at the box's top left) to plot pixels.
QTransform PlotTextItem::placement() const {
    const QSizeF box = boxSize();
    const QPointF at = position->pixelPosition() + displacement_;
    QTransform transform;
    transform.translate(at.x(), at.y());
    transform.rotate(rotation_);
    transform.translate(-anchor_.x() * box.width(), -anchor_.y() * box.height());
    return transform;
}

QRectF PlotTextItem::pixelBoundingRect() const {
    return placement().mapRect(QRectF(QPointF(0, 0), boxSize()));
}

void PlotTextItem::draw(QCPPainter* painter) {
    const tessel::TitleLayout& title = layout();
    if (title.isEmpty() || dropped_) return;
    painter->save();
    painter->setTransform(placement(), true);
    // The title's origin is the start of its baseline; the box starts at its
    // bounding rect's top left, less the padding.
    const QRectF bounds = title.boundingRect();
    title.draw(*painter, QPointF(padding_ - bounds.left(), padding_ - bounds.top()));
    painter->restore();
}

}  // namespace corvelian
