#include "app/plotting/PlotHostingView.h"

#include <qcustomplot.h>

#include <QEvent>
#include <QWindow>

#include <utility>

namespace corvelian {

PlotHostingView::PlotHostingView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PlotHostingView::setHostedGraph(QCustomPlot* graph) {
    if (graph_ == graph) return;
    if (graph_) {
        graph_->removeEventFilter(this);
        disconnect(graph_, nullptr, this, nullptr);
        graph_->hide();
        graph_->deleteLater();
    }
    graph_ = graph;
    replotOnShow_ = false;
    replotBeforePaint_ = false;
    replotQueued_ = false;
    if (graph_) {
        // Any replot (the one of a resize at the first showing among them)
        // draws what was left for the showing.
        connect(graph_, &QCustomPlot::afterReplot, this, [this] {
            replotOnShow_ = false;
            replotBeforePaint_ = false;
            replotQueued_ = false;
        });
        graph_->installEventFilter(this);
        graph_->setParent(this);
        graph_->setGeometry(rect());
        graph_->setViewport(rect());  // a hidden widget gets no resize event
        // Shown at once when this view is on screen, at the size set here:
        // drawn when its builders are done, not first empty by the resize
        // event of its showing.
        const bool onScreen = isVisible();
        if (onScreen) graph_->setAttribute(Qt::WA_PendingResizeEvent, false);
        graph_->show();
        if (onScreen) replotWhenDone();
    }
}

void PlotHostingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (graph_) {
        graph_->setGeometry(rect());
        graph_->setViewport(rect());
    }
}

void PlotHostingView::replotWhenDone() {
    if (!graph_) return;
    if (graph_->isVisible()) {
        // Queued here rather than by the graph: a new graph's own queued
        // replot was taken back, and the graph would not queue another.
        // Any replot before it comes (the window's update drawing a figure
        // shown in the meantime) takes its place.
        if (std::exchange(replotQueued_, true)) return;
        QMetaObject::invokeMethod(
            graph_,
            [view = QPointer<PlotHostingView>(this), graph = graph_] {
                if (view && graph && graph == view->graph_ && view->replotQueued_) graph->replot();
            },
            Qt::QueuedConnection);
    } else {
        replotOnShow_ = true;
    }
}

bool PlotHostingView::windowOnScreen() const {
    const QWindow* handle = window()->windowHandle();
    return handle != nullptr && handle->isExposed();
}

void PlotHostingView::replotBeforePaint() {
    if (!std::exchange(replotBeforePaint_, false) || !graph_ || !graph_->isVisible()) return;
    graph_->replot(QCustomPlot::rpQueuedRefresh);
}

bool PlotHostingView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == graph_ && event->type() == QEvent::Resize) {
        if (holdResizeReplots_ && graph_->isVisible()) {
            // What the graph's own resize handling does, less its replot.
            graph_->setViewport(graph_->rect());
            replotWhenDone();
            return true;
        }
        // A figure waiting for its showing in a window on screen takes its
        // size here and is drawn once, by the showing (below).
        if (replotOnShow_ && !graph_->isVisible() && windowOnScreen()) {
            graph_->setViewport(graph_->rect());
            return true;
        }
    }
    // A widget shown gets its pending resize before its show event. In a
    // window on screen the figure is drawn just before the window paints it:
    // a figure built again in the meantime (a new view's first result, which
    // is mostly on its way already) is then drawn once instead of twice.
    // Elsewhere the resize's replot has drawn it, but for a graph shown again
    // at the same size, drawn here.
    if (watched == graph_ && event->type() == QEvent::Show && replotOnShow_) {
        replotOnShow_ = false;
        if (windowOnScreen()) {
            replotBeforePaint_ = true;
            if (QWindow* handle = window()->windowHandle(); handle && handle != paintWatched_) {
                if (paintWatched_) paintWatched_->removeEventFilter(this);
                paintWatched_ = handle;
                handle->installEventFilter(this);
            }
        } else {
            graph_->replot(QCustomPlot::rpQueuedRefresh);
        }
    }
    // The window's update paints every widget waiting for it; a paint of
    // the graph alone (a grab, or a repaint of what lies under it) comes here.
    if (replotBeforePaint_ && ((watched == paintWatched_ && event->type() == QEvent::UpdateRequest) ||
                               (watched == graph_ && event->type() == QEvent::Paint))) {
        replotBeforePaint();
    }
    return QWidget::eventFilter(watched, event);
}

void syncHostingViewFrames(QWidget* view, const QWidget* other) {
    if (view == nullptr || other == nullptr) return;
    const QList<QWidget*> mine = view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const QList<QWidget*> theirs = other->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (mine.size() != theirs.size()) return;
    for (qsizetype i = 0; i < mine.size(); ++i) {
        auto* target = qobject_cast<PlotHostingView*>(mine[i]);
        const auto* source = qobject_cast<const PlotHostingView*>(theirs[i]);
        if (target && source) target->setGeometry(source->geometry());
    }
}

SharedHeight sharedConstraint(int index, int count, double marginA, double marginB) {
    if (count < 2) return {};
    SharedHeight shared{1.0 / count, -1 - (marginA + marginB) / count};
    if (index == 0) shared.constant += marginB;
    if (index == count - 1) shared.constant += marginA;
    return shared;
}

}  // namespace corvelian
