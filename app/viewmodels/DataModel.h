#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QUuid>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "app/analysis/IonBeamMap.h"
#include "app/model/EnergyDistribution.h"
#include "app/model/Geometry.h"
#include "app/common/AppAlert.h"
#include "app/common/BackgroundWork.h"
#include "app/common/Category.h"

namespace corvelian {

class Project;
class Simulation;

// The model behind one document window's simulation list and analysis views:
// the simulations they show (the project's own objects), a busy flag, and the
// analyses over one or all simulations when the project or a part of it changes.
//
// The model lives on the GUI thread, and its members are called there. It holds
// the project weakly: work that needs the project skips it once the project is
// gone. Published values (simulations, isProcessing, alert) send
// objectWillChange before they change and their own signal after.
//
// The model is its document's one serial queue: every request (the analyses
// below, and what the document window hands it with enqueue: the set-up,
// Remove Duplicates, saving) runs off the GUI thread, one after the other in
// the order they were made, each over the project's values (sensor, target,
// distribution, the list of simulations) as they are when its turn comes. No
// request starts before the next turn of the event loop, so a change that
// sends its subjects before it applies its values (Project::reinit) is
// applied when the reactions take them. A request may prepare itself on the
// GUI thread when its turn comes, and ends with a step on the GUI thread; the
// returned future finishes after that step. A re-weighting of every simulation that is still
// waiting when another one is requested is dropped (its last step still runs).
// Whoever reads the simulations' ions on the GUI thread waits for an idle
// queue (whenIdle).
class DataModel final : public QObject {
    Q_OBJECT

public:
    using Operation = std::function<void(Simulation&)>;
    // The work of a request, with the project (none once it is gone) and the
    // model's stop: asked for when the model goes, so a long computation ends
    // early (checked between its steps). What must not be left halfway (a
    // save) ignores it and runs to its end.
    using Work = std::function<void(const std::shared_ptr<Project>& project, const std::stop_token& stop)>;

    // One request of the queue. prepare runs on the GUI thread when the
    // request's turn comes, just before work; work runs off the GUI thread
    // with the project (none once it is gone); finish runs on the GUI thread
    // afterwards (also for a dropped request). An exception of work fails the
    // future.
    struct Request {
        std::function<void()> prepare;
        Work work;
        std::function<void()> finish;
        // A re-weighting of every simulation: dropped while waiting when a
        // later one is requested.
        bool reweighsAll = false;
        // What the request does, for requestStarted and requestFinished.
        const char* name = "";
    };

    DataModel(const std::shared_ptr<Project>& project, std::vector<Category> categories, QObject* parent = nullptr);
    // Returns at once: the requests waiting are dropped (their futures end
    // cancelled), the running one is told to stop and ends on its own, its
    // last step not run; it never reaches the model again. A save that runs
    // writes to its end (waitForLeftWork waits for it at the application's end).
    ~DataModel() override;

    const std::vector<std::shared_ptr<Simulation>>& simulations() const { return simulations_; }
    bool isProcessing() const { return isProcessing_; }
    // No operation of the model sets an alert; the window clears it.
    const std::optional<AppAlert>& alert() const { return alert_; }
    void setAlert(const std::optional<AppAlert>& value);
    const std::vector<Category>& categories() const { return categories_; }
    // The project, while it lives (from any thread).
    std::shared_ptr<Project> project() const;

    // Takes up the project (after its reload): its simulations become the
    // model's, and all of them are weighted anew under its energy distribution.
    // isProcessing is true from the call until the re-weighting and every other
    // import or re-weighting requested before it has ended.
    QFuture<void> setProject(const std::shared_ptr<Project>& project);
    // Re-weights every simulation of the model under the project's energy
    // distribution (after a change of the plasma parameters).
    QFuture<void> reweighSimulations();
    // Runs the operation on every simulation, concurrently, and waits for all;
    // a failing operation is dropped, and none starts once stop is asked for.
    // Blocks: call it off the GUI thread.
    static void updateAllSimulations(const Operation& operation,
                                     const std::vector<std::shared_ptr<Simulation>>& simulations,
                                     const std::stop_token& stop = {});
    // Weights the simulation under the project's energy distribution (nothing
    // without a project). Safe from any thread; blocks, so call it off the GUI thread.
    void updateWeights(Simulation& simulation) const;
    // After a change of the ion sensor: hits and the zero-energy time of flight of
    // every simulation, one after the other, on the project's sensor and target.
    // A simulation whose import is still being analysed is taken too (after its
    // import's analysis), so it does not keep the sensor of before the change.
    QFuture<void> reanalyzeSimulations();
    // After a change of the target: launch directions, Jacobians and weights of
    // the model's simulations (and those whose import is still being analysed)
    // with the project's target and distribution, all or nothing: every
    // simulation is computed on a copy of its ions first, and only when all
    // succeed do the simulations take their new ions. The future fails with
    // the first error (a SimulationError); then no simulation has changed.
    QFuture<void> prepareSimulations();
    // The target the simulations' launch directions were last computed for:
    // the project's when the model was made, then the target of each
    // prepareSimulations that succeeded.
    const std::optional<DiskElectrode>& fittedTarget() const { return fittedTarget_; }
    // Finishes an imported simulation (hits, zero-energy time of flight, launch
    // speeds, Jacobians and weights, when the project lives and its ions could
    // be read) and then adds it, at `position` in the list when given (a
    // deleted simulation put back: analysed anew under the project as it is now).
    // isProcessing is true from the call until it is added, and stays true while
    // another import or re-weighting is still to end.
    QFuture<void> importSimulation(const std::shared_ptr<Simulation>& simulation,
                                   std::optional<std::size_t> position = std::nullopt);
    // Puts the simulation into the project (when it lives) and the model's
    // list, at `position` (clamped) or at the end, and lowers isProcessing
    // unless an import or re-weighting is still to end.
    void addSimulation(const std::shared_ptr<Simulation>& simulation,
                       std::optional<std::size_t> position = std::nullopt);
    // Copies the title, the voltages, the three steps and, when it differs, the
    // time-of-flight range of an edited copy onto the simulation with its id.
    void updateSimulation(const Simulation& edited);
    // The same onto the simulation given, which need not be in the list (a
    // deleted one that its undo may put back).
    static void updateSimulation(Simulation& target, const Simulation& edited);
    // Removes the simulations with the id from the model and the project, and
    // hands the id of the first remaining one (or none) to the handler.
    void deleteSimulation(const std::optional<QUuid>& id,
                          const std::function<void(const std::optional<QUuid>&)>& handler = {});
    std::shared_ptr<Simulation> simulation(const std::optional<QUuid>& id) const;
    // The planes an ion-beam map can show for a simulation: the sensor and each
    // crossing plane the simulation has a position for; none for an unknown id.
    std::vector<IonBeamMap> availableMaps(const std::optional<QUuid>& id) const;
    static bool simulationIDMatches(const Simulation& simulation, const QUuid& id);

    // Queues a request (see above).
    QFuture<void> enqueue(Request request);
    // No request running or waiting.
    bool isIdle() const { return !running_ && queue_.empty(); }
    // Calls back on the GUI thread once the queue is idle: at once when it is,
    // else after the last step of the request that leaves it idle. Nothing
    // when context is gone by then.
    void whenIdle(QObject* context, std::function<void()> callback);

signals:
    void objectWillChange();
    void simulationsChanged();
    void isProcessingChanged();
    void alertChanged();
    // The queue became idle.
    void idle();
    // A request's turn came (before its prepare step); its last step ran; a
    // waiting request was dropped (its last step ran without its work).
    void requestStarted(const char* name);
    void requestFinished(const char* name);
    void requestDropped(const char* name);
    // A request's work begins: sent from the thread that runs it (a receiver
    // on another thread gets it queued unless connected directly).
    void requestWorking(const char* name);

private:
    struct Queued {
        Request request;
        std::shared_ptr<QPromise<void>> promise;
    };
    void startNext();
    void finishWithoutWork(const Queued& queued);

    void setSimulations(std::vector<std::shared_ptr<Simulation>> value);
    void setIsProcessing(bool value);
    // A request that keeps isProcessing up starts or ends.
    void beginBusy();
    void endBusy();
    // The model's simulations followed by those whose import is being analysed.
    std::vector<std::shared_ptr<Simulation>> simulationsWithPendingImports() const;
    QFuture<void> request(const char* name, Work work, std::function<void()> finish = {}, bool reweighsAll = false);

    std::vector<std::shared_ptr<Simulation>> simulations_;
    std::optional<AppAlert> alert_;
    bool isProcessing_ = false;
    int busyRequests_ = 0;  // imports and re-weightings requested and not ended
    // Imported simulations being analysed, in the order they will be added.
    std::vector<std::shared_ptr<Simulation>> pendingImports_;
    std::vector<Category> categories_;
    std::optional<DiskElectrode> fittedTarget_;
    std::weak_ptr<Project> weakProject() const;

    std::deque<Queued> queue_;
    bool running_ = false;
    // Shared with the running request, which reaches the model only through it.
    std::shared_ptr<OwnerHandoff> handoff_;
    std::stop_source stop_;
    bool startScheduled_ = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> idleWaiters_;

    mutable std::mutex projectLock_;
    std::weak_ptr<Project> project_;
    std::unique_ptr<QThreadPool> worker_;
};

// Recomputes launch directions, Jacobians and weights of every simulation
// against the target and under the distribution, all or nothing: each is
// computed on a copy of its ions, in turn; the first failing one ends the run
// and its error is thrown with no simulation changed. When all succeed, each
// simulation takes its new ions and drops its kept compressed bytes; false
// (and nothing changed) when stop was asked for before. Blocks: call it off
// the GUI thread.
bool prepareSimulations(const std::vector<std::shared_ptr<Simulation>>& simulations, const DiskElectrode& target,
                        const EnergyDistribution& distribution, const std::stop_token& stop = {});
// The same with the project's current target and distribution (on the
// project's thread, or while nothing changes them).
void prepareSimulations(const std::vector<std::shared_ptr<Simulation>>& simulations, const Project& project);

// The import's short form of hit identification: on the project's ion sensor
// and target; nothing without a project.
void identifyHits(Simulation& simulation, const Project* project);

}  // namespace corvelian
