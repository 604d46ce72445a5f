#pragma once

#include "app/plotting/PlotTextItem.h"

#include <qcustomplot.h>

#include <QPointer>

#include <array>
#include <optional>
#include <vector>

namespace corvelian {

// A series of a figure whose records come from its plot object (DataPlot):
// the plot object asks itself for the records of the series' identifier and
// pushes them in (DataPlot::reloadData), together with a symbol and a data
// label per record when it has them.
class FedPlottable {
public:
    virtual ~FedPlottable() = default;

    // The integer code that names the series to its plot object; none: no records.
    std::optional<int> identifier() const { return identifier_; }
    void setIdentifierCode(std::optional<int> code) { identifier_ = code; }

    // Data labels sit `labelOffset` points above their record, turned
    // counter-clockwise by `labelRotation` radians.
    double labelOffset = 0;
    double labelRotation = 0;

    virtual QCPAbstractPlottable* plottable() = 0;
    // The records in order: x, y (a NaN y breaks the line).
    virtual void setRecords(const std::vector<std::array<double, 2>>& records) = 0;
    virtual std::size_t recordCount() const = 0;

    // The label items drawn for the current records.
    const std::vector<QPointer<PlotTextItem>>& labelItems() const { return labelItems_; }
    void replaceLabelItems(std::vector<QPointer<PlotTextItem>> items);

private:
    std::optional<int> identifier_;
    std::vector<QPointer<PlotTextItem>> labelItems_;
};

// A series drawn in the order of its x values: lines, steps, areas down to 0, symbols.
class ScatterPlot final : public QCPGraph, public FedPlottable {
    Q_OBJECT
public:
    ScatterPlot(QCPAxis* keyAxis, QCPAxis* valueAxis);
    QCPAbstractPlottable* plottable() override { return this; }
    void setRecords(const std::vector<std::array<double, 2>>& records) override;
    std::size_t recordCount() const override { return static_cast<std::size_t>(data()->size()); }

    // The segments of the series' line in pixels, as it is drawn at the axes'
    // present ranges; none when the series draws no line.
    std::vector<QLineF> drawnSegments() const;

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
};

// A series drawn in the order of its records (markers: lines, points and labels).
class MarkerPlot final : public QCPCurve, public FedPlottable {
    Q_OBJECT
public:
    MarkerPlot(QCPAxis* keyAxis, QCPAxis* valueAxis);
    QCPAbstractPlottable* plottable() override { return this; }
    void setRecords(const std::vector<std::array<double, 2>>& records) override;
    std::size_t recordCount() const override { return static_cast<std::size_t>(data()->size()); }
};

}  // namespace corvelian
