#pragma once

#include "app/common/DialogService.h"
#include "app/plotting/EnergyPlot.h"
#include "app/plotting/IonBeamPlot.h"
#include "app/plotting/MassLinePlot.h"
#include "app/plotting/PlasmaDistributionPlot.h"
#include "app/viewmodels/analysis/AnalysisViewModels.h"
#include "app/views/analysis/PlotView.h"

#include <memory>

class QMenu;

namespace paneware {
class MovingHighlight;
}

namespace corvelian {

class DialogService;
class DocumentSession;
class PlotHostView;
class PreferenceManager;

// What every analysis view of a document window is built with. The services
// outlive the views.
struct AnalysisViewContext {
    DocumentSession& session;
    PreferenceManager& preferences;
    DialogService& dialogs;
};

// The view of a plot in a document window: the analysis view of its case, or
// the empty view (always for PlotFactory::empty).
PlotView* makePlotView(const PlotFactory& plot, const AnalysisViewContext& context, QWidget* parent);

// One analysis of one simulation in a document window: the plot, through a
// host view, of a view model of its own, with the busy highlight over it, a
// context menu and the view model's alerts. It tells the view model which
// simulation (and plane) to show when it comes on screen, when its plot
// choice changes and at every reloadPlot of the window; the view model does
// the rest and the view draws every result. The view model's edits of the
// document reach the session.
class AnalysisView : public PlotView {
    Q_OBJECT
public:
    virtual AnalysisViewModel& model() const = 0;
    virtual DataPlot& dataPlot() const = 0;
    PlotHostView& host() const { return *host_; }
    paneware::MovingHighlight& highlight() const { return *highlight_; }

    // The context menu as it would open now (owned by the caller); none for a view without one.
    virtual QMenu* makeContextMenu(QWidget* parent) = 0;
    // File › "Export to PDF...": the plot on screen as a PDF page, while it
    // shows a simulation (canExportPdfChanged tells when that changes).
    bool canExportPdf() const { return model().canExportPdf(); }
    void exportPdf();

signals:
    void canExportPdfChanged(bool canExport);

protected:
    AnalysisView(const PlotFactory& plot, const AnalysisViewContext& context, QWidget* parent);

    // Shows the view model's plot and hands the first simulation over; the
    // kind's constructor calls it once its view model and plot exist.
    void start();
    // Lets the plot's views go before the plot (the kind's destructor).
    void stop();
    // Tells the view model which simulation (and plane) the plot shows.
    virtual void handOver() = 0;
    // Draws the view model's data.
    virtual void showData() = 0;
    // The menu entry "Export as PDF...".
    void addExportAction(QMenu& menu);

    const AnalysisViewContext context_;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void plotChanged() override { handOver(); }
    void openContextMenu(const QPoint& position);

    // The dialogs the view model asks for belong to this view's window.
    WindowDialogService dialogs_;
    PlotHostView* host_ = nullptr;
    paneware::MovingHighlight* highlight_ = nullptr;
};

// The analysis view of one kind: its view model and its plot object. The
// differences between the kinds are the specialisations below (context menu,
// hand-over of the plane, how the plot takes its data).
template <class ViewModel, class Plot>
class AnalysisViewOf final : public AnalysisView {
public:
    AnalysisViewOf(const PlotFactory& plot, const AnalysisViewContext& context, QWidget* parent = nullptr);
    ~AnalysisViewOf() override;

    ViewModel& model() const override { return *model_; }
    Plot& dataPlot() const override { return *plot_; }
    QMenu* makeContextMenu(QWidget* parent) override;

private:
    // How a plot object of the kind takes data: on screen and on an exported page.
    static void fill(DataPlot& plot, std::shared_ptr<const PlotData> data);
    void handOver() override;
    void showData() override;

    std::unique_ptr<Plot> plot_;
    std::unique_ptr<ViewModel> model_;
};

using MassLineView = AnalysisViewOf<MassLineViewModel, MassLinePlot>;
using EnergyView = AnalysisViewOf<EnergyViewModel, EnergyPlot>;
using PlasmaDistributionView = AnalysisViewOf<PlasmaDistributionViewModel, PlasmaDistributionPlot>;
using IonBeamView = AnalysisViewOf<IonBeamViewModel, IonBeamPlot>;

template <>
QMenu* MassLineView::makeContextMenu(QWidget* parent);
template <>
QMenu* EnergyView::makeContextMenu(QWidget* parent);
template <>
QMenu* PlasmaDistributionView::makeContextMenu(QWidget* parent);
template <>
QMenu* IonBeamView::makeContextMenu(QWidget* parent);
template <>
void IonBeamView::handOver();
template <>
void IonBeamView::fill(DataPlot& plot, std::shared_ptr<const PlotData> data);

extern template class AnalysisViewOf<MassLineViewModel, MassLinePlot>;
extern template class AnalysisViewOf<EnergyViewModel, EnergyPlot>;
extern template class AnalysisViewOf<PlasmaDistributionViewModel, PlasmaDistributionPlot>;
extern template class AnalysisViewOf<IonBeamViewModel, IonBeamPlot>;

}  // namespace corvelian
