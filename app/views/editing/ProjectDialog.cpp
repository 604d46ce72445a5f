#include "app/views/editing/ProjectDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUndoStack>
#include <QVBoxLayout>

#include "Paneware/NumberField.h"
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
    // The orientation's refusal goes once the orientation has a direction again.
    connect(model_, &ProjectViewModel::geometryChanged, this, &ProjectDialog::withdrawOrientationRefusal);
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

namespace {

// An orientation of no direction gives the electrode no frame: no ion would hit it.
bool hasNoDirection(const ProjectViewModel& model, ProjectViewModel::Electrode electrode) {
    for (int axis = 0; axis < 3; ++axis)
        if (model.electrodeNumber(electrode, ProjectViewModel::ElectrodePart::direction, axis) != 0) return false;
    return true;
}

}  // namespace

void ProjectDialog::confirm() {
    const struct {
        ProjectViewModel::Electrode electrode;
        QString name;
    } electrodes[] = {{ProjectViewModel::Electrode::target, tr("Target")},
                      {ProjectViewModel::Electrode::ionSensor, tr("Ion Sensor")}};
    for (const auto& e : electrodes) {
        if (!hasNoDirection(*model_, e.electrode)) continue;
        note_->setText(tr("%1 Orientation: (0, 0, 0) is refused. Takes an orientation with a component other than 0.")
                           .arg(e.name));
        note_->show();
        refusedOrientation_ = static_cast<int>(e.electrode);
        return;
    }
    // An entry a field refused is typed again on its page, not dropped for the value before it.
    if (auto* refused = editing::refusedEntry(this)) {
        for (int tab = 0; tab < tabs_->tabNumber(); ++tab)
            if (tabs_->page(tab)->isAncestorOf(refused)) tabs_->setSelection(tab);
        editing::retypeEntry(refused);
        return;
    }
    if (onDismiss_) onDismiss_(*model_);
    accept();
}

void ProjectDialog::withdrawOrientationRefusal() {
    if (refusedOrientation_ < 0 ||
        hasNoDirection(*model_, static_cast<ProjectViewModel::Electrode>(refusedOrientation_)))
        return;
    refusedOrientation_ = -1;
    // A field's refusal that the orientation's had covered shows again.
    for (const paneware::NumberField* field : findChildren<paneware::NumberField*>()) {
        if (field->refusal().isEmpty()) continue;
        note_->setText(field->accessibleName() + QStringLiteral(": ") + field->refusal());
        return;
    }
    note_->hide();
    note_->clear();
}

}  // namespace corvelian
