#pragma once

#include <QWidget>

#include <functional>

namespace corvelian {

class DataPlot;

// The widget through which an analysis view shows its plot: it makes the
// plot's view (a plain widget), hands it to the plot's setupPlot, and keeps
// it filling itself. The plot object outlives nothing here: the analysis view
// keeps it as long as this widget.
class PlotHostView final : public QWidget {
    Q_OBJECT
public:
    // A step run on every updateHost, with the plot's view.
    using UpdateStep = std::function<void(QWidget* view)>;

    explicit PlotHostView(DataPlot& plot, UpdateStep update = {}, QWidget* parent = nullptr);

    QWidget* plotView() const { return view_; }

    // Fits the plot's view to this widget, then runs the update step.
    void updateHost();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* view_;
    UpdateStep update_;
};

}  // namespace corvelian
