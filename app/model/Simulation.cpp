/*
 * Holds one simulation's values and ions and derives the sensor and target discs from them. Values
 * enter through a parameter set in the constructor and come back out through parameters(), from
 * which storageCopy() builds a second object. One mutex covers the ions and the kept compressed
 * bytes, while the ion count and the load-failed flag are atomics that can be read without it. The
 * plain and the published fields are read and written without that mutex.
 */
#include "app/model/Simulation.h"

#include <algorithm>
#include <cmath>

namespace corvelian {

namespace {

QString prefix(SimulationError::Kind kind) {
    switch (kind) {
        case SimulationError::Kind::wrongEnergyStep: return QStringLiteral("Wrong energy step: ");
        case SimulationError::Kind::wrongAzimuthStep: return QStringLiteral("Wrong azimuth step: ");
        case SimulationError::Kind::wrongElevationStep: return QStringLiteral("Wrong elevation step: ");
        case SimulationError::Kind::invalidAzimuth: return QStringLiteral("Computed azimuth is invalid: ");
        case SimulationError::Kind::invalidElevation: return QStringLiteral("Computed elevation is invalid: ");
    }
    // The switch names every kind and has no default, so a compiler can warn about a kind added
    // later; this return serves only values outside the enumeration.
    return {};
}

// Gives 0 for a zero vector, and dividing the components by that yields NaN, which
// sensorDefinition() tests for.
float euclideanLength(const Vec3& v) {
    float sum = 0;
    for (float c : v) sum += c * c;
    return std::sqrt(sum);
}

}  // namespace

// description() reads kind_ and text_, so both have to be declared before what_ in the class. The
// converted string is kept as a member because what() returns a pointer into it.
SimulationError::SimulationError(Kind kind, QString text)
    : kind_(kind), text_(std::move(text)), what_(description().toStdString()) {}

QString SimulationError::description() const { return prefix(kind_) + text_; }

Simulation::Simulation(const SimulationParameters& p, IonArray ions, platform::Compression compression,
                       SharedBytes data, QObject* parent)
    : QObject(parent),
      id(p.id.value_or(QUuid::createUuid())),
      generatedAt(p.generatedAt),
      mass(p.mass),
      timeOfFlightOf0eV(p.timeOfFlightOf0eV),
      timeAtPeak(p.timeAtPeak),
      timeAt90Percent(p.timeAt90Percent),
      timeAt50Percent(p.timeAt50Percent),
      timeAt10Percent(p.timeAt10Percent),
      timeResolution(p.timeResolution),
      massResolution(p.massResolution),
      energy(p.energy),
      launchPosition(p.launchPosition),
      positionID(p.positionID),
      position(p.position),
      hasEnergyGrid(p.hasEnergyGrid),
      hasAzimuthGrid(p.hasAzimuthGrid),
      hasElevationGrid(p.hasElevationGrid),
      useTofRange(p.useTofRange),
      userTofRange(p.userTofRange),
      userTauRange(p.userTauRange),
      xPlanePosition(p.xPlanePosition),
      yPlanePosition(p.yPlanePosition),
      zPlanePosition(p.zPlanePosition),
      hasTurningData(p.hasTurningData),
      userxCrossingRange(p.userxCrossingRange),
      useryCrossingRange(p.useryCrossingRange),
      userzCrossingRange(p.userzCrossingRange),
      userTurningRange(p.userTurningRange),
      normalLaunchDirection(p.normalLaunchDirection),
      normalSensorDirection(p.normalSensorDirection),
      normalSensorPosition(p.normalSensorPosition),
      compression(compression),
      title_(p.title),
      accelerationVoltage_(p.accelerationVoltage),
      reflectronVoltage_(p.reflectronVoltage),
      energyStep_(p.energyStep),
      azimuthStep_(p.azimuthStep),
      elevationStep_(p.elevationStep),
      ions_(std::move(ions)),
      data_(std::move(data)) {
    // Counted from the member, since the parameter has been moved from by now. A simulation made
    // with kept bytes but no ions starts at 0 and gets its count from extractIons().
    numberOfIons_.store(static_cast<std::int64_t>(ions_.size()));
}

// The value is not compared with the field, so setting the current value again still emits both
// signals. A directly connected slot of objectWillChange reads the old value, a slot of the
// field's own signal the new one.
template <typename T>
void Simulation::publish(T& field, const T& value, void (Simulation::*changed)()) {
    emit objectWillChange();
    field = value;
    emit(this->*changed)();
}

void Simulation::setTitle(const QString& value) { publish(title_, value, &Simulation::titleChanged); }
void Simulation::setAccelerationVoltage(float value) {
    publish(accelerationVoltage_, value, &Simulation::accelerationVoltageChanged);
}
void Simulation::setReflectronVoltage(float value) {
    publish(reflectronVoltage_, value, &Simulation::reflectronVoltageChanged);
}
void Simulation::setEnergyStep(float value) { publish(energyStep_, value, &Simulation::energyStepChanged); }
void Simulation::setAzimuthStep(float value) { publish(azimuthStep_, value, &Simulation::azimuthStepChanged); }
void Simulation::setElevationStep(float value) { publish(elevationStep_, value, &Simulation::elevationStepChanged); }

IonArray Simulation::ions() const {
    // Held only while the array is copied; the caller then works on its copy without blocking
    // writers.
    std::lock_guard lock(ionsLock_);
    return ions_;
}

// Leaves the kept compressed bytes as they are. A caller whose new ions differ from them also has
// to call dropCompressedData(), because compressIons() returns kept bytes in preference to packing
// the ions.
void Simulation::setIons(IonArray ions) {
    std::lock_guard lock(ionsLock_);
    ions_ = std::move(ions);
    numberOfIons_.store(static_cast<std::int64_t>(ions_.size()));
}

void Simulation::modifyIons(const std::function<void(IonArray&)>& change) {
    // The mutex is not recursive and stays held while change runs, so change must work on the
    // array it is given and not call ions(), setIons() or another locking method of this
    // simulation.
    std::lock_guard lock(ionsLock_);
    // Changed in place (no copy of the columns unless a reader holds them); an
    // exception keeps what was changed so far and leaves the count alone.
    change(ions_);
    numberOfIons_.store(static_cast<std::int64_t>(ions_.size()));
}

SharedBytes Simulation::compressedData() const {
    std::lock_guard lock(ionsLock_);
    return data_;
}

void Simulation::setCompressedData(SharedBytes data) {
    std::lock_guard lock(ionsLock_);
    data_ = std::move(data);
    // The new bytes have not been tried yet. With the old failure still marked, isLoaded() would
    // stay false and dropCompressedData() would refuse to drop them.
    loadFailed_.store(false);
    loadFailure_ = nullptr;
}

void Simulation::dropCompressedData() {
    if (loadFailed_.load()) return;
    std::lock_guard lock(ionsLock_);
    data_ = SharedBytes();
}

// A recorded direction wins. Otherwise the first ion with azimuth and elevation both below 1e-10
// sets the disc, placed at its impact position and facing against its impact velocity: (3, 4, 0)
// has length 5 and gives (-0.6, -0.8, 0). Without such an ion there is no disc.
std::optional<DiskElectrode> Simulation::sensorDefinition() const {
    if (!normalSensorDirection.empty())
        return DiskElectrode(ElectrodeType::solid, normalSensorPosition, normalSensorDirection, 15);
    // One copy serves the hits, angles and velocities, so an index means the same ion throughout
    // even if another thread replaces the ions meanwhile.
    const IonArray all = ions();
    const IonColumns& c = all.columns();
    const std::vector<std::uint8_t> hits = all.results().hittingSensorColumn();
    bool anyHit = false;
    for (std::uint8_t h : hits) anyHit = anyHit || h != 0;
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Hits narrow the choice only when there are some: with hits {0, 1, 0} only index 1 is
        // considered, with {0, 0, 0} all three are.
        if (anyHit && !hits[i]) continue;
        if (c.azimuth[i] < 1e-10f && c.elevation[i] < 1e-10f) {
            chosen = i;
            break;
        }
    }
    if (!chosen) return std::nullopt;
    const Vec3 v = c.impactVelocity.at(*chosen);
    const float length = euclideanLength(v);
    std::vector<float> direction;
    for (float component : v) direction.push_back(-component / length);
    // An ion whose flight never ended (no impact velocity), or one that stood
    // still, gives no direction: no disc rather than one with NaN in it.
    const auto finite = [](float x) { return std::isfinite(x); };
    if (direction.size() != 3 || !std::all_of(direction.begin(), direction.end(), finite)) return std::nullopt;
    return DiskElectrode(ElectrodeType::solid, c.impactPosition.at(*chosen).toVector(), direction, 15);
}

// A recorded launch direction wins. Otherwise the first ion with launch energy above 0 gives the
// direction, its launch velocity scaled to length 1 and, unlike the sensor's, not reversed: (0, 3,
// 4) becomes (0, 0.6, 0.8).
std::optional<DiskElectrode> Simulation::targetDefinition() const {
    if (!normalLaunchDirection.empty())
        return DiskElectrode(ElectrodeType::solid, launchPosition, normalLaunchDirection, 15);
    const IonArray all = ions();
    const IonColumns& c = all.columns();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Written as a negation so that a NaN energy is skipped too; a test for <= 0 would let it
        // through.
        if (!(c.launchEnergy[i] > 0)) continue;
        const Vec3 v = c.launchVelocity.at(i);
        const float length = euclideanLength(v);
        std::vector<float> direction;
        for (float component : v) direction.push_back(component / length);
        return DiskElectrode(ElectrodeType::solid, launchPosition, direction, 15);
    }
    return std::nullopt;
}

// The constructor's counterpart. A field left out here would take its default in storageCopy()
// without any error, so a field added to SimulationParameters needs a line in both places.
// Compression, ions and bytes are not part of the set and are passed separately.
SimulationParameters Simulation::parameters() const {
    SimulationParameters p;
    p.id = id;
    p.title = title_;
    p.generatedAt = generatedAt;
    p.mass = mass;
    p.timeOfFlightOf0eV = timeOfFlightOf0eV;
    p.timeAtPeak = timeAtPeak;
    p.timeAt90Percent = timeAt90Percent;
    p.timeAt50Percent = timeAt50Percent;
    p.timeAt10Percent = timeAt10Percent;
    p.timeResolution = timeResolution;
    p.massResolution = massResolution;
    p.energy = energy;
    p.accelerationVoltage = accelerationVoltage_;
    p.reflectronVoltage = reflectronVoltage_;
    p.launchPosition = launchPosition;
    p.positionID = positionID;
    p.position = position;
    p.energyStep = energyStep_;
    p.hasEnergyGrid = hasEnergyGrid;
    p.azimuthStep = azimuthStep_;
    p.hasAzimuthGrid = hasAzimuthGrid;
    p.elevationStep = elevationStep_;
    p.hasElevationGrid = hasElevationGrid;
    p.useTofRange = useTofRange;
    p.userTofRange = userTofRange;
    p.userTauRange = userTauRange;
    p.xPlanePosition = xPlanePosition;
    p.yPlanePosition = yPlanePosition;
    p.zPlanePosition = zPlanePosition;
    p.hasTurningData = hasTurningData;
    p.userxCrossingRange = userxCrossingRange;
    p.useryCrossingRange = useryCrossingRange;
    p.userzCrossingRange = userzCrossingRange;
    p.userTurningRange = userTurningRange;
    p.normalLaunchDirection = normalLaunchDirection;
    p.normalSensorDirection = normalSensorDirection;
    p.normalSensorPosition = normalSensorPosition;
    return p;
}

std::unique_ptr<Simulation> Simulation::storageCopy() const {
    // Held across both reads so that the copy gets ions and bytes of the same moment. The members
    // are read directly because ions() and compressedData() would lock the same mutex again.
    std::lock_guard lock(ionsLock_);
    auto copy = std::make_unique<Simulation>(parameters(), ions_, compression, data_);
    // The constructor starts every simulation as loaded; without this the copy of a failed one
    // would let dropCompressedData() discard its bytes.
    copy->loadFailed_.store(loadFailed_.load());
    return copy;
}

std::unique_ptr<Simulation> Simulation::editCopy() const {
    SimulationParameters p;
    p.id = id;
    p.accelerationVoltage = accelerationVoltage_;
    p.reflectronVoltage = reflectronVoltage_;
    p.energyStep = energyStep_;
    p.azimuthStep = azimuthStep_;
    p.elevationStep = elevationStep_;
    p.userTofRange = userTofRange;
    p.userTauRange = userTauRange;
    // These flags default to true in SimulationParameters, so the working copy has to turn them
    // off explicitly.
    p.hasEnergyGrid = false;
    p.hasAzimuthGrid = false;
    p.hasElevationGrid = false;
    return std::make_unique<Simulation>(p, IonArray(), platform::Compression::lzfse, SharedBytes());
}

// Floats are compared exactly, so a NaN in a compared field makes a simulation unequal even to
// itself.
bool Simulation::isEqual(const Simulation& o) const {
    return id == o.id && title_ == o.title_ && generatedAt == o.generatedAt && mass == o.mass &&
           timeOfFlightOf0eV == o.timeOfFlightOf0eV && timeAtPeak == o.timeAtPeak &&
           timeAt90Percent == o.timeAt90Percent && timeAt50Percent == o.timeAt50Percent &&
           timeAt10Percent == o.timeAt10Percent && timeResolution == o.timeResolution &&
           massResolution == o.massResolution && energy == o.energy &&
           accelerationVoltage_ == o.accelerationVoltage_ && reflectronVoltage_ == o.reflectronVoltage_ &&
           launchPosition == o.launchPosition && positionID == o.positionID && energyStep_ == o.energyStep_ &&
           hasEnergyGrid == o.hasEnergyGrid && azimuthStep_ == o.azimuthStep_ &&
           hasAzimuthGrid == o.hasAzimuthGrid && elevationStep_ == o.elevationStep_ &&
           hasElevationGrid == o.hasElevationGrid && userTofRange == o.userTofRange &&
           userTauRange == o.userTauRange && numberOfIons() == o.numberOfIons();
}

}  // namespace corvelian
