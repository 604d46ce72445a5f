/*
 * Stretches one image over the whole axis rect the item is clipped to, so each image pixel becomes
 * a flat block of colour.
 */
#include "app/plotting/PlotImageItem.h"

#include <utility>

namespace corvelian {

PlotImageItem::PlotImageItem(QCustomPlot* plot, QImage image) : QCPAbstractItem(plot), image_(std::move(image)) {
    setSelectable(false);
    setClipToAxisRect(true);
    // setLayer fails on an unknown name, so without this layer the item stays on its current one.
    if (plot->layer(QStringLiteral("background"))) setLayer(QStringLiteral("background"));
}

void PlotImageItem::draw(QCPPainter* painter) {
    QCPAxisRect* rect = clipAxisRect();
    if (rect == nullptr || image_.isNull()) return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setRenderHint(QPainter::LosslessImageRendering, true);  // no JPEG in a PDF: cells keep their colours
    painter->drawImage(QRectF(rect->rect()), image_);
    painter->restore();
}

}  // namespace corvelian
