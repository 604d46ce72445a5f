#include "app/documents/DocumentSession.h"

#include "app/viewmodels/DataModel.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/common/AppAlert.h"
#include "app/common/Log.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/NavigationModel.h"

#include <QFileInfo>
#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>
#include <exception>
#include <vector>

namespace corvelian {

namespace {

void log(const std::string& message, long line) {
    logging::logMessage(LogChannel::ContentView, message, "body", line);
}

// Deleting a simulation, undone by putting it back (ions, results and kept
// bytes as they were) at its place in the list, redone by deleting it again.
class DeleteSimulationStep final : public QUndoCommand {
public:
    // `replaying` is true while the step deletes again (no new step then).
    DeleteSimulationStep(DocumentSession& session, DocumentSession::DeletedSimulation deleted, bool& replaying)
        : QUndoCommand(QStringLiteral("Delete Simulation")),
          session_(session),
          deleted_(std::move(deleted)),
          replaying_(replaying) {}

    void undo() override { session_.restoreSimulation(deleted_); }
    void redo() override {
        if (first_) {
            first_ = false;  // the user's deletion itself did it
            return;
        }
        // After a put-back still in the queue, so it is in the list to delete.
        session_.dataModel().whenIdle(&session_, [session = &session_, id = deleted_.simulation->id,
                                                  replaying = &replaying_] {
            *replaying = true;
            session->deleteSimulation(id);
            *replaying = false;
        });
    }

private:
    DocumentSession& session_;
    DocumentSession::DeletedSimulation deleted_;
    bool& replaying_;
    bool first_ = true;
};

}  // namespace

AppAlert unreadableSimulationsAlert(const QString& documentName, const std::vector<UnpackFailure>& failures) {
    QString message =
        failures.size() == 1
            ? QStringLiteral("The ions of one simulation of \u201c%1\u201d could not be read. It shows no ions; "
                             "saving the document keeps its stored data as they are.")
                  .arg(documentName)
            : QStringLiteral("The ions of %1 simulations of \u201c%2\u201d could not be read. They show no ions; "
                             "saving the document keeps their stored data as they are.")
                  .arg(failures.size())
                  .arg(documentName);
    for (const UnpackFailure& failure : failures)
        message += QStringLiteral("\n\n\u201c%1\u201d: %2").arg(failure.title, failure.message);
    return AppAlert(QString::fromLatin1(alertTitles::failedToReadSimulations), message);
}

DocumentSession::DocumentSession(std::shared_ptr<CorvelianDocument> document, CorvelianAppModel& appModel,
                                 QString filePath, QString displayName, QObject* parent)
    : QObject(parent),
      document_(std::move(document)),
      appModel_(appModel),
      filePath_(std::move(filePath)),
      displayName_(std::move(displayName)),
      dataModel_(std::make_unique<DataModel>(document_->sharedProject(),
                                             std::vector<Category>(allCategories.begin(), allCategories.end()))),
      navigationModel_(std::make_unique<NavigationModel>(Category::massLine, std::nullopt, IonBeamMap::ionSensor)) {
    Project* project = &document_->project();
    connect(project, &Project::objectWillChange, this, &DocumentSession::markModified);
    // Queued at once, so they keep their place before any later request; the
    // queue starts them on a later turn, when the change that sent them has
    // been applied (an edited project sends them before it assigns the values).
    const auto react = [this, project](auto subject, void (DocumentSession::*reaction)()) {
        connect(project, subject, this, &DocumentSession::markModified);
        connect(project, subject, this, reaction);
    };
    react(&Project::plasmaParametersDidChange, &DocumentSession::reactToPlasmaChange);
    react(&Project::targetDefinitionDidChange, &DocumentSession::reactToTargetChange);
    react(&Project::sensorDefinitionDidChange, &DocumentSession::reactToSensorChange);
    react(&Project::reload, &DocumentSession::reactToReload);
    connect(dataModel_.get(), &DataModel::simulationsChanged, this, &DocumentSession::watchSimulations);
    watchSimulations();
}

DocumentSession::~DocumentSession() {
    // The queue first: the request that runs is told to stop and its last
    // step (which may reach the navigation model) is not run.
    dataModel_.reset();
}

Project& DocumentSession::project() const {
    return document_->project();
}

void DocumentSession::setModified(bool value) {
    if (modified_ == value) return;
    modified_ = value;
    emit modifiedChanged(value);
}

QString DocumentSession::windowTitle() const {
    return displayName_ + QStringLiteral("[*] \u2014 Corvelian");
}

QString DocumentSession::tabTitle() const {
    return displayName_ + (modified_ ? QStringLiteral("*") : QString());
}

QString DocumentSession::savingMessage() const {
    return tr("Saving \u201C%1\u201D\u2026").arg(displayName_);
}

void DocumentSession::markModified() {
    ++changes_;
    setModified(true);
    emit changed();
}

void DocumentSession::watchSimulations() {
    for (const auto& connection : simulationConnections_) disconnect(connection);
    simulationConnections_.clear();
    for (const auto& simulation : dataModel_->simulations()) {
        for (auto signal : {&Simulation::titleChanged, &Simulation::accelerationVoltageChanged,
                            &Simulation::reflectronVoltageChanged, &Simulation::energyStepChanged,
                            &Simulation::azimuthStepChanged, &Simulation::elevationStepChanged})
            simulationConnections_.append(connect(simulation.get(), signal, this, &DocumentSession::markModified));
    }
}

void DocumentSession::appear() {
    if (appeared_) return;
    appeared_ = true;
    log("current document: (" + uuidText(document_->id()) + ") " + project().projectName.toStdString(), 46);
    appModel_.setCurrentDocument(document_);
    appModel_.add(document_);
    auto failures = std::make_shared<std::vector<UnpackFailure>>();
    // The list is taken here, as the document was opened: a deletion before
    // the request's turn (a key already waiting when the window appears) or
    // while the ions unpack replaces the project's list on this thread, and
    // the one deleted is still unpacked (its undo puts it back with its ions).
    // Nothing adds to the list before this request has ended: an import is
    // added by the last step of a request queued after it.
    auto unpacked = std::make_shared<std::vector<std::shared_ptr<Simulation>>>(project().simulations());
    setUp_ = dataModel_->enqueue(DataModel::Request{
        {},
        [failures, unpacked](const std::shared_ptr<Project>& project, const std::stop_token& stop) {
            if (!project) return;
            // A simulation unpacked when the document is closing is not weighted.
            const WeightingStep weigh = [&stop](Simulation& simulation, const EnergyDistribution& distribution) {
                if (!stop.stop_requested()) corvelian::updateWeights(simulation, distribution);
            };
            *failures = project->setupProject(*unpacked, weigh, stop);
        },
        [this, failures] {
            navigationModel_->reload();
            if (!failures->empty()) appModel_.setAlert(unreadableSimulationsAlert(displayName_, *failures));
        },
        false,
        "setUp"});
    // Selected once the unpacking is queued: the plot waits for the ions
    // instead of reading a simulation that has none yet (and saying no ion
    // reaches the sensor).
    const auto& simulations = dataModel_->simulations();
    navigationModel_->setSelectedSimulationID(simulations.empty() ? std::nullopt
                                                                  : std::optional<QUuid>(simulations.front()->id));
}

void DocumentSession::becameKey() {
    appModel_.setCurrentDocument(document_);
    const auto current = appModel_.currentDocument();
    log((current ? current->project().projectName.toStdString() : std::string("nil")) + " became key", 66);
}

void DocumentSession::disappear() {
    if (!appeared_ || disappeared_) return;
    disappeared_ = true;
    appModel_.remove(*document_);
}

void DocumentSession::reactToPlasmaChange() {
    dataModel_->reweighSimulations().then(this, [this] { navigationModel_->reload(); });
}

void DocumentSession::reactToTargetChange() {
    dataModel_->prepareSimulations()
        .then(this, [this] { navigationModel_->reload(); })
        .onFailed(this, [this](const std::exception& error) {
            if (const auto& fitted = dataModel_->fittedTarget())
                project().modifyGeometry([&](InstrumentGeometry& geometry) { geometry.target = *fitted; });
            appModel_.setAlert(AppAlert(QString::fromLatin1(alertTitles::failedToUpdateLaunchParameters), error));
        });
}

void DocumentSession::reactToSensorChange() {
    dataModel_->reanalyzeSimulations().then(this, [this] { navigationModel_->reload(); });
}

void DocumentSession::reactToReload() {
    dataModel_->setProject(document_->sharedProject()).then(this, [this] { navigationModel_->reload(); });
}

QFuture<void> DocumentSession::removeDuplicates(const QUuid& simulationID) {
    const std::shared_ptr<Simulation> simulation = dataModel_->simulation(simulationID);
    if (!simulation) return QtFuture::makeReadyFuture();
    return dataModel_->enqueue(DataModel::Request{
        {},
        [simulation](const std::shared_ptr<Project>& project, const std::stop_token& stop) {
            // A closing document stops it; the simulation keeps its ions then.
            if (!corvelian::removeDuplicates(*simulation, stop) || stop.stop_requested()) return;
            // The remaining ions are weighted anew under the project's distribution.
            if (project) corvelian::updateWeights(*simulation, project->energyDistribution());
        },
        [this] {
            markModified();
            navigationModel_->reload();
        },
        false,
        "removeDuplicates"});
}

QFuture<void> DocumentSession::importSimulation(const std::shared_ptr<Simulation>& simulation) {
    const QUuid id = simulation->id;
    return dataModel_->importSimulation(simulation).then(this, [this, id] {
        if (dataModel_->simulation(id)) navigationModel_->setSelectedSimulationID(id);
    });
}

void DocumentSession::applySimulationEdit(const Simulation& edited) {
    if (!dataModel_->isIdle()) {
        // A running analysis reads the simulation's title and steps: the edit
        // waits for its turn in the queue, ahead of a later save. The document
        // counts as changed from now, so closing it asks to save the edit.
        // Until then the dialog opens on it, so a second edit starts from
        // this one and is applied after it. A simulation deleted meanwhile
        // takes the edit all the same: its undo puts it back as edited (its
        // put-back analyses it anew with the edited steps).
        std::shared_ptr<Simulation> kept = edited.editCopy();
        kept->setTitle(edited.title());
        pendingEdits_.insert_or_assign(edited.id, kept);
        markModified();
        dataModel_->enqueue(DataModel::Request{
            [this, kept, target = dataModel_->simulation(edited.id)] {
                const auto pending = pendingEdits_.find(kept->id);
                if (pending != pendingEdits_.end() && pending->second == kept) pendingEdits_.erase(pending);
                if (!dataModel_->simulation(kept->id) && target) {
                    DataModel::updateSimulation(*target, *kept);
                    return;
                }
                applySimulationEditNow(*kept);
            },
            {}, {}, false, "editSimulation"});
        return;
    }
    applySimulationEditNow(edited);
}

std::shared_ptr<Simulation> DocumentSession::simulationToEdit(const std::shared_ptr<Simulation>& stored) const {
    if (!stored) return stored;
    const auto pending = pendingEdits_.find(stored->id);
    if (pending == pendingEdits_.end()) return stored;
    std::shared_ptr<Simulation> shown = pending->second->editCopy();
    shown->setTitle(pending->second->title());
    // What the edit does not hold, the dialog's foot shows from the simulation.
    shown->timeOfFlightOf0eV = stored->timeOfFlightOf0eV;
    shown->mass = stored->mass;
    return shown;
}

void DocumentSession::applySimulationEditNow(const Simulation& edited) {
    const std::shared_ptr<Simulation> stored = dataModel_->simulation(edited.id);
    const bool stepsChanged = stored && (stored->energyStep() != edited.energyStep() ||
                                         stored->azimuthStep() != edited.azimuthStep() ||
                                         stored->elevationStep() != edited.elevationStep());
    dataModel_->updateSimulation(edited);
    markModified();
    if (!stepsChanged) {
        navigationModel_->requestPlotReload();
        return;
    }
    dataModel_->enqueue(DataModel::Request{
        {},
        [stored](const std::shared_ptr<Project>& project, const std::stop_token& stop) {
            // A closing document stops it between its two steps.
            if (stop.stop_requested()) return;
            computeJacobians(*stored);
            if (stop.stop_requested()) return;
            if (project) corvelian::updateWeights(*stored, project->energyDistribution());
        },
        [this] { navigationModel_->requestPlotReload(); },
        false,
        "updateGridSteps"});
}

void DocumentSession::removeSimulation(const std::optional<QUuid>& simulationID,
                                       const std::function<void(const std::optional<QUuid>&)>& select) {
    const auto& all = dataModel_->simulations();
    const auto found = std::find_if(all.begin(), all.end(), [&](const auto& s) { return simulationID && s->id == *simulationID; });
    std::optional<DeletedSimulation> deleted;
    if (found != all.end()) deleted = DeletedSimulation{*found, static_cast<std::size_t>(found - all.begin())};
    dataModel_->deleteSimulation(simulationID, select);
    if (!deleted) return;
    if (undoStack_ && !replayingDelete_) undoStack_->push(new DeleteSimulationStep(*this, *deleted, replayingDelete_));
    emit simulationDeleted(*deleted);
}

void DocumentSession::recordDeletionsOn(QUndoStack* stack) {
    undoStack_ = stack;
}

void DocumentSession::deleteSimulation(const QUuid& simulationID) {
    const bool wasSelected = navigationModel_->selectedSimulationID() == simulationID;
    removeSimulation(simulationID, [this, wasSelected](const std::optional<QUuid>& next) {
        if (wasSelected) navigationModel_->setSelectedSimulationID(next);
    });
}

void DocumentSession::removeSelectedSimulation() {
    removeSimulation(navigationModel_->selectedSimulationID(), [this](const std::optional<QUuid>& next) {
        navigationModel_->setSelectedSimulationID(next);
    });
}

std::shared_ptr<Simulation> DocumentSession::selectedSimulation() const {
    return dataModel_->simulation(navigationModel_->selectedSimulationID());
}

QFuture<void> DocumentSession::restoreSimulation(const DeletedSimulation& deleted) {
    if (!deleted.simulation || dataModel_->simulation(deleted.simulation->id)) return QtFuture::makeReadyFuture();
    const QUuid id = deleted.simulation->id;
    return dataModel_->importSimulation(deleted.simulation, deleted.position).then(this, [this, id] {
        if (dataModel_->simulation(id)) navigationModel_->setSelectedSimulationID(id);
    });
}

void DocumentSession::verifySimulation(const QUuid& simulationID) {
    const std::shared_ptr<Simulation> simulation = dataModel_->simulation(simulationID);
    if (!simulation) return;
    // The ions are read here, on the GUI thread, once no analysis changes them.
    dataModel_->whenIdle(this, [this, simulation] {
        try {
            verify(*simulation);
        } catch (const std::exception& error) {
            appModel_.setAlert(AppAlert(QString::fromLatin1(alertTitles::simulationDidNotPassVerification), error));
        }
    });
}

std::unique_ptr<Project> DocumentSession::storageCopy() const {
    // What a file will hold: the project as it is now, with copies of its
    // simulations that share their ions.
    std::unique_ptr<Project> copy = project().copy();
    std::vector<std::shared_ptr<Simulation>> simulations;
    for (const auto& simulation : project().simulations()) simulations.push_back(simulation->storageCopy());
    copy->setSimulations(simulations);
    return copy;
}

QFuture<void> DocumentSession::writeCopy(std::function<void(Project& copy)> writer) {
    auto copy = std::make_shared<std::unique_ptr<Project>>();
    return dataModel_->enqueue(DataModel::Request{
        [this, copy] { *copy = storageCopy(); },
        // A copy being written is written to its end, the document closing or not.
        [copy, writer = std::move(writer)](const std::shared_ptr<Project>&, const std::stop_token&) {
            if (*copy) writer(**copy);
        },
        [copy] { copy->reset(); },
        false,
        "writeCopy"});
}

QFuture<void> DocumentSession::save(const QString& path) {
    struct Job {
        std::unique_ptr<Project> copy;
        quint64 changesAtCopy = 0;
        bool failed = false;
    };
    auto job = std::make_shared<Job>();
    if (savesRunning_++ == 0) emit isSavingChanged(true);
    return dataModel_->enqueue(DataModel::Request{
        [this, job] {
            job->copy = storageCopy();
            job->changesAtCopy = changes_;
        },
        // Never left halfway: a closing document's save still ends with the
        // file written or the old one intact.
        [job, path](const std::shared_ptr<Project>&, const std::stop_token&) {
            try {
                CorvelianDocument::saveProject(*job->copy, path);
            } catch (...) {
                job->failed = true;
                throw;
            }
        },
        [this, job, path] {
            const std::unique_ptr<Project> copy = std::move(job->copy);
            if (--savesRunning_ == 0) emit isSavingChanged(false);
            if (job->failed || !copy) {
                emit saved(false);
                return;
            }
            Project& project = this->project();
            project.projectLastChanged = copy->projectLastChanged;
            project.projectVersion = copy->projectVersion;
            project.projectBuild = copy->projectBuild;
            const QString name = QFileInfo(path).completeBaseName();
            if (filePath_ != path || displayName_ != name) {
                filePath_ = path;
                displayName_ = name;
                emit fileChanged();
            }
            if (changes_ == job->changesAtCopy) setModified(false);
            emit saved(true);
        },
        false,
        "save"});
}

}  // namespace corvelian
