/*
 * Keeps one project's values in memory and announces changes to them: a setter sends
 * objectWillChange, writes, and then sends the signal of its own field. Values go in and out as a
 * ProjectValues bundle, while copy and reinit carry them from one project to another. The setup
 * methods unpack the simulations' ion data on a thread pool, one task for each group that shares
 * the same compressed bytes, under a common memory budget, and return the failures as a list. The
 * energy distribution and the unpacking count have locks of their own.
 */
#include "app/model/Project.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <exception>
#include <map>
#include <tuple>

#include "app/common/Log.h"
#include "app/common/ThreadHandoff.h"
#include "app/common/PreferenceManager.h"

namespace corvelian {

namespace {

void logMessage(std::string_view message, std::string_view function, long line) {
    logging::logMessage(LogChannel::Project, message, function, line);
}

// A group changed on a copy, so a change that throws leaves the project as it was.
template <typename T>
T withChange(T value, const std::function<void(T&)>& change) {
    change(value);
    return value;
}

// Whether the definition of a disc changed: location, direction or radius.
bool discDiffers(const DiskElectrode& a, const DiskElectrode& b) { return !(a == b); }

}  // namespace

// The clock is read twice, so the two dates of a new project may lie slightly apart.
ProjectValues::ProjectValues()
    : id(QUuid::createUuid()),
      projectGenerated(QDateTime::currentDateTimeUtc()),
      projectLastChanged(QDateTime::currentDateTimeUtc()) {}

Project::Project(PreferenceManager& preferences, QObject* parent) : Project(ProjectValues(), preferences, parent) {}

// The bundle comes by value and its larger members are moved out, each read once. The preferences
// are held by reference and must outlive the project. Fields are set directly, without signals, as
// nobody can be connected yet.
Project::Project(ProjectValues v, PreferenceManager& preferences, QObject* parent)
    : QObject(parent),
      id(v.id),
      projectName(std::move(v.projectName)),
      projectVersion(std::move(v.projectVersion)),
      projectBuild(std::move(v.projectBuild)),
      projectGenerated(v.projectGenerated),
      projectLastChanged(v.projectLastChanged),
      projectDescription(std::move(v.projectDescription)),
      spectrometerType(v.spectrometerType),
      accelerationRegion(v.accelerationRegion),
      driftRegion(v.driftRegion),
      efficiency(std::move(v.efficiency)),
      massResolution(std::move(v.massResolution)),
      stretchParameter(std::move(v.stretchParameter)),
      labData(std::move(v.labData)),
      launchPosition(std::move(v.launchPosition)),
      processingFilter(v.processingFilter),
      preferences_(preferences),
      geometry_(std::move(v.geometry)),
      simulations_(std::move(v.simulations)),
      energyDistribution_(v.energyDistribution),
      analysisSettings_(std::move(v.analysisSettings)),
      mapBins_(v.mapBins) {}

template <typename T>
void Project::publish(T& field, const T& value, void (Project::*changed)()) {
    // A directly connected slot still finds the old value during objectWillChange and the new one
    // during the second signal. There is no test for equality: setting the same value again sends
    // both signals.
    emit objectWillChange();
    field = value;
    emit(this->*changed)();
}

void Project::setGeometry(const InstrumentGeometry& v) {
    publish(geometry_, v, &Project::geometryChanged);
}

void Project::modifyGeometry(const std::function<void(InstrumentGeometry&)>& change) {
    // The change runs on the copy before any signal goes out, so if it throws, listeners hear
    // nothing.
    setGeometry(withChange(geometry_, change));
}

void Project::setSimulations(const std::vector<std::shared_ptr<Simulation>>& v) {
    publish(simulations_, v, &Project::simulationsChanged);
}

void Project::modifySimulations(const std::function<void(std::vector<std::shared_ptr<Simulation>>&)>& change) {
    // Changed in place: appending one simulation must not copy the whole list
    // (an import appends one after the other).
    emit objectWillChange();
    // This works on the live list: if the change throws, what it did up to then stays and
    // simulationsChanged is not sent.
    change(simulations_);
    emit simulationsChanged();
}

EnergyDistribution Project::energyDistribution() const {
    // The result is a copy made while the lock is held; a reference would be read after the lock
    // is gone.
    std::lock_guard lock(distributionLock_);
    return energyDistribution_;
}

void Project::setEnergyDistribution(const EnergyDistribution& v) {
    emit objectWillChange();
    {
        // The lock covers only the assignment. Both signals go out without it, because a slot that
        // calls energyDistribution() would otherwise ask for the lock while it is still held. That
        // is why publish is not used here.
        std::lock_guard lock(distributionLock_);
        energyDistribution_ = v;
    }
    emit energyDistributionChanged();
}

void Project::setAnalysisSettings(const AnalysisSettings& v) {
    publish(analysisSettings_, v, &Project::analysisSettingsChanged);
}

void Project::modifyAnalysisSettings(const std::function<void(AnalysisSettings&)>& change) {
    setAnalysisSettings(withChange(analysisSettings_, change));
}

void Project::setMapBins(std::int64_t v) {
    publish(mapBins_, v, &Project::mapBinsChanged);
}

void Project::sendIsUnpacking(bool value) {
    // Simulations unpack side by side: the flag stays up until the last one is done.
    // Sent under the lock, so the values arrive in the order the count took them.
    std::lock_guard lock(unpackingLock_);
    bool changed = false;
    if (value) {
        // Calls of true, true, false, false take the count through 1, 2, 1, 0; only the first and
        // the last change the flag and send the signal.
        changed = unpacking_++ == 0;
    } else if (unpacking_ > 0) {
        changed = --unpacking_ == 0;
    }
    if (!changed) return;
    // Stored before the signal, so a slot that reads the flag finds the value it was sent.
    isUnpacking_.store(value);
    emit isUnpackingChanged(value);
}

ProjectValues Project::storedValues() const {
    ProjectValues v;
    v.id = id;
    v.projectName = projectName;
    v.projectVersion = projectVersion;
    v.projectBuild = projectBuild;
    v.projectGenerated = projectGenerated;
    v.projectLastChanged = projectLastChanged;
    v.projectDescription = projectDescription;
    v.spectrometerType = spectrometerType;
    v.accelerationRegion = accelerationRegion;
    v.driftRegion = driftRegion;
    v.geometry = geometry_;
    // This copies the pointers, not the simulations: the bundle and the project share the same
    // objects, and a later change to a simulation shows in both.
    v.simulations = simulations_;
    v.energyDistribution = energyDistribution();
    v.efficiency = efficiency;
    v.massResolution = massResolution;
    v.stretchParameter = stretchParameter;
    v.labData = labData;
    v.launchPosition = launchPosition;
    v.analysisSettings = analysisSettings_;
    v.mapBins = mapBins_;
    v.processingFilter = processingFilter;
    return v;
}

void Project::copy(const Project& other, bool keepingID) {
    // Copying a project onto itself would only send signals for values that stay the same.
    if (&other == this) return;
    if (!keepingID) id = other.id;
    projectName = other.projectName;
    projectVersion = other.projectVersion;
    projectBuild = other.projectBuild;
    projectGenerated = other.projectGenerated;
    projectLastChanged = other.projectLastChanged;
    projectDescription = other.projectDescription;
    spectrometerType = other.spectrometerType;
    accelerationRegion = other.accelerationRegion;
    driftRegion = other.driftRegion;
    setGeometry(other.geometry_);
    setSimulations(other.simulations_);
    // The getter returns a copy and releases the other project's lock before the setter takes this
    // one's. The two locks are not held together here, so copies in opposite directions cannot
    // block each other on them.
    setEnergyDistribution(other.energyDistribution());
    efficiency = other.efficiency;
    massResolution = other.massResolution;
    stretchParameter = other.stretchParameter;
    labData = other.labData;
    launchPosition = other.launchPosition;
    setAnalysisSettings(other.analysisSettings_);
    processingFilter = other.processingFilter;
}

std::unique_ptr<Project> Project::copy() const {
    auto project = std::make_unique<Project>(preferences_);
    // With false the fresh id of the new project is replaced by this one's, so the copy has the
    // same identity. Its simulations are the same shared objects.
    project->copy(*this, false);
    return project;
}

// Takes over an edited copy of the project. The id, version, build and list of simulations stay
// this project's own.
void Project::reinit(const Project& edited) {
    projectDescription = edited.projectDescription;
    projectName = edited.projectName;
    projectGenerated = edited.projectGenerated;
    projectLastChanged = edited.projectLastChanged;
    spectrometerType = edited.spectrometerType;
    accelerationRegion = edited.accelerationRegion;
    driftRegion = edited.driftRegion;

    // The edited geometry but for the plane positions, which stay; an electrode
    // whose definition is the same stays as it is (its type too).
    InstrumentGeometry geometry = edited.geometry_;
    geometry.xPlanePosition = geometry_.xPlanePosition;
    geometry.yPlanePosition = geometry_.yPlanePosition;
    geometry.zPlanePosition = geometry_.zPlanePosition;
    // Both answers are taken before the discs are put back below, since afterwards an unchanged
    // disc would be this project's own. Each answer is used again for the log after the geometry
    // is set.
    const bool targetDiffers = discDiffers(geometry_.target, geometry.target);
    const bool sensorDiffers = discDiffers(geometry_.ionSensor, geometry.ionSensor);
    // Sent ahead of setGeometry, so a directly connected slot still finds the old target in this
    // project.
    if (targetDiffers)
        emit targetDefinitionDidChange();
    else
        geometry.target = geometry_.target;
    if (sensorDiffers)
        emit sensorDefinitionDidChange();
    else
        geometry.ionSensor = geometry_.ionSensor;
    // With the plane positions and the unchanged discs put back, an edit that moved nothing but a
    // plane compares equal and sends no geometryChanged.
    if (!(geometry == geometry_)) setGeometry(geometry);
    if (targetDiffers)
        logMessage("target definition has changed -> request simulation update", "reinit(from:)", __LINE__);
    if (sensorDiffers)
        logMessage("sensor definition has changed -> request simulation update", "reinit(from:)", __LINE__);

    // Fetched once, so the comparison and the assignment work on the same value.
    const EnergyDistribution distribution = edited.energyDistribution();
    if (!(distribution == energyDistribution())) {
        emit plasmaParametersDidChange();
        setEnergyDistribution(distribution);
        logMessage("energyDistribution definition has changed -> request simulation update", "reinit(from:)",
                   __LINE__);
    }
    efficiency = edited.efficiency;
    labData = edited.labData;
    launchPosition = edited.launchPosition;
    if (!(edited.analysisSettings_ == analysisSettings_)) setAnalysisSettings(edited.analysisSettings_);
    processingFilter = edited.processingFilter;
    // Sent in every case and after all fields are in place: fields such as projectName are
    // assigned above without a signal, and this is the one that covers them.
    emit reload();
}

std::optional<DiskElectrode> Project::sensorDefinition() const {
    // The first simulation answers for the project; without one there is no definition, and
    // front() on an empty list would be undefined.
    if (simulations_.empty()) return std::nullopt;
    return simulations_.front()->sensorDefinition();
}

std::optional<DiskElectrode> Project::targetDefinition() const {
    if (simulations_.empty()) return std::nullopt;
    return simulations_.front()->targetDefinition();
}

std::vector<UnpackFailure> Project::setupProject(const WeightingStep& weigh, const std::stop_token& stop) {
    // The null budget makes unpackSimulations create one sized for the simulations it is given.
    return setupProject(preferences_.keepCompressedData(), weigh, nullptr, stop);
}

std::vector<UnpackFailure> Project::setupProject(const std::vector<std::shared_ptr<Simulation>>& simulations,
                                                 const WeightingStep& weigh, const std::stop_token& stop) {
    return unpackSimulations(simulations, preferences_.keepCompressedData(), weigh, nullptr, stop);
}

std::vector<std::vector<std::size_t>> simulationsSharingIonData(
    const std::vector<std::shared_ptr<Simulation>>& simulations) {
    std::vector<std::vector<std::size_t>> groups;
    // Buffers are matched by address, size and compression, not by content: two equal buffers at
    // different addresses stay apart. If simulations 0 and 2 hold the same buffer and 1 another,
    // the groups are {0, 2} and {1}.
    std::map<std::tuple<const std::uint8_t*, std::size_t, platform::Compression>, std::size_t> groupOf;
    for (std::size_t i = 0; i < simulations.size(); ++i) {
        const SharedBytes data = simulations[i]->compressedData();
        // A simulation without data gets a group of its own and stays out of the map, where such
        // simulations could otherwise fall together under one key.
        if (!data) {
            groups.push_back({i});
            continue;
        }
        // groups.size() is the index the next group will have. It is used only when the key is
        // new, and then the empty group is added at once, which keeps map and list in step.
        const auto [found, fresh] =
            groupOf.try_emplace({data.data(), data.size(), simulations[i]->compression}, groups.size());
        if (fresh) groups.emplace_back();
        groups[found->second].push_back(i);
    }
    return groups;
}

std::uint64_t ionMemoryBudget(const std::vector<std::shared_ptr<Simulation>>& simulations) {
    std::uint64_t shares = 0;
    for (const auto& group : simulationsSharingIonData(simulations)) {
        // A group counts once, however many simulations share its data. front() is valid because
        // each group receives an index as soon as it is made.
        const Simulation& first = *simulations[group.front()];
        const std::uint64_t share = ionMemoryShare(first.compression, first.compressedData().size());
        // The test comes before the addition, which would wrap around: with 5 left below the
        // maximum, a share of 10 sets the sum to the maximum and it stays there.
        shares = share > UINT64_MAX - shares ? UINT64_MAX : shares + share;
    }
    return ionMemoryBudget(shares);
}

std::vector<UnpackFailure> Project::setupProject(bool keepCompressedData, const WeightingStep& weigh,
                                                 platform::MemoryBudget* budget, const std::stop_token& stop) {
    // The run works on its own copy of the list, so a change to the project's list meanwhile
    // neither shifts the indices nor frees a simulation in use.
    const std::vector<std::shared_ptr<Simulation>> all = simulations_;
    return unpackSimulations(all, keepCompressedData, weigh, budget, stop);
}

std::vector<UnpackFailure> Project::unpackSimulations(const std::vector<std::shared_ptr<Simulation>>& all,
                                                      bool keepCompressedData, const WeightingStep& weigh,
                                                      platform::MemoryBudget* budget, const std::stop_token& stop) {
    logMessage("started ion unpacking", "setupProject()", __LINE__);
    // Lives in this frame and is filled only when the caller brings no budget. The tasks hold a
    // pointer to it, which stays valid because the method waits for them before it returns.
    std::optional<platform::MemoryBudget> documentBudget;
    if (!budget) budget = &documentBudget.emplace(ionMemoryBudget(all));
    // One slot per simulation, made in advance: each task writes only the slots of its own group
    // and the vector does not grow, so no lock is needed.
    std::vector<std::optional<UnpackFailure>> outcomes(all.size());
    // Up for the whole run, so the flag does not drop between two simulations.
    if (!all.empty()) sendIsUnpacking(true);
    // With a pool of its own, waitForDone waits for exactly these tasks and not for other work of
    // the program. It has two threads even where Qt reports a single core.
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    for (const std::vector<std::size_t>& group : simulationsSharingIonData(all)) {
        // The group is captured by value because a task may start after the loop has ended and its
        // list is gone. What is captured by reference lives until waitForDone has returned.
        pool.start(handedOver([this, &all, &outcomes, group, keepCompressedData, &weigh, budget, &stop] {
            const Simulation* twin = nullptr;
            for (std::size_t i : group) {
                // Asked before each simulation. Those skipped leave their slot empty and so do not
                // count as failures.
                if (stop.stop_requested()) return;
                // An exception must not leave the task, as Qt's pool does not carry it to the
                // waiting thread. It is noted for this simulation and the group goes on with the
                // next.
                try {
                    all[i]->load(this, keepCompressedData, weigh, budget, twin);
                } catch (const std::exception& error) {
                    outcomes[i] = UnpackFailure{all[i]->id, all[i]->title(), QString::fromUtf8(error.what())};
                } catch (...) {
                    outcomes[i] = UnpackFailure{all[i]->id, all[i]->title(), QStringLiteral("unknown error")};
                }
                // From the second simulation on, load is given the first of the group, whose own
                // load has ended by then because a group runs in order within one task. For {0,
                // 2}, simulation 0 gets null and simulation 2 gets simulation 0.
                twin = all[group.front()].get();
            }
        }));
    }
    // Has to come before the outcomes are read and before any return, since the tasks write to
    // locals of this method.
    pool.waitForDone();
    handoff::received();
    // Answers the call before the loop under the same condition, so the count comes back to where
    // it was; an empty list does not touch the flag.
    if (!all.empty()) sendIsUnpacking(false);
    std::vector<UnpackFailure> failures;
    // Read by index, so the failures follow the order of the simulations and not the order in
    // which the tasks ended.
    for (auto& outcome : outcomes)
        if (outcome) failures.push_back(std::move(*outcome));
    logMessage("finished ion unpacking", "setupProject()", __LINE__);
    return failures;
}

namespace {

// A text of the document as the log line shows it: the first 200 characters,
// "…" for the rest. A document may carry a name of megabytes; the log (and the
// time to write it) stays the size of a line.
QString inLogLine(const QString& text) {
    constexpr qsizetype kShown = 200;
    // QString counts UTF-16 units: a text of 200 stays whole, one of 201 becomes its first 200 and
    // the mark.
    return text.size() <= kShown ? text : text.left(kShown) + QStringLiteral("…");
}

}  // namespace

void Project::logLoaded() const {
    // Each of the three texts is cut by itself, so together they add at most 603 units to the
    // fixed words.
    const QString text = QStringLiteral(" Loaded project ") + inLogLine(projectName) +
                         QStringLiteral(" (saved with Corvelian v") + inLogLine(projectVersion) +
                         QStringLiteral(" Build ") + inLogLine(projectBuild) + QStringLiteral(") ");
    logging::logInfo(LogChannel::Project, text.toStdString());
}

}  // namespace corvelian
