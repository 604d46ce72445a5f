#include "app/plotting/PlotHostingView.h"

#include <qcustomplot.h>

#include <QEvent>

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
    replotQueued_ = false;
    if (graph_) {
        // Any replot (the one of a resize at the first showing among them)
        // draws what was left for the showing.
        connect(graph_, &QCustomPlot::afterReplot, this, [this] {
            replotOnShow_ = false;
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
        if (std::exchange(replotQueued_, true)) return;
        QMetaObject::invokeMethod(
            graph_,
            [graph = graph_] {
                if (graph) graph->replot();
            },
            Qt::QueuedConnection);
    } else {
        replotOnShow_ = true;
    }
}

bool PlotHostingView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == graph_ && event->type() == QEvent::Resize && holdResizeReplots_ && graph_->isVisible()) {
        // What the graph's own resize handling does, less its replot.
        graph_->setViewport(graph_->rect());
        replotWhenDone();
        return true;
    }
    // A widget shown gets its pending resize (whose replot clears the flag)
    // before its show event: only a graph shown again at the same size
    // is drawn here.
    if (watched == graph_ && event->type() == QEvent::Show && replotOnShow_) {
        replotOnShow_ = false;
        graph_->replot(QCustomPlot::rpQueuedRefresh);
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
