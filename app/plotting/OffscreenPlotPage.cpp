/*
 * Draws a plot into an unseen widget as large as the on-screen view and returns it as a PDF page;
 * show fills the plot and pdf renders what was last shown.
 */
#include "app/plotting/OffscreenPlotPage.h"

#include <qcustomplot.h>

#include "app/plotting/PlotHostingView.h"

namespace corvelian {

OffscreenPlotPage::OffscreenPlotPage(std::unique_ptr<DataPlot> plot, const QWidget& screenView, Fill fill)
    : container_(std::make_unique<QWidget>()),
      plot_(std::move(plot)),
      screenView_(&screenView),
      fill_(std::move(fill)) {
    // Must be set before show(), or the container would appear as a window.
    container_->setAttribute(Qt::WA_DontShowOnScreen);
    container_->resize(screenView.size());
    container_->show();
    plot_->setupPlot(container_.get());
    layoutNow(container_.get());
    syncHostingViewFrames(container_.get(), &screenView);
}

OffscreenPlotPage::~OffscreenPlotPage() {
    plot_.reset();  // the plot's views live in the container
}

void OffscreenPlotPage::show(std::shared_ptr<const PlotData> data, const QStringList& emptyReason) {
    // Noted before the data is moved on, which leaves this pointer null.
    const bool empty = !data;
    if (empty) plot_->setEmptyTheme(PlotTheme::white);  // a page is white, with data or without
    if (fill_) {
        fill_(*plot_, std::move(data));
    } else {
        plot_->showData(std::move(data));
    }
    if (empty) plot_->showEmptyReason(emptyReason);
    layoutNow(container_.get());
    // Runs after the layout, whose frames it replaces; skipped once the on-screen view is gone.
    if (screenView_) syncHostingViewFrames(container_.get(), screenView_);
}

QByteArray OffscreenPlotPage::pdf() {
    return plot_->pdfPage(QRectF(QPointF(0, 0), QSizeF(container_->size())));
}

}  // namespace corvelian
