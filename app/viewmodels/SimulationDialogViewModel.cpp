/*
 * Keeps the values shown in the simulation dialog and a private copy of the simulation in step.
 * load() makes the copy and fills the shown values from its source; later each setter updates the
 * shown value, then the copy if there is one, then emits the shared signal changed(). The two ends
 * of the time-of-flight range live in one vector of the copy, so both are written through
 * writeTofRange().
 */
#include "app/viewmodels/SimulationDialogViewModel.h"

#include <cmath>

#include "app/model/Simulation.h"

namespace corvelian {

SimulationDialogViewModel::SimulationDialogViewModel(QObject* parent) : QObject(parent) {}

SimulationDialogViewModel::~SimulationDialogViewModel() = default;

bool SimulationDialogViewModel::isValidStep(double value) {
    return std::isfinite(value) && value > 0;
}

void SimulationDialogViewModel::load(const Simulation* simulation) {
    // Leaves an earlier copy and its shown values in place and emits nothing.
    if (simulation == nullptr) return;
    simulation_ = simulation->editCopy();
    const std::vector<float>& tof = simulation->userTofRange;
    title_ = simulation->title();
    accelerationVoltage_ = simulation->accelerationVoltage();
    reflectronVoltage_ = simulation->reflectronVoltage();
    energyStep_ = simulation->energyStep();
    azimuthStep_ = simulation->azimuthStep();
    elevationStep_ = simulation->elevationStep();
    // Each end falls back by itself: a range holding only 3 shows 3 to 1, an empty one 0 to 1.
    tofRangeStart_ = tof.empty() ? kDefaultTofStart : tof[0];
    tofRangeEnd_ = tof.size() < 2 ? kDefaultTofEnd : tof[1];
    userTauRange_ = simulation->userTauRange;
    footer_ = simulationFooterText(simulation->timeOfFlightOf0eV, simulation->mass);

    // Writes the shown values into the copy, so a default used for a short range stands there even
    // if the user edits nothing. The model's own setters would return early here, as the values
    // are already held.
    simulation_->setTitle(title_);
    simulation_->setAccelerationVoltage(accelerationVoltage_);
    simulation_->setReflectronVoltage(reflectronVoltage_);
    simulation_->setEnergyStep(energyStep_);
    simulation_->setAzimuthStep(azimuthStep_);
    simulation_->setElevationStep(elevationStep_);
    writeTofRange();
    simulation_->userTauRange = userTauRange_;
    emit changed();
}

void SimulationDialogViewModel::setTitle(const QString& value) {
    if (title_ == value) return;
    title_ = value;
    if (simulation_) simulation_->setTitle(value);
    emit changed();
}

void SimulationDialogViewModel::setAccelerationVoltage(float value) {
    if (accelerationVoltage_ == value) return;
    accelerationVoltage_ = value;
    if (simulation_) simulation_->setAccelerationVoltage(value);
    emit changed();
}

void SimulationDialogViewModel::setReflectronVoltage(float value) {
    if (reflectronVoltage_ == value) return;
    reflectronVoltage_ = value;
    if (simulation_) simulation_->setReflectronVoltage(value);
    emit changed();
}

bool SimulationDialogViewModel::setEnergyStep(float value) {
    if (!isValidStep(value)) return false;
    // A step already held counts as accepted, so the result is true although nothing is written;
    // false means refused.
    if (energyStep_ == value) return true;
    energyStep_ = value;
    if (simulation_) simulation_->setEnergyStep(value);
    emit changed();
    return true;
}

bool SimulationDialogViewModel::setAzimuthStep(float value) {
    if (!isValidStep(value)) return false;
    if (azimuthStep_ == value) return true;
    azimuthStep_ = value;
    if (simulation_) simulation_->setAzimuthStep(value);
    emit changed();
    return true;
}

bool SimulationDialogViewModel::setElevationStep(float value) {
    if (!isValidStep(value)) return false;
    if (elevationStep_ == value) return true;
    elevationStep_ = value;
    if (simulation_) simulation_->setElevationStep(value);
    emit changed();
    return true;
}

void SimulationDialogViewModel::setTofRangeStart(float value) {
    if (tofRangeStart_ == value) return;
    tofRangeStart_ = value;
    writeTofRange();
    emit changed();
}

void SimulationDialogViewModel::setTofRangeEnd(float value) {
    if (tofRangeEnd_ == value) return;
    tofRangeEnd_ = value;
    writeTofRange();
    emit changed();
}

void SimulationDialogViewModel::writeTofRange() {
    if (!simulation_) return;
    std::vector<float>& tof = simulation_->userTofRange;
    // Only grows the vector: values after the second stay as they are.
    if (tof.size() < 2) tof.resize(2);
    tof[0] = tofRangeStart_;
    tof[1] = tofRangeEnd_;
}

QString simulationFooterText(float timeOfFlightOf0eV, float mass) {
    // Microseconds become seconds before the division: 5 µs with a mass of 100 gives 5e-6 / 10 =
    // 5e-7, shown below as 500ns.
    const float stretch = timeOfFlightOf0eV * 1e-6f / std::sqrt(mass);
    // QString::number writes in the C locale whatever the process locale.
    return QStringLiteral("t: ") + QString::number(static_cast<double>(timeOfFlightOf0eV), 'f', 3) +
           QStringLiteral("µs  a: ") + QString::number(static_cast<double>(stretch * 1e9f), 'f', 0) +
           QStringLiteral("ns");
}

}  // namespace corvelian
