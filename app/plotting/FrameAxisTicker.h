#pragma once

#include "app/plotdata/PlotAxisLabel.h"

#include <qcustomplot.h>

#include <functional>
#include <vector>

namespace corvelian {

// The ticks and labels of a frame axis, as the axis builders set them up:
// either automatic (a major tick at every multiple of a fixed step, with
// minor ticks between, or decades on a logarithmic axis) or only the given
// tick locations and labels.
class FrameAxisTicker final : public QCPAxisTicker {
public:
    bool automatic = false;
    double step = 1;
    int minorTicksPerInterval = 0;
    bool logarithmic = false;
    // The label of an automatic tick; without it automatic ticks are unlabelled.
    std::function<QString(double)> numberText;
    // Given ticks, used when not automatic; a label adds a tick at its location.
    std::vector<double> locations;
    std::vector<PlotAxisLabel> labels;
    // Ticks whose labels are left blank (the tick itself stays): labels that
    // would overlap another one, as the graph's label guard decides.
    std::vector<double> droppedLabels;

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision, QVector<double>& ticks,
                  QVector<double>* subTicks, QVector<QString>* tickLabels) override;

private:
    void blankDropped(const QVector<double>& ticks, QVector<QString>* tickLabels) const;
};

}  // namespace corvelian
