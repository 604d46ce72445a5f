/*
 * Keeps a plot's view the size of its host widget, on construction, on resize and on each
 * updateHost.
 */
#include "app/plotting/PlotHostView.h"

#include "app/plotting/DataPlot.h"

#include <utility>

namespace corvelian {

PlotHostView::PlotHostView(DataPlot& plot, UpdateStep update, QWidget* parent)
    : QWidget(parent), view_(new QWidget(this)), update_(std::move(update)) {
    // Sized first, so that setupPlot finds the view at the host's current size.
    view_->setGeometry(rect());
    plot.setupPlot(view_);
}

void PlotHostView::updateHost() {
    view_->setGeometry(rect());
    layoutNow(view_);
    if (update_) update_(view_);
}

void PlotHostView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    view_->setGeometry(rect());
}

}  // namespace corvelian
