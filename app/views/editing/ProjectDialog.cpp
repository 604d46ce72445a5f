#include "app/views/editing/ProjectDialog.h"

#include <QHBoxLayout>
#include <QUndoStack>
#include <QVBoxLayout>

#include "Paneware/PrimaryButton.h"
#include "Paneware/TabBarView.h"
#include "app/viewmodels/ProjectViewModel.h"
#include "app/views/editing/EditingSupport.h"
#include "app/views/editing/ProjectTabs.h"
#include "app/views/editing/ScreenRoom.h"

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
                                     {{tr("General"), QStringLiteral("gearshape"), wholePage(general_)},
                                      {tr("Instrument"), QStringLiteral("wrench.and.screwdriver"), wholePage(instrument_)},
                                      {tr("Plasma Properties"), QStringLiteral("bolt"), wholePage(plasma_)},
                                      {tr("Simulation"), QStringLiteral("pc"), wholePage(simulation_)}},
                                     75, this);
    layout->addWidget(tabs_, 1);
    note_ = editing::refusalNote(this);
    layout->addWidget(note_);
    layout->addWidget(editing::divider(this));

    const editing::ButtonRow buttons = editing::makeButtonRow(tr("OK"), *undo_, this);
    ok_ = buttons.confirm;
    cancel_ = buttons.cancel;
    layout->addLayout(buttons.layout);
    layout->addSpacing(12);

    connect(ok_, &QAbstractButton::clicked, this, &ProjectDialog::confirm);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    // The foot says why "OK" did not take the edit, in front of the fields'
    // refusals, until the model withdraws it.
    connect(model_, &ProjectViewModel::confirmRefusalChanged, this,
            [this] { note_->setDialogRefusal(model_->confirmRefusal()); });
    // On a screen without the room, the pages scroll above the buttons.
    keepWithinScreen(*this);
}

ProjectDialog::~ProjectDialog() {
    // Hidden while it is still whole: a field in the middle of an edit hands
    // its entry on as the focus leaves it, and the model's signals of that
    // edit reach this dialog's slots, which QDialog's own hiding would call
    // on a dialog already taken apart.
    hide();
}

QUndoStack* ProjectDialog::undoStack() const {
    return undo_->stack();
}

void ProjectDialog::confirm() {
    if (!model_->confirm()) return;
    // An entry a field refused is typed again on its page, not dropped for the value before it.
    if (editing::retypeRefusedEntry(this)) return;
    if (onDismiss_) onDismiss_(*model_);
    accept();
}

}  // namespace corvelian
