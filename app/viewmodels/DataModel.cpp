/*
 * Holds a document's simulations and runs the long computations on them one after another, away
 * from the GUI thread. A request has up to three steps: prepare reads the model on the GUI thread
 * when its turn comes, work computes on the single worker thread, and finish applies the outcome
 * back on the GUI thread. Only then does the request's future end and startNext() take the next
 * one. The queue, the busy count and the pending imports are changed on the GUI thread without a
 * lock; just the project pointer has one. Simulations are shared with the project, so a
 * computation changes the objects both refer to.
 */
#include "app/viewmodels/DataModel.h"

#include <QPromise>
#include <QThread>
#include <algorithm>
#include <exception>
#include <numeric>

#include "app/analysis/ImportPipeline.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/model/Project.h"
#include "app/common/ThreadHandoff.h"
#include "app/model/Simulation.h"

namespace corvelian {

DataModel::DataModel(const std::shared_ptr<Project>& project, std::vector<Category> categories, QObject* parent)
    : QObject(parent),
      categories_(std::move(categories)),
      handoff_(std::make_shared<OwnerHandoff>(this)),
      project_(project),
      worker_(std::make_unique<QThreadPool>()) {
    if (project) {
        // The model keeps its own list of the shared simulations, so later changes have to be made
        // in both lists, as addSimulation() and deleteSimulation() do.
        simulations_ = project->simulations();
        fittedTarget_ = project->geometry().target;
    }
    // One thread is enough, since startNext() hands over a request only after the previous one has
    // posted its last step and that step has run.
    worker_->setMaxThreadCount(1);
}

DataModel::~DataModel() {
    // The waiting requests are dropped (their futures end cancelled); the
    // running one is told to stop and left to end on its own, without its
    // last step: closing a document never waits for its computations.
    queue_.clear();
    handoff_->release();
    stop_.request_stop();
    leaveRunning(std::move(worker_));
}

std::weak_ptr<Project> DataModel::weakProject() const {
    // setProject() replaces the pointer under the same lock, so a caller on another thread copies
    // either the old pointer or the new one.
    std::lock_guard lock(projectLock_);
    return project_;
}

std::shared_ptr<Project> DataModel::project() const {
    // Null once the project has been freed, as the model holds it weakly; callers have to test the
    // result.
    return weakProject().lock();
}

void DataModel::setSimulations(std::vector<std::shared_ptr<Simulation>> value) {
    // Sent before the assignment, so a listener still reads the old list here and the new one at
    // simulationsChanged(). The project's own list is not touched.
    emit objectWillChange();
    simulations_ = std::move(value);
    emit simulationsChanged();
}

void DataModel::setIsProcessing(bool value) {
    // Signals go out only on a real change, so overlapping requests do not announce the busy state
    // again.
    if (isProcessing_ == value) return;
    emit objectWillChange();
    isProcessing_ = value;
    emit isProcessingChanged();
}

void DataModel::beginBusy() {
    // A count and not a flag, because requests overlap: with two imports waiting it is 2, the end
    // of the first leaves 1 and the model stays busy, and the end of the second clears it.
    ++busyRequests_;
    setIsProcessing(true);
}

void DataModel::endBusy() {
    --busyRequests_;
    setIsProcessing(busyRequests_ > 0);
}

std::vector<std::shared_ptr<Simulation>> DataModel::simulationsWithPendingImports() const {
    // An import joins simulations_ only in its last step. A request that runs ahead of it has to
    // find its simulation in pendingImports_, or that one would be passed over.
    std::vector<std::shared_ptr<Simulation>> all = simulations_;
    all.insert(all.end(), pendingImports_.begin(), pendingImports_.end());
    return all;
}

void DataModel::setAlert(const std::optional<AppAlert>& value) {
    if (alert_ == value) return;
    emit objectWillChange();
    alert_ = value;
    emit alertChanged();
}

QFuture<void> DataModel::request(const char* name, Work work, std::function<void()> finish, bool reweighsAll) {
    return enqueue(Request{{}, std::move(work), std::move(finish), reweighsAll, name});
}

QFuture<void> DataModel::enqueue(Request request) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    // The future counts as started while the request still waits in the queue. If the promise is
    // destroyed unfinished, as when the destructor clears the queue, the future ends cancelled.
    promise->start();
    if (request.reweighsAll) {
        // A re-weighting of all that still waits is repeated by this one.
        std::deque<Queued> kept;
        std::vector<Queued> dropped;
        // The order of the other requests is kept: import, reweigh, reanalyze followed by a new
        // re-weighting becomes import, reanalyze, re-weighting. A request that is already running
        // has left the queue and is not affected.
        for (auto& queued : queue_) {
            if (queued.request.reweighsAll) {
                dropped.push_back(std::move(queued));
            } else {
                kept.push_back(std::move(queued));
            }
        }
        queue_ = std::move(kept);
        // Ended only after queue_ is whole again, because the last steps and the signals may call
        // back into the model.
        for (const auto& queued : dropped) finishWithoutWork(queued);
    }
    queue_.push_back(Queued{std::move(request), std::move(promise)});
    // The first request starts on the next turn of the event loop, so a
    // change that sent it has been applied when it prepares.
    if (!running_ && !startScheduled_) {
        // Several requests sent in the same turn of the event loop share one scheduled start.
        startScheduled_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                startScheduled_ = false;
                if (!running_) startNext();
            },
            Qt::QueuedConnection);
    }
    return future;
}

void DataModel::finishWithoutWork(const Queued& queued) {
    // The last step runs although the work did not, which keeps the busy count balanced: two
    // setProject() calls in a row count to 2, dropping the first brings it to 1, and the second
    // ends it. The future finishes normally and is not cancelled.
    if (queued.request.finish) queued.request.finish();
    queued.promise->finish();
    emit requestDropped(queued.request.name);
}

void DataModel::startNext() {
    if (queue_.empty()) {
        running_ = false;
        // The list is moved out first, so a callback that calls whenIdle() adds to a fresh list
        // and does not disturb the loop.
        auto waiters = std::move(idleWaiters_);
        idleWaiters_.clear();
        emit idle();
        for (auto& [context, callback] : waiters) {
            if (!isIdle()) {
                // A waiter queued new work: the others wait for it too.
                idleWaiters_.emplace_back(context, std::move(callback));
                continue;
            }
            // The guarded pointer turns null when its object is deleted, and the callback is then
            // dropped.
            if (context) callback();
        }
        return;
    }
    // Stays true until the queue is found empty, so enqueue() schedules no second start while a
    // request is on its way.
    running_ = true;
    Queued queued = std::move(queue_.front());
    queue_.pop_front();
    emit requestStarted(queued.request.name);
    // Runs as late as possible, so the request sees what earlier requests and edits have left and
    // not the state at the time it was queued.
    if (queued.request.prepare) queued.request.prepare();
    // The project is captured weakly, so a task does not keep a closed document's project alive
    // before it starts. It is also read now, at the request's turn, so a project set in the
    // meantime is the one used.
    worker_->start(handedOver([model = this, handoff = handoff_, stop = stop_.get_token(), promise = queued.promise,
                    weakProject = weakProject(), work = std::move(queued.request.work),
                    finish = std::move(queued.request.finish), name = queued.request.name]() mutable {
        // Holds the project for the length of the work; if it is already gone the work receives
        // null and has to return early.
        std::shared_ptr<Project> project = weakProject.lock();
        // Emitted from the worker thread, where the model may be destroyed at any moment, hence
        // the guard around the use of its address.
        handoff->whileOwnerLives([&] { emit model->requestWorking(name); });
        std::exception_ptr failure;
        try {
            if (work) work(project, stop);
        } catch (...) {
            // Kept for the future instead of leaving the thread; the queue goes on with the next
            // request.
            failure = std::current_exception();
        }
        // The project, the work and its last step (and what they hold) are let
        // go on the GUI thread, where the project and its simulations live; so
        // are the promise and the failure, whose last holder may free the
        // exception the GUI thread has read. The step runs only while the model
        // lives (it is dropped with it), so the model's address is only followed there.
        handoff->post([model, promise = std::move(promise), failure = std::move(failure), finish = std::move(finish),
                       name, keep = std::move(project), work = std::move(work)] {
            // Runs after a failure too, so a last step must not assume that the work succeeded. It
            // comes before the promise ends, so whoever waits on the future finds the model
            // already updated.
            if (finish) finish();
            if (failure) promise->setException(failure);
            promise->finish();
            emit model->requestFinished(name);
            // Requests queued by the last step or by the listeners are in the queue by now and are
            // taken up here.
            model->startNext();
        });
    }));
}

void DataModel::whenIdle(QObject* context, std::function<void()> callback) {
    // When nothing is under way the callback runs before this method returns, so the caller must
    // be ready for it.
    if (isIdle()) {
        callback();
        return;
    }
    idleWaiters_.emplace_back(QPointer<QObject>(context), std::move(callback));
}

QFuture<void> DataModel::setProject(const std::shared_ptr<Project>& project) {
    {
        std::lock_guard lock(projectLock_);
        project_ = project;
    }
    setSimulations(project ? project->simulations() : std::vector<std::shared_ptr<Simulation>>());
    // Counted before the request is queued; its last step takes the count back, whether it ran,
    // failed or was replaced by a later re-weighting.
    beginBusy();
    return request(
        "setProject",
        [simulations = simulations_](const std::shared_ptr<Project>& project, const std::stop_token& stop) {
            if (!project) return;
            const EnergyDistribution distribution = project->energyDistribution();
            updateAllSimulations([&distribution](Simulation& s) { corvelian::updateWeights(s, distribution); },
                                 simulations, stop);
        },
        [this] { endBusy(); }, true);
}

QFuture<void> DataModel::reweighSimulations() {
    // Shared by the two steps below: the first fills it when the turn comes, so simulations added
    // by imports ahead in the queue are included, and the second reads it on the worker.
    auto simulations = std::make_shared<std::vector<std::shared_ptr<Simulation>>>();
    return enqueue(Request{[this, simulations] { *simulations = simulations_; },
                           [simulations](const std::shared_ptr<Project>& project, const std::stop_token& stop) {
                               if (!project) return;
                               // Read once, so every simulation is weighted by the same
                               // distribution even if the project is edited meanwhile.
                               const EnergyDistribution distribution = project->energyDistribution();
                               updateAllSimulations(
                                   [&distribution](Simulation& s) { corvelian::updateWeights(s, distribution); },
                                   *simulations, stop);
                           },
                           {}, true, "reweigh"});
}

void DataModel::updateAllSimulations(const Operation& operation,
                                     const std::vector<std::shared_ptr<Simulation>>& simulations,
                                     const std::stop_token& stop) {
    const auto run = [&operation, &stop](Simulation& simulation) {
        // Checked before each simulation: one that has begun is completed, and the rest are passed
        // over.
        if (stop.stop_requested()) return;
        // One simulation that fails does not keep the others from being updated, and the caller
        // does not learn of it.
        try {
            operation(simulation);
        } catch (...) {
            // A child's failure is not passed on.
        }
    };
    // One simulation is updated on this thread: a pool would start a thread
    // for it at every call (each edit of the plasma), which the user waits for.
    if (simulations.size() == 1) {
        if (simulations.front()) run(*simulations.front());
        return;
    }
    // A pool of its own: the operations may run tasks of their own on the
    // global pool and wait for them.
    QThreadPool pool;
    // At least two threads, also on a machine with one core; with eight cores it is eight.
    pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    for (const auto& simulation : simulations) {
        pool.start(handedOver([&run, simulation] { run(*simulation); }));
    }
    // The tasks refer to run, and through it to operation and stop, which live in this call or its
    // caller, so it must not return before they are done.
    pool.waitForDone();
    handoff::received();
}

void DataModel::updateWeights(Simulation& simulation) const {
    // Computed at once on the calling thread, without the queue; without a project the weights
    // stay as they are.
    if (const auto project = this->project()) corvelian::updateWeights(simulation, project->energyDistribution());
}

namespace {

// What a request takes from the project and the model when its turn comes.
struct Snapshot {
    bool done = false;  // the work ran to its end
    std::vector<std::shared_ptr<Simulation>> simulations;
    // The optional values stay empty when the project was gone at the request's turn, and the work
    // then does nothing.
    std::optional<DiskElectrode> sensor;
    std::optional<DiskElectrode> target;
    std::optional<EnergyDistribution> distribution;
};

}  // namespace

QFuture<void> DataModel::reanalyzeSimulations() {
    auto taken = std::make_shared<Snapshot>();
    // The geometry is copied on the GUI thread, so an edit made during the work does not give half
    // of the simulations another sensor or target.
    return enqueue(Request{[this, taken] {
                               taken->simulations = simulationsWithPendingImports();
                               if (const auto project = this->project()) {
                                   taken->sensor = project->geometry().ionSensor;
                                   taken->target = project->geometry().target;
                               }
                           },
                           [taken](const std::shared_ptr<Project>& project, const std::stop_token& stop) {
                               if (!project || !taken->sensor || !taken->target) return;
                               for (const auto& simulation : taken->simulations) {
                                   // The simulations are changed in place, so those finished
                                   // before a stop keep their new results. An exception also ends
                                   // the loop here and reaches the future, unlike in
                                   // updateAllSimulations().
                                   if (stop.stop_requested()) return;
                                   identifyHits(*simulation, *taken->sensor, *taken->target);
                                   computeZeroEnergyTOF(*simulation);
                               }
                           },
                           {}, false, "reanalyze"});
}

QFuture<void> DataModel::prepareSimulations() {
    auto taken = std::make_shared<Snapshot>();
    return enqueue(Request{[this, taken] {
                               taken->simulations = simulationsWithPendingImports();
                               if (const auto project = this->project()) {
                                   taken->target = project->geometry().target;
                                   taken->distribution = project->energyDistribution();
                               }
                           },
                           [taken](const std::shared_ptr<Project>& project, const std::stop_token& stop) {
                               // The distribution is filled in together with the target, so
                               // testing the target covers both.
                               if (!project || !taken->target) return;
                               taken->done = corvelian::prepareSimulations(taken->simulations, *taken->target,
                                                                           *taken->distribution, stop);
                           },
                           [this, taken] {
                               // The target is recorded only when all the simulations were
                               // computed for it; after a stop or a failure the previous one
                               // stays.
                               if (taken->done) fittedTarget_ = *taken->target;
                           },
                           false, "prepare"});
}

QFuture<void> DataModel::importSimulation(const std::shared_ptr<Simulation>& simulation,
                                          std::optional<std::size_t> position) {
    beginBusy();
    // Listed until the last step runs, so that requests ahead in the queue can include it through
    // simulationsWithPendingImports().
    pendingImports_.push_back(simulation);
    auto taken = std::make_shared<Snapshot>();
    return enqueue(Request{[this, taken] {
                               if (const auto project = this->project()) {
                                   taken->sensor = project->geometry().ionSensor;
                                   taken->target = project->geometry().target;
                               }
                           },
                           [simulation, taken](const std::shared_ptr<Project>& project, const std::stop_token& stop) {
                               // A simulation without loaded ions is not analysed, but the last
                               // step still adds it, as it does after a failed analysis.
                               if (!project || !taken->sensor || !taken->target || !simulation->isLoaded()) return;
                               analyzeImportedSimulation(*simulation, *taken->sensor, *taken->target,
                                                         project->energyDistribution(), stop);
                           },
                           [this, simulation, position] {
                               // Counted down directly and not by endBusy(), because
                               // addSimulation() updates the busy state itself, after the new list
                               // has been announced.
                               --busyRequests_;
                               const auto pending = std::find(pendingImports_.begin(), pendingImports_.end(), simulation);
                               // Removes one entry only, so the same simulation imported twice
                               // stays pending for the second request.
                               if (pending != pendingImports_.end()) pendingImports_.erase(pending);
                               addSimulation(simulation, position);
                           },
                           false, "import"});
}

void DataModel::addSimulation(const std::shared_ptr<Simulation>& simulation, std::optional<std::size_t> position) {
    emit objectWillChange();
    const auto insert = [&](std::vector<std::shared_ptr<Simulation>>& all) {
        // The position is limited by the size of each list: with three simulations, 1 inserts
        // after the first, while 5 or no position appends.
        all.insert(all.begin() + static_cast<std::ptrdiff_t>(std::min(position.value_or(all.size()), all.size())),
                   simulation);
    };
    // The project is changed before simulationsChanged() is sent, so listeners find the simulation
    // in both lists.
    if (const auto project = this->project()) project->modifySimulations(insert);
    insert(simulations_);
    emit simulationsChanged();
    setIsProcessing(busyRequests_ > 0);
}

void DataModel::updateSimulation(const Simulation& edited) {
    // An edited copy is matched by its id; if that simulation has been deleted meanwhile, the edit
    // is dropped.
    if (const auto target = simulation(edited.id)) updateSimulation(*target, edited);
}

void DataModel::updateSimulation(Simulation& target, const Simulation& edited) {
    // Only the values listed here are carried over; the ions and the results of the target are not
    // touched.
    target.setTitle(edited.title());
    target.setAccelerationVoltage(edited.accelerationVoltage());
    target.setReflectronVoltage(edited.reflectronVoltage());
    target.setEnergyStep(edited.energyStep());
    target.setAzimuthStep(edited.azimuthStep());
    target.setElevationStep(edited.elevationStep());
    if (target.userTofRange != edited.userTofRange) target.userTofRange = edited.userTofRange;
}

void DataModel::deleteSimulation(const std::optional<QUuid>& id,
                                 const std::function<void(const std::optional<QUuid>&)>& handler) {
    if (!id) return;
    // Works on a copy, so that listeners to objectWillChange() still see the full list. A pending
    // import is not in it and cannot be deleted this way.
    std::vector<std::shared_ptr<Simulation>> remaining = simulations_;
    std::erase_if(remaining, [&](const auto& s) { return s->id == *id; });
    setSimulations(std::move(remaining));
    if (const auto project = this->project()) project->setSimulations(simulations_);
    // The handler receives the first simulation that is left, for a new selection: deleting B from
    // A, B, C gives A, deleting the last one gives none. It is called even if the id matched
    // nothing.
    if (handler) handler(simulations_.empty() ? std::nullopt : std::optional<QUuid>(simulations_.front()->id));
}

std::shared_ptr<Simulation> DataModel::simulation(const std::optional<QUuid>& id) const {
    if (!id) return nullptr;
    for (const auto& s : simulations_)
        if (s->id == *id) return s;
    return nullptr;
}

std::vector<IonBeamMap> DataModel::availableMaps(const std::optional<QUuid>& id) const {
    const auto s = simulation(id);
    if (!s) return {};
    // The sensor map is there for every known simulation, the planes only with a position: x and z
    // set give ionSensor, xPlane, zPlane.
    std::vector<IonBeamMap> maps{IonBeamMap::ionSensor};
    if (s->xPlanePosition) maps.push_back(IonBeamMap::xPlane);
    if (s->yPlanePosition) maps.push_back(IonBeamMap::yPlane);
    if (s->zPlanePosition) maps.push_back(IonBeamMap::zPlane);
    return maps;
}

bool DataModel::simulationIDMatches(const Simulation& simulation, const QUuid& id) {
    return simulation.id == id;
}

bool prepareSimulations(const std::vector<std::shared_ptr<Simulation>>& simulations, const DiskElectrode& target,
                        const EnergyDistribution& distribution, const std::stop_token& stop) {
    // Each simulation is computed on ions of its own (plain columns and
    // results), so a failure leaves every simulation as it was.
    std::vector<std::pair<Simulation*, IonArray>> prepared;
    for (const auto& simulation : simulations) {
        // A stop here returns before anything has been written back, so the simulations prepared
        // so far are unchanged as well.
        if (stop.stop_requested()) return false;
        if (!simulation->isLoaded()) continue;  // no ions to analyse; it keeps its bytes
        const IonArray ions = simulation->ions();
        std::vector<std::size_t> all(ions.size());
        // Selects every ion by its index, 0, 1, 2 for three ions, to build the separate array that
        // the working simulation computes on.
        std::iota(all.begin(), all.end(), std::size_t{0});
        Simulation working(simulation->parameters(), ions.selecting(all), simulation->compression, SharedBytes());
        computeIonDirections(working, target);
        computeJacobians(working);
        updateWeights(working, distribution);
        // The plain pointer stays valid because the caller's list holds the simulation until this
        // function returns.
        prepared.emplace_back(simulation.get(), working.ions());
    }
    // Reached only when all the computations have succeeded. No stop is looked for from here on,
    // as it would leave some simulations prepared and others not.
    for (auto& [simulation, ions] : prepared) {
        simulation->setIons(std::move(ions));
        simulation->dropCompressedData();
    }
    return true;
}

void prepareSimulations(const std::vector<std::shared_ptr<Simulation>>& simulations, const Project& project) {
    prepareSimulations(simulations, project.geometry().target, project.energyDistribution());
}

void identifyHits(Simulation& simulation, const Project* project) {
    // Without a project there is no geometry to test against, and the existing hits are kept.
    if (project) identifyHits(simulation, project->geometry().ionSensor, project->geometry().target);
}

}  // namespace corvelian
