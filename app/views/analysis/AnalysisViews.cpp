#include "app/views/analysis/AnalysisViews.h"

#include "Paneware/Colors.h"
#include "Paneware/MovingHighlight.h"
#include "app/common/AlertPresenter.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"
#include "app/plotting/OffscreenPlotPage.h"
#include "app/plotting/PlotHostView.h"
#include "app/common/PreferenceManager.h"
#include "app/viewmodels/DataModel.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace corvelian {

namespace {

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

// A ring in the accent colour along the plot's edges while the plot has the
// keyboard focus (a click or Tab gives it; the Menu key and Shift+F10 then
// open its menu). The plot's own view covers the whole host, so the ring lies
// on top of it and lets the pointer through.
class PlotFocusRing final : public QWidget {
public:
    explicit PlotFocusRing(QWidget* plot) : QWidget(plot) {
        setObjectName(QStringLiteral("plotFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        plot->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget()) {
            switch (event->type()) {
                case QEvent::FocusIn:
                    setGeometry(parentWidget()->rect());
                    raise();
                    show();
                    break;
                case QEvent::FocusOut:
                    hide();
                    break;
                case QEvent::Resize:
                    setGeometry(parentWidget()->rect());
                    break;
                default:
                    break;
            }
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(paneware::colors::accent(*this), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

}  // namespace

PlotView* makePlotView(const PlotFactory& plot, const AnalysisViewContext& context, QWidget* parent) {
    switch (plot.kind) {
        case PlotFactory::Kind::massLine: return new MassLineView(plot, context, parent);
        case PlotFactory::Kind::plasmaDistribution: return new PlasmaDistributionView(plot, context, parent);
        case PlotFactory::Kind::ionBeam: return new IonBeamView(plot, context, parent);
        case PlotFactory::Kind::energy: return new EnergyView(plot, context, parent);
        case PlotFactory::Kind::empty: break;
    }
    return new EmptyDetailView(plot, parent);
}

// --- the shared view ---------------------------------------------------------

AnalysisView::AnalysisView(const PlotFactory& plot, const AnalysisViewContext& context, QWidget* parent)
    : PlotView(plot, parent), context_(context), dialogs_(context.dialogs, [this] { return this; }) {}

void AnalysisView::start() {
    // The first computation starts before anything of the view is built: the
    // widgets, the empty figure and the layout and paint they queue are made
    // while it runs. Its result comes through the event loop, after this.
    AnalysisViewModel& viewModel = model();
    viewModel.setDataModel(&context_.session.dataModel());
    viewModel.setWindowDialogs(&dialogs_);
    handOver();
    viewModel.debouncer().flush();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    host_ = new PlotHostView(dataPlot(), {}, this);
    host_->setObjectName(QStringLiteral("plotHost"));
    layout->addWidget(host_);
    highlight_ = new paneware::MovingHighlight(host_);
    highlight_->setActive(viewModel.isProcessing());
    // The menu opens where the user asks: a right click anywhere on the plot
    // (its graphs pass the request on), or the Menu key and Shift+F10 while
    // the plot has the focus (a click gives it).
    host_->setContextMenuPolicy(Qt::CustomContextMenu);
    host_->setFocusPolicy(Qt::StrongFocus);
    new PlotFocusRing(host_);
    host_->installEventFilter(this);
    connect(host_, &QWidget::customContextMenuRequested, this, &AnalysisView::openContextMenu);

    connect(&viewModel, &AnalysisViewModel::dataChanged, this, [this] { showData(); });
    connect(&viewModel, &AnalysisViewModel::isProcessingChanged, highlight_, &paneware::MovingHighlight::setActive);
    connect(&viewModel, &AnalysisViewModel::canExportPdfChanged, this, &AnalysisView::canExportPdfChanged);
    connect(&viewModel, &AnalysisViewModel::documentEdited, &context_.session, &DocumentSession::markModified);
    connect(&context_.session.navigationModel(), &NavigationModel::reloadPlot, this, [this] {
        if (!model().data()) showData();  // an empty figure takes another theme at once
        handOver();
    });

    showData();  // the empty figure until the first result (or what the hand-over found already)
    presentAlertsOf(viewModel, context_.dialogs, [this] { return window(); });
}

void AnalysisView::stop() {
    delete host_;  // the plot's views go before the plot
    host_ = nullptr;
    highlight_ = nullptr;
}

void AnalysisView::exportPdf() {
    model().exportPlotPDF();
}

bool AnalysisView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (menuKey || shiftF10) {
            openContextMenu(host_->rect().center());
            return true;
        }
    }
    return PlotView::eventFilter(watched, event);
}

void AnalysisView::openContextMenu(const QPoint& position) {
    // Opened, not run: the gesture returns at once and the menu goes when it closes.
    QMenu* menu = makeContextMenu(this);
    if (!menu) return;
    menu->setObjectName(QStringLiteral("plotContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(host_->mapToGlobal(position));
}

void AnalysisView::addExportAction(QMenu& menu) {
    QAction* action = menu.addAction(QStringLiteral("Export as PDF..."));
    // Without its simulation the view has no page to write: greyed out.
    action->setEnabled(model().canExportPdf());
    connect(action, &QAction::triggered, &model(), [viewModel = &model()] {
        // The save panel opens once the menu has closed and is gone.
        QTimer::singleShot(0, viewModel, [viewModel] { viewModel->exportPlotPDF(); });
    });
}

// --- the kinds ---------------------------------------------------------------

template <class ViewModel, class Plot>
AnalysisViewOf<ViewModel, Plot>::AnalysisViewOf(const PlotFactory& plot, const AnalysisViewContext& context,
                                                QWidget* parent)
    : AnalysisView(plot, context, parent),
      plot_(std::make_unique<Plot>()),
      model_(std::make_unique<ViewModel>(context.preferences, context.dialogs)) {
    model_->setPlotPageSource(std::make_shared<PlotPageSourceOf<Plot>>(*plot_, &AnalysisViewOf::fill));
    start();
}

template <class ViewModel, class Plot>
AnalysisViewOf<ViewModel, Plot>::~AnalysisViewOf() {
    stop();
}

// Without data the figure takes the theme the window's plots are computed in;
// an empty plot says why.
template <class ViewModel, class Plot>
void AnalysisViewOf<ViewModel, Plot>::showData() {
    plot_->setEmptyTheme(context_.preferences.plotTheme());
    fill(*plot_, model_->data());
    if (const auto& empty = model_->emptyReason()) {
        QStringList lines{empty->reason};
        if (!empty->help.isEmpty()) lines << empty->help;
        plot_->showEmptyReason(lines);
    }
}

// Most plots take their data and build themselves from it.
template <class ViewModel, class Plot>
void AnalysisViewOf<ViewModel, Plot>::fill(DataPlot& plot, std::shared_ptr<const PlotData> data) {
    plot.setPlotData(std::move(data));
    plot.updatePlot();
}

// The ion beam's setter also takes the theme.
template <>
void IonBeamView::fill(DataPlot& plot, std::shared_ptr<const PlotData> data) {
    static_cast<IonBeamPlot&>(plot).showData(std::move(data));
}

template <class ViewModel, class Plot>
void AnalysisViewOf<ViewModel, Plot>::handOver() {
    model_->showSimulation(plot().simulationID);
}

template <>
void IonBeamView::handOver() {
    model_->showSimulation(plot().simulationID, plot().map);
}

template <>
QMenu* MassLineView::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    MassLineViewModel& viewModel = model();
    addColorCodeMenu(*menu, viewModel.colorCode(), [&viewModel](ColorCode code) { viewModel.setColorCode(code); });
    menu->addSeparator();
    QAction* response = menu->addAction(QStringLiteral("Model Sensor Response"));
    response->setCheckable(true);
    response->setChecked(viewModel.modelSensorResponse());
    connect(response, &QAction::toggled, menu, [&viewModel](bool on) { viewModel.setModelSensorResponse(on); });
    QMenu* filters = menu->addMenu(QStringLiteral("Filter"));
    auto* group = new QActionGroup(filters);
    const QStringList titles = filterTitles();
    for (int index = 0; index < titles.size(); ++index) {
        QAction* action = filters->addAction(titles[index]);
        action->setCheckable(true);
        action->setChecked(index == viewModel.filterIndex());
        group->addAction(action);
        connect(action, &QAction::triggered, filters, [&viewModel, index] { viewModel.setFilterIndex(index); });
    }
    menu->addSeparator();
    addExportAction(*menu);
    return menu;
}

template <>
QMenu* EnergyView::makeContextMenu(QWidget*) {
    return nullptr;
}

template <>
QMenu* PlasmaDistributionView::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    addExportAction(*menu);
    return menu;
}

template <>
QMenu* IonBeamView::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    IonBeamViewModel& viewModel = model();
    addColorCodeMenu(*menu, viewModel.colorCode(), [&viewModel](ColorCode code) { viewModel.setColorCode(code); });
    menu->addSeparator();
    addExportAction(*menu);
    return menu;
}

template class AnalysisViewOf<MassLineViewModel, MassLinePlot>;
template class AnalysisViewOf<EnergyViewModel, EnergyPlot>;
template class AnalysisViewOf<PlasmaDistributionViewModel, PlasmaDistributionPlot>;
template class AnalysisViewOf<IonBeamViewModel, IonBeamPlot>;

}  // namespace corvelian
