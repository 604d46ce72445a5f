/*
 * Fills an axis's ticks, sub-ticks and labels for the visible range, from a step or decades when
 * automatic, else from the given locations and labels. Both ways end in blankDropped, which
 * empties the labels that LabelGuard listed in droppedLabels. Ticks and labels stay parallel, so a
 * tick without text still gets an empty string.
 */
#include "app/plotting/FrameAxisTicker.h"

#include "app/plotting/AxisTicks.h"

#include <algorithm>
#include <cmath>

namespace corvelian {

void FrameAxisTicker::generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
                               QVector<double>* subTicks, QVector<QString>* tickLabels) {
    ticks.clear();
    // Sub-ticks and labels are optional outputs, so either pointer may be null. Given ticks leave
    // the sub-ticks empty.
    if (subTicks) subTicks->clear();
    if (tickLabels) tickLabels->clear();
    const double lower = range.lower;
    const double upper = range.upper;

    if (automatic) {
        std::vector<double> major, minor;
        // On a logarithmic axis step and minorTicksPerInterval have no effect.
        if (logarithmic) {
            major = decadeTicks(lower, upper);
            minor = decadeMinorTicks(lower, upper);
        } else {
            major = majorTicks(lower, upper, step);
            minor = minorTicks(lower, upper, step, minorTicksPerInterval);
        }
        ticks = QVector<double>(major.begin(), major.end());
        if (subTicks) *subTicks = QVector<double>(minor.begin(), minor.end());
        if (tickLabels) {
            for (const double tick : major)
                tickLabels->append(numberText ? numberText(tick) : QString());
        }
        blankDropped(ticks, tickLabels);
        return;
    }

    // Given ticks: the locations and the labels' locations, in order, each once.
    struct Tick {
        double location;
        QString label;
    };
    std::vector<Tick> given;
    // Scaled to the range: for 0 to 100 it is 1e-7, so a label at 50.00000005 joins a tick at 50,
    // which keeps its own location.
    const double tolerance = std::abs(upper - lower) * 1e-9;
    auto inRange = [&](double v) { return std::isfinite(v) && v >= lower - tolerance && v <= upper + tolerance; };
    for (const double location : locations) {
        if (inRange(location)) given.push_back({location, {}});
    }
    for (const PlotAxisLabel& label : labels) {
        if (!inRange(label.tickLocation)) continue;
        auto same = std::find_if(given.begin(), given.end(),
                                 [&](const Tick& t) { return std::abs(t.location - label.tickLocation) <= tolerance; });
        if (same == given.end()) {
            given.push_back({label.tickLocation, label.text});
        } else {
            // When several labels meet at one tick, the last text wins.
            same->label = label.text;
        }
    }
    std::sort(given.begin(), given.end(), [](const Tick& a, const Tick& b) { return a.location < b.location; });
    for (const Tick& tick : given) {
        ticks.append(tick.location);
        if (tickLabels) tickLabels->append(tick.label);
    }
    blankDropped(ticks, tickLabels);
}

void FrameAxisTicker::blankDropped(const QVector<double>& ticks, QVector<QString>* tickLabels) const {
    if (tickLabels == nullptr || droppedLabels.empty()) return;
    for (qsizetype i = 0; i < ticks.size() && i < tickLabels->size(); ++i) {
        // Exact comparison works because LabelGuard stores values read back from the axis's tick
        // vector, and the same range and settings generate the same doubles again.
        if (std::find(droppedLabels.begin(), droppedLabels.end(), ticks[i]) != droppedLabels.end())
            (*tickLabels)[i].clear();
    }
}

}  // namespace corvelian
