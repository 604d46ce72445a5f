#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "Calcora/Filter/DenoisingFilter.h"
#include "app/common/PreferenceManager.h"
#include "app/model/EnergyDistribution.h"
#include "app/model/Geometry.h"
#include "app/model/MeasuredData.h"
#include "app/model/ProjectSettings.h"
#include "app/model/Simulation.h"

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
    InstrumentGeometry geometry;
    std::vector<std::shared_ptr<Simulation>> simulations;
    EnergyDistribution energyDistribution = EnergyDistribution::maxwellBoltzman(1.0f);
    std::optional<DataContainer> efficiency;
    std::optional<DataContainer> massResolution;
    std::optional<DataContainer> stretchParameter;
    std::optional<LabData> labData;
    std::optional<std::vector<LaunchPosition>> launchPosition;
    AnalysisSettings analysisSettings;
    std::int64_t mapBins = 50;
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
// Plain stored fields are public members. The published fields come in groups,
// each a value written as a whole: the geometry, the simulations, the energy
// distribution, the analysis settings and the bins per dimension of the maps.
// A write sends objectWillChange before the value changes and the group's own
// signal after it, also when the value written equals the one held.
//
// The subjects are signals: reload and the three ...DidChange signals, which
// reinit sends before it assigns what they announce, and isUnpacking, a value
// whose current state a new subscriber reads with isUnpacking(). Signals may be
// sent from any thread; receivers living on the GUI thread get them there.
class Project final : public QObject {
    Q_OBJECT

public:
    // A new project (the values of ProjectValues' defaults). The preferences
    // give setupProject its default; copies share them.
    explicit Project(PreferenceManager& preferences, QObject* parent = nullptr);
    // The designated initialiser; mapBins is taken as given.
    Project(ProjectValues values, PreferenceManager& preferences, QObject* parent = nullptr);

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

    // The published groups. A modify function writes the group as `change`
    // leaves it, like a set (one that throws leaves the group as it was).
    const InstrumentGeometry& geometry() const { return geometry_; }
    void setGeometry(const InstrumentGeometry& value);
    void modifyGeometry(const std::function<void(InstrumentGeometry&)>& change);

    const std::vector<std::shared_ptr<Simulation>>& simulations() const { return simulations_; }
    void setSimulations(const std::vector<std::shared_ptr<Simulation>>& value);
    // Changed in place: appending one simulation does not copy the whole list.
    void modifySimulations(const std::function<void(std::vector<std::shared_ptr<Simulation>>&)>& change);

    // Read from the set-up's tasks as well as the GUI thread.
    EnergyDistribution energyDistribution() const;
    void setEnergyDistribution(const EnergyDistribution& value);

    const AnalysisSettings& analysisSettings() const { return analysisSettings_; }
    void setAnalysisSettings(const AnalysisSettings& value);
    void modifyAnalysisSettings(const std::function<void(AnalysisSettings&)>& change);

    // Not stored, not copied and not taken back by reinit.
    std::int64_t mapBins() const { return mapBins_; }
    void setMapBins(std::int64_t value);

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
    // stay this project's own; the groups are announced, no subject is sent.
    // Copying a project into itself changes nothing.
    void copy(const Project& other, bool keepingID);
    void copyFrom(const Project& other) { copy(other, false); }
    // A new project with every stored field of this one, the id included.
    std::unique_ptr<Project> copy() const;

    // Takes an edited copy back (GUI thread). The target and the ion sensor are
    // taken over when their location, direction or radius differ, each
    // announced first by targetDefinitionDidChange and sensorDefinitionDidChange;
    // the energy distribution when it differs, announced first by
    // plasmaParametersDidChange; the rest of the geometry (not the plane
    // positions), the analysis settings and the plain fields the dialog edits
    // always. A group is written only when its value changes. reload comes last,
    // whatever changed.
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
    // named in the result; the others are unpacked. Once stop is asked for, no
    // further simulation is unpacked (those left keep their stored bytes and
    // are no failure). Blocks the calling thread: run it off the GUI thread.
    std::vector<UnpackFailure> setupProject(bool keepCompressedData, const WeightingStep& weigh = {},
                                            platform::MemoryBudget* budget = nullptr,
                                            const std::stop_token& stop = {});
    // The same with the preference "keepCompressedData" of the project's preferences.
    std::vector<UnpackFailure> setupProject(const WeightingStep& weigh = {}, const std::stop_token& stop = {});
    // The same over the simulations given, with that preference: a caller off
    // the GUI thread takes the list there, where a deletion may replace it.
    std::vector<UnpackFailure> setupProject(const std::vector<std::shared_ptr<Simulation>>& simulations,
                                            const WeightingStep& weigh, const std::stop_token& stop);

    // Writes " Loaded project <name> (saved with Corvelian v<version> Build <build>) ",
    // each text cut to its first 200 characters and "…".
    void logLoaded() const;

signals:
    // Before any published group changes; after it, the group's own signal.
    void objectWillChange();
    void geometryChanged();
    void simulationsChanged();
    void energyDistributionChanged();
    void analysisSettingsChanged();
    void mapBinsChanged();

    // The subjects.
    void isUnpackingChanged(bool value);
    void reload();
    void plasmaParametersDidChange();
    void targetDefinitionDidChange();
    void sensorDefinitionDidChange();

private:
    std::vector<UnpackFailure> unpackSimulations(const std::vector<std::shared_ptr<Simulation>>& all,
                                                 bool keepCompressedData, const WeightingStep& weigh,
                                                 platform::MemoryBudget* budget, const std::stop_token& stop);
    // Writes a group: objectWillChange, the value, then the group's signal.
    template <typename T>
    void publish(T& field, const T& value, void (Project::*changed)());

    PreferenceManager& preferences_;
    InstrumentGeometry geometry_;
    std::vector<std::shared_ptr<Simulation>> simulations_;
    mutable std::mutex distributionLock_;
    EnergyDistribution energyDistribution_;
    AnalysisSettings analysisSettings_;
    std::int64_t mapBins_;
    std::atomic<bool> isUnpacking_{false};
    std::mutex unpackingLock_;
    int unpacking_ = 0;  // unpackings begun and not ended
};

}  // namespace corvelian
