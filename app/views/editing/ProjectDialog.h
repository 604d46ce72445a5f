#pragma once

#include <QDialog>

#include <functional>

class QUndoStack;

namespace paneware {
class PrimaryButton;
class TabBarView;
}  // namespace paneware

namespace corvelian {

class PreferenceManager;
class Project;
class ProjectGeneralTab;
class ProjectInstrumentTab;
class ProjectPlasmaTab;
class ProjectSimulationTab;
class ProjectViewModel;

namespace editing {
class RefusalNote;
class SheetUndo;
}

// The sheet that edits the project's settings on four pages ("General",
// "Instrument", "Plasma Properties", "Simulation") over a working copy held by
// its view model. "OK" hands the view model to the dismiss handler, which
// takes the edit into the document's project; "Cancel" drops it. "OK" does not
// take an electrode orientation of no direction (every component 0): the foot
// of the dialog says so until the orientation has a direction again. Nor does it
// close while a number field holds an entry it refused: the field's page comes
// up and the field takes the focus to be typed again.
class ProjectDialog final : public QDialog {
    Q_OBJECT
public:
    using DismissHandler = std::function<void(const ProjectViewModel& edited)>;

    // Over the document's project, or a new one when there is none.
    ProjectDialog(const Project* project, PreferenceManager& preferences, DismissHandler onDismiss,
                  QWidget* parent = nullptr, int selection = 0);
    ~ProjectDialog() override;

    ProjectViewModel& model() const { return *model_; }
    QUndoStack* undoStack() const;
    paneware::TabBarView* tabs() const { return tabs_; }
    ProjectGeneralTab* generalTab() const { return general_; }
    ProjectInstrumentTab* instrumentTab() const { return instrument_; }
    ProjectPlasmaTab* plasmaTab() const { return plasma_; }
    ProjectSimulationTab* simulationTab() const { return simulation_; }
    paneware::PrimaryButton* okButton() const { return ok_; }
    paneware::PrimaryButton* cancelButton() const { return cancel_; }

private:
    void confirm();

    ProjectViewModel* model_;
    editing::SheetUndo* undo_;
    DismissHandler onDismiss_;
    paneware::TabBarView* tabs_ = nullptr;
    ProjectGeneralTab* general_ = nullptr;
    ProjectInstrumentTab* instrument_ = nullptr;
    ProjectPlasmaTab* plasma_ = nullptr;
    ProjectSimulationTab* simulation_ = nullptr;
    editing::RefusalNote* note_ = nullptr;
    paneware::PrimaryButton* ok_ = nullptr;
    paneware::PrimaryButton* cancel_ = nullptr;
};

}  // namespace corvelian
