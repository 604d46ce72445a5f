#pragma once

#include "app/plotdata/PlotPage.h"
#include "app/plotting/DataPlot.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace corvelian {

// A page drawn by a fresh plot object in a hidden container of the on-screen
// view's size (shown without showing, so its layouts run).
class OffscreenPlotPage final : public PlotPage {
public:
    // How the page's plot takes its data; none: DataPlot::showData.
    using Fill = std::function<void(DataPlot& plot, std::shared_ptr<const PlotData> data)>;

    OffscreenPlotPage(std::unique_ptr<DataPlot> plot, const QWidget& screenView, Fill fill);
    ~OffscreenPlotPage() override;

    void show(std::shared_ptr<const PlotData> data, const QStringList& emptyReason = {}) override;
    QByteArray pdf() override;

    DataPlot& plot() const { return *plot_; }
    QWidget& view() const { return *container_; }

private:
    std::unique_ptr<QWidget> container_;
    std::unique_ptr<DataPlot> plot_;
    QPointer<const QWidget> screenView_;
    Fill fill_;
};

// The page source over an on-screen plot: pages of a new `Plot` each.
template <class Plot>
class PlotPageSourceOf final : public PlotPageSource {
public:
    PlotPageSourceOf(Plot& plot, OffscreenPlotPage::Fill fill) : plot_(&plot), fill_(std::move(fill)) {}

    bool isOnScreen() const override { return plot_ && plot_->plotView(); }
    std::unique_ptr<PlotPage> makePage() override {
        if (!isOnScreen()) return nullptr;
        return std::make_unique<OffscreenPlotPage>(std::make_unique<Plot>(), *plot_->plotView(), fill_);
    }

private:
    QPointer<Plot> plot_;
    OffscreenPlotPage::Fill fill_;
};

}  // namespace corvelian
