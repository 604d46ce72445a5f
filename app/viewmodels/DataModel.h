#pragma once

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QUuid>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/analysis/IonBeamMap.h"
#include "app/model/EnergyDistribution.h"
#include "app/model/Geometry.h"
#include "app/shell/core/AppAlert.h"
#include "app/shell/core/Category.h"

namespace corvelian {

class Project;
class Simulation;

// The model behind one document window's simulation list and analysis views:
// the simulations they show (the project's own objects), a busy flag, and the
// analyses over one or all simulations when the project or a part of it changes.
//
// The model lives on the GUI thread, and its members are called there. It holds
// the project weakly: work that needs the project skips it once the project is
// gone. The analyses run off the GUI thread, one request after the other in the
// order they were made, each over the project's values as they were when it was
// requested; the returned futures finish when a request's work, including its
// last step on the GUI thread, is done. Published values (simulations,
// isProcessing, alert) send objectWillChange before they change and their own
// signal after.
class DataModel final : public QObject {
    Q_OBJECT

public:
    using Operation = std::function<void(Simulation&)>;

    DataModel(const std::shared_ptr<Project>& project, std::vector<Category> categories, QObject* parent = nullptr);
    // Waits for the analysis that is running; the requests after it are dropped.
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
    // Runs the operation on every simulation, concurrently, and waits for all;
    // a failing operation is dropped. Blocks: call it off the GUI thread.
    static void updateAllSimulations(const Operation& operation,
                                     const std::vector<std::shared_ptr<Simulation>>& simulations);
    // Weights the simulation under the project's energy distribution (nothing
    // without a project). Safe from any thread; blocks, so call it off the GUI thread.
    void updateWeights(Simulation& simulation) const;
    // After a change of the ion sensor: hits and the zero-energy time of flight of
    // every simulation, one after the other, on the project's sensor and target.
    // A simulation whose import is still being analysed is taken too (after its
    // import's analysis), so it does not keep the sensor of before the change.
    QFuture<void> reanalyzeSimulations();
    // After a change of the target: prepareSimulations over the model's
    // simulations (and those whose import is still being analysed) with the
    // project's target and distribution. The future fails with the first error
    // (a SimulationError).
    QFuture<void> prepareSimulations();
    // Finishes an imported simulation (hits, zero-energy time of flight, launch
    // speeds, Jacobians and weights, when the project lives) and then adds it.
    // isProcessing is true from the call until it is added, and stays true while
    // another import or re-weighting is still to end.
    QFuture<void> importSimulation(const std::shared_ptr<Simulation>& simulation);
    // Appends the simulation to the project (when it lives) and to the model's
    // list, and lowers isProcessing unless an import or re-weighting is still to
    // end.
    void addSimulation(const std::shared_ptr<Simulation>& simulation);
    // Copies the title, the voltages, the three steps and, when it differs, the
    // time-of-flight range of an edited copy onto the simulation with its id.
    void updateSimulation(const Simulation& edited);
    // Removes the simulations with the id from the model and the project, and
    // hands the id of the first remaining one (or none) to the handler.
    void deleteSimulation(const std::optional<QUuid>& id,
                          const std::function<void(const std::optional<QUuid>&)>& handler = {});
    std::shared_ptr<Simulation> simulation(const std::optional<QUuid>& id) const;
    // The planes an ion-beam map can show for a simulation: the sensor and each
    // crossing plane the simulation has a position for; none for an unknown id.
    std::vector<IonBeamMap> availableMaps(const std::optional<QUuid>& id) const;
    static bool simulationIDMatches(const Simulation& simulation, const QUuid& id);

signals:
    void objectWillChange();
    void simulationsChanged();
    void isProcessingChanged();
    void alertChanged();

private:
    void setSimulations(std::vector<std::shared_ptr<Simulation>> value);
    void setIsProcessing(bool value);
    // A request that keeps isProcessing up starts or ends.
    void beginBusy();
    void endBusy();
    // The model's simulations followed by those whose import is being analysed.
    std::vector<std::shared_ptr<Simulation>> simulationsWithPendingImports() const;
    // Runs work on the analysis thread with the project (none once it is gone),
    // then finish on the GUI thread (when the model still exists), and then
    // finishes the future; an exception of work fails the future.
    QFuture<void> request(std::function<void(const std::shared_ptr<Project>&)> work, std::function<void()> finish = {});

    std::vector<std::shared_ptr<Simulation>> simulations_;
    std::optional<AppAlert> alert_;
    bool isProcessing_ = false;
    int busyRequests_ = 0;  // imports and re-weightings requested and not ended
    // Imported simulations being analysed, in the order they will be added.
    std::vector<std::shared_ptr<Simulation>> pendingImports_;
    std::vector<Category> categories_;
    std::weak_ptr<Project> weakProject() const;

    mutable std::mutex projectLock_;
    std::weak_ptr<Project> project_;
    QThreadPool worker_;
};

// Recomputes launch directions, Jacobians and weights of each simulation in
// turn, against the target and under the distribution. Stops at the first
// simulation whose directions fail and throws its error: the simulations after
// it are not touched. Blocks: call it off the GUI thread.
void prepareSimulations(const std::vector<std::shared_ptr<Simulation>>& simulations, const DiskElectrode& target,
                        const EnergyDistribution& distribution);
// The same with the project's current target and distribution (on the
// project's thread, or while nothing changes them).
void prepareSimulations(const std::vector<std::shared_ptr<Simulation>>& simulations, const Project& project);

// The import's short form of hit identification: on the project's ion sensor
// and target; nothing without a project.
void identifyHits(Simulation& simulation, const Project* project);

}  // namespace corvelian
