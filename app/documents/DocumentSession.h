#pragma once

#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/common/AppAlert.h"
#include "app/model/Project.h"

class QUndoStack;

namespace corvelian {

class CorvelianAppModel;
class CorvelianDocument;
class DataModel;
class NavigationModel;
class Project;
class Simulation;

// The one alert that tells which simulations of the document could not be
// unpacked after opening, and why.
AppAlert unreadableSimulationsAlert(const QString& documentName, const std::vector<UnpackFailure>& failures);

// Everything one open document has besides its widgets: the document, its
// file and name, whether it has unsaved changes, the window's data model and
// navigation model, the set-up after opening and the reactions to changes of
// the project. The document window shows it; tests drive it headless. When
// the set-up finds simulations whose ions cannot be unpacked, it raises one
// alert of the application that names them all (unreadableSimulationsAlert);
// they keep their stored bytes.
//
// The data model is the document's one serial queue: the set-up, the
// reactions, Remove Duplicates and saving run there in the order they were
// asked for. Reactions to the project's four change subjects are queued after
// the change that sent them has been applied:
//   plasma parameters → every simulation re-weighted;
//   target            → launch directions, Jacobians and weights of all
//                       simulations, all or nothing; on failure the project's
//                       target returns to the one the ions fit, the
//                       application's alert "Failed to update ions' launch
//                       parameters" is raised and the plot is not reloaded;
//   ion sensor        → hits and the zero-energy time of flight again;
//   reload            → the data model takes up the project's simulations anew.
// Each but a failed target update ends with the navigation model's reload.
//
// Every change of the document marks it modified: a published field of the
// project or of one of its simulations, the four change subjects, imports,
// deletions, Remove Duplicates, and what callers mark (markModified).
// Opening, unpacking and analysis results do not; a save clears the mark when
// nothing changed while it ran. Main thread.
class DocumentSession final : public QObject {
    Q_OBJECT
public:
    // A session of the document; filePath empty for an untitled document,
    // whose displayName the caller gives ("Untitled", "Untitled 2" …).
    DocumentSession(std::shared_ptr<CorvelianDocument> document, CorvelianAppModel& appModel, QString filePath,
                    QString displayName, QObject* parent = nullptr);
    ~DocumentSession() override;

    const std::shared_ptr<CorvelianDocument>& document() const { return document_; }
    Project& project() const;
    DataModel& dataModel() const { return *dataModel_; }
    NavigationModel& navigationModel() const { return *navigationModel_; }
    CorvelianAppModel& appModel() const { return appModel_; }

    const QString& filePath() const { return filePath_; }
    bool isUntitled() const { return filePath_.isEmpty(); }
    // The name shown in the window's title and tab: the file's name without
    // its extension, or the untitled name.
    const QString& displayName() const { return displayName_; }
    // The window's title: the name, the place of the window's modified mark,
    // the application ("Run[*] — Corvelian").
    QString windowTitle() const;
    // The tab's title: the name, and "*" after it while the document is modified.
    QString tabTitle() const;
    // What the window's status line says while the document is written:
    // "Saving “Run”…".
    QString savingMessage() const;

    bool isModified() const { return modified_; }
    void markModified();

    // The document's window came on screen: logs "current document: (ID) NAME",
    // makes the document the current one and registers it, selects the first
    // simulation and queues the set-up (unpacking every simulation's ions, then
    // the navigation model's reload). Once only.
    void appear();
    // The document's window became the key window: its document is current.
    void becameKey();
    // The document's window went away: the document is forgotten by the
    // application model. Once only.
    void disappear();
    bool hasAppeared() const { return appeared_; }

    // The set-up's future (finished before appear()).
    QFuture<void> setUpFinished() const { return setUp_; }

    // Writes the document to the file at path, in queue order, from a copy of
    // the project taken when its turn comes. On success the session takes the
    // file and its name, and the mark is cleared unless something changed
    // meanwhile; on failure the file on disc and the mark stay as they were
    // and the future fails with the error.
    QFuture<void> save(const QString& path);
    // Whether a save asked for has not ended yet (waiting in the queue or
    // writing); isSavingChanged tells when that changes.
    bool isSaving() const { return savesRunning_ > 0; }
    // Hands a copy of the project, taken when its turn comes in the queue, to
    // the writer off the GUI thread (a recovery file). The document's file,
    // name and mark stay as they are; the writer's exception fails the future.
    QFuture<void> writeCopy(std::function<void(Project& copy)> writer);

    // The edits of the simulations (the list, its context menu and the
    // simulation dialog hand them here):

    // Finishes an imported simulation in queue order and adds it; it is
    // selected once it is in the list (so it can be plotted).
    QFuture<void> importSimulation(const std::shared_ptr<Simulation>& simulation);
    // Copies an edited simulation's dialog fields onto the simulation of its
    // id and reloads the plot. New grid steps change what the Jacobians and
    // with them the weights read: those are computed again in queue order,
    // before the reload. While the queue works, the edit is applied when its
    // turn comes (the document is marked changed at once).
    void applySimulationEdit(const Simulation& edited);
    // What the simulation dialog opens on: the simulation, or a copy holding
    // its newest edit still waiting in the queue.
    std::shared_ptr<Simulation> simulationToEdit(const std::shared_ptr<Simulation>& stored) const;
    // The stack that records the user's deletions as steps "Delete
    // Simulation": undone by putting the simulation back at its place with its
    // selection (restoreSimulation), redone by deleting it again in queue
    // order. The steps' own deletions are no new steps. None records nothing.
    void recordDeletionsOn(QUndoStack* stack);
    // Removes the simulations with the id; when one of them was selected, the
    // first one left is selected (none when none is left). Tells
    // simulationDeleted and records the deletion on the undo stack.
    void deleteSimulation(const QUuid& simulationID);
    // Removes the selected simulation and selects the first one left.
    void removeSelectedSimulation();
    // The selected simulation while it is in the list (what the simulation
    // editor opens); none without a selection or for an id not in the list.
    std::shared_ptr<Simulation> selectedSimulation() const;
    // A deleted simulation (ions, results and kept bytes as they were) and its
    // place in the list.
    struct DeletedSimulation {
        std::shared_ptr<Simulation> simulation;
        std::size_t position = 0;
    };
    // Puts a deleted simulation back at its place, analysed anew in queue
    // order under the project as it is now, and selects it.
    QFuture<void> restoreSimulation(const DeletedSimulation& deleted);
    // Checks the simulation's launch grid once no analysis changes its ions; a
    // mismatch raises the application's alert "Simulation did not pass
    // verification!" with the step that differs.
    void verifySimulation(const QUuid& simulationID);
    // Removes duplicate polar ions of the simulation and weights the rest anew,
    // in queue order; marks the document modified and reloads the plot afterwards.
    QFuture<void> removeDuplicates(const QUuid& simulationID);

signals:
    void modifiedChanged(bool modified);
    // Something in the document changed (each change; modifiedChanged only
    // tells when the mark comes or goes).
    void changed();
    void fileChanged();
    // A save ended (successfully or not).
    void saved(bool success);
    void isSavingChanged(bool saving);
    // A user's deletion removed the simulation from the list.
    void simulationDeleted(const corvelian::DocumentSession::DeletedSimulation& deleted);

private:
    // The edit applied now: no work of the queue runs.
    void applySimulationEditNow(const Simulation& edited);
    // Removes the simulation of the id, tells simulationDeleted and hands the
    // id to select then to `select`.
    void removeSimulation(const std::optional<QUuid>& simulationID,
                          const std::function<void(const std::optional<QUuid>&)>& select);
    std::unique_ptr<Project> storageCopy() const;
    void setModified(bool value);
    void reactToPlasmaChange();
    void reactToTargetChange();
    void reactToSensorChange();
    void reactToReload();
    void watchSimulations();

    std::shared_ptr<CorvelianDocument> document_;
    CorvelianAppModel& appModel_;
    QString filePath_;
    QString displayName_;
    std::unique_ptr<DataModel> dataModel_;
    std::unique_ptr<NavigationModel> navigationModel_;
    bool modified_ = false;
    int savesRunning_ = 0;  // saves asked for that have not ended
    quint64 changes_ = 0;   // counts every change, so a save knows what happened meanwhile
    bool appeared_ = false;
    bool disappeared_ = false;
    QFuture<void> setUp_;
    QList<QMetaObject::Connection> simulationConnections_;
    QPointer<QUndoStack> undoStack_;
    bool replayingDelete_ = false;  // a step deletes again: no new step
    // The newest edit of each simulation that waits in the queue.
    std::map<QUuid, std::shared_ptr<Simulation>> pendingEdits_;
};

}  // namespace corvelian
