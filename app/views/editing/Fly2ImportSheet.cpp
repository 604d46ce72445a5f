/*
 * Shows a form for the values of an import and swaps it for a progress bar while the model runs.
 * The fields write into the model through bindings, and the model's signals come back to
 * updateState and showProgress, which set the page, the button and the bar from the model's state.
 * The model gets its project at the first show, not in the constructor. A finished import calls
 * the success handler and then accepts the dialog, while each way of giving up goes through
 * reject, which cancels the import first.
 */
#include "app/views/editing/Fly2ImportSheet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include "Paneware/Colors.h"
#include "Paneware/FocusCycle.h"
#include "Paneware/NumberField.h"
#include "Paneware/PrimaryButton.h"
#include "app/common/AlertPresenter.h"
#include "app/common/DialogService.h"
#include "app/views/editing/ProgressBarView.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "app/views/editing/EditingSupport.h"
#include "app/views/editing/ScreenRoom.h"

namespace corvelian {

namespace {

using Model = Fly2ImportModel;

// The order of these rows is the order of numberFields() and of the focus cycle. kSectionOfRow is
// read with the same index, so a new row needs an entry there too, or the loop in buildForm reads
// past its end. The labels are only marked for translation here and are translated with tr when
// the form is built.
const editing::NumberRow<Model> kRows[] = {
    {QT_TRANSLATE_NOOP("corvelian::Fly2ImportSheet", "Ion Mass"), "#u", 0,
     editing::modelNumber<&Model::mass, &Model::setMass>, true},
    {QT_TRANSLATE_NOOP("corvelian::Fly2ImportSheet", "Acceleration Voltage"), "#V", 0,
     editing::modelNumber<&Model::accelerationVoltage, &Model::setAccelerationVoltage>, false},
    {QT_TRANSLATE_NOOP("corvelian::Fly2ImportSheet", "Reflectron Voltage"), "#V", 0,
     editing::modelNumber<&Model::reflectronVoltage, &Model::setReflectronVoltage>, false},
    {QT_TRANSLATE_NOOP("corvelian::Fly2ImportSheet", "Energy Grid"), "#eV", 2,
     editing::modelNumber<&Model::energyStep, &Model::setEnergyStep>, true},
    {QT_TRANSLATE_NOOP("corvelian::Fly2ImportSheet", "Azimuth Grid"), "#°", 2,
     editing::modelNumber<&Model::azimuthStep, &Model::setAzimuthStep>, true},
    {QT_TRANSLATE_NOOP("corvelian::Fly2ImportSheet", "Elevation Grid"), "#°", 2,
     editing::modelNumber<&Model::elevationStep, &Model::setElevationStep>, true},
};

// The sections of the number rows: mass; voltages; launch grid.
constexpr int kSectionOfRow[] = {1, 2, 2, 3, 3, 3};

}  // namespace

Fly2ImportSheet::Fly2ImportSheet(std::shared_ptr<Project> project, PreferenceManager& preferences,
                                 DialogService& dialogs, SuccessHandler onSuccess, QWidget* parent)
    : QDialog(parent),
      project_(std::move(project)),
      dialogs_(dialogs),
      sheetDialogs_(dialogs, [this] { return this; }),
      onSuccess_(std::move(onSuccess)),
      model_(new Fly2ImportModel(preferences, this)),
      undo_(new editing::SheetUndo(this)) {
    setObjectName(QStringLiteral("fly2ImportSheet"));
    setWindowTitle(tr("Import Fly2 Simulation"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 0);

    // Page 0 is the form and page 1 the progress row. showsProgress and updateState use these
    // numbers, so the order of the two addWidget calls matters.
    area_ = new QStackedWidget(this);
    form_ = new QWidget(area_);
    buildForm(form_);
    area_->addWidget(form_);

    auto* progress = new QWidget(area_);
    auto* progressLayout = new QHBoxLayout(progress);
    progressLayout->setContentsMargins(10, 10, 10, 10);
    progressBar_ = new ProgressBarView(QColor(0x00, 0x7A, 0xFF), progress);
    progressBar_->setFixedHeight(7);
    progressBar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    progressLabel_ = new QLabel(model_->importProgressLabel(), progress);
    // A fixed width keeps the bar's length the same as the text beside it grows.
    progressLabel_->setFixedWidth(45);
    progressLabel_->setAlignment(Qt::AlignCenter);
    progressLayout->addWidget(progressBar_, 1);
    progressLayout->addWidget(progressLabel_, 0, Qt::AlignVCenter | Qt::AlignRight);
    area_->addWidget(progress);
    layout->addWidget(wholePage(area_, this));
    note_ = editing::refusalNote(this);
    layout->addWidget(note_);

    const editing::ButtonRow buttons = editing::makeButtonRow(tr("Import"), *undo_, this);
    import_ = buttons.confirm;
    cancel_ = buttons.cancel;
    layout->addLayout(buttons.layout);
    layout->addSpacing(12);

    connect(import_, &QAbstractButton::clicked, this, &Fly2ImportSheet::startImport);
    connect(cancel_, &QAbstractButton::clicked, this, &Fly2ImportSheet::cancel);
    connect(model_, &Fly2ImportModel::canImportChanged, this, &Fly2ImportSheet::updateState);
    connect(model_, &Fly2ImportModel::isImportingChanged, this, &Fly2ImportSheet::updateState);
    connect(model_, &Fly2ImportModel::importProgressChanged, this, &Fly2ImportSheet::showProgress);
    // QLineEdit::setText does not emit textEdited, so the note has to be brought up to date by
    // hand after the name is set. Without that call, a note about a typed name would stay under
    // the model's own name.
    connect(model_, &Fly2ImportModel::dataSourceChanged, this, [this] {
        fileName_->setText(model_->dataSourceName());
        tellTypedName();
    });
    connect(fileName_, &QLineEdit::textEdited, this, &Fly2ImportSheet::tellTypedName);
    presentAlertsOf(*model_, dialogs_, [this] { return this; });
    // Needs the stack, the bar and the buttons, so it runs after all of them are made.
    updateState();
    // On a screen without the room, the form scrolls above the buttons.
    keepWithinScreen(*this);
}

// The model is a child object and is deleted by the base class destructors, after this class's
// members are gone. Cancelling here happens while they still exist.
Fly2ImportSheet::~Fly2ImportSheet() {
    // A running import is stopped, not waited for to its end.
    model_->cancelImport();
}

QUndoStack* Fly2ImportSheet::undoStack() const {
    return undo_->stack();
}

void Fly2ImportSheet::buildForm(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // Section 0 takes the title and the file, the others the number rows by kSectionOfRow. The
    // azimuth row, for example, is row 4, and kSectionOfRow[4] is 3, so it lands in the last
    // section.
    editing::FormSection sections[4] = {editing::makeSection(page), editing::makeSection(page),
                                        editing::makeSection(page), editing::makeSection(page)};
    for (const auto& section : sections) layout->addWidget(section.widget);

    title_ = new QLineEdit(page);
    title_->setObjectName(QStringLiteral("title"));
    // The title is bound without undo: the sheet's own stack is for the number rows.
    editing::bindRow(title_, editing::propertyBinding<QString>(model_, &Model::title, &Model::setTitle),
                     editing::notUndoable);
    sections[0].form->addRow(tr("Title"), title_);

    auto* chooser = new QWidget(page);
    auto* chooserLayout = new QHBoxLayout(chooser);
    chooserLayout->setContentsMargins(0, 0, 0, 0);
    fileName_ = new QLineEdit(model_->dataSourceName(), chooser);
    fileName_->setObjectName(QStringLiteral("fileName"));
    fileName_->setFixedWidth(250);
    folder_ = editing::symbolButton(QStringLiteral("folder"), tr("Choose a Fly2 recording"), chooser);
    folder_->setObjectName(QStringLiteral("chooseFile"));
    connect(folder_, &QToolButton::clicked, this, &Fly2ImportSheet::chooseFile);
    chooserLayout->addWidget(fileName_);
    chooserLayout->addWidget(folder_);
    chooserLayout->addStretch(1);
    sections[0].form->addRow(tr("Fly2 File"), chooser);

    // The cycle runs from the title through the number fields in table order. The file field and
    // the folder button are not part of it.
    QList<QWidget*> cycle{title_};
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const QString label = tr(kRows[i].label);
        auto* field = editing::undoableNumberRow(kRows[i], model_, label, page);
        sections[kSectionOfRow[i]].form->addRow(label, field);
        numbers_.append(field);
        cycle.append(field);
    }
    new paneware::FocusCycle(cycle, page);
}

// Asks the stack and not the model, so that updateState can tell an import that has just started
// from one already shown.
bool Fly2ImportSheet::showsProgress() const {
    return area_->currentIndex() == 1;
}

// Brings the whole sheet in line with the model and may be called at any time, also several times
// during one import. The test for a new import has to come before setCurrentIndex, because
// showsProgress reads that index. If the last import stopped at 0.6 and the new one is at 0,
// jumpTo puts the bar at 0 at once, and the setValue(0) in showProgress then finds nothing to
// animate.
void Fly2ImportSheet::updateState() {
    const bool importing = model_->isImporting();
    // A new import's bar starts where the import does, not moving back from
    // where the last one stopped.
    if (importing && !showsProgress()) progressBar_->jumpTo(model_->importProgress());
    area_->setCurrentIndex(importing ? 1 : 0);
    form_->setEnabled(!importing);
    // The import took the sheet's values at its start: they stay as shown.
    undo_->setHeld(importing);
    const bool canStart = model_->canStartImport();
    // The gray and the enabled state come from the same canStart, so the button's look and its
    // behaviour cannot differ.
    paneware::PrimaryButtonStyle style = paneware::PrimaryButtonStyle::confirm();
    if (!canStart) style.backgroundColor = paneware::colors::gray();
    import_->setButtonStyle(style);
    import_->setEnabled(canStart);
    if (importing) showProgress();
}

// The label changes at once while the bar moves there over its animation time, so the text can be
// ahead of the bar for a moment.
void Fly2ImportSheet::showProgress() {
    progressBar_->setValue(model_->importProgress());
    progressLabel_->setText(model_->importProgressLabel());
}

// A dialog gets a show event each time it is shown again. The flag limits the restore to the first
// one, so hiding and showing the sheet does not restore over a file chosen in between.
void Fly2ImportSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (restored_) return;
    restored_ = true;
    model_->setProject(project_);
    model_->restoreDataSource();
    fileName_->setText(model_->dataSourceName());
    tellTypedName();
}

// The name is written back whatever came of the panel. If the source stays the same, a name the
// user typed still gives way to the model's, and the note is judged again on it.
void Fly2ImportSheet::chooseFile() {
    model_->chooseDataSource(sheetDialogs_);
    fileName_->setText(model_->dataSourceName());
    tellTypedName();
}

void Fly2ImportSheet::tellTypedName() {
    // The field is editable, but only the folder button chooses the file.
    note_->setDialogRefusal(model_->typedNameRefusal(fileName_->text()));
}

// Passes two gates before the model starts: the model's own readiness, then any field still
// holding a refused entry. Neither return changes the sheet's page, which changes only when the
// model signals that it is importing.
void Fly2ImportSheet::startImport() {
    if (!model_->canStartImport()) return;
    // An entry the sheet refused is typed again, not imported with the value before it.
    if (editing::retypeRefusedEntry(this)) return;
    // The sheet is gone when the import ends after the sheet closed; the model
    // (a child) then stopped the import, and the completion is not called.
    model_->startImport([this](const std::shared_ptr<Simulation>& simulation) {
        // The handler gets the simulation while the sheet is still open, and accept closes it
        // afterwards. An empty handler is allowed.
        if (onSuccess_) onSuccess_(simulation);
        accept();
    });
}

// The button takes the same path as Escape and the window's close, so the import is cancelled in
// one place.
void Fly2ImportSheet::cancel() {
    reject();
}

void Fly2ImportSheet::reject() {
    // Stopped here, not only when the sheet goes: an import ending in between
    // would add its simulation after all.
    model_->cancelImport();
    QDialog::reject();
}

}  // namespace corvelian
