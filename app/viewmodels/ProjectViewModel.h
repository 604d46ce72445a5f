#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

#include "app/model/Geometry.h"

namespace corvelian {

class PreferenceManager;
class Project;

// The model behind the project dialog. It holds a working copy of the
// document's project (same id, its own values, the document's simulation
// objects) and mirrors the editable settings as values the dialog's tabs
// bind to. Every change of a value is written into the working copy at once;
// "OK" hands the copy to Project::reinit, "Cancel" drops it with the model.
//
// The plasma values are three: the distribution's index (0 uniform, 1 beam,
// 2 Maxwell-Boltzmann, 3 kappa), the temperature (the beam's energy too) and
// the kappa value; the copy's distribution is always built from all three, so
// a value of a hidden row is kept and used again.
//
// A setter given the value held sends nothing. GUI thread.
class ProjectViewModel final : public QObject {
    Q_OBJECT
public:
    // The start values of a τ range that holds fewer than two values.
    static constexpr float kDefaultTauStart = 0.9f;
    static constexpr float kDefaultTauEnd = 1.1f;
    // The bins per dimension that "OK" carries into the document, at least and at most.
    static constexpr std::int64_t kMinimumMapBins = 2;
    static constexpr std::int64_t kMaximumMapBins = 500;

    // Over the document's project, or over a new project ("Untitled") when
    // there is none. The copy's preferences are the given ones.
    explicit ProjectViewModel(const Project* project, PreferenceManager& preferences, QObject* parent = nullptr);
    ~ProjectViewModel() override;

    // The working copy.
    Project& project() const { return *project_; }

    const QString& projectName() const { return projectName_; }
    void setProjectName(const QString& value);
    const QDateTime& generated() const { return generated_; }
    void setGenerated(const QDateTime& value);
    const QDateTime& changed() const { return changed_; }
    void setChanged(const QDateTime& value);
    const QString& projectDescription() const { return projectDescription_; }
    void setProjectDescription(const QString& value);
    SpectrometerType spectrometerType() const { return spectrometerType_; }
    void setSpectrometerType(SpectrometerType value);
    const DiskElectrode& target() const { return target_; }
    void setTarget(const DiskElectrode& value);
    const DiskElectrode& ionSensor() const { return ionSensor_; }
    void setIonSensor(const DiskElectrode& value);
    int energyDistribution() const { return energyDistribution_; }
    // Indices outside 0…3 are refused.
    void setEnergyDistribution(int index);
    double plasmaTemperature() const { return plasmaTemperature_; }
    void setPlasmaTemperature(double value);
    double plasmaKappa() const { return plasmaKappa_; }
    void setPlasmaKappa(double value);
    float tauRangeStart() const { return tauRangeStart_; }
    void setTauRangeStart(float value);
    float tauRangeEnd() const { return tauRangeEnd_; }
    void setTauRangeEnd(float value);
    const Boundary& xCrossingRange() const { return xCrossingRange_; }
    void setXCrossingRange(const Boundary& value);
    const Boundary& yCrossingRange() const { return yCrossingRange_; }
    void setYCrossingRange(const Boundary& value);
    const Boundary& zCrossingRange() const { return zCrossingRange_; }
    void setZCrossingRange(const Boundary& value);
    // The document's bins per dimension at first (the copy does not take them).
    std::int64_t mapBins() const { return mapBins_; }
    void setMapBins(std::int64_t value);

    // Location and direction of the first simulation's target (ion sensor)
    // into the electrode, its radius and type kept, rebuilt so its derived
    // values fit. False, and nothing changed, without a definition.
    bool fillTargetFromFirstSimulation();
    bool fillSensorFromFirstSimulation();

    // Takes the edit into `document`: the bins per dimension (clamped) first,
    // then Project::reinit with the working copy.
    void apply(Project& document) const;

signals:
    void projectNameChanged();
    void generatedChanged();
    void changedChanged();
    void projectDescriptionChanged();
    void spectrometerTypeChanged();
    void targetChanged();
    void ionSensorChanged();
    void energyDistributionChanged();
    void plasmaTemperatureChanged();
    void plasmaKappaChanged();
    void tauRangeChanged();
    void crossingRangesChanged();
    void mapBinsChanged();

private:
    void writeDistribution();
    void writeTauRange();

    std::unique_ptr<Project> project_;
    QString projectName_;
    QDateTime generated_;
    QDateTime changed_;
    QString projectDescription_;
    SpectrometerType spectrometerType_;
    DiskElectrode target_;
    DiskElectrode ionSensor_;
    int energyDistribution_ = 0;
    double plasmaTemperature_ = 1;
    double plasmaKappa_ = 1;
    float tauRangeStart_ = kDefaultTauStart;
    float tauRangeEnd_ = kDefaultTauEnd;
    Boundary xCrossingRange_;
    Boundary yCrossingRange_;
    Boundary zCrossingRange_;
    std::int64_t mapBins_ = 50;
};

// The electrode rebuilt from its type, location, direction and radius, so its
// derived rotation and disc-coordinate location fit what it holds.
DiskElectrode rebuiltElectrode(const DiskElectrode& electrode);

}  // namespace corvelian
