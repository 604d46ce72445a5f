#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/model/EnergyDistribution.h"
#include "app/model/Geometry.h"
#include "app/model/Ion.h"
#include "app/model/IonContainerCoding.h"
#include "app/model/SharedBytes.h"
#include "platform/Compression.h"

namespace corvelian {

class Project;

// The values a simulation is made with, in the order of its fields. The defaults
// are those of a simulation the Fly2 import makes before its sheet's values and
// its recording fill it.
struct SimulationParameters {
    std::optional<QUuid> id;  // a fresh UUID when absent
    QString title;
    std::optional<QDateTime> generatedAt;
    float mass = 100;
    float timeOfFlightOf0eV = 0;
    float timeAtPeak = 0;
    std::vector<float> timeAt90Percent;
    std::vector<float> timeAt50Percent;
    std::vector<float> timeAt10Percent;
    float timeResolution = 0;
    float massResolution = 0;
    float energy = 0;
    float accelerationVoltage = 0;
    float reflectronVoltage = 0;
    std::vector<float> launchPosition;
    std::optional<QUuid> positionID;
    std::int64_t position = -1;
    float energyStep = 0;
    bool hasEnergyGrid = true;
    float azimuthStep = 0;
    bool hasAzimuthGrid = true;
    float elevationStep = 0;
    bool hasElevationGrid = true;
    bool useTofRange = false;
    std::vector<float> userTofRange{0, 0};
    std::vector<float> userTauRange{0, 0};
    std::optional<float> xPlanePosition;
    std::optional<float> yPlanePosition;
    std::optional<float> zPlanePosition;
    bool hasTurningData = false;
    Boundary userxCrossingRange = defaultBoundary();
    Boundary useryCrossingRange = defaultBoundary();
    Boundary userzCrossingRange = defaultBoundary();
    Boundary userTurningRange = defaultBoundary();
    std::vector<float> normalLaunchDirection;
    std::vector<float> normalSensorDirection;
    std::vector<float> normalSensorPosition;
};

// The errors of the analysis steps; each carries a text after its fixed prefix.
class SimulationError final : public std::exception {
public:
    enum class Kind { wrongEnergyStep, wrongAzimuthStep, wrongElevationStep, invalidAzimuth, invalidElevation };
    SimulationError(Kind kind, QString text);
    Kind kind() const { return kind_; }
    const QString& text() const { return text_; }
    QString description() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Kind kind_;
    QString text_;
    std::string what_;
};

// The step that weights a simulation's ions under a distribution after they were
// unpacked (the analysis supplies it).
using WeightingStep = std::function<void(class Simulation&, const EnergyDistribution&)>;

// One imported ion-trajectory simulation of a project. Plain fields are public
// members; the published fields (title, the two voltages and the three grid
// steps) go through setters that announce the change before it happens
// (objectWillChange) and after it (the field's own signal).
//
// The ions are read as one copy (ions(), cheap: an IonArray shares its columns)
// and replaced whole (setIons) or changed in place (modifyIons); numberOfIons
// follows every completed change. The kept compressed ion bytes (compressedData)
// sit behind the same lock as the ions.
class Simulation final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(float accelerationVoltage READ accelerationVoltage WRITE setAccelerationVoltage NOTIFY
                   accelerationVoltageChanged)
    Q_PROPERTY(float reflectronVoltage READ reflectronVoltage WRITE setReflectronVoltage NOTIFY
                   reflectronVoltageChanged)
    Q_PROPERTY(float energyStep READ energyStep WRITE setEnergyStep NOTIFY energyStepChanged)
    Q_PROPERTY(float azimuthStep READ azimuthStep WRITE setAzimuthStep NOTIFY azimuthStepChanged)
    Q_PROPERTY(float elevationStep READ elevationStep WRITE setElevationStep NOTIFY elevationStepChanged)

public:
    explicit Simulation(const SimulationParameters& parameters = {}, IonArray ions = {},
                        platform::Compression compression = platform::Compression::lzfse,
                        SharedBytes data = {}, QObject* parent = nullptr);

    QUuid id;
    std::optional<QDateTime> generatedAt;
    float mass;
    float timeOfFlightOf0eV;
    float timeAtPeak;
    std::vector<float> timeAt90Percent;
    std::vector<float> timeAt50Percent;
    std::vector<float> timeAt10Percent;
    float timeResolution;
    float massResolution;
    float energy;
    std::vector<float> launchPosition;
    std::optional<QUuid> positionID;
    std::int64_t position;
    bool hasEnergyGrid;
    bool hasAzimuthGrid;
    bool hasElevationGrid;
    bool useTofRange;
    std::vector<float> userTofRange;
    std::vector<float> userTauRange;
    std::optional<float> xPlanePosition;
    std::optional<float> yPlanePosition;
    std::optional<float> zPlanePosition;
    bool hasTurningData;
    Boundary userxCrossingRange;
    Boundary useryCrossingRange;
    Boundary userzCrossingRange;
    Boundary userTurningRange;
    std::vector<float> normalLaunchDirection;
    std::vector<float> normalSensorDirection;
    std::vector<float> normalSensorPosition;
    platform::Compression compression;

    // Published fields.
    QString title() const { return title_; }
    void setTitle(const QString& value);
    float accelerationVoltage() const { return accelerationVoltage_; }
    void setAccelerationVoltage(float value);
    float reflectronVoltage() const { return reflectronVoltage_; }
    void setReflectronVoltage(float value);
    float energyStep() const { return energyStep_; }
    void setEnergyStep(float value);
    float azimuthStep() const { return azimuthStep_; }
    void setAzimuthStep(float value);
    float elevationStep() const { return elevationStep_; }
    void setElevationStep(float value);

    // The ions, read as one copy.
    IonArray ions() const;
    void setIons(IonArray ions);
    // Changes the ions in place under the simulation's ion lock (keep it short;
    // build large arrays apart and hand them over with setIons). The count
    // follows when change returns; a change abandoned by an exception keeps what
    // it changed so far and leaves the count unchanged.
    void modifyIons(const std::function<void(IonArray&)>& change);
    std::int64_t numberOfIons() const { return numberOfIons_.load(); }

    // The kept compressed ion bytes (absent when none are kept).
    SharedBytes compressedData() const;
    void setCompressedData(SharedBytes data);
    // Drops the kept bytes (the analysis steps that change the ions call it). A
    // simulation whose bytes failed to unpack keeps them: they are all it has.
    void dropCompressedData();
    // Whether the last unpacking of the kept bytes failed: the bytes stay, and the
    // simulation has no ions from them.
    bool isLoaded() const { return !loadFailed_.load(); }

    // The disc definitions taken from the recorded directions, or from the ions.
    std::optional<DiskElectrode> sensorDefinition() const;
    std::optional<DiskElectrode> targetDefinition() const;

    // The values the simulation would be made with to equal this one.
    SimulationParameters parameters() const;
    // A copy for saving while the original may change: every stored field, the
    // same ions (shared, cheap) and the kept compressed bytes.
    std::unique_ptr<Simulation> storageCopy() const;

    // The working copy the simulation dialog edits (same id, the voltages, steps
    // and ranges; everything else as for a fresh simulation).
    std::unique_ptr<Simulation> editCopy() const;

    // Equality by the values the simulation's identity rests on (id, title, the
    // analysis results, the descriptive values, the ranges and the ion count);
    // not compared: position, useTofRange, the plane positions, the turning flag,
    // the map ranges, the recorded directions, the ions, compression and data.
    bool isEqual(const Simulation& other) const;

    // Packing, unpacking and loading of the ions (the blob of the stored form).
    // compressIons: the kept bytes unchanged, or else the ions packed, archived
    // and compressed by the compression method (nothing is kept). Throws the
    // errors of encoding, archiving and compression.
    SharedBytes compressIons() const;
    // For a save that writes the blob as it is made (an LZFSE blob of many ions
    // not kept): the most bytes it can take; absent when compressIons makes it.
    std::optional<std::uint64_t> ionBlobStreamBound() const;
    // The blob compressIons makes, handed to `sink` as it is made; nothing when
    // it cannot be made so within `bound` (packIonBlobTo).
    std::optional<std::uint64_t> streamIons(const std::function<void(std::span<const std::uint8_t>)>& sink,
                                            std::uint64_t bound) const;
    // Rebuilds the ions from the kept bytes; drops the bytes when keep is false.
    // Without bytes nothing happens. The memory unpacking takes is drawn from
    // budget (without one, from a budget of the blob's own), and the rebuilt
    // ions' memory stays drawn; bytes that would take more than the budget has
    // fail as data corrupted (unpackIonBlob). On failure the ions and the bytes
    // stay as they were, the simulation is marked as not loaded and the error
    // is thrown.
    //
    // With an unpacked twin (a simulation whose record shares these bytes: the
    // writer wrote one data object for both), the bytes are not unpacked again:
    // the simulation takes a copy of the twin's ions with results of its own,
    // or fails with the twin's error when the twin's unpacking failed.
    void extractIons(bool keepCompressedData, platform::MemoryBudget* budget = nullptr,
                     const Simulation* unpackedTwin = nullptr);
    // Unpacks (raising and lowering the project's isUnpacking), weights the ions
    // under the project's distribution through weigh, and sends reload.
    void load(Project* project, bool keepCompressedData, const WeightingStep& weigh,
              platform::MemoryBudget* budget = nullptr, const Simulation* unpackedTwin = nullptr);
    // Hands the recorded plane positions to the project.
    void adoptPlanePositions(Project* project) const;

signals:
    void objectWillChange();
    void titleChanged();
    void accelerationVoltageChanged();
    void reflectronVoltageChanged();
    void energyStepChanged();
    void azimuthStepChanged();
    void elevationStepChanged();
    // The simulation's ions or results were replaced.
    void reload();

private:
    template <typename T>
    void publish(T& field, const T& value, void (Simulation::*changed)());

    QString title_;
    float accelerationVoltage_;
    float reflectronVoltage_;
    float energyStep_;
    float azimuthStep_;
    float elevationStep_;

    mutable std::mutex ionsLock_;
    IonArray ions_;
    SharedBytes data_;
    std::atomic<std::int64_t> numberOfIons_{0};
    std::atomic<bool> loadFailed_{false};
    std::exception_ptr loadFailure_;  // the last unpacking's error, for twins that share the bytes
};

}  // namespace corvelian
