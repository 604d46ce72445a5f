#include "app/views/analysis/AnalysisViews.h"

#include "Paneware/MovingHighlight.h"
#include "app/model/Simulation.h"
#include "app/plotting/EnergyPlot.h"
#include "app/plotting/IonBeamPlot.h"
#include "app/plotting/MassLinePlot.h"
#include "app/plotting/PlasmaDistributionPlot.h"
#include "app/plotting/PlotHostView.h"
#include "app/plotting/PlotHostingView.h"
#include "app/common/DialogService.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/analysis/AnalysisViewModels.h"

#include <qcustomplot.h>

#include <QActionGroup>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace corvelian {

namespace {

// Most plots take their data and build themselves from it; the ion beam's
// setter also takes the theme.
void fillAndUpdate(DataPlot& plot, std::shared_ptr<const PlotData> data) {
    plot.setPlotData(std::move(data));
    plot.updatePlot();
}

void fillIonBeam(DataPlot& plot, std::shared_ptr<const PlotData> data) {
    static_cast<IonBeamPlot&>(plot).showData(std::move(data));
}

// The "Color Code" submenu: the eight codes, the current one checked.
void addColorCodeMenu(QMenu& menu, ColorCode current, const std::function<void(ColorCode)>& choose) {
    QMenu* codes = menu.addMenu(QStringLiteral("Color Code"));
    auto* group = new QActionGroup(codes);
    for (const ColorCode code : allColorCodes) {
        QAction* action = codes->addAction(QString::fromLatin1(description(code)));
        action->setCheckable(true);
        action->setChecked(code == current);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, codes, [choose, code] { choose(code); });
    }
}

}  // namespace

void registerAnalysisViews(PreferenceManager& preferences, DialogService& dialogs) {
    registerPlotView(PlotFactory::Kind::massLine,
                     [&](const PlotFactory& plot, const PlotViewContext& context, QWidget* parent) -> PlotView* {
                         return new MassLineView(plot, context, preferences, dialogs, parent);
                     });
    registerPlotView(PlotFactory::Kind::energy,
                     [&](const PlotFactory& plot, const PlotViewContext& context, QWidget* parent) -> PlotView* {
                         return new EnergyView(plot, context, preferences, dialogs, parent);
                     });
    registerPlotView(PlotFactory::Kind::plasmaDistribution,
                     [&](const PlotFactory& plot, const PlotViewContext& context, QWidget* parent) -> PlotView* {
                         return new PlasmaDistributionView(plot, context, preferences, dialogs, parent);
                     });
    registerPlotView(PlotFactory::Kind::ionBeam,
                     [&](const PlotFactory& plot, const PlotViewContext& context, QWidget* parent) -> PlotView* {
                         return new IonBeamView(plot, context, preferences, dialogs, parent);
                     });
}

// --- the shared view ---------------------------------------------------------

AnalysisView::AnalysisView(const PlotFactory& plot, const PlotViewContext& context, DialogService& dialogs,
                           Parts parts, OffscreenPlotPage::Fill fill, QWidget* parent)
    : PlotView(plot, parent),
      context_(context),
      dialogs_(dialogs),
      model_(std::move(parts.first)),
      plot_(std::move(parts.second)),
      fill_(std::move(fill)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    host_ = new PlotHostView(*plot_, {}, this);
    layout->addWidget(host_);
    highlight_ = new paneware::MovingHighlight(host_);
    host_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(host_, &QWidget::customContextMenuRequested, this, &AnalysisView::openContextMenu);

    model_->setDataModel(&context_.session.dataModel());
    model_->setProject(context_.session.dataModel().project());
    model_->setDialogParent(this);
    connect(model_.get(), &AnalysisViewModel::dataChanged, this, &AnalysisView::showData);
    connect(model_.get(), &AnalysisViewModel::isProcessingChanged, highlight_, &paneware::MovingHighlight::setActive);
    connect(model_.get(), &AnalysisViewModel::alertChanged, this, &AnalysisView::presentAlert);
    connect(&context_.session.navigationModel(), &NavigationModel::reloadPlot, this, &AnalysisView::selectSimulation);
    connect(&context_.appModel, &CorvelianAppModel::requestChanged, this,
            [this](CorvelianAppModel::Request request, bool raised) {
                if (request == CorvelianAppModel::Request::pdfExportDialog && raised) exportIfCurrent();
            });
}

AnalysisView::~AnalysisView() {
    delete host_;  // the plot's views go before the plot
}

void AnalysisView::start() {
    showData();  // the empty figure until the first result
    selectSimulation();
    if (context_.appModel.isRequested(CorvelianAppModel::Request::pdfExportDialog)) exportIfCurrent();
}

void AnalysisView::selectSimulation() {
    std::shared_ptr<Simulation> found;
    for (const auto& simulation : context_.session.dataModel().simulations()) {
        if (simulation && simulation->id == plot().simulationID) {
            found = simulation;
            break;
        }
    }
    model_->setSimulation(found);
    handOver();
    model_->setupSubscriptions();
    model_->presentPlot();
}

void AnalysisView::showData() {
    if (fill_) fill_(*plot_, model_->data());
}

void AnalysisView::exportIfCurrent() {
    if (!context_.appModel.isCurrent(context_.session.document().get())) return;  // another document's request
    context_.appModel.take(CorvelianAppModel::Request::pdfExportDialog);
    // The save panel opens after the announcement of the request has ended.
    QTimer::singleShot(0, model_.get(), [model = model_.get()] { model->exportPlotPDF(); });
}

void AnalysisView::presentAlert() {
    if (!model_->alert()) return;
    QTimer::singleShot(0, this, [this] {
        const std::optional<AppAlert> alert = model_->alert();
        if (!alert) return;
        dialogs_.showAlert(*alert, window());
        model_->setAlert(std::nullopt);
    });
}

void AnalysisView::openContextMenu(const QPoint& position) {
    std::unique_ptr<QMenu> menu(makeContextMenu(this));
    if (!menu) return;
    menu->exec(host_->mapToGlobal(position));
}

void AnalysisView::addExportAction(QMenu& menu) {
    QAction* action = menu.addAction(QStringLiteral("Export as PDF..."));
    connect(action, &QAction::triggered, model_.get(), [model = model_.get()] {
        QTimer::singleShot(0, model, [model] { model->exportPlotPDF(); });
    });
}

// --- the four kinds ----------------------------------------------------------

namespace {

template <class Plot>
std::unique_ptr<DataPlot> makePlot(AnalysisViewModel& model, const OffscreenPlotPage::Fill& fill,
                                   std::unique_ptr<Plot> plot = std::make_unique<Plot>()) {
    model.setPlotPageSource(std::make_shared<PlotPageSourceOf<Plot>>(*plot, fill));
    return plot;
}

template <class Model, class Plot>
std::pair<std::unique_ptr<AnalysisViewModel>, std::unique_ptr<DataPlot>> parts(PreferenceManager& preferences,
                                                                              DialogService& dialogs,
                                                                              const OffscreenPlotPage::Fill& fill) {
    auto model = std::make_unique<Model>(preferences, dialogs);
    auto plot = makePlot<Plot>(*model, fill);
    return {std::move(model), std::move(plot)};
}

}  // namespace

MassLineView::MassLineView(const PlotFactory& plot, const PlotViewContext& context, PreferenceManager& preferences,
                           DialogService& dialogs, QWidget* parent)
    : MassLineView(plot, context, dialogs, parts<MassLineViewModel, MassLinePlot>(preferences, dialogs, fillAndUpdate),
                   parent) {}

MassLineView::MassLineView(const PlotFactory& plot, const PlotViewContext& context, DialogService& dialogs, Parts parts,
           QWidget* parent)
    : AnalysisView(plot, context, dialogs, std::move(parts), fillAndUpdate, parent) {
    massLineModel().configure(context.session.dataModel().project());
    start();
}

MassLineViewModel& MassLineView::massLineModel() const {
    return static_cast<MassLineViewModel&>(model());
}

MassLinePlot& MassLineView::massLinePlot() const {
    return static_cast<MassLinePlot&>(dataPlot());
}

QMenu* MassLineView::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    MassLineViewModel& vm = massLineModel();
    addColorCodeMenu(*menu, vm.colorCode(), [&vm](ColorCode code) { vm.setColorCode(code); });
    menu->addSeparator();
    QAction* response = menu->addAction(QStringLiteral("Model Sensor Response"));
    response->setCheckable(true);
    response->setChecked(vm.modelSensorResponse());
    connect(response, &QAction::toggled, menu, [&vm](bool on) { vm.setModelSensorResponse(on); });
    QMenu* filters = menu->addMenu(QStringLiteral("Filter"));
    auto* group = new QActionGroup(filters);
    const char* names[] = {"None", "Smooth", "Lee"};
    for (int index = 0; index < 3; ++index) {
        QAction* action = filters->addAction(QString::fromLatin1(names[index]));
        action->setCheckable(true);
        action->setChecked(index == vm.filterIndex());
        group->addAction(action);
        connect(action, &QAction::triggered, filters, [this, &vm, index] {
            const int before = vm.filterIndex();
            vm.setFilterIndex(index);
            // The filter is stored in the project without an announcement of its own.
            if (vm.filterIndex() != before) context_.session.markModified();
        });
    }
    menu->addSeparator();
    addExportAction(*menu);
    return menu;
}

EnergyView::EnergyView(const PlotFactory& plot, const PlotViewContext& context, PreferenceManager& preferences,
                       DialogService& dialogs, QWidget* parent)
    : EnergyView(plot, context, dialogs, parts<EnergyViewModel, EnergyPlot>(preferences, dialogs, fillAndUpdate),
                 parent) {}

EnergyView::EnergyView(const PlotFactory& plot, const PlotViewContext& context, DialogService& dialogs, Parts parts,
           QWidget* parent)
    : AnalysisView(plot, context, dialogs, std::move(parts), fillAndUpdate, parent) {
    start();
}

EnergyPlot& EnergyView::energyPlot() const {
    return static_cast<EnergyPlot&>(dataPlot());
}

PlasmaDistributionView::PlasmaDistributionView(const PlotFactory& plot, const PlotViewContext& context,
                                               PreferenceManager& preferences, DialogService& dialogs, QWidget* parent)
    : PlasmaDistributionView(
          plot, context, dialogs,
          parts<PlasmaDistributionViewModel, PlasmaDistributionPlot>(preferences, dialogs, fillAndUpdate), parent) {}

PlasmaDistributionView::PlasmaDistributionView(const PlotFactory& plot, const PlotViewContext& context, DialogService& dialogs, Parts parts,
           QWidget* parent)
    : AnalysisView(plot, context, dialogs, std::move(parts), fillAndUpdate, parent) {
    start();
}

PlasmaDistributionPlot& PlasmaDistributionView::distributionPlot() const {
    return static_cast<PlasmaDistributionPlot&>(dataPlot());
}

QMenu* PlasmaDistributionView::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    addExportAction(*menu);
    return menu;
}

IonBeamView::IonBeamView(const PlotFactory& plot, const PlotViewContext& context, PreferenceManager& preferences,
                         DialogService& dialogs, QWidget* parent)
    : IonBeamView(plot, context, dialogs, parts<IonBeamViewModel, IonBeamPlot>(preferences, dialogs, fillIonBeam),
                  parent) {}

IonBeamView::IonBeamView(const PlotFactory& plot, const PlotViewContext& context, DialogService& dialogs, Parts parts,
           QWidget* parent)
    : AnalysisView(plot, context, dialogs, std::move(parts), fillIonBeam, parent) {
    start();
}

IonBeamViewModel& IonBeamView::ionBeamModel() const {
    return static_cast<IonBeamViewModel&>(model());
}

IonBeamPlot& IonBeamView::ionBeamPlot() const {
    return static_cast<IonBeamPlot&>(dataPlot());
}

void IonBeamView::handOver() {
    ionBeamModel().setMap(plot().map);
}

QMenu* IonBeamView::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    IonBeamViewModel& vm = ionBeamModel();
    addColorCodeMenu(*menu, vm.colorCode(), [&vm](ColorCode code) { vm.setColorCode(code); });
    menu->addSeparator();
    addExportAction(*menu);
    return menu;
}

}  // namespace corvelian
