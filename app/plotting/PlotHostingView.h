#pragma once

#include <QPointer>
#include <QWidget>

class QCustomPlot;
class QWindow;

namespace corvelian {

// A view of a figure that hosts one graph (a QCustomPlot filling it). A
// rebuilt figure builds the graph again in place or replaces it; the view stays.
class PlotHostingView final : public QWidget {
    Q_OBJECT
public:
    explicit PlotHostingView(QWidget* parent = nullptr);

    QCustomPlot* hostedGraph() const { return graph_; }
    // Takes the graph (deleting the previous one); null leaves the view empty.
    void setHostedGraph(QCustomPlot* graph);
    // Asks for the graph to be drawn once its builders are done. A graph not
    // on screen is not drawn now (it has no final size yet, or nobody sees
    // it): its next showing draws it once, at the size it is shown at.
    void replotWhenDone();
    // While held, a resize of the graph on screen does not draw it at once
    // (the framework's graph replots at every resize): its new size is taken
    // and the graph is drawn once its builders are done (replotWhenDone).
    // A figure laid out anew before it is rebuilt holds them: the graph's
    // figure of before would be drawn at the new size for nobody to see.
    void holdResizeReplots(bool hold) { holdResizeReplots_ = hold; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the window of this view is on screen already (a graph shown in
    // it is painted at the window's next update, not at its showing).
    bool windowOnScreen() const;
    // Draws a figure left for the showing before anything paints it.
    void replotBeforePaint();

    QPointer<QCustomPlot> graph_;
    // A replot was left for the graph's next showing.
    bool replotOnShow_ = false;
    // The graph was shown, its figure not drawn yet: the window's next
    // update draws it first, unless a replot comes before.
    bool replotBeforePaint_ = false;
    // A replot is on its way to the graph on screen.
    bool replotQueued_ = false;
    bool holdResizeReplots_ = false;
    // The window whose updates this view watches for replotBeforePaint.
    QPointer<QWindow> paintWatched_;
};

// Gives this view's hosting views the geometry of `other`'s, position by
// position; nothing when the two have different numbers of child widgets.
void syncHostingViewFrames(QWidget* view, const QWidget* other);

// The height of view `index` of `count` views stacked in a superview, as
// superview height × multiplier + constant: one view fills it; more share it
// less a point between neighbours, the first view also taking marginB and
// the last marginA.
struct SharedHeight {
    double multiplier = 1;
    double constant = 0;
    double height(double superviewHeight) const { return superviewHeight * multiplier + constant; }
};
SharedHeight sharedConstraint(int index, int count, double marginA, double marginB);

}  // namespace corvelian
