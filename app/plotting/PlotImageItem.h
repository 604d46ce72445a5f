#pragma once

#include <qcustomplot.h>

#include <QImage>

namespace corvelian {

// An image that fills the plot area of its axis rect, stretched without
// smoothing so that every image pixel stays a sharp cell (on screen and in a
// PDF, where the image is stored once at its own size). Drawn below the grid.
class PlotImageItem final : public QCPAbstractItem {
    Q_OBJECT
public:
    PlotImageItem(QCustomPlot* plot, QImage image);

    const QImage& image() const { return image_; }

    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }

protected:
    void draw(QCPPainter* painter) override;

private:
    QImage image_;
};

}  // namespace corvelian
