#include "app/viewmodels/analysis/AnalysisViewModels.h"

#include "app/analysis/AnalysisInputs.h"
#include "app/analysis/EnergyPlotModel.h"
#include "app/analysis/IonBeamMapComputation.h"
#include "app/analysis/MassLine.h"
#include "app/analysis/PlasmaDistribution.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/common/PreferenceManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvelian {

namespace {

const QString kUntitled = QStringLiteral("Untitled");

using EmptyReason = AnalysisViewModel::EmptyReason;

bool anyIonOnSensor(const AnalysisInputs& inputs) {
    const auto& hits = inputs.simulation.isHittingSensor;
    return std::any_of(hits.begin(), hits.end(), [](std::uint8_t hit) { return hit != 0; });
}

// Why a τ range the project dialog takes (start below end) gives no time
// window: its times of flight pass the largest float (τ up to 3e38 times a
// reference time of microseconds), or start and end round to one time.
std::optional<EmptyReason> windowReason(const AnalysisInputs& inputs) {
    const std::vector<float>& tau = inputs.project.tauRange;
    const float t0 = referenceTime(inputs.simulation);
    if (tau.size() < 2 || !(tau[0] < tau[1]) || !(t0 > 0) || !std::isfinite(t0) || timeWindow(tau, t0))
        return std::nullopt;
    const QString range = QStringLiteral("from %1 to %2").arg(QString::number(tau[0]), QString::number(tau[1]));
    if (!std::isfinite(tau[1] * t0 - tau[0] * t0))
        return EmptyReason{emptyReasons::tauBeyondTimes.arg(range), emptyReasons::takeNarrowerTau};
    return EmptyReason{emptyReasons::tauTooNarrow.arg(range), emptyReasons::takeWiderTau};
}

// Why a line of the ions on the sensor is empty.
EmptyReason emptyLineReason(const AnalysisInputs& inputs) {
    if (!anyIonOnSensor(inputs)) return {emptyReasons::noIonOnSensor, emptyReasons::takeSensor};
    if (auto reason = windowReason(inputs)) return *reason;
    return {emptyReasons::noIonInWindow, {}};
}

// Why every plot of the simulation is empty when the ions have no weights:
// a stored kappa distribution whose kappa is not above 1.5 has no shape, nor
// has a stored Maxwell-Boltzmann or kappa distribution at a plasma temperature
// not above 0 (unless `temperatureUsed` is false: the temperature-dependence
// plot takes its temperatures from its own range).
std::optional<EmptyReason> unweightedReason(const AnalysisInputs& inputs, bool temperatureUsed = true) {
    const EnergyDistribution& distribution = inputs.project.energyDistribution;
    const bool kappaCase = distribution.kind() == EnergyDistribution::Case::kappa;
    const QString name = kappaCase ? QStringLiteral("kappa") : QStringLiteral("Maxwell-Boltzmann");
    if (temperatureUsed && !distribution.temperatureHasShape()) {
        return EmptyReason{emptyReasons::noTemperatureShape.arg(name, QString::number(distribution.temperature())),
                           emptyReasons::takeTemperature};
    }
    if (!distribution.kappaHasShape()) {
        return EmptyReason{emptyReasons::noKappaShape.arg(QString::number(distribution.kappaValue())),
                           emptyReasons::takeKappa};
    }
    // A temperature far below the launch energies' grid (1e-38 eV) leaves every
    // ion of a Maxwell-Boltzmann or kappa distribution without a weight (0, or
    // no number where the shape's factors overflow): nothing is left to plot.
    const bool temperatureWeights = kappaCase || distribution.kind() == EnergyDistribution::Case::maxwellBoltzman;
    if (!temperatureUsed || !temperatureWeights) return std::nullopt;
    const auto& weights = inputs.simulation.weight;
    if (weights.empty() || std::any_of(weights.begin(), weights.end(), [](float w) { return w != 0 && std::isfinite(w); }))
        return std::nullopt;
    return EmptyReason{emptyReasons::noIonWeighted.arg(name, QString::number(distribution.temperature())),
                       emptyReasons::takeHigherTemperature};
}

// Whether a map has a cell with ions: under the ion density a weight above
// zero, under the other codes any value.
bool mapShowsIons(const IonBeamPlotData& data, ColorCode code) {
    return std::any_of(data.cells.begin(), data.cells.end(), [code](float cell) {
        return code == ColorCode::ionDensity ? cell > 0 : std::isfinite(cell);
    });
}

}  // namespace

calcora::DenoisingFilter filterForIndex(int index) {
    switch (index) {
        case 1: return calcora::DenoisingFilter::smooth(2);
        case 2: return calcora::DenoisingFilter::lee(3);
        default: return calcora::DenoisingFilter::none();
    }
}

QStringList filterTitles() {
    return {QStringLiteral("None"), QStringLiteral("Smooth"), QStringLiteral("Lee")};
}

int filterIndexOf(const calcora::DenoisingFilter& filter) {
    switch (filter.kind()) {
        case calcora::DenoisingFilter::Kind::smooth: return 1;
        case calcora::DenoisingFilter::Kind::lee: return 2;
        default: return 0;
    }
}

// --- mass line ---------------------------------------------------------------

MassLineViewModel::MassLineViewModel(PreferenceManager& preferences, DialogService& dialogs, QObject* parent)
    : AnalysisViewModel(preferences, dialogs, parent), colorCode_(storedColorCode(preferences)) {}

void MassLineViewModel::setColorCode(ColorCode code) {
    if (code == colorCode_) return;
    colorCode_ = code;
    storeColorCode(preferences(), code);
    emit colorCodeChanged();
    presentPlot();
}

void MassLineViewModel::setFilterIndex(int index) {
    const auto current = project();
    // A stored filter the menu has no row for (a median, a wavelet) shows as
    // "None": choosing that row still turns it off.
    const bool storedDiffers = current && current->processingFilter.kind() != filterForIndex(index).kind();
    if (index == filterIndex_ && !storedDiffers) return;
    filterIndex_ = index;
    if (current) current->processingFilter = filterForIndex(index);
    emit filterIndexChanged();
    if (current) emit documentEdited();
    presentPlot();
}

void MassLineViewModel::setModelSensorResponse(bool on) {
    if (on == modelSensorResponse_) return;
    modelSensorResponse_ = on;
    if (const auto current = project())
        current->modifyAnalysisSettings([on](AnalysisSettings& settings) { settings.modelSensorResponse = on; });
    emit modelSensorResponseChanged();
    presentPlot();
}

void MassLineViewModel::configure(const std::shared_ptr<Project>& project) {
    setProject(project);
    if (!project) return;
    const int index = filterIndexOf(project->processingFilter);
    if (index != filterIndex_) {
        filterIndex_ = index;
        emit filterIndexChanged();
    }
    if (project->analysisSettings().modelSensorResponse != modelSensorResponse_) {
        modelSensorResponse_ = project->analysisSettings().modelSensorResponse;
        emit modelSensorResponseChanged();
    }
}

QString MassLineViewModel::pdfFileName() const {
    return simulationFileName(QStringLiteral("_line"));
}

std::optional<AnalysisViewModel::Computation> MassLineViewModel::plotRequest() const {
    auto inputs = snapshot();
    if (!inputs) return std::nullopt;
    const ColorCode code = colorCode_;
    std::weak_ptr<Simulation> target = simulation();
    return [inputs, code, target](PlotTheme theme) {
        Result result;
        if ((result.empty = unweightedReason(*inputs))) return result;
        std::optional<MassLine> line = computeMassLine(*inputs, code, theme);
        if (!line) {
            result.empty = emptyLineReason(*inputs);
            return result;
        }
        const MassLineResults values = line->results;
        result.data = std::make_shared<const MassLinePlotData>(std::move(line->plotData));
        result.publish = [target, values] {
            if (const auto simulation = target.lock()) storeMassLineResults(*simulation, values);
        };
        return result;
    };
}

// --- temperature dependence --------------------------------------------------

QString EnergyViewModel::pdfFileName() const {
    const auto currentProject = project();
    if (!currentProject) return kUntitled;
    return currentProject->projectName + QStringLiteral("_energy");
}

std::optional<AnalysisViewModel::Computation> EnergyViewModel::plotRequest() const {
    auto inputs = snapshot();
    if (!inputs) return std::nullopt;
    return [inputs](PlotTheme theme) {
        Result result;
        if ((result.empty = unweightedReason(*inputs, false))) return result;
        if (auto dependence = fetchEnergyPlotData(*inputs, theme)) {
            result.data = std::make_shared<const EnergyPlotData>(std::move(dependence->plotData));
        } else {
            result.empty = emptyLineReason(*inputs);
        }
        return result;
    };
}

// --- energy distribution -----------------------------------------------------

QString PlasmaDistributionViewModel::pdfFileName() const {
    return simulationFileName(QStringLiteral("_plasma"));
}

std::optional<AnalysisViewModel::Computation> PlasmaDistributionViewModel::plotRequest() const {
    auto inputs = snapshot();
    if (!inputs) return std::nullopt;
    return [inputs](PlotTheme theme) {
        Result result;
        if ((result.empty = unweightedReason(*inputs))) return result;
        if (auto data = makePlasmaDistributionPlotData(*inputs, theme)) {
            result.data = std::make_shared<const PlasmaDistributionPlotData>(std::move(*data));
        }
        return result;
    };
}

// --- ion beam ----------------------------------------------------------------

IonBeamViewModel::IonBeamViewModel(PreferenceManager& preferences, DialogService& dialogs, QObject* parent)
    : AnalysisViewModel(preferences, dialogs, parent), colorCode_(storedColorCode(preferences)) {}

void IonBeamViewModel::setColorCode(ColorCode code) {
    if (code == colorCode_) return;
    colorCode_ = code;
    storeColorCode(preferences(), code);
    emit colorCodeChanged();
    presentPlot();
}

void IonBeamViewModel::showSimulation(const QUuid& simulationID, IonBeamMap map) {
    map_ = map;
    AnalysisViewModel::showSimulation(simulationID);
}

QString IonBeamViewModel::pdfFileName() const {
    if (!map_) return kUntitled;
    return simulationFileName(QLatin1Char('_') + QString::fromLatin1(description(*map_)));
}

std::optional<AnalysisViewModel::Computation> IonBeamViewModel::plotRequest() const {
    if (!map_) return std::nullopt;
    auto inputs = snapshot();
    if (!inputs) return std::nullopt;
    const ColorCode code = colorCode_;
    const IonBeamMap map = *map_;
    return [inputs, code, map](PlotTheme theme) {
        Result result;
        if ((result.empty = unweightedReason(*inputs))) return result;
        auto data = std::make_shared<const IonBeamPlotData>(computeIonBeamMap(*inputs, code, map, theme));
        if (!mapShowsIons(*data, code)) {
            result.empty = map == IonBeamMap::ionSensor ? EmptyReason{emptyReasons::noIonOnSensor, emptyReasons::takeSensor}
                                                        : EmptyReason{emptyReasons::noIonOnPlane, {}};
        }
        result.data = std::move(data);
        return result;
    };
}

}  // namespace corvelian
