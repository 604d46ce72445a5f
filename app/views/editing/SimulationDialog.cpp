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
#include "app/model/Simulation.h"
#include "app/viewmodels/SimulationDialogViewModel.h"
#include "app/views/editing/EditingSupport.h"

namespace corvelian {

namespace {

using Model = SimulationDialogViewModel;

struct NumberRow {
    const char* label;
    const char* pattern;
    int fractionDigits;
    float (Model::*get)() const;
    std::function<void(Model&, float)> set;
    bool gridStep;
};

std::vector<NumberRow> numberRows() {
    return {
        {"Acceleration Voltage", "# V", 0, &Model::accelerationVoltage,
         [](Model& m, float v) { m.setAccelerationVoltage(v); }, false},
        {"Reflectron Voltage", "# V", 0, &Model::reflectronVoltage, [](Model& m, float v) { m.setReflectronVoltage(v); },
         false},
        {"Energy Grid", "# eV", 2, &Model::energyStep, [](Model& m, float v) { m.setEnergyStep(v); }, true},
        {"Azimuth Grid", "#°", 2, &Model::azimuthStep, [](Model& m, float v) { m.setAzimuthStep(v); }, true},
        {"Elevation Grid", "#°", 2, &Model::elevationStep, [](Model& m, float v) { m.setElevationStep(v); }, true},
    };
}

}  // namespace

SimulationDialog::SimulationDialog(const Simulation& simulation, DismissHandler onDismiss, QWidget* parent)
    : QDialog(parent),
      model_(new SimulationDialogViewModel(this)),
      undo_(new editing::SheetUndo(this)),
      onDismiss_(std::move(onDismiss)) {
    setObjectName(QStringLiteral("simulationDialog"));
    setWindowTitle(tr("Simulation"));
    model_->load(&simulation);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 0);
    auto* form = new QWidget(this);
    form->setMinimumWidth(450);
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(16, 0, 16, 0);
    formLayout->setSpacing(10);
    editing::FormSection sections[4] = {editing::makeSection(form), editing::makeSection(form),
                                        editing::makeSection(form),
                                        editing::makeSection(form, {}, model_->footer())};
    for (const auto& section : sections) formLayout->addWidget(section.widget);
    footer_ = sections[3].footer;
    layout->addWidget(form);

    title_ = new QLineEdit(model_->title(), form);
    title_->setObjectName(QStringLiteral("title"));
    connect(title_, &QLineEdit::textEdited, model_, &SimulationDialogViewModel::setTitle);
    sections[0].form->addRow(tr("Title"), title_);

    QList<QWidget*> cycle{title_};
    int index = 0;
    for (const NumberRow& row : numberRows()) {
        auto* field = editing::numberField(QString::fromUtf8(row.pattern), row.fractionDigits, form);
        field->setObjectName(QString::fromUtf8(row.label));
        const auto get = row.get;
        const auto set = row.set;
        editing::makeNumberRow(
            field,
            paneware::Binding<double>([model = model_, get] { return static_cast<double>((model->*get)()); },
                                      [model = model_, set](const double& value) { set(*model, static_cast<float>(value)); },
                                      model_),
            QString::fromUtf8(row.label),
            row.gridStep ? std::function<bool(double)>(editing::isValidGridStep) : nullptr);
        sections[index < 2 ? 1 : 2].form->addRow(QString::fromUtf8(row.label), field);
        numbers_.append(field);
        cycle.append(field);
        ++index;
    }
    new paneware::FocusCycle(cycle, this);

    auto* tofRow = new QWidget(form);
    auto* tofLayout = new QHBoxLayout(tofRow);
    tofLayout->setContentsMargins(0, 0, 0, 0);
    tofStart_ = editing::numberField(QStringLiteral("#.# µs"), 3, tofRow);
    tofStart_->setObjectName(QStringLiteral("tofRangeStart"));
    tofEnd_ = editing::numberField(QStringLiteral("#.# µs"), 3, tofRow);
    tofEnd_->setObjectName(QStringLiteral("tofRangeEnd"));
    editing::bindNumberField(
        tofStart_, [this] { return static_cast<double>(model_->tofRangeStart()); },
        [this](double value) { model_->setTofRangeStart(static_cast<float>(value)); });
    editing::bindNumberField(
        tofEnd_, [this] { return static_cast<double>(model_->tofRangeEnd()); },
        [this](double value) { model_->setTofRangeEnd(static_cast<float>(value)); });
    tofLayout->addStretch(1);
    tofLayout->addWidget(tofStart_);
    tofLayout->addWidget(new QLabel(QStringLiteral("..."), tofRow));
    tofLayout->addWidget(tofEnd_);
    sections[3].form->addRow(tr("TOF Range"), tofRow);

    auto* line = editing::divider(this);
    auto* lineRow = new QHBoxLayout;
    lineRow->setContentsMargins(10, 0, 10, 0);
    lineRow->addWidget(line);
    layout->addLayout(lineRow);

    const editing::ButtonRow buttons = editing::makeButtonRow(tr("OK"), this, 10);
    ok_ = buttons.confirm;
    cancel_ = buttons.cancel;
    layout->addLayout(buttons.layout);
    resize(550, sizeHint().height());

    connect(ok_, &QAbstractButton::clicked, this, &SimulationDialog::confirm);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
}

SimulationDialog::~SimulationDialog() = default;

QUndoStack* SimulationDialog::undoStack() const {
    return undo_->stack();
}

void SimulationDialog::confirm() {
    if (model_->simulation() && onDismiss_) onDismiss_(*model_->simulation());
    accept();
}

}  // namespace corvelian
