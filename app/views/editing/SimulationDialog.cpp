/*
 * Builds a modal-style form over a view model loaded from the given simulation, binding its fields
 * to getter and setter pairs of that model. Numbers listed in the row table go through the
 * undoable helper, while the title and the time-of-flight range are bound as not undoable. The
 * constructor works downwards: model first, then sections, fields, divider and buttons, and
 * finally the size. The OK button leads to confirm, which calls the handler before accepting;
 * Cancel goes straight to reject, so the handler is not called.
 */
#include "app/views/editing/SimulationDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUndoStack>
#include <QVBoxLayout>

#include "Paneware/FocusCycle.h"
#include "Paneware/NumberField.h"
#include "Paneware/PrimaryButton.h"
#include "app/viewmodels/SimulationDialogViewModel.h"
#include "app/views/editing/EditingSupport.h"
#include "app/views/editing/ScreenRoom.h"

namespace corvelian {

namespace {

using Model = SimulationDialogViewModel;

// The order matters: the constructor puts the first two rows in the voltage section and the rest
// in the grid section. Labels are only marked for translation here and are looked up with tr when
// the rows are made, so the context string has to stay the qualified class name.
const editing::NumberRow<Model> kRows[] = {
    {QT_TRANSLATE_NOOP("corvelian::SimulationDialog", "Acceleration Voltage"), "# V", 0,
     editing::modelNumber<&Model::accelerationVoltage, &Model::setAccelerationVoltage>, false},
    {QT_TRANSLATE_NOOP("corvelian::SimulationDialog", "Reflectron Voltage"), "# V", 0,
     editing::modelNumber<&Model::reflectronVoltage, &Model::setReflectronVoltage>, false},
    {QT_TRANSLATE_NOOP("corvelian::SimulationDialog", "Energy Grid"), "# eV", 2,
     editing::modelNumber<&Model::energyStep, &Model::setEnergyStep>, true},
    {QT_TRANSLATE_NOOP("corvelian::SimulationDialog", "Azimuth Grid"), "#°", 2,
     editing::modelNumber<&Model::azimuthStep, &Model::setAzimuthStep>, true},
    {QT_TRANSLATE_NOOP("corvelian::SimulationDialog", "Elevation Grid"), "#°", 2,
     editing::modelNumber<&Model::elevationStep, &Model::setElevationStep>, true},
};

}  // namespace

SimulationDialog::SimulationDialog(const Simulation& simulation, DismissHandler onDismiss, QWidget* parent)
    : QDialog(parent),
      model_(new SimulationDialogViewModel(this)),
      undo_(new editing::SheetUndo(this)),
      onDismiss_(std::move(onDismiss)) {
    setObjectName(QStringLiteral("simulationDialog"));
    setWindowTitle(tr("Simulation"));
    // Loaded before the form is built, because the footer text is read from the model while the
    // sections are being made.
    model_->load(&simulation);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 0);
    auto* form = new QWidget(this);
    form->setMinimumWidth(450);
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(16, 0, 16, 0);
    formLayout->setSpacing(10);
    // By index: 0 takes the title, 1 the voltages, 2 the grid steps, 3 the time-of-flight range
    // with the footer beneath it.
    editing::FormSection sections[4] = {editing::makeSection(form), editing::makeSection(form),
                                        editing::makeSection(form),
                                        editing::makeSection(form, {}, model_->footer())};
    for (const auto& section : sections) formLayout->addWidget(section.widget);
    footer_ = sections[3].footer;
    layout->addWidget(wholePage(form, this));

    title_ = new QLineEdit(form);
    title_->setObjectName(QStringLiteral("title"));
    editing::bindRow(title_, editing::propertyBinding<QString>(model_, &Model::title, &Model::setTitle),
                     editing::notUndoable);
    sections[0].form->addRow(tr("Title"), title_);

    // Title first, then the number rows in table order; the two range fields are not put in this
    // list.
    QList<QWidget*> cycle{title_};
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const QString label = tr(kRows[i].label);
        auto* field = editing::undoableNumberRow(kRows[i], model_, label, form);
        // Rows 0 and 1 go to section 1, rows 2 to 4 to section 2. A voltage added to the table
        // needs this limit raised as well.
        sections[i < 2 ? 1 : 2].form->addRow(label, field);
        numbers_.append(field);
        cycle.append(field);
    }
    new paneware::FocusCycle(cycle, this);

    auto* tofRow = new QWidget(form);
    auto* tofLayout = new QHBoxLayout(tofRow);
    tofLayout->setContentsMargins(0, 0, 0, 0);
    tofStart_ = editing::numberField(QStringLiteral("#.# µs"), 3, tofRow);
    tofStart_->setObjectName(QStringLiteral("tofRangeStart"));
    tofEnd_ = editing::numberField(QStringLiteral("#.# µs"), 3, tofRow);
    tofEnd_->setObjectName(QStringLiteral("tofRangeEnd"));
    // One form label serves both range fields, so they get names of their own for assistive tools.
    tofStart_->setAccessibleName(tr("TOF Range start"));
    tofEnd_->setAccessibleName(tr("TOF Range end"));
    // Both bindings and both fields exist before either is bound, since the range rule of one end
    // needs the binding and the field of the other.
    const auto start = editing::modelNumber<&Model::tofRangeStart, &Model::setTofRangeStart>(model_);
    const auto end = editing::modelNumber<&Model::tofRangeEnd, &Model::setTofRangeEnd>(model_);
    editing::bindRow(tofStart_, start, editing::notUndoable, editing::rangeStart(end, tofEnd_));
    editing::bindRow(tofEnd_, end, editing::notUndoable, editing::rangeEnd(start, tofStart_));
    editing::pairRange(tofStart_, tofEnd_);
    tofLayout->addStretch(1);
    tofLayout->addWidget(tofStart_);
    tofLayout->addWidget(new QLabel(tr("..."), tofRow));
    tofLayout->addWidget(tofEnd_);
    sections[3].form->addRow(tr("TOF Range"), tofRow);

    // The divider and the buttons belong to the outer layout, not to the form, so they stay in
    // place when the form scrolls.
    auto* line = editing::divider(this);
    auto* lineRow = new QHBoxLayout;
    lineRow->setContentsMargins(10, 0, 10, 0);
    lineRow->addWidget(line);
    layout->addLayout(lineRow);

    layout->addWidget(editing::refusalNote(this));
    const editing::ButtonRow buttons = editing::makeButtonRow(tr("OK"), *undo_, this, 10);
    ok_ = buttons.confirm;
    cancel_ = buttons.cancel;
    layout->addLayout(buttons.layout);
    // Comes after the last row is added: the height is taken from the size hint, which counts only
    // what the layout already holds.
    resize(550, sizeHint().height());

    connect(ok_, &QAbstractButton::clicked, this, &SimulationDialog::confirm);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    // On a screen without the room, the form scrolls above the buttons.
    keepWithinScreen(*this);
}

SimulationDialog::~SimulationDialog() = default;

QUndoStack* SimulationDialog::undoStack() const {
    return undo_->stack();
}

void SimulationDialog::confirm() {
    if (editing::retypeRefusedEntry(this)) return;
    // The handler runs while the dialog is still open. Calling an empty std::function would throw,
    // hence the test; without a handler or a simulation the dialog still accepts.
    if (model_->simulation() && onDismiss_) onDismiss_(*model_->simulation());
    accept();
}

}  // namespace corvelian
