#include "app/model/Project.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <exception>
#include <map>
#include <tuple>

#include "app/common/Log.h"
#include "app/common/PreferenceManager.h"

namespace corvelian {

namespace {

void logMessage(std::string_view message, std::string_view function, long line) {
    logging::logMessage(LogChannel::Project, message, function, line);
}

// Whether the definition of a disc changed: location, direction or radius.
bool discDiffers(const DiskElectrode& a, const DiskElectrode& b) { return !(a == b); }

}  // namespace

ProjectValues::ProjectValues()
    : id(QUuid::createUuid()),
      projectGenerated(QDateTime::currentDateTimeUtc()),
      projectLastChanged(QDateTime::currentDateTimeUtc()) {}

Project::Project(PreferenceManager& preferences, QObject* parent) : Project(ProjectValues(), preferences, parent) {}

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
      target_(std::move(v.target)),
      ionSensor_(std::move(v.ionSensor)),
      ionSensorResponseTime_(v.ionSensorResponseTime),
      accelerationGrid_(std::move(v.accelerationGrid)),
      reflectronGrid_(std::move(v.reflectronGrid)),
      ionGrid_(std::move(v.ionGrid)),
      xPlanePosition_(v.xPlanePosition),
      yPlanePosition_(v.yPlanePosition),
      zPlanePosition_(v.zPlanePosition),
      simulations_(std::move(v.simulations)),
      energyDistribution_(v.energyDistribution),
      modelSensorResponse_(v.modelSensorResponse),
      tofRange_(std::move(v.tofRange)),
      tofBins_(v.tofBins),
      energyRange_(std::move(v.energyRange)),
      energyBins_(v.energyBins),
      tauRange_(std::move(v.tauRange)),
      xCrossingRange_(v.xCrossingRange),
      yCrossingRange_(v.yCrossingRange),
      zCrossingRange_(v.zCrossingRange),
      mapBins_(v.mapBins),
      turningRange_(v.turningRange),
      turningBins_(v.turningBins) {}

template <typename T>
void Project::publish(T& field, const T& value, void (Project::*changed)()) {
    emit objectWillChange();
    field = value;
    emit(this->*changed)();
}

void Project::setTarget(const DiskElectrode& v) { publish(target_, v, &Project::targetChanged); }
void Project::setIonSensor(const DiskElectrode& v) { publish(ionSensor_, v, &Project::ionSensorChanged); }
void Project::setIonSensorResponseTime(double v) {
    publish(ionSensorResponseTime_, v, &Project::ionSensorResponseTimeChanged);
}
void Project::setAccelerationGrid(const std::optional<DiskElectrode>& v) {
    publish(accelerationGrid_, v, &Project::accelerationGridChanged);
}
void Project::setReflectronGrid(const std::optional<DiskElectrode>& v) {
    publish(reflectronGrid_, v, &Project::reflectronGridChanged);
}
void Project::setIonGrid(const std::optional<DiskElectrode>& v) { publish(ionGrid_, v, &Project::ionGridChanged); }
void Project::setXPlanePosition(float v) { publish(xPlanePosition_, v, &Project::xPlanePositionChanged); }
void Project::setYPlanePosition(float v) { publish(yPlanePosition_, v, &Project::yPlanePositionChanged); }
void Project::setZPlanePosition(float v) { publish(zPlanePosition_, v, &Project::zPlanePositionChanged); }
void Project::setSimulations(const std::vector<std::shared_ptr<Simulation>>& v) {
    publish(simulations_, v, &Project::simulationsChanged);
}

EnergyDistribution Project::energyDistribution() const {
    std::lock_guard lock(distributionLock_);
    return energyDistribution_;
}

void Project::setEnergyDistribution(const EnergyDistribution& v) {
    emit objectWillChange();
    {
        std::lock_guard lock(distributionLock_);
        energyDistribution_ = v;
    }
    emit energyDistributionChanged();
}

void Project::setModelSensorResponse(bool v) {
    publish(modelSensorResponse_, v, &Project::modelSensorResponseChanged);
}
void Project::setTofRange(const std::vector<float>& v) { publish(tofRange_, v, &Project::tofRangeChanged); }
void Project::setTofBins(std::int64_t v) { publish(tofBins_, v, &Project::tofBinsChanged); }
void Project::setEnergyRange(const std::vector<float>& v) { publish(energyRange_, v, &Project::energyRangeChanged); }
void Project::setEnergyBins(std::int64_t v) { publish(energyBins_, v, &Project::energyBinsChanged); }
void Project::setTauRange(const std::vector<float>& v) { publish(tauRange_, v, &Project::tauRangeChanged); }
void Project::setXCrossingRange(const Boundary& v) { publish(xCrossingRange_, v, &Project::xCrossingRangeChanged); }
void Project::setYCrossingRange(const Boundary& v) { publish(yCrossingRange_, v, &Project::yCrossingRangeChanged); }
void Project::setZCrossingRange(const Boundary& v) { publish(zCrossingRange_, v, &Project::zCrossingRangeChanged); }
void Project::setMapBins(std::int64_t v) { publish(mapBins_, v, &Project::mapBinsChanged); }
void Project::setTurningRange(const Boundary& v) { publish(turningRange_, v, &Project::turningRangeChanged); }
void Project::setTurningBins(std::int64_t v) { publish(turningBins_, v, &Project::turningBinsChanged); }

void Project::modifyTarget(const std::function<void(DiskElectrode&)>& change) {
    DiskElectrode value = target_;
    change(value);
    setTarget(value);
}

void Project::modifyIonGrid(const std::function<void(std::optional<DiskElectrode>&)>& change) {
    std::optional<DiskElectrode> value = ionGrid_;
    change(value);
    setIonGrid(value);
}

void Project::modifySimulations(const std::function<void(std::vector<std::shared_ptr<Simulation>>&)>& change) {
    // Changed in place: appending one simulation must not copy the whole list
    // (an import appends one after the other).
    emit objectWillChange();
    change(simulations_);
    emit simulationsChanged();
}

void Project::sendIsUnpacking(bool value) {
    // Simulations unpack side by side: the flag stays up until the last one is done.
    // Sent under the lock, so the values arrive in the order the count took them.
    std::lock_guard lock(unpackingLock_);
    bool changed = false;
    if (value) {
        changed = unpacking_++ == 0;
    } else if (unpacking_ > 0) {
        changed = --unpacking_ == 0;
    }
    if (!changed) return;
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
    v.target = target_;
    v.ionSensor = ionSensor_;
    v.ionSensorResponseTime = ionSensorResponseTime_;
    v.accelerationGrid = accelerationGrid_;
    v.reflectronGrid = reflectronGrid_;
    v.ionGrid = ionGrid_;
    v.xPlanePosition = xPlanePosition_;
    v.yPlanePosition = yPlanePosition_;
    v.zPlanePosition = zPlanePosition_;
    v.simulations = simulations_;
    v.energyDistribution = energyDistribution();
    v.modelSensorResponse = modelSensorResponse_;
    v.efficiency = efficiency;
    v.massResolution = massResolution;
    v.stretchParameter = stretchParameter;
    v.labData = labData;
    v.launchPosition = launchPosition;
    v.tofRange = tofRange_;
    v.tofBins = tofBins_;
    v.energyRange = energyRange_;
    v.energyBins = energyBins_;
    v.tauRange = tauRange_;
    v.xCrossingRange = xCrossingRange_;
    v.yCrossingRange = yCrossingRange_;
    v.zCrossingRange = zCrossingRange_;
    v.mapBins = mapBins_;
    v.turningRange = turningRange_;
    v.turningBins = turningBins_;
    v.processingFilter = processingFilter;
    return v;
}

void Project::copy(const Project& other, bool keepingID) {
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
    setTarget(other.target_);
    setIonSensor(other.ionSensor_);
    setIonSensorResponseTime(other.ionSensorResponseTime_);
    setAccelerationGrid(other.accelerationGrid_);
    setReflectronGrid(other.reflectronGrid_);
    setIonGrid(other.ionGrid_);
    setXPlanePosition(other.xPlanePosition_);
    setYPlanePosition(other.yPlanePosition_);
    setZPlanePosition(other.zPlanePosition_);
    setSimulations(other.simulations_);
    setEnergyDistribution(other.energyDistribution());
    efficiency = other.efficiency;
    massResolution = other.massResolution;
    stretchParameter = other.stretchParameter;
    labData = other.labData;
    launchPosition = other.launchPosition;
    copyHistogramSettings(other);
}

void Project::copyHistogramSettings(const Project& other) {
    setTofRange(other.tofRange_);
    setTofBins(other.tofBins_);
    setEnergyRange(other.energyRange_);
    setEnergyBins(other.energyBins_);
    setTauRange(other.tauRange_);
    setXCrossingRange(other.xCrossingRange_);
    setYCrossingRange(other.yCrossingRange_);
    setZCrossingRange(other.zCrossingRange_);
    setTurningRange(other.turningRange_);
    setTurningBins(other.turningBins_);
    processingFilter = other.processingFilter;
    setModelSensorResponse(other.modelSensorResponse_);
}

std::unique_ptr<Project> Project::copy() const {
    auto project = std::make_unique<Project>(preferences_);
    project->copy(*this, false);
    return project;
}

void Project::reinit(const Project& edited) {
    projectDescription = edited.projectDescription;
    projectName = edited.projectName;
    projectGenerated = edited.projectGenerated;
    projectLastChanged = edited.projectLastChanged;
    spectrometerType = edited.spectrometerType;
    accelerationRegion = edited.accelerationRegion;
    driftRegion = edited.driftRegion;
    if (discDiffers(target_, edited.target_)) {
        emit targetDefinitionDidChange();
        setTarget(edited.target_);
        logMessage("target definition has changed -> request simulation update", "reinit(from:)", __LINE__);
    }
    if (discDiffers(ionSensor_, edited.ionSensor_)) {
        emit sensorDefinitionDidChange();
        setIonSensor(edited.ionSensor_);
        logMessage("sensor definition has changed -> request simulation update", "reinit(from:)", __LINE__);
    }
    setIonSensorResponseTime(edited.ionSensorResponseTime_);
    setAccelerationGrid(edited.accelerationGrid_);
    setReflectronGrid(edited.reflectronGrid_);
    setIonGrid(edited.ionGrid_);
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
    copyHistogramSettings(edited);
    emit reload();
}

std::optional<DiskElectrode> Project::sensorDefinition() const {
    if (simulations_.empty()) return std::nullopt;
    return simulations_.front()->sensorDefinition();
}

std::optional<DiskElectrode> Project::targetDefinition() const {
    if (simulations_.empty()) return std::nullopt;
    return simulations_.front()->targetDefinition();
}

std::vector<UnpackFailure> Project::setupProject(const WeightingStep& weigh) {
    return setupProject(preferences_.keepCompressedData(), weigh);
}

std::vector<std::vector<std::size_t>> simulationsSharingIonData(
    const std::vector<std::shared_ptr<Simulation>>& simulations) {
    std::vector<std::vector<std::size_t>> groups;
    std::map<std::tuple<const std::uint8_t*, std::size_t, platform::Compression>, std::size_t> groupOf;
    for (std::size_t i = 0; i < simulations.size(); ++i) {
        const SharedBytes data = simulations[i]->compressedData();
        if (!data) {
            groups.push_back({i});
            continue;
        }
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
        const Simulation& first = *simulations[group.front()];
        const std::uint64_t share = ionMemoryShare(first.compression, first.compressedData().size());
        shares = share > UINT64_MAX - shares ? UINT64_MAX : shares + share;
    }
    return ionMemoryBudget(shares);
}

std::vector<UnpackFailure> Project::setupProject(bool keepCompressedData, const WeightingStep& weigh,
                                                 platform::MemoryBudget* budget) {
    logMessage("started ion unpacking", "setupProject()", __LINE__);
    const std::vector<std::shared_ptr<Simulation>> all = simulations_;
    std::optional<platform::MemoryBudget> documentBudget;
    if (!budget) budget = &documentBudget.emplace(ionMemoryBudget(all));
    std::vector<std::optional<UnpackFailure>> outcomes(all.size());
    // Up for the whole run, so the flag does not drop between two simulations.
    if (!all.empty()) sendIsUnpacking(true);
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    for (const std::vector<std::size_t>& group : simulationsSharingIonData(all)) {
        pool.start([this, &all, &outcomes, group, keepCompressedData, &weigh, budget] {
            const Simulation* twin = nullptr;
            for (std::size_t i : group) {
                try {
                    all[i]->load(this, keepCompressedData, weigh, budget, twin);
                } catch (const std::exception& error) {
                    outcomes[i] = UnpackFailure{all[i]->id, all[i]->title(), QString::fromUtf8(error.what())};
                } catch (...) {
                    outcomes[i] = UnpackFailure{all[i]->id, all[i]->title(), QStringLiteral("unknown error")};
                }
                twin = all[group.front()].get();
            }
        });
    }
    pool.waitForDone();
    if (!all.empty()) sendIsUnpacking(false);
    std::vector<UnpackFailure> failures;
    for (auto& outcome : outcomes)
        if (outcome) failures.push_back(std::move(*outcome));
    logMessage("finished ion unpacking", "setupProject()", __LINE__);
    return failures;
}

void Project::logLoaded() const {
    const QString text = QStringLiteral(" Loaded project ") + projectName + QStringLiteral(" (saved with Corvelian v") +
                         projectVersion + QStringLiteral(" Build ") + projectBuild + QStringLiteral(") ");
    logging::logInfo(LogChannel::Project, text.toStdString());
}

}  // namespace corvelian
