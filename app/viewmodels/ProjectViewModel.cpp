#include "app/viewmodels/ProjectViewModel.h"

#include <algorithm>

#include "app/model/EnergyDistribution.h"
#include "app/model/Project.h"

namespace corvelian {

namespace {

std::unique_ptr<Project> workingCopy(const Project* project, PreferenceManager& preferences) {
    auto copy = std::make_unique<Project>(preferences);
    if (project != nullptr) copy->copy(*project, false);
    return copy;
}

int distributionIndex(const EnergyDistribution& distribution) {
    return static_cast<int>(distribution.kind());
}

}  // namespace

DiskElectrode rebuiltElectrode(const DiskElectrode& electrode) {
    return DiskElectrode(electrode.type, electrode.location, electrode.direction, electrode.radius);
}

ProjectViewModel::ProjectViewModel(const Project* project, PreferenceManager& preferences, QObject* parent)
    : QObject(parent),
      project_(workingCopy(project, preferences)),
      projectName_(project_->projectName),
      generated_(project_->projectGenerated),
      changed_(project_->projectLastChanged),
      projectDescription_(project_->projectDescription),
      spectrometerType_(project_->spectrometerType),
      target_(project_->target()),
      ionSensor_(project_->ionSensor()),
      xCrossingRange_(project_->xCrossingRange()),
      yCrossingRange_(project_->yCrossingRange()),
      zCrossingRange_(project_->zCrossingRange()) {
    const EnergyDistribution distribution = project_->energyDistribution();
    energyDistribution_ = distributionIndex(distribution);
    if (distribution.kind() != EnergyDistribution::Case::uniform) plasmaTemperature_ = distribution.temperature();
    if (distribution.kind() == EnergyDistribution::Case::kappa) plasmaKappa_ = distribution.kappaValue();
    const std::vector<float>& tau = project_->tauRange();
    if (!tau.empty()) tauRangeStart_ = tau[0];
    if (tau.size() > 1) tauRangeEnd_ = tau[1];
    // The dialog shows the document's bins; the copy starts from its own.
    if (project != nullptr) mapBins_ = project->mapBins();
    project_->setMapBins(mapBins_);
    // The copy holds the shown values (a short τ range becomes two values).
    writeTauRange();
}

ProjectViewModel::~ProjectViewModel() = default;

void ProjectViewModel::setProjectName(const QString& value) {
    if (projectName_ == value) return;
    projectName_ = value;
    project_->projectName = value;
    emit projectNameChanged();
}

void ProjectViewModel::setGenerated(const QDateTime& value) {
    if (generated_ == value) return;
    generated_ = value;
    project_->projectGenerated = value;
    emit generatedChanged();
}

void ProjectViewModel::setChanged(const QDateTime& value) {
    if (changed_ == value) return;
    changed_ = value;
    project_->projectLastChanged = value;
    emit changedChanged();
}

void ProjectViewModel::setProjectDescription(const QString& value) {
    if (projectDescription_ == value) return;
    projectDescription_ = value;
    project_->projectDescription = value;
    emit projectDescriptionChanged();
}

void ProjectViewModel::setSpectrometerType(SpectrometerType value) {
    if (spectrometerType_ == value) return;
    spectrometerType_ = value;
    project_->spectrometerType = value;
    emit spectrometerTypeChanged();
}

void ProjectViewModel::setTarget(const DiskElectrode& value) {
    target_ = value;
    project_->setTarget(value);
    emit targetChanged();
}

void ProjectViewModel::setIonSensor(const DiskElectrode& value) {
    ionSensor_ = value;
    project_->setIonSensor(value);
    emit ionSensorChanged();
}

void ProjectViewModel::setEnergyDistribution(int index) {
    if (index < 0 || index > 3 || index == energyDistribution_) return;
    energyDistribution_ = index;
    writeDistribution();
    emit energyDistributionChanged();
}

void ProjectViewModel::setPlasmaTemperature(double value) {
    if (plasmaTemperature_ == value) return;
    plasmaTemperature_ = value;
    writeDistribution();
    emit plasmaTemperatureChanged();
}

void ProjectViewModel::setPlasmaKappa(double value) {
    if (plasmaKappa_ == value) return;
    plasmaKappa_ = value;
    writeDistribution();
    emit plasmaKappaChanged();
}

void ProjectViewModel::writeDistribution() {
    project_->setEnergyDistribution(EnergyDistribution::fromIndex(energyDistribution_,
                                                                  static_cast<float>(plasmaTemperature_),
                                                                  static_cast<float>(plasmaKappa_)));
}

void ProjectViewModel::setTauRangeStart(float value) {
    if (tauRangeStart_ == value) return;
    tauRangeStart_ = value;
    writeTauRange();
    emit tauRangeChanged();
}

void ProjectViewModel::setTauRangeEnd(float value) {
    if (tauRangeEnd_ == value) return;
    tauRangeEnd_ = value;
    writeTauRange();
    emit tauRangeChanged();
}

void ProjectViewModel::writeTauRange() {
    std::vector<float> tau = project_->tauRange();
    if (tau.size() < 2) tau.resize(2);
    tau[0] = tauRangeStart_;
    tau[1] = tauRangeEnd_;
    project_->setTauRange(tau);
}

void ProjectViewModel::setXCrossingRange(const Boundary& value) {
    xCrossingRange_ = value;
    project_->setXCrossingRange(value);
    emit crossingRangesChanged();
}

void ProjectViewModel::setYCrossingRange(const Boundary& value) {
    yCrossingRange_ = value;
    project_->setYCrossingRange(value);
    emit crossingRangesChanged();
}

void ProjectViewModel::setZCrossingRange(const Boundary& value) {
    zCrossingRange_ = value;
    project_->setZCrossingRange(value);
    emit crossingRangesChanged();
}

void ProjectViewModel::setMapBins(std::int64_t value) {
    if (mapBins_ == value) return;
    mapBins_ = value;
    project_->setMapBins(value);
    emit mapBinsChanged();
}

bool ProjectViewModel::fillTargetFromFirstSimulation() {
    const std::optional<DiskElectrode> definition = project_->targetDefinition();
    if (!definition) return false;
    DiskElectrode electrode = target_;
    electrode.location = definition->location;
    setTarget(rebuiltElectrode(electrode));
    electrode.direction = definition->direction;
    setTarget(rebuiltElectrode(electrode));
    return true;
}

bool ProjectViewModel::fillSensorFromFirstSimulation() {
    const std::optional<DiskElectrode> definition = project_->sensorDefinition();
    if (!definition) return false;
    DiskElectrode electrode = ionSensor_;
    electrode.location = definition->location;
    setIonSensor(rebuiltElectrode(electrode));
    electrode.direction = definition->direction;
    setIonSensor(rebuiltElectrode(electrode));
    return true;
}

void ProjectViewModel::apply(Project& document) const {
    document.setMapBins(std::clamp(mapBins_, kMinimumMapBins, kMaximumMapBins));
    document.reinit(*project_);
}

}  // namespace corvelian
