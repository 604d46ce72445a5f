#pragma once

#include "app/documents/PlotFactory.h"

#include <QWidget>
#include <functional>

namespace corvelian {

// The view of one plot in a document window's data view.
//
// The data view keeps the view while the plot's case stays and only the
// simulation or the plane changes: it hands the new plot to setPlot. When the
// case changes, it builds the view of the new case (and drops the old one).
class PlotView : public QWidget {
    Q_OBJECT
public:
    explicit PlotView(const PlotFactory& plot, QWidget* parent = nullptr) : QWidget(parent), plot_(plot) {}

    const PlotFactory& plot() const { return plot_; }
    // Another simulation or plane of the same case.
    void setPlot(const PlotFactory& plot) {
        plot_ = plot;
        plotChanged();
    }

protected:
    // Reacts to setPlot (the analysis views compute their plot anew).
    virtual void plotChanged() {}

private:
    PlotFactory plot_;
};

// Builds the view of a plot for the data view (the analysis views' own
// builder, or a test's).
using PlotViewMaker = std::function<PlotView*(const PlotFactory& plot, QWidget* parent)>;

// What the data view shows when there is nothing to plot: "No Data to
// present" and, under it, why ("No simulation selected"), at the trailing
// end of a flexible space.
class EmptyDetailView final : public PlotView {
    Q_OBJECT
public:
    static constexpr char kText[] = "No Data to present";
    explicit EmptyDetailView(const PlotFactory& plot, QWidget* parent = nullptr);
};

}  // namespace corvelian
