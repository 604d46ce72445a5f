#include "app/plotting/ScatterPlot.h"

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
