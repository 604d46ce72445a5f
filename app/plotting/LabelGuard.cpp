#include "app/plotting/LabelGuard.h"

#include "app/plotting/DataPlot.h"
#include "app/plotting/FrameAxisTicker.h"
#include "app/plotting/PlotTextItem.h"
#include "app/plotting/ScatterPlot.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvelian {

namespace {

FrameAxisTicker* tickerOf(const QCPAxis* axis) {
    return dynamic_cast<FrameAxisTicker*>(axis->ticker().data());
}

bool overlapsAny(const QRectF& box, const std::vector<QRectF>& kept) {
    return std::any_of(kept.begin(), kept.end(), [&](const QRectF& other) { return box.intersects(other); });
}

// The rect of one tick label, placed as the axis painter places it: outside
// the axis line, beyond the outer tick marks and the label padding.
QRectF tickLabelRect(const QCPAxis* axis, double tick, const QString& text) {
    const QRect size = QFontMetrics(axis->tickLabelFont()).boundingRect(0, 0, 0, 0, Qt::TextDontClip, text);
    const QRect area = axis->axisRect()->rect();
    const double distance =
        axis->offset() + std::max({0, axis->tickLengthOut(), axis->subTickLengthOut()}) + axis->tickLabelPadding();
    const double at = axis->coordToPixel(tick);
    const double w = size.width(), h = size.height();
    switch (axis->axisType()) {
        case QCPAxis::atBottom:
            return {at - w / 2, area.bottom() + 1 + distance, w, h};
        case QCPAxis::atTop:
            return {at - w / 2, area.top() - distance - h, w, h};
        case QCPAxis::atLeft:
            return {area.left() - distance - w, at - h / 2, w, h};
        case QCPAxis::atRight:
            return {area.right() + 1 + distance, at - h / 2, w, h};
    }
    return {};
}

// The marker lines (the axis-parallel segments of the marker plots drawn with
// a line) and the marker symbols of a graph, in pixels inside `area`, each
// widened by the room a text keeps from it.
std::vector<QRectF> markerRects(QCustomPlot* graph, const QRect& area) {
    std::vector<QRectF> rects;
    const QRectF bounds(area);
    for (int i = 0; i < graph->plottableCount(); ++i) {
        auto* curve = qobject_cast<MarkerPlot*>(graph->plottable(i));
        if (curve == nullptr || !curve->visible() || curve->keyAxis() == nullptr || curve->valueAxis() == nullptr)
            continue;
        const bool line = curve->lineStyle() != QCPCurve::lsNone && curve->pen().style() != Qt::NoPen;
        const bool symbols = !curve->scatterStyle().isNone();
        const double half = std::max(1.0, curve->pen().widthF()) / 2 + 1;
        const double radius = curve->scatterStyle().size() / 2 + 1;
        std::optional<QPointF> previous;
        for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) {
            if (!std::isfinite(it->key) || !std::isfinite(it->value)) {
                previous.reset();
                continue;
            }
            const QPointF at = curve->coordsToPixels(it->key, it->value);
            if (symbols) rects.push_back(QRectF(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius) & bounds);
            if (line && previous) {
                const QRectF segment = QRectF(*previous, at).normalized();
                // A slanted line would take a box around all it crosses: only level and upright ones count.
                if (segment.width() < 1 || segment.height() < 1)
                    rects.push_back(segment.adjusted(-half, -half, half, half) & bounds);
            }
            previous = at;
        }
    }
    std::erase_if(rects, [](const QRectF& rect) { return rect.isEmpty(); });
    return rects;
}

// A stretch of a series' own line (the mass line, a distribution), in pixels,
// with the room a text keeps from it (half its pen and a pixel).
struct Stroke {
    QLineF line;
    double room;
    QRectF bounds() const { return QRectF(line.p1(), line.p2()).normalized().adjusted(-room, -room, room, room); }
};

// The lines of the graph's series (not the markers'), as they are drawn.
std::vector<Stroke> seriesStrokes(QCustomPlot* graph) {
    std::vector<Stroke> strokes;
    for (int i = 0; i < graph->plottableCount(); ++i) {
        auto* series = qobject_cast<ScatterPlot*>(graph->plottable(i));
        if (series == nullptr) continue;
        const double room = std::max(1.0, series->pen().widthF()) / 2 + 1;
        for (const QLineF& line : series->drawnSegments())
            strokes.push_back({line, room});
    }
    return strokes;
}

// Whether the stroke passes through the box (kept clear by the stroke's room):
// the segment clipped to the widened box (Liang-Barsky) leaves something.
bool crosses(const Stroke& stroke, const QRectF& box) {
    const QRectF area = box.adjusted(-stroke.room, -stroke.room, stroke.room, stroke.room);
    const double x0 = stroke.line.x1(), y0 = stroke.line.y1();
    const double dx = stroke.line.dx(), dy = stroke.line.dy();
    double from = 0, to = 1;
    const auto clip = [&](double p, double q) {
        if (p == 0) return q >= 0;  // parallel to this edge: inside it or not at all
        const double t = q / p;
        if (p < 0) {
            if (t > to) return false;
            from = std::max(from, t);
        } else {
            if (t < from) return false;
            to = std::min(to, t);
        }
        return true;
    };
    return clip(-dx, x0 - area.left()) && clip(dx, area.right() - x0) && clip(-dy, y0 - area.top()) &&
           clip(dy, area.bottom() - y0) && from <= to;
}

// The graph's background, under a text that a line has to cross.
QColor plateColor(const QCustomPlot* graph) {
    const QBrush background = graph->background();
    return background.style() == Qt::NoBrush ? QColor(0, 0, 0, 160) : background.color();
}

// Puts a data label (unturned) where it covers none of `kept` and `marks`, no
// stretch of `strokes` crosses it, and it stays inside `inside`, as near as
// can be to where it prefers to stand: its box beside its point (clear of the
// line through it), beside a mark, text or nearby stretch of line in the way,
// above or below its point, or stacked against a line or text above or below.
// False, and the label where it was, when no place is free.
//
// The places are the crossings of a few columns and rows; of those inside,
// the one with the least distance from the preferred place wins, and among
// equally near ones the first in row-major order. They are visited nearest
// first without sorting them all (a crowded figure has thousands, most of
// them never reached), and each is checked only against what lies across its row.
bool placeBeside(PlotTextItem* text, const QRectF& inside, const std::vector<QRectF>& kept,
                 const std::vector<QRectF>& marks, const std::vector<Stroke>& strokes) {
    const QRectF preferred = text->pixelBoundingRect();
    const QPointF point = text->position->pixelPosition();
    const double w = preferred.width(), h = preferred.height();
    const double offset = std::max(0.0, -text->displacement().y());
    constexpr double gap = 3;  // between a label and the line beside it
    std::vector<double> xs{preferred.left(), point.x() + gap, point.x() - gap - w, point.x() - w / 2};
    std::vector<double> ys{preferred.top(), point.y() - offset - h, point.y() + offset};
    const auto around = [&](const QRectF& other, double room) {
        xs.push_back(other.right() + room);
        xs.push_back(other.left() - room - w);
        ys.push_back(other.bottom() + room);
        ys.push_back(other.top() - room - h);
    };
    for (const QRectF& mark : marks)
        around(mark, 1);
    for (const QRectF& other : kept)
        around(other, 2);
    // Beside the stretches of the series' lines near its own place: the
    // others cannot be in the way of a place near it.
    const QRectF near = preferred.adjusted(-w, -h, w, h);
    for (const Stroke& stroke : strokes) {
        if (const QRectF bounds = stroke.bounds(); bounds.intersects(near)) around(bounds, 0);
    }
    std::erase_if(xs, [&](double x) { return x < inside.left() || x + w > inside.right(); });
    std::erase_if(ys, [&](double y) { return y < inside.top() || y + h > inside.bottom(); });
    if (xs.empty() || ys.empty()) return false;

    // Each column's and row's share of the distance, and both in nearest-first order
    // (equal shares in the order the places were made).
    const auto shares = [](const std::vector<double>& values, double from) {
        std::vector<double> distance(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            distance[i] = std::abs(values[i] - from);
        return distance;
    };
    const std::vector<double> dx = shares(xs, preferred.left()), dy = shares(ys, preferred.top());
    const auto isNan = [](double d) { return std::isnan(d); };
    if (std::any_of(dx.begin(), dx.end(), isNan) || std::any_of(dy.begin(), dy.end(), isNan)) return false;
    const auto nearestFirst = [](const std::vector<double>& distance) {
        std::vector<std::size_t> order(distance.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return distance[a] < distance[b]; });
        return order;
    };
    const std::vector<std::size_t> columns = nearestFirst(dx), rows = nearestFirst(dy);

    // What lies across a row: a superset of what any place in it can cover
    // (a box over every column of the row, a point wider at each end).
    const double left = *std::min_element(xs.begin(), xs.end()) - 1;
    const double width = *std::max_element(xs.begin(), xs.end()) + w + 1 - left;
    struct InTheWay {
        std::vector<QRectF> boxes;
        std::vector<const Stroke*> strokes;
        bool covers(const QRectF& box) const {
            return overlapsAny(box, boxes) ||
                   std::any_of(strokes.begin(), strokes.end(), [&](const Stroke* s) { return crosses(*s, box); });
        }
    };
    std::vector<std::optional<InTheWay>> across(ys.size());
    const auto inTheWay = [&](std::size_t row) -> const InTheWay& {
        std::optional<InTheWay>& found = across[row];
        if (!found) {
            found.emplace();
            const QRectF band(left, ys[row], width, h);
            for (const auto* rects : {&kept, &marks}) {
                for (const QRectF& other : *rects) {
                    if (band.intersects(other)) found->boxes.push_back(other);
                }
            }
            for (const Stroke& stroke : strokes) {
                if (band.intersects(stroke.bounds())) found->strokes.push_back(&stroke);
            }
        }
        return *found;
    };

    // One entry a row: the nearest of its places not visited yet. The place
    // after it in the row is never nearer, so the entries' least distance is
    // the least of every place left.
    struct Entry {
        double distance;
        std::size_t row;     // in nearest-first order
        std::size_t column;  // in nearest-first order
    };
    const auto farther = [](const Entry& a, const Entry& b) { return a.distance > b.distance; };
    std::vector<Entry> heap;
    heap.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        heap.push_back({dx[columns[0]] + dy[rows[r]], r, 0});
    std::make_heap(heap.begin(), heap.end(), farther);
    std::vector<std::pair<std::size_t, std::size_t>> tied;  // row, column as made
    while (!heap.empty()) {
        // Every place as near as the nearest left, first made first.
        const double distance = heap.front().distance;
        tied.clear();
        while (!heap.empty() && heap.front().distance == distance) {
            std::pop_heap(heap.begin(), heap.end(), farther);
            const Entry entry = heap.back();
            heap.pop_back();
            tied.emplace_back(rows[entry.row], columns[entry.column]);
            if (entry.column + 1 < columns.size()) {
                heap.push_back({dx[columns[entry.column + 1]] + dy[rows[entry.row]], entry.row, entry.column + 1});
                std::push_heap(heap.begin(), heap.end(), farther);
            }
        }
        std::sort(tied.begin(), tied.end());
        for (const auto& [row, column] : tied) {
            const QRectF box(QPointF(xs[column], ys[row]), preferred.size());
            if (inTheWay(row).covers(box)) continue;
            text->setDisplacement(text->displacement() + (box.topLeft() - preferred.topLeft()));
            return true;
        }
    }
    return false;
}

}  // namespace

LabelGuard::LabelGuard(QCustomPlot* graph) : QCPLayerable(graph, QStringLiteral("background")) {}

void LabelGuard::keepAxisTitlesInside(QCPAxisRect* area, const QList<QCPAxis*>& axes) {
    // The margins the figure set, grown for this drawing alone: a figure built
    // anew sets its own again.
    if (area->margins() != grown_) given_ = area->margins();
    area->setMargins(given_);  // the titles measured where the figure put them
    const QRectF page = parentPlot()->viewport();
    constexpr double gap = 2;  // between a title and the edge it was moved off
    int left = 0, top = 0, right = 0, bottom = 0;
    for (QCPAxis* axis : axes) {
        const PlotTextItem* title = axisTitleItem(axis);
        if (title == nullptr || !title->visible() ||
            std::all_of(title->text().begin(), title->text().end(),
                        [](const tessel::TitleRun& run) { return run.text.trimmed().isEmpty(); }))
            continue;  // nothing drawn
        const QRectF box = title->pixelBoundingRect();
        const auto beyond = [&](double overshoot) {
            return overshoot > 0 ? static_cast<int>(std::ceil(overshoot + gap)) : 0;
        };
        left = std::max(left, beyond(page.left() - box.left()));
        top = std::max(top, beyond(page.top() - box.top()));
        right = std::max(right, beyond(box.right() - page.right()));
        bottom = std::max(bottom, beyond(box.bottom() - page.bottom()));
    }
    // Moved further in, every text placed against the axes follows their rect.
    grown_ = given_ + QMargins(left, top, right, bottom);
    if (area->margins() != grown_) area->setMargins(grown_);
}

std::vector<QRectF> LabelGuard::tickLabelRects(const QCPAxis* axis) {
    std::vector<QRectF> rects;
    if (axis == nullptr || !axis->visible() || !axis->tickLabels()) return rects;
    const QVector<double> ticks = axis->tickVector();
    const QVector<QString> labels = axis->tickVectorLabels();
    for (qsizetype i = 0; i < ticks.size() && i < labels.size(); ++i) {
        if (!labels[i].isEmpty()) rects.push_back(tickLabelRect(axis, ticks[i], labels[i]));
    }
    return rects;
}

void LabelGuard::draw(QCPPainter*) {
    QCustomPlot* graph = parentPlot();
    QCPAxisRect* area = graph ? graph->axisRect() : nullptr;
    if (area == nullptr) return;
    QList<QCPAxis*> axes;
    for (const QCPAxis::AxisType side : {QCPAxis::atBottom, QCPAxis::atTop, QCPAxis::atLeft, QCPAxis::atRight})
        axes += area->axes(side);

    // Every tick label of the axes first, then those that collide are blanked.
    bool dropped = false;
    for (QCPAxis* axis : axes) {
        if (FrameAxisTicker* ticker = tickerOf(axis); ticker && !ticker->droppedLabels.empty()) {
            ticker->droppedLabels.clear();
            dropped = true;
        }
    }
    if (dropped) area->update(QCPLayoutElement::upPreparation);  // makes the tick labels anew

    // An axis title stands beyond the numbers of its axis, as wide as they come.
    for (QCPAxis* axis : axes) {
        PlotTextItem* title = axisTitleItem(axis);
        if (title == nullptr) continue;
        const double asked = title->property(axisTitleOffsetProperty).toDouble();
        const QRect rect = area->rect();
        double reach = 0;
        for (const QRectF& label : tickLabelRects(axis)) {
            switch (axis->axisType()) {
                case QCPAxis::atBottom:
                    reach = std::max(reach, label.bottom() - (rect.bottom() + 1));
                    break;
                case QCPAxis::atTop:
                    reach = std::max(reach, rect.top() - label.top());
                    break;
                case QCPAxis::atLeft:
                    reach = std::max(reach, rect.left() - label.left());
                    break;
                case QCPAxis::atRight:
                    reach = std::max(reach, label.right() - (rect.right() + 1));
                    break;
            }
        }
        const double offset = std::max(asked, std::ceil(reach));
        switch (axis->axisType()) {
            case QCPAxis::atBottom:
                title->setDisplacement({0, offset});
                break;
            case QCPAxis::atTop:
                title->setDisplacement({0, -offset});
                break;
            case QCPAxis::atLeft:
                title->setDisplacement({-offset, 0});
                break;
            case QCPAxis::atRight:
                title->setDisplacement({offset, 0});
                break;
        }
    }
    keepAxisTitlesInside(area, axes);

    std::vector<QRectF> kept;
    // Fixed texts stay; tick labels and then movable texts (in the order they were made) give way.
    std::vector<PlotTextItem*> movable;
    for (int i = 0; i < graph->itemCount(); ++i) {
        auto* text = qobject_cast<PlotTextItem*>(graph->item(i));
        if (text == nullptr || !text->visible() || text->text().empty()) continue;
        if (text->isMovable()) {
            movable.push_back(text);
        } else {
            kept.push_back(text->pixelBoundingRect());
        }
    }
    dropped = false;
    for (QCPAxis* axis : axes) {
        FrameAxisTicker* ticker = tickerOf(axis);
        if (ticker == nullptr || !axis->visible() || !axis->tickLabels()) continue;
        const QVector<double> ticks = axis->tickVector();
        const QVector<QString> labels = axis->tickVectorLabels();
        for (qsizetype i = 0; i < ticks.size() && i < labels.size(); ++i) {
            if (labels[i].isEmpty()) continue;
            const QRectF box = tickLabelRect(axis, ticks[i], labels[i]);
            if (overlapsAny(box, kept)) {
                ticker->droppedLabels.push_back(ticks[i]);
                dropped = true;
            } else {
                kept.push_back(box);
            }
        }
    }
    if (dropped) area->update(QCPLayoutElement::upPreparation);

    const std::vector<QRectF> marks = markerRects(graph, area->rect());
    const std::vector<Stroke> strokes = seriesStrokes(graph);
    const QRectF inside = QRectF(area->rect()).adjusted(1, 1, -1, -1);
    for (PlotTextItem* text : movable) {
        text->restorePreferredPlace();
        text->setDropped(false);
        text->setPlate(QColor());
        if (text->rotation() == 0) {
            // Clear of every text, mark and line; else clear of the texts on a
            // plate that the marks and lines pass under; else not drawn this time.
            if (placeBeside(text, inside, kept, marks, strokes)) {
                kept.push_back(text->pixelBoundingRect());
            } else if (placeBeside(text, inside, kept, {}, {})) {
                text->setPlate(plateColor(graph));
                kept.push_back(text->pixelBoundingRect());
            } else {
                text->setDropped(true);
            }
            continue;
        }
        QRectF box = text->pixelBoundingRect();
        if (overlapsAny(box, kept)) {
            const QPointF preferred = text->anchor();
            text->setAnchor({1 - preferred.x(), preferred.y()});
            box = text->pixelBoundingRect();
            if (preferred.x() == 0.5 || overlapsAny(box, kept)) {
                text->setAnchor(preferred);
                text->setDropped(true);
                continue;
            }
        }
        kept.push_back(box);
    }
}

}  // namespace corvelian
