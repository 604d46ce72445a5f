#pragma once

#include <QDialog>

#include "app/common/DialogService.h"

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QUndoStack;
class QToolButton;

namespace paneware {
class NumberField;
class PrimaryButton;
}  // namespace paneware

namespace corvelian {

class Fly2ImportModel;
class PreferenceManager;
class ProgressBarView;
class Project;
class Simulation;

namespace editing {
class RefusalNote;
class SheetUndo;
}

// The sheet that imports a Fly2 recording into the window's project as a new
// simulation: title, file, ion mass, voltages and launch grid (the six number
// rows undoable on the sheet's own stack), then a progress bar while the
// import runs. Success hands the simulation to the success handler and closes
// the sheet; a failure shows the model's alert and keeps the form. "Cancel"
// stops a running import (no simulation follows) and closes the sheet.
// "Import" does not start while a field holds an entry it refused: that field
// takes the focus to be typed again. Alerts and the open panel go through the
// dialog service.
class Fly2ImportSheet final : public QDialog {
    Q_OBJECT
public:
    using SuccessHandler = std::function<void(const std::shared_ptr<Simulation>&)>;

    Fly2ImportSheet(std::shared_ptr<Project> project, PreferenceManager& preferences, DialogService& dialogs,
                    SuccessHandler onSuccess, QWidget* parent = nullptr);
    ~Fly2ImportSheet() override;

    Fly2ImportModel& model() const { return *model_; }
    QUndoStack* undoStack() const;

    QLineEdit* titleField() const { return title_; }
    QLineEdit* fileField() const { return fileName_; }
    QToolButton* folderButton() const { return folder_; }
    // The six number rows in their order: mass, voltages, grid steps.
    const QList<paneware::NumberField*>& numberFields() const { return numbers_; }
    paneware::PrimaryButton* importButton() const { return import_; }
    paneware::PrimaryButton* cancelButton() const { return cancel_; }
    ProgressBarView* progressBar() const { return progressBar_; }
    QLabel* progressLabel() const { return progressLabel_; }
    // True while the progress row stands in place of the form.
    bool showsProgress() const;

    // Runs the open panel and hands the chosen file to the model.
    void chooseFile();

    // Escape and the window's close: as "Cancel", a running import stops at once.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildForm(QWidget* page);
    void updateState();
    void showProgress();
    void startImport();
    void cancel();
    // Says, while the file field shows a name of the user's, that typing chose no file.
    void tellTypedName();

    std::shared_ptr<Project> project_;
    DialogService& dialogs_;
    // The dialogs asked for by the model, shown over this sheet.
    WindowDialogService sheetDialogs_;
    SuccessHandler onSuccess_;
    Fly2ImportModel* model_;
    editing::SheetUndo* undo_;
    QStackedWidget* area_ = nullptr;
    QWidget* form_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLineEdit* fileName_ = nullptr;
    QToolButton* folder_ = nullptr;
    QList<paneware::NumberField*> numbers_;
    ProgressBarView* progressBar_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    paneware::PrimaryButton* import_ = nullptr;
    paneware::PrimaryButton* cancel_ = nullptr;
    editing::RefusalNote* note_ = nullptr;
    bool restored_ = false;
};

}  // namespace corvelian
