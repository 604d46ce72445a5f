/*
 * Turns each request for an editing sheet into an entry of a kind and a factory, and hands it to
 * the coordinator that the presenter works from. The factory builds the dialog only when sheetView
 * calls it, so it reads the session's state at that moment, not at the request. Each dialog gets a
 * callback that carries its result back into the session or the project.
 */
#include "app/views/editing/DocumentSheets.h"

#include "Paneware/SheetCoordinator.h"
#include "app/documents/DocumentSession.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/Simulation.h"
#include "app/viewmodels/ProjectViewModel.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/SimulationDialog.h"

namespace corvelian {

enum class DocumentSheets::Kind { fly2Import, simulation, project };

struct DocumentSheets::Sheet {
    Kind kind;
    std::function<QDialog*(QWidget*)> make;
    // The id follows from the kind alone: requests for two different simulations both give 1.
    int id() const { return static_cast<int>(kind); }
    QDialog* sheetView(QWidget* window) const { return make(window); }
};

struct DocumentSheets::Queue {
    paneware::SheetCoordinator<Sheet> coordinator;
    paneware::SheetPresenter<Sheet>* presenter = nullptr;
};

DocumentSheets::DocumentSheets(DocumentSession& session, PreferenceManager& preferences, DialogService& dialogs,
                               QWidget* window)
    : QObject(window),
      session_(session),
      preferences_(preferences),
      dialogs_(dialogs),
      queue_(std::make_unique<Queue>()) {
    queue_->presenter = new paneware::SheetPresenter<Sheet>(&queue_->coordinator, window);
}

// Defaulted here because the unique_ptr can delete Queue only where its type is complete.
DocumentSheets::~DocumentSheets() = default;

QDialog* DocumentSheets::currentSheet() const {
    return queue_->presenter->currentDialog();
}

void DocumentSheets::present(Kind kind, std::function<QDialog*(QWidget*)> make) {
    queue_->coordinator.presentSheet(Sheet{kind, std::move(make)});
}

void DocumentSheets::presentImportSheet() {
    present(Kind::fly2Import, [this](QWidget* window) -> QDialog* {
        return new Fly2ImportSheet(
            session_.document()->sharedProject(), preferences_, dialogs_,
            [this](const std::shared_ptr<Simulation>& simulation) { session_.importSimulation(simulation); }, window);
    });
}

void DocumentSheets::presentProjectDialog() {
    present(Kind::project, [this](QWidget* window) -> QDialog* {
        return new ProjectDialog(
            &session_.project(), preferences_,
            [this](const ProjectViewModel& edited) { edited.apply(session_.project()); }, window);
    });
}

void DocumentSheets::presentSimulationDialog(const std::shared_ptr<Simulation>& simulation) {
    if (!simulation) return;
    // The closure holds its own shared pointer, so the simulation stays alive until the dialog is
    // built, even if the document drops it meanwhile.
    present(Kind::simulation, [this, simulation](QWidget* window) -> QDialog* {
        return new SimulationDialog(
            *session_.simulationToEdit(simulation),
            [this](const Simulation& edited) { session_.applySimulationEdit(edited); }, window);
    });
}

}  // namespace corvelian
