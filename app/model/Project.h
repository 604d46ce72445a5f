#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Calcora/Filter/DenoisingFilter.h"
#include "app/model/EnergyDistribution.h"
#include "app/model/Geometry.h"
#include "app/model/MeasuredData.h"
#include "app/model/Simulation.h"
#include "app/common/PreferenceManager.h"

namespace corvelian {

// The radius the Quorset import gives the grid discs it creates.
inline constexpr float defaultElectrodeRadius = 15;

// Every field of a project that its initialiser takes (all but the subjects), in
// the order of the project's fields; the defaults are those of a new project.
struct ProjectValues {
    ProjectValues();  // a fresh id, now for both dates, the new-project values below

    QUuid id;
    QString projectName = QStringLiteral("Untitled");
    QString projectVersion;
    QString projectBuild;
    QDateTime projectGenerated;
    QDateTime projectLastChanged;
    QString projectDescription;
    SpectrometerType spectrometerType = SpectrometerType::linear;
    float accelerationRegion = 0.01f;
    float driftRegion = 0.29f;
    DiskElectrode target{ElectrodeType::solid, {1, 0, 0}, {1, 0, 0}, 15};
    DiskElectrode ionSensor{ElectrodeType::solid, {1, 0, 0}, {1, 0, 0}, 15};
    double ionSensorResponseTime = 1e-8;
    std::optional<DiskElectrode> accelerationGrid;
    std::optional<DiskElectrode> reflectronGrid;
    std::optional<DiskElectrode> ionGrid;
    float xPlanePosition = 0;
    float yPlanePosition = 0;
    float zPlanePosition = 0;
    std::vector<std::shared_ptr<Simulation>> simulations;
    EnergyDistribution energyDistribution = EnergyDistribution::maxwellBoltzman(1.0f);
    bool modelSensorResponse = false;
    std::optional<DataContainer> efficiency;
    std::optional<DataContainer> massResolution;
    std::optional<DataContainer> stretchParameter;
    std::optional<LabData> labData;
    std::optional<std::vector<LaunchPosition>> launchPosition;
    std::vector<float> tofRange{0, 6.39f};
    std::int64_t tofBins = 100;
    std::vector<float> energyRange{0.5f, 10};
    std::int64_t energyBins = 10;
    std::vector<float> tauRange{0.9f, 1.1f};
    Boundary xCrossingRange = defaultBoundary();
    Boundary yCrossingRange = defaultBoundary();
    Boundary zCrossingRange = defaultBoundary();
    std::int64_t mapBins = 50;
    Boundary turningRange = defaultBoundary();
    std::int64_t turningBins = 50;
    calcora::DenoisingFilter processingFilter = calcora::DenoisingFilter::none();
};

// A simulation whose ions could not be unpacked after opening: its id, title and
// the error's text. The simulation keeps its compressed bytes.
struct UnpackFailure {
    QUuid simulationID;
    QString title;
    QString message;
};

// The simulations that keep the same stored ion bytes under the same method
// (their records share one data object, which writers that unique their data
// write for simulations with equal ions), as groups of indices in the order of
// their first members; a simulation without bytes is a group of its own.
std::vector<std::vector<std::size_t>> simulationsSharingIonData(
    const std::vector<std::shared_ptr<Simulation>>& simulations);
// The memory unpacking these simulations' ions may take (ionMemoryBudget): the
// base and the share of every distinct blob, counted once however many
// simulations share it.
std::uint64_t ionMemoryBudget(const std::vector<std::shared_ptr<Simulation>>& simulations);

// The observable root of one document: geometry, energy distribution, the
// simulations, the measured tables and lab data, and the ranges and bin counts
// of the analyses.
//
// Plain stored fields are public members. Published fields go through setters
// that send objectWillChange before the value changes and the field's own signal
// after it. The subjects are signals: reload and the three ...DidChange signals,
// and isUnpacking, a value whose current state a new subscriber reads with
// isUnpacking(). Signals may be sent from any thread; receivers living on the
// GUI thread get them there.
class Project final : public QObject {
    Q_OBJECT

public:
    // A new project (the values of ProjectValues' defaults). The preferences
    // give setupProject its default; copies share them.
    explicit Project(PreferenceManager& preferences = PreferenceManager::shared(), QObject* parent = nullptr);
    // The designated initialiser; mapBins is taken as given.
    explicit Project(ProjectValues values, PreferenceManager& preferences = PreferenceManager::shared(),
                     QObject* parent = nullptr);

    QUuid id;
    QString projectName;
    QString projectVersion;
    QString projectBuild;
    QDateTime projectGenerated;
    QDateTime projectLastChanged;
    QString projectDescription;
    SpectrometerType spectrometerType;
    float accelerationRegion;
    float driftRegion;
    std::optional<DataContainer> efficiency;
    std::optional<DataContainer> massResolution;
    std::optional<DataContainer> stretchParameter;
    std::optional<LabData> labData;
    std::optional<std::vector<LaunchPosition>> launchPosition;
    // Stored; its change is not announced.
    calcora::DenoisingFilter processingFilter;

    // Published fields.
    const DiskElectrode& target() const { return target_; }
    void setTarget(const DiskElectrode& value);
    const DiskElectrode& ionSensor() const { return ionSensor_; }
    void setIonSensor(const DiskElectrode& value);
    double ionSensorResponseTime() const { return ionSensorResponseTime_; }
    void setIonSensorResponseTime(double value);
    const std::optional<DiskElectrode>& accelerationGrid() const { return accelerationGrid_; }
    void setAccelerationGrid(const std::optional<DiskElectrode>& value);
    const std::optional<DiskElectrode>& reflectronGrid() const { return reflectronGrid_; }
    void setReflectronGrid(const std::optional<DiskElectrode>& value);
    const std::optional<DiskElectrode>& ionGrid() const { return ionGrid_; }
    void setIonGrid(const std::optional<DiskElectrode>& value);
    float xPlanePosition() const { return xPlanePosition_; }
    void setXPlanePosition(float value);
    float yPlanePosition() const { return yPlanePosition_; }
    void setYPlanePosition(float value);
    float zPlanePosition() const { return zPlanePosition_; }
    void setZPlanePosition(float value);
    const std::vector<std::shared_ptr<Simulation>>& simulations() const { return simulations_; }
    void setSimulations(const std::vector<std::shared_ptr<Simulation>>& value);
    // Read from the set-up's tasks as well as the GUI thread.
    EnergyDistribution energyDistribution() const;
    void setEnergyDistribution(const EnergyDistribution& value);
    bool modelSensorResponse() const { return modelSensorResponse_; }
    void setModelSensorResponse(bool value);
    const std::vector<float>& tofRange() const { return tofRange_; }
    void setTofRange(const std::vector<float>& value);
    std::int64_t tofBins() const { return tofBins_; }
    void setTofBins(std::int64_t value);
    const std::vector<float>& energyRange() const { return energyRange_; }
    void setEnergyRange(const std::vector<float>& value);
    std::int64_t energyBins() const { return energyBins_; }
    void setEnergyBins(std::int64_t value);
    const std::vector<float>& tauRange() const { return tauRange_; }
    void setTauRange(const std::vector<float>& value);
    const Boundary& xCrossingRange() const { return xCrossingRange_; }
    void setXCrossingRange(const Boundary& value);
    const Boundary& yCrossingRange() const { return yCrossingRange_; }
    void setYCrossingRange(const Boundary& value);
    const Boundary& zCrossingRange() const { return zCrossingRange_; }
    void setZCrossingRange(const Boundary& value);
    std::int64_t mapBins() const { return mapBins_; }
    void setMapBins(std::int64_t value);
    const Boundary& turningRange() const { return turningRange_; }
    void setTurningRange(const Boundary& value);
    std::int64_t turningBins() const { return turningBins_; }
    void setTurningBins(std::int64_t value);

    // In-place changes through the published wrapper (announced like a set).
    void modifyTarget(const std::function<void(DiskElectrode&)>& change);
    void modifyIonGrid(const std::function<void(std::optional<DiskElectrode>&)>& change);
    void modifySimulations(const std::function<void(std::vector<std::shared_ptr<Simulation>>&)>& change);

    // The value subject: true while the ions of one simulation or more are
    // being unpacked. Each sendIsUnpacking(true) counts one unpacking begun,
    // each sendIsUnpacking(false) one ended; isUnpackingChanged is sent when
    // the first begins and when the last ends.
    bool isUnpacking() const { return isUnpacking_.load(); }
    void sendIsUnpacking(bool value);

    // The project's fields as values (the simulations shared), mapBins included.
    ProjectValues storedValues() const;

    // Copies every stored field of other into this project, the id too unless
    // keepingID; the simulations are the same objects. mapBins and the subjects
    // stay this project's own; nothing is sent. Copying a project into itself
    // changes nothing.
    void copy(const Project& other, bool keepingID);
    void copyFrom(const Project& other) { copy(other, false); }
    // A new project with every stored field of this one, the id included.
    std::unique_ptr<Project> copy() const;

    // Takes an edited copy back (GUI thread): sends targetDefinitionDidChange,
    // sensorDefinitionDidChange and plasmaParametersDidChange for the parts that
    // changed, each before its value is assigned, and reload last.
    void reinit(const Project& edited);

    // The disc definitions of the first simulation; absent without simulations.
    std::optional<DiskElectrode> sensorDefinition() const;
    std::optional<DiskElectrode> targetDefinition() const;

    // Unpacks every simulation's ions (concurrent tasks, waited for), keeping the
    // compressed bytes when keepCompressedData, and weights them through weigh.
    // All of them draw on one memory budget, the document's: budget, or else
    // one of ionMemoryBudget(simulations). Simulations that share their stored
    // bytes unpack them once, in one task: the first unpacks, the others take
    // copies of its ions (or its error). A simulation that fails is logged and
    // named in the result; the others are unpacked. Blocks the calling thread:
    // run it off the GUI thread.
    std::vector<UnpackFailure> setupProject(bool keepCompressedData, const WeightingStep& weigh = {},
                                            platform::MemoryBudget* budget = nullptr);
    // The same with the preference "keepCompressedData" of the project's preferences.
    std::vector<UnpackFailure> setupProject(const WeightingStep& weigh = {});

    // Writes " Loaded project <name> (saved with Corvelian v<version> Build <build>) ".
    void logLoaded() const;

signals:
    void objectWillChange();
    void targetChanged();
    void ionSensorChanged();
    void ionSensorResponseTimeChanged();
    void accelerationGridChanged();
    void reflectronGridChanged();
    void ionGridChanged();
    void xPlanePositionChanged();
    void yPlanePositionChanged();
    void zPlanePositionChanged();
    void simulationsChanged();
    void energyDistributionChanged();
    void modelSensorResponseChanged();
    void tofRangeChanged();
    void tofBinsChanged();
    void energyRangeChanged();
    void energyBinsChanged();
    void tauRangeChanged();
    void xCrossingRangeChanged();
    void yCrossingRangeChanged();
    void zCrossingRangeChanged();
    void mapBinsChanged();
    void turningRangeChanged();
    void turningBinsChanged();

    // The subjects.
    void isUnpackingChanged(bool value);
    void reload();
    void plasmaParametersDidChange();
    void targetDefinitionDidChange();
    void sensorDefinitionDidChange();

private:
    template <typename T>
    void publish(T& field, const T& value, void (Project::*changed)());
    // Sets the histogram ranges and bins (mapBins excepted), the processing filter
    // and the sensor response switch to those of other.
    void copyHistogramSettings(const Project& other);

    PreferenceManager& preferences_;
    DiskElectrode target_;
    DiskElectrode ionSensor_;
    double ionSensorResponseTime_;
    std::optional<DiskElectrode> accelerationGrid_;
    std::optional<DiskElectrode> reflectronGrid_;
    std::optional<DiskElectrode> ionGrid_;
    float xPlanePosition_;
    float yPlanePosition_;
    float zPlanePosition_;
    std::vector<std::shared_ptr<Simulation>> simulations_;
    mutable std::mutex distributionLock_;
    EnergyDistribution energyDistribution_;
    bool modelSensorResponse_;
    std::vector<float> tofRange_;
    std::int64_t tofBins_;
    std::vector<float> energyRange_;
    std::int64_t energyBins_;
    std::vector<float> tauRange_;
    Boundary xCrossingRange_;
    Boundary yCrossingRange_;
    Boundary zCrossingRange_;
    std::int64_t mapBins_;
    Boundary turningRange_;
    std::int64_t turningBins_;
    std::atomic<bool> isUnpacking_{false};
    std::mutex unpackingLock_;
    int unpacking_ = 0;  // unpackings begun and not ended
};

}  // namespace corvelian
