#pragma once

#include <qcustomplot.h>

#include <QRectF>

#include <vector>

namespace corvelian {

// Keeps the texts of a graph from being drawn over each other, at whatever
// size the graph is drawn. It lies on the graph's first layer, so it runs once
// the layout is done and before any axis or text is drawn:
// - an axis title stands beyond the numbers of its axis, and the margins
//   widen where it would otherwise leave the graph;
// - fixed texts (titles, axis titles, annotations) keep their place;
// - tick labels: along each frame axis (bottom, top, left, right in turn) a
//   label that would overlap a fixed text or a label kept before it is left
//   blank, so where two axes meet the horizontal axis keeps its label;
// - a movable text (a data label) stands inside the plot area beside its
//   point, clear of the line through it, of the marker lines and symbols, of
//   the lines of the graph's series (a mass line's jagged flank) and of every
//   text kept so far: where its own place is taken it moves beside
//   what is in the way, or above or below it, as little as it can; where no
//   such place is free it stands on a plate of the background that the lines
//   pass under, and where even that would cover a text it is dropped for this
//   drawing. A turned data label only tries the other side of its point.
// The graph owns it.
class LabelGuard final : public QCPLayerable {
    Q_OBJECT
public:
    explicit LabelGuard(QCustomPlot* graph);

    // Where the tick labels of an axis are drawn (pixels), blank ones left out.
    static std::vector<QRectF> tickLabelRects(const QCPAxis* axis);

protected:
    void applyDefaultAntialiasingHint(QCPPainter*) const override {}
    void draw(QCPPainter* painter) override;

private:
    // Widens the margins of the axes' rect where an axis title would stand
    // beyond the graph's edge, so that every title is drawn whole.
    void keepAxisTitlesInside(QCPAxisRect* area, const QList<QCPAxis*>& axes);

    QMargins given_;  // the margins the figure set
    QMargins grown_;  // those margins as this guard last widened them
};

}  // namespace corvelian
