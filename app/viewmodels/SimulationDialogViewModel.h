#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace corvelian {

class Simulation;

// The model behind the simulation dialog: a working copy of the simulation
// (same id) and the values the dialog's fields bind to. Every change of a
// value is written into the working copy at once; "OK" hands the copy on,
// "Cancel" drops it with the model. Values that arrive before load() has
// made a working copy only change the shown value.
//
// A setter given the value held sends and writes nothing. A grid step must be
// finite and above zero: another one is refused (false), the value kept.
// GUI thread.
class SimulationDialogViewModel final : public QObject {
    Q_OBJECT
public:
    // The start values of a time-of-flight range that holds fewer than two values.
    static constexpr float kDefaultTofStart = 0;
    static constexpr float kDefaultTofEnd = 1;

    explicit SimulationDialogViewModel(QObject* parent = nullptr);
    ~SimulationDialogViewModel() override;

    // Makes the working copy of the simulation and takes its values; nothing
    // without a simulation.
    void load(const Simulation* simulation);

    // The working copy; null before load().
    const std::shared_ptr<Simulation>& simulation() const { return simulation_; }

    const QString& title() const { return title_; }
    void setTitle(const QString& value);
    float accelerationVoltage() const { return accelerationVoltage_; }
    void setAccelerationVoltage(float value);
    float reflectronVoltage() const { return reflectronVoltage_; }
    void setReflectronVoltage(float value);
    float energyStep() const { return energyStep_; }
    bool setEnergyStep(float value);
    float azimuthStep() const { return azimuthStep_; }
    bool setAzimuthStep(float value);
    float elevationStep() const { return elevationStep_; }
    bool setElevationStep(float value);
    float tofRangeStart() const { return tofRangeStart_; }
    void setTofRangeStart(float value);
    float tofRangeEnd() const { return tofRangeEnd_; }
    void setTofRangeEnd(float value);
    const std::vector<float>& userTauRange() const { return userTauRange_; }

    // "t: 5.000µs  a: 500ns" for the loaded simulation's zero-energy time of
    // flight and mass; empty before load().
    const QString& footer() const { return footer_; }

    static bool isValidStep(double value);

signals:
    void changed();

private:
    void writeTofRange();

    std::shared_ptr<Simulation> simulation_;
    QString title_;
    float accelerationVoltage_ = 0;
    float reflectronVoltage_ = 0;
    float energyStep_ = 0;
    float azimuthStep_ = 5;
    float elevationStep_ = 5;
    float tofRangeStart_ = kDefaultTofStart;
    float tofRangeEnd_ = kDefaultTofEnd;
    std::vector<float> userTauRange_{0, 1};
    QString footer_;
};

// The footer line of the simulation dialog: "t: %.3fµs  a: %.0fns", where a =
// t·10⁻⁶/√m in single precision, shown in nanoseconds.
QString simulationFooterText(float timeOfFlightOf0eV, float mass);

}  // namespace corvelian
