#include "app/plotting/ScatterPlot.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvelian {

void FedPlottable::replaceLabelItems(std::vector<QPointer<PlotTextItem>> items) {
    for (const QPointer<PlotTextItem>& item : labelItems_) {
        if (item && item->parentPlot()) item->parentPlot()->removeItem(item.data());
    }
    labelItems_ = std::move(items);
}

ScatterPlot::ScatterPlot(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

void ScatterPlot::setRecords(const std::vector<std::array<double, 2>>& records) {
    QVector<QCPGraphData> points;
    points.reserve(static_cast<qsizetype>(records.size()));
    for (const auto& [x, y] : records) {
        if (std::isfinite(x)) points.append(QCPGraphData(x, y));
    }
    data()->set(points, false);
}

namespace {

// Segments of a wide line stroked in one go on screen. The rasterizer's work
// for one outline grows faster than its length (an outline whose cells do not
// fit its pool is gone over again band by band), so a long line, or one of
// tall narrow peaks, costs less as short pieces; each piece starts one
// segment back, so the join at its first point is drawn.
constexpr qsizetype kPieceSegments = 16;

bool isGap(const QPointF& point) {
    return std::isnan(point.x()) || std::isnan(point.y()) || std::isinf(point.y());
}

}  // namespace

std::vector<QLineF> ScatterPlot::drawnSegments() const {
    std::vector<QLineF> segments;
    if (!visible() || lineStyle() == lsNone || pen().style() == Qt::NoPen || keyAxis() == nullptr ||
        valueAxis() == nullptr)
        return segments;
    QVector<QPointF> lines;
    getLines(&lines, QCPDataRange(0, dataCount()));
    // Impulses are pairs of points; every other style one polyline, broken at its gaps.
    const qsizetype step = lineStyle() == lsImpulse ? 2 : 1;
    for (qsizetype i = 0; i + 1 < lines.size(); i += step) {
        if (isGap(lines[i]) || isGap(lines[i + 1])) continue;
        segments.emplace_back(lines[i], lines[i + 1]);
    }
    return segments;
}

void ScatterPlot::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const {
    // A PDF keeps one path per line; a dash pattern would start anew at each
    // piece; a translucent line would show where pieces overlap; a hairline
    // has no joins to keep and is drawn fast already.
    const QPen& pen = painter->pen();
    if (painter->modes().testFlag(QCPPainter::pmVectorized) || pen.style() != Qt::SolidLine ||
        pen.brush().style() != Qt::SolidPattern || pen.color().alpha() != 255 || pen.widthF() <= 1.0 ||
        pen.isCosmetic() || lines.size() <= 2 * kPieceSegments) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    applyDefaultAntialiasingHint(painter);
    // As the polyline between gaps (a NaN, or an infinite value), in pieces.
    const auto drawRun = [painter, &lines](qsizetype begin, qsizetype end) {
        for (qsizetype start = begin; start + 1 < end; start += kPieceSegments) {
            const qsizetype from = start > begin ? start - 1 : start;
            const qsizetype to = std::min(end, start + kPieceSegments + 1);
            painter->drawPolyline(lines.constData() + from, static_cast<int>(to - from));
        }
    };
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!isGap(lines[i])) continue;
        drawRun(runStart, i);
        runStart = i + 1;
    }
    drawRun(runStart, lines.size());
}

MarkerPlot::MarkerPlot(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPCurve(keyAxis, valueAxis) {}

void MarkerPlot::setRecords(const std::vector<std::array<double, 2>>& records) {
    QVector<QCPCurveData> points;
    points.reserve(static_cast<qsizetype>(records.size()));
    int t = 0;
    for (const auto& [x, y] : records)
        points.append(QCPCurveData(t++, x, y));
    data()->set(points, true);
}

}  // namespace corvelian
