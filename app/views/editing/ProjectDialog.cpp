#include "app/views/editing/ProjectDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUndoStack>
#include <QVBoxLayout>

#include "Paneware/PrimaryButton.h"
#include "Paneware/TabBarView.h"
#include "app/viewmodels/ProjectViewModel.h"
#include "app/views/editing/EditingSupport.h"
#include "app/views/editing/ProjectTabs.h"

namespace corvelian {

ProjectDialog::ProjectDialog(const Project* project, PreferenceManager& preferences, DismissHandler onDismiss,
                             QWidget* parent, int selection)
    : QDialog(parent),
      model_(new ProjectViewModel(project, preferences, this)),
      undo_(new editing::SheetUndo(this)),
      onDismiss_(std::move(onDismiss)) {
    setObjectName(QStringLiteral("projectDialog"));
    setWindowTitle(tr("Project"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    general_ = new ProjectGeneralTab(*model_);
    instrument_ = new ProjectInstrumentTab(*model_);
    plasma_ = new ProjectPlasmaTab(*model_);
    simulation_ = new ProjectSimulationTab(*model_);
    tabs_ = new paneware::TabBarView(selection, paneware::TabBarView::TabBarPosition::top,
                                     {{tr("General"), QStringLiteral("gearshape"), general_},
                                      {tr("Instrument"), QStringLiteral("wrench.and.screwdriver"), instrument_},
                                      {tr("Plasma Properties"), QStringLiteral("bolt"), plasma_},
                                      {tr("Simulation"), QStringLiteral("pc"), simulation_}},
                                     75, this);
    layout->addWidget(tabs_, 1);
    layout->addWidget(editing::refusalNote(this));
    layout->addWidget(editing::divider(this));

    const editing::ButtonRow buttons = editing::makeButtonRow(tr("OK"), *undo_, this);
    ok_ = buttons.confirm;
    cancel_ = buttons.cancel;
    layout->addLayout(buttons.layout);
    layout->addSpacing(12);

    connect(ok_, &QAbstractButton::clicked, this, &ProjectDialog::confirm);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
}

ProjectDialog::~ProjectDialog() = default;

QUndoStack* ProjectDialog::undoStack() const {
    return undo_->stack();
}

void ProjectDialog::confirm() {
    if (onDismiss_) onDismiss_(*model_);
    accept();
}

}  // namespace corvelian
