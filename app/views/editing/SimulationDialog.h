#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QUndoStack;

namespace paneware {
class NumberField;
class PrimaryButton;
}  // namespace paneware

namespace corvelian {

class Simulation;
class SimulationDialogViewModel;

namespace editing {
class SheetUndo;
}

// The sheet that edits one simulation: title, voltages, launch-grid steps (the
// five number rows undoable on the sheet's own stack) and time-of-flight
// range, over a working copy held by its view model. "OK" hands the copy to
// the dismiss handler and closes, unless a field holds an entry it refused:
// then that field takes the focus to be typed again. "Cancel" drops the copy.
class SimulationDialog final : public QDialog {
    Q_OBJECT
public:
    using DismissHandler = std::function<void(const Simulation& edited)>;

    SimulationDialog(const Simulation& simulation, DismissHandler onDismiss, QWidget* parent = nullptr);
    ~SimulationDialog() override;

    SimulationDialogViewModel& model() const { return *model_; }
    QUndoStack* undoStack() const;

    QLineEdit* titleField() const { return title_; }
    // The five undoable rows: voltages, then grid steps.
    const QList<paneware::NumberField*>& numberFields() const { return numbers_; }
    paneware::NumberField* tofStartField() const { return tofStart_; }
    paneware::NumberField* tofEndField() const { return tofEnd_; }
    QLabel* footer() const { return footer_; }
    paneware::PrimaryButton* okButton() const { return ok_; }
    paneware::PrimaryButton* cancelButton() const { return cancel_; }

private:
    void confirm();

    SimulationDialogViewModel* model_;
    editing::SheetUndo* undo_;
    DismissHandler onDismiss_;
    QLineEdit* title_ = nullptr;
    QList<paneware::NumberField*> numbers_;
    paneware::NumberField* tofStart_ = nullptr;
    paneware::NumberField* tofEnd_ = nullptr;
    QLabel* footer_ = nullptr;
    paneware::PrimaryButton* ok_ = nullptr;
    paneware::PrimaryButton* cancel_ = nullptr;
};

}  // namespace corvelian
