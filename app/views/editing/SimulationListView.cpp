#include "app/views/editing/SimulationListView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "Paneware/Colors.h"
#include "Paneware/MovingHighlight.h"
#include "Paneware/NumberFormatter.h"
#include "Paneware/SheetCoordinator.h"
#include "Paneware/Symbols.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/common/AppAlert.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"
#include "app/shell/SimulationTitleList.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/ProjectViewModel.h"
#include "app/views/editing/EditingSupport.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/SimulationDialog.h"

namespace corvelian {

namespace {

QFont scaledFont(const QFont& base, qreal factor, QFont::Weight weight) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

QToolButton* barButton(const QString& symbol, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(symbol);
    button->setAutoRaise(true);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(help);
    button->setAccessibleName(help);
    const QColor colour = paneware::colors::label(*parent);
    QIcon icon(paneware::symbolPixmap(symbol, 20, colour, parent->devicePixelRatioF()));
    icon.addPixmap(paneware::symbolPixmap(symbol, 20, paneware::colors::withOpacity(colour, 0.3),
                                          parent->devicePixelRatioF()),
                   QIcon::Disabled);
    button->setIcon(icon);
    return button;
}

}  // namespace

QString voltageLine(float accelerationVoltage, float reflectronVoltage) {
    const paneware::NumberFormatter volts(QStringLiteral("#V"), 1, 0, true);
    return QStringLiteral("Uacc: ") + volts.format(accelerationVoltage) + QStringLiteral(" Uref: ") +
           volts.format(reflectronVoltage);
}

// ---- Row

SimulationItemView::SimulationItemView(std::shared_ptr<Simulation> simulation, QWidget* parent)
    : QWidget(parent), simulation_(std::move(simulation)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(1);
    title_ = new QLabel(this);
    title_->setFont(scaledFont(font(), 1.25, QFont::Medium));
    voltages_ = editing::footnoteLabel({}, this);
    voltages_->setWordWrap(false);
    ions_ = editing::footnoteLabel({}, this);
    ions_->setWordWrap(false);
    for (QLabel* label : {title_, voltages_, ions_}) {
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
    refresh();
    Simulation* s = simulation_.get();
    for (auto signal : {&Simulation::titleChanged, &Simulation::accelerationVoltageChanged,
                        &Simulation::reflectronVoltageChanged, &Simulation::reload})
        connect(s, signal, this, &SimulationItemView::refresh);
}

void SimulationItemView::refresh() {
    title_->setText(simulation_->title());
    setToolTip(simulation_->title());
    voltages_->setText(voltageLine(simulation_->accelerationVoltage(), simulation_->reflectronVoltage()));
    ions_->setText(QString::number(static_cast<qlonglong>(simulation_->numberOfIons())) + QStringLiteral(" Ions"));
}

void SimulationItemView::setSelected(bool selected) {
    title_->setForegroundRole(selected ? QPalette::HighlightedText : QPalette::WindowText);
    for (QLabel* label : {voltages_, ions_}) {
        QPalette palette = label->palette();
        const QColor colour = selected ? paneware::colors::withOpacity(palette.color(QPalette::HighlightedText), 0.8)
                                       : palette.color(QPalette::PlaceholderText);
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
        label->setForegroundRole(QPalette::WindowText);
    }
}

// ---- Spinner

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(24, 24);
    setAccessibleName(tr("Processing"));
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
    painter.setPen(QPen(paneware::colors::withOpacity(paneware::colors::secondary(*this), 0.3), 2));
    painter.drawEllipse(box);
    painter.setPen(QPen(paneware::colors::secondary(*this), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(box, -angle_ * 16, 100 * 16);
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (timer_ == 0) timer_ = startTimer(40);
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (timer_ != 0) killTimer(timer_);
    timer_ = 0;
}

void BusySpinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_) return;
    angle_ = (angle_ + 20) % 360;
    update();
}

// ---- List

struct SimulationListView::Sheet {
    SheetKind kind;
    std::function<QDialog*(QWidget*)> make;
    int id() const { return static_cast<int>(kind); }
    QDialog* sheetView(QWidget* window) const { return make(window); }
};

struct SimulationListView::Sheets {
    paneware::SheetCoordinator<Sheet> coordinator;
    paneware::SheetPresenter<Sheet>* presenter = nullptr;
};

SimulationListView::SimulationListView(DocumentSession& session, CorvelianAppModel& appModel,
                                       PreferenceManager& preferences, DialogService& dialogs, QWidget* parent)
    : QWidget(parent),
      session_(session),
      appModel_(appModel),
      preferences_(preferences),
      dialogs_(dialogs),
      sheets_(std::make_unique<Sheets>()) {
    setObjectName(QStringLiteral("simulationList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("simulations"));
    list_->setAccessibleName(tr("Simulations"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(list_, 1);
    highlight_ = new paneware::MovingHighlight(list_->viewport());

    layout->addWidget(editing::divider(this));
    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 4, 4, 10);
    barLayout->setSpacing(2);
    add_ = barButton(QStringLiteral("plus.square"), tr("Add a Fly2 simulation"), bar);
    remove_ = barButton(QStringLiteral("minus.square"), tr("Removes the selected simulation"), bar);
    setup_ = barButton(QStringLiteral("slider.horizontal.3"), tr("Project Setup"), bar);
    spinner_ = new BusySpinner(bar);
    barLayout->addWidget(add_);
    barLayout->addWidget(remove_);
    barLayout->addStretch(1);
    barLayout->addWidget(setup_);
    barLayout->addWidget(spinner_);
    layout->addWidget(bar);

    sheets_->presenter = new paneware::SheetPresenter<Sheet>(&sheets_->coordinator, this);

    DataModel& data = session_.dataModel();
    NavigationModel& navigation = session_.navigationModel();
    connect(&data, &DataModel::simulationsChanged, this, &SimulationListView::fill);
    connect(&data, &DataModel::isProcessingChanged, this, [this] {
        updateBar();
        for (int i = 0; i < list_->count(); ++i)
            if (auto* item = row(i)) item->refresh();
    });
    connect(&session_.project(), &Project::isUnpackingChanged, highlight_, &paneware::MovingHighlight::setActive);
    connect(&navigation, &NavigationModel::selectedSimulationIDChanged, this, [this] {
        showSelection();
        updateBar();
    });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int index) {
        if (filling_) return;
        const auto& simulations = session_.dataModel().simulations();
        if (index < 0 || index >= static_cast<int>(simulations.size())) return;
        session_.navigationModel().setSelectedSimulationID(simulations[static_cast<std::size_t>(index)]->id);
        showSelection();
    });
    connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QListWidgetItem* item = list_->itemAt(position);
        if (item == nullptr) return;
        auto* view = qobject_cast<SimulationItemView*>(list_->itemWidget(item));
        if (view == nullptr) return;
        QMenu* menu = makeContextMenu(view->simulation(), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list_->viewport()->mapToGlobal(position));
    });
    connect(add_, &QToolButton::clicked, this, &SimulationListView::presentImportSheet);
    connect(remove_, &QToolButton::clicked, this, &SimulationListView::removeSelected);
    connect(setup_, &QToolButton::clicked, this, &SimulationListView::presentProjectDialog);
    connect(&appModel_, &CorvelianAppModel::requestChanged, this,
            [this](CorvelianAppModel::Request request, bool raised) { takeRequest(static_cast<int>(request), raised); });

    fill();
    highlight_->setActive(session_.project().isUnpacking());
    updateBar();
}

SimulationListView::~SimulationListView() = default;

SimulationItemView* SimulationListView::row(int index) const {
    QListWidgetItem* item = list_->item(index);
    return item == nullptr ? nullptr : qobject_cast<SimulationItemView*>(list_->itemWidget(item));
}

QDialog* SimulationListView::currentSheet() const {
    return sheets_->presenter->currentDialog();
}

void SimulationListView::fill() {
    filling_ = true;
    list_->clear();
    for (const auto& simulation : session_.dataModel().simulations()) {
        auto* item = new QListWidgetItem(list_);
        auto* view = new SimulationItemView(simulation);
        item->setSizeHint(view->sizeHint());
        list_->setItemWidget(item, view);
    }
    filling_ = false;
    showSelection();
    updateBar();
}

void SimulationListView::showSelection() {
    const auto& id = session_.navigationModel().selectedSimulationID();
    const auto& simulations = session_.dataModel().simulations();
    int index = -1;
    for (std::size_t i = 0; id && i < simulations.size() && index < 0; ++i)
        if (simulations[i]->id == *id) index = static_cast<int>(i);
    filling_ = true;
    list_->setCurrentRow(index);
    filling_ = false;
    for (int i = 0; i < list_->count(); ++i)
        if (auto* item = row(i)) item->setSelected(i == index);
}

void SimulationListView::updateBar() {
    const bool processing = session_.dataModel().isProcessing();
    add_->setEnabled(!processing);
    remove_->setEnabled(!processing && session_.navigationModel().selectedSimulationID().has_value());
    setup_->setVisible(!processing);
    spinner_->setVisible(processing);
}

void SimulationListView::takeRequest(int request, bool raised) {
    using Request = CorvelianAppModel::Request;
    if (!raised || !appModel_.isCurrent(session_.document().get())) return;
    switch (static_cast<Request>(request)) {
    case Request::projectDialog:
        appModel_.take(Request::projectDialog);
        presentProjectDialog();
        break;
    case Request::fly2ImportDialog:
        appModel_.take(Request::fly2ImportDialog);
        presentImportSheet();
        break;
    case Request::simulationDialog:
        appModel_.take(Request::simulationDialog);
        presentSimulationDialog(session_.dataModel().simulation(session_.navigationModel().selectedSimulationID()));
        break;
    case Request::pdfExportDialog:
        break;
    }
}

void SimulationListView::present(SheetKind kind, std::function<QDialog*(QWidget*)> make) {
    sheets_->coordinator.presentSheet(Sheet{kind, std::move(make)});
}

void SimulationListView::presentImportSheet() {
    present(SheetKind::fly2Import, [this](QWidget* window) -> QDialog* {
        return new Fly2ImportSheet(session_.document()->sharedProject(), preferences_, dialogs_,
                                   [this](const std::shared_ptr<Simulation>& simulation) {
                                       // Selected once the data model has added it, so it can be plotted.
                                       const QUuid id = simulation->id;
                                       session_.dataModel().importSimulation(simulation).then(this, [this, id] {
                                           if (session_.dataModel().simulation(id))
                                               session_.navigationModel().setSelectedSimulationID(id);
                                       });
                                   },
                                   window);
    });
}

void SimulationListView::presentProjectDialog() {
    present(SheetKind::project, [this](QWidget* window) -> QDialog* {
        return new ProjectDialog(
            &session_.project(), preferences_,
            [this](const ProjectViewModel& edited) { edited.apply(session_.project()); }, window);
    });
}

void SimulationListView::presentSimulationDialog(const std::shared_ptr<Simulation>& simulation) {
    if (!simulation) return;
    present(SheetKind::simulation, [this, simulation](QWidget* window) -> QDialog* {
        return new SimulationDialog(
            *simulation, [this](const Simulation& edited) { applySimulationEdit(edited); }, window);
    });
}

void SimulationListView::applySimulationEdit(const Simulation& edited) {
    DataModel& data = session_.dataModel();
    const std::shared_ptr<Simulation> stored = data.simulation(edited.id);
    const bool stepsChanged = stored && (stored->energyStep() != edited.energyStep() ||
                                         stored->azimuthStep() != edited.azimuthStep() ||
                                         stored->elevationStep() != edited.elevationStep());
    session_.updateSimulation(edited);
    if (!stepsChanged) {
        session_.navigationModel().requestPlotReload();
        return;
    }
    // The Jacobians and with them the weights read the grid steps.
    data.enqueue(DataModel::Request{
        {},
        [stored](const std::shared_ptr<Project>& project) {
            computeJacobians(*stored);
            if (project) updateWeights(*stored, project->energyDistribution());
        },
        [this] { session_.navigationModel().requestPlotReload(); },
        false,
        "updateGridSteps"});
}

void SimulationListView::removeSelected() {
    NavigationModel& navigation = session_.navigationModel();
    session_.dataModel().deleteSimulation(
        navigation.selectedSimulationID(),
        [&navigation](const std::optional<QUuid>& next) { navigation.setSelectedSimulationID(next); });
}

QMenu* SimulationListView::makeContextMenu(const std::shared_ptr<Simulation>& simulation, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("simulationContextMenu"));
    connect(menu->addAction(tr("Edit")), &QAction::triggered, this, [this, simulation] { editSimulation(simulation); });
    menu->addSeparator();
    connect(menu->addAction(tr("Delete")), &QAction::triggered, this,
            [this, simulation] { deleteSimulation(simulation); });
    menu->addSeparator();
    connect(menu->addAction(tr("Verify")), &QAction::triggered, this,
            [this, simulation] { verifySimulation(simulation); });
    connect(menu->addAction(tr("Remove Duplicates")), &QAction::triggered, this,
            [this, simulation] { removeDuplicates(simulation); });
    return menu;
}

void SimulationListView::deleteSimulation(const std::shared_ptr<Simulation>& simulation) {
    if (!simulation) return;
    NavigationModel& navigation = session_.navigationModel();
    const QUuid id = simulation->id;
    const bool wasSelected = navigation.selectedSimulationID() == id;
    session_.dataModel().deleteSimulation(id, [&navigation, wasSelected](const std::optional<QUuid>& next) {
        if (wasSelected) navigation.setSelectedSimulationID(next);
    });
}

void SimulationListView::verifySimulation(const std::shared_ptr<Simulation>& simulation) {
    if (!simulation) return;
    // The ions are read here, on the GUI thread, once no analysis changes them.
    session_.dataModel().whenIdle(this, [this, simulation] {
        try {
            verify(*simulation);
        } catch (const std::exception& error) {
            appModel_.setAlert(AppAlert(QString::fromLatin1(alertTitles::simulationDidNotPassVerification), error));
        }
    });
}

void SimulationListView::removeDuplicates(const std::shared_ptr<Simulation>& simulation) {
    if (!simulation) return;
    session_.removeDuplicates(simulation->id);
}

void installEditingViews(PreferenceManager& preferences, DialogService& dialogs) {
    setListColumnMaker([&preferences, &dialogs](DocumentSession& session, CorvelianAppModel& appModel,
                                                QWidget* parent) -> QWidget* {
        return new SimulationListView(session, appModel, preferences, dialogs, parent);
    });
}

}  // namespace corvelian
