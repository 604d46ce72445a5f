#pragma once

#include "app/analysis/IonBeamMap.h"
#include "app/plotdata/ColorCode.h"
#include "app/viewmodels/analysis/AnalysisViewModel.h"

#include "Calcora/Filter/DenoisingFilter.h"

#include <QStringList>

#include <optional>

namespace corvelian {

// The filter rows of the mass line's menu: 0 none, 1 smooth of width 2, 2 Lee
// of half-width 3 (any other index: none); and the row of a stored filter
// (smooth and Lee of any width: theirs; every other filter: none).
calcora::DenoisingFilter filterForIndex(int index);
int filterIndexOf(const calcora::DenoisingFilter& filter);
// The titles of those rows, in row order.
QStringList filterTitles();

// The mass line: its colour code (started from the preference "colorCode"),
// the filter and the sensor-response switch of its menu. Only a choice in the
// menu writes a setting (the colour code as the preference, the filter and
// the switch into the project; a new filter is announced as documentEdited);
// showing a plot writes nothing. A published line stores the simulation's
// peak, crossing and resolution results.
class MassLineViewModel final : public AnalysisViewModel {
    Q_OBJECT
public:
    MassLineViewModel(PreferenceManager& preferences, DialogService& dialogs, QObject* parent = nullptr);

    ColorCode colorCode() const { return colorCode_; }
    void setColorCode(ColorCode code);
    int filterIndex() const { return filterIndex_; }
    void setFilterIndex(int index);
    bool modelSensorResponse() const { return modelSensorResponse_; }
    void setModelSensorResponse(bool on);

    // Keeps the project and takes its filter and switch over, writing nothing back.
    void configure(const std::shared_ptr<Project>& project) override;

    // PROJECT_SIMULATION_line.
    QString pdfFileName() const override;

signals:
    void colorCodeChanged();
    void filterIndexChanged();
    void modelSensorResponseChanged();

protected:
    std::optional<Computation> plotRequest() const override;

private:
    ColorCode colorCode_;
    int filterIndex_ = 0;
    bool modelSensorResponse_ = false;
};

// The temperature dependence (mass resolution and efficiency over the plasma temperature).
class EnergyViewModel final : public AnalysisViewModel {
    Q_OBJECT
public:
    using AnalysisViewModel::AnalysisViewModel;
    // PROJECT_energy.
    QString pdfFileName() const override;

protected:
    std::optional<Computation> plotRequest() const override;
};

// The energy distribution and the launch-velocity distributions.
class PlasmaDistributionViewModel final : public AnalysisViewModel {
    Q_OBJECT
public:
    using AnalysisViewModel::AnalysisViewModel;
    // PROJECT_SIMULATION_plasma.
    QString pdfFileName() const override;

protected:
    std::optional<Computation> plotRequest() const override;
};

// An ion-beam map: the plane (set by the view) and the colour code (started
// from the preference "colorCode", stored there at every choice in the menu).
class IonBeamViewModel final : public AnalysisViewModel {
    Q_OBJECT
public:
    IonBeamViewModel(PreferenceManager& preferences, DialogService& dialogs, QObject* parent = nullptr);

    ColorCode colorCode() const { return colorCode_; }
    void setColorCode(ColorCode code);
    const std::optional<IonBeamMap>& map() const { return map_; }
    void setMap(std::optional<IonBeamMap> map) { map_ = map; }
    // Shows the plane of the simulation of the id.
    using AnalysisViewModel::showSimulation;
    void showSimulation(const QUuid& simulationID, IonBeamMap map);

    // PROJECT_SIMULATION_PLANE ("Run7_A_x-Plane").
    QString pdfFileName() const override;

signals:
    void colorCodeChanged();

protected:
    std::optional<Computation> plotRequest() const override;

private:
    ColorCode colorCode_;
    std::optional<IonBeamMap> map_;
};

}  // namespace corvelian
