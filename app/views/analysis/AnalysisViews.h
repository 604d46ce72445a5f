#pragma once

#include "app/plotting/OffscreenPlotPage.h"
#include "app/shell/PlotViews.h"

#include <memory>
#include <utility>

class QMenu;

namespace paneware {
class MovingHighlight;
}

namespace corvelian {

class AnalysisViewModel;
class DataPlot;
class DialogService;
class EnergyPlot;
class EnergyViewModel;
class IonBeamPlot;
class IonBeamViewModel;
class MassLinePlot;
class MassLineViewModel;
class PlasmaDistributionPlot;
class PlasmaDistributionViewModel;
class PlotHostView;
class PreferenceManager;

// Registers the four analysis views with the data view, so each plot choice
// shows its view. The services outlive every view.
void registerAnalysisViews(PreferenceManager& preferences, DialogService& dialogs);

// One analysis of one simulation in a document window: the plot, through a
// host view, of a view model of its own, with the busy highlight over it and
// a context menu. It hands the simulation of its plot choice to the view
// model (again at every change of the choice and every reloadPlot of the
// window), requests a plot, draws every result, shows the view model's alert,
// and exports when the application asks its document for a PDF.
class AnalysisView : public PlotView {
    Q_OBJECT
public:
    ~AnalysisView() override;

    AnalysisViewModel& model() const { return *model_; }
    DataPlot& dataPlot() const { return *plot_; }
    PlotHostView& host() const { return *host_; }
    paneware::MovingHighlight& highlight() const { return *highlight_; }
    // The context menu as it would open now (owned by the caller); none for a view without one.
    virtual QMenu* makeContextMenu(QWidget* /*parent*/) { return nullptr; }

protected:
    // A view model and its plot object, made together (the view model exports copies of the plot).
    using Parts = std::pair<std::unique_ptr<AnalysisViewModel>, std::unique_ptr<DataPlot>>;

    AnalysisView(const PlotFactory& plot, const PlotViewContext& context, DialogService& dialogs, Parts parts,
                 OffscreenPlotPage::Fill fill, QWidget* parent);

    // Runs the hand-over once the view is complete (the constructors of the kinds call it last).
    void start();
    void plotChanged() override { selectSimulation(); }
    // What the kind hands over besides the simulation (the ion beam its plane).
    virtual void handOver() {}
    // The menu entry "Export as PDF...".
    void addExportAction(QMenu& menu);

    const PlotViewContext context_;

private:
    void selectSimulation();
    void showData();
    void exportIfCurrent();
    void presentAlert();
    void openContextMenu(const QPoint& position);

    DialogService& dialogs_;
    std::unique_ptr<AnalysisViewModel> model_;
    std::unique_ptr<DataPlot> plot_;
    OffscreenPlotPage::Fill fill_;
    PlotHostView* host_;
    paneware::MovingHighlight* highlight_;
};

class MassLineView final : public AnalysisView {
    Q_OBJECT
public:
    MassLineView(const PlotFactory& plot, const PlotViewContext& context, PreferenceManager& preferences,
                 DialogService& dialogs, QWidget* parent = nullptr);
    MassLineViewModel& massLineModel() const;
    MassLinePlot& massLinePlot() const;
    QMenu* makeContextMenu(QWidget* parent) override;

private:
    MassLineView(const PlotFactory& plot, const PlotViewContext& context, DialogService& dialogs, Parts parts,
                 QWidget* parent);
};

class EnergyView final : public AnalysisView {
    Q_OBJECT
public:
    EnergyView(const PlotFactory& plot, const PlotViewContext& context, PreferenceManager& preferences,
               DialogService& dialogs, QWidget* parent = nullptr);
    EnergyPlot& energyPlot() const;

private:
    EnergyView(const PlotFactory& plot, const PlotViewContext& context, DialogService& dialogs, Parts parts,
                 QWidget* parent);
};

class PlasmaDistributionView final : public AnalysisView {
    Q_OBJECT
public:
    PlasmaDistributionView(const PlotFactory& plot, const PlotViewContext& context, PreferenceManager& preferences,
                           DialogService& dialogs, QWidget* parent = nullptr);
    PlasmaDistributionPlot& distributionPlot() const;
    QMenu* makeContextMenu(QWidget* parent) override;

private:
    PlasmaDistributionView(const PlotFactory& plot, const PlotViewContext& context, DialogService& dialogs, Parts parts,
                 QWidget* parent);
};

class IonBeamView final : public AnalysisView {
    Q_OBJECT
public:
    IonBeamView(const PlotFactory& plot, const PlotViewContext& context, PreferenceManager& preferences,
                DialogService& dialogs, QWidget* parent = nullptr);
    IonBeamViewModel& ionBeamModel() const;
    IonBeamPlot& ionBeamPlot() const;
    QMenu* makeContextMenu(QWidget* parent) override;

protected:
    void handOver() override;

private:
    IonBeamView(const PlotFactory& plot, const PlotViewContext& context, DialogService& dialogs, Parts parts,
                 QWidget* parent);
};

}  // namespace corvelian
