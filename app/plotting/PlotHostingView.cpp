#include "app/plotting/PlotHostingView.h"

#include <qcustomplot.h>

namespace corvelian {

PlotHostingView::PlotHostingView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PlotHostingView::setHostedGraph(QCustomPlot* graph) {
    if (graph_ == graph) return;
    if (graph_) {
        graph_->hide();
        graph_->deleteLater();
    }
    graph_ = graph;
    if (graph_) {
        graph_->setParent(this);
        graph_->setGeometry(rect());
        graph_->setViewport(rect());  // a hidden widget gets no resize event
        graph_->show();
    }
}

void PlotHostingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (graph_) {
        graph_->setGeometry(rect());
        graph_->setViewport(rect());
    }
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
