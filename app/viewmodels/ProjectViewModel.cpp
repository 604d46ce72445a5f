/*
 * Lets a dialog edit a project through a private working copy, leaving the document alone until
 * apply hands the result over. Details, plasma and ranges are held here as groups; a changed group
 * is written into the copy and then signalled. The geometry has no second home: it is read from
 * the copy and replaced there as a whole. confirm reports whether both electrodes have a direction
 * and keeps a refusal text until the refused one gets one; apply makes no such check itself.
 */
#include "app/viewmodels/ProjectViewModel.h"

#include <algorithm>
#include <cmath>

#include "app/model/EnergyDistribution.h"
#include "app/model/Project.h"

namespace corvelian {

namespace {

// Without a project the dialog starts from a newly made one, so project_ is never null after
// construction.
std::unique_ptr<Project> workingCopy(const Project* project, PreferenceManager& preferences) {
    auto copy = std::make_unique<Project>(preferences);
    if (project != nullptr) copy->copy(*project, false);
    return copy;
}

// Temperature is read for every kind but uniform, and kappa only for kappa; fields not read keep
// the defaults of Plasma.
ProjectViewModel::Plasma plasmaOf(const EnergyDistribution& distribution) {
    ProjectViewModel::Plasma plasma;
    plasma.energyDistribution = static_cast<int>(distribution.kind());
    if (distribution.kind() != EnergyDistribution::Case::uniform) plasma.plasmaTemperature = distribution.temperature();
    if (distribution.kind() == EnergyDistribution::Case::kappa) plasma.plasmaKappa = distribution.kappaValue();
    return plasma;
}

}  // namespace

// Only type, location, direction and radius are carried over; anything else an electrode holds is
// what its constructor makes of these four. Edits to the fields are followed by this call so that
// such values match them.
DiskElectrode rebuiltElectrode(const DiskElectrode& electrode) {
    return DiskElectrode(electrode.type, electrode.location, electrode.direction, electrode.radius);
}

// details_ and plasma_ are initialised from project_, so project_ has to be declared before them
// in the class.
ProjectViewModel::ProjectViewModel(const Project* project, PreferenceManager& preferences, QObject* parent)
    : QObject(parent),
      project_(workingCopy(project, preferences)),
      details_{project_->projectName, project_->projectGenerated, project_->projectLastChanged,
               project_->projectDescription, project_->spectrometerType},
      plasma_(plasmaOf(project_->energyDistribution())) {
    const AnalysisSettings& settings = project_->analysisSettings();
    // A stored τ range may have fewer than two values: with one, only the start is taken and the
    // end keeps its default from Ranges.
    if (!settings.tauRange.empty()) ranges_.tauRangeStart = settings.tauRange[0];
    if (settings.tauRange.size() > 1) ranges_.tauRangeEnd = settings.tauRange[1];
    ranges_.xCrossingRange = settings.xCrossingRange;
    ranges_.yCrossingRange = settings.yCrossingRange;
    ranges_.zCrossingRange = settings.zCrossingRange;
    // The dialog shows the document's bins; the copy starts from its own.
    if (project != nullptr) ranges_.mapBins = project->mapBins();
    // The copy holds the shown values (a short τ range becomes two values).
    writeRanges();
    connect(this, &ProjectViewModel::geometryChanged, this, &ProjectViewModel::withdrawConfirmRefusal);
}

ProjectViewModel::~ProjectViewModel() = default;

template <class Group>
void ProjectViewModel::update(Group& held, const Group& value, void (ProjectViewModel::*write)(),
                              void (ProjectViewModel::*changed)()) {
    // An equal group is neither written nor signalled. Otherwise the signal comes last, so a slot
    // finds the new value both in the held group and in the copy.
    if (held == value) return;
    held = value;
    (this->*write)();
    emit(this->*changed)();
}

void ProjectViewModel::setDetails(const Details& value) {
    update(details_, value, &ProjectViewModel::writeDetails, &ProjectViewModel::detailsChanged);
}

void ProjectViewModel::writeDetails() {
    project_->projectName = details_.projectName;
    project_->projectGenerated = details_.generated;
    project_->projectLastChanged = details_.changed;
    project_->projectDescription = details_.projectDescription;
    project_->spectrometerType = details_.spectrometerType;
}

const InstrumentGeometry& ProjectViewModel::geometry() const {
    return project_->geometry();
}

// Signals at each call, also for an equal geometry; each signal also runs withdrawConfirmRefusal.
void ProjectViewModel::setGeometry(const InstrumentGeometry& value) {
    project_->setGeometry(value);
    emit geometryChanged();
}

namespace {

DiskElectrode InstrumentGeometry::*memberOf(ProjectViewModel::Electrode electrode) {
    return electrode == ProjectViewModel::Electrode::target ? &InstrumentGeometry::target
                                                            : &InstrumentGeometry::ionSensor;
}

// The number in the electrode; a location or direction is first given its three components.
float& numberIn(DiskElectrode& electrode, ProjectViewModel::ElectrodePart part, int axis) {
    if (part == ProjectViewModel::ElectrodePart::radius) return electrode.radius;
    std::vector<float>& vector =
        part == ProjectViewModel::ElectrodePart::location ? electrode.location : electrode.direction;
    // Missing components become 0: a direction of (0, 1) asked for axis 2 becomes (0, 1, 0). The
    // index is not checked here, so callers ask isAxis first. The returned reference points into
    // the electrode and must be used before that electrode is rebuilt.
    if (vector.size() < 3) vector.resize(3);
    return vector[static_cast<std::size_t>(axis)];
}

bool isAxis(ProjectViewModel::ElectrodePart part, int axis) {
    return part == ProjectViewModel::ElectrodePart::radius || (axis >= 0 && axis < 3);
}

}  // namespace

double ProjectViewModel::electrodeNumber(Electrode electrode, ElectrodePart part, int axis) const {
    if (!isAxis(part, axis)) return 0;
    // Works on a copy, because numberIn may lengthen the vector even when the number is only read.
    DiskElectrode value = geometry().*memberOf(electrode);
    return static_cast<double>(numberIn(value, part, axis));
}

// Changes one number in a copy of the geometry, rebuilds that electrode and sets the whole, so
// listeners see one change with a finished electrode. The number is narrowed to float, so a value
// such as 0.1 reads back slightly different.
void ProjectViewModel::setElectrodeNumber(Electrode electrode, ElectrodePart part, int axis, double value) {
    if (!isAxis(part, axis)) return;
    InstrumentGeometry edited = geometry();
    DiskElectrode& written = edited.*memberOf(electrode);
    numberIn(written, part, axis) = static_cast<float>(value);
    written = rebuiltElectrode(written);
    setGeometry(edited);
}

void ProjectViewModel::setPlasma(const Plasma& value) {
    if (value.energyDistribution < 0 || value.energyDistribution > 3) return;
    Plasma taken = value;
    // Only the switch to kappa from another distribution supplies a starting kappa, and only when
    // the given one is not above kKappaLimit; the negated comparison also catches NaN. While kappa
    // is already chosen, the entered number is kept as it is. plasma_ must still hold the old
    // choice here, so this comes before update.
    const bool choosesKappa = taken.energyDistribution == 3 && plasma_.energyDistribution != 3;
    if (choosesKappa && !(taken.plasmaKappa > kKappaLimit)) taken.plasmaKappa = kStartKappa;
    update(plasma_, taken, &ProjectViewModel::writePlasma, &ProjectViewModel::plasmaChanged);
}

bool ProjectViewModel::hasDirection(Electrode electrode) const {
    for (int axis = 0; axis < 3; ++axis)
        if (electrodeNumber(electrode, ElectrodePart::direction, axis) != 0) return true;
    return false;
}

// The target is looked at first, so when both lack a direction the refusal names the target, and
// the ion sensor is named at a later confirm.
std::optional<ProjectViewModel::Electrode> ProjectViewModel::electrodeWithoutDirection() const {
    for (const Electrode electrode : {Electrode::target, Electrode::ionSensor})
        if (!hasDirection(electrode)) return electrode;
    return std::nullopt;
}

QString ProjectViewModel::orientationRefusal(Electrode electrode) {
    const QString name = electrode == Electrode::target ? QStringLiteral("Target") : QStringLiteral("Ion Sensor");
    return QStringLiteral("%1 Orientation: (0, 0, 0) is refused. Takes an orientation with a component other than 0.")
        .arg(name);
}

bool ProjectViewModel::confirm() {
    // The refused electrode is remembered, not just the text, so that withdrawConfirmRefusal can
    // tell when that one has been corrected.
    refusedOrientation_ = electrodeWithoutDirection();
    if (!refusedOrientation_) return true;
    confirmRefusal_ = orientationRefusal(*refusedOrientation_);
    emit confirmRefusalChanged();
    return false;
}

void ProjectViewModel::withdrawConfirmRefusal() {
    // Editing the other electrode, or a location or radius, leaves the refusal standing: it goes
    // once the refused electrode has a component other than 0.
    if (!refusedOrientation_ || !hasDirection(*refusedOrientation_)) return;
    refusedOrientation_.reset();
    confirmRefusal_.clear();
    emit confirmRefusalChanged();
}

QStringList ProjectViewModel::spectrometerTypeTitles() {
    QStringList titles;
    for (SpectrometerType type : allSpectrometerTypeCases()) titles << description(type);
    return titles;
}

QStringList ProjectViewModel::energyDistributionTitles() {
    // The codes EnergyDistribution::fromIndex reads: 0 uniform, 1 beam, 2 Maxwell-Boltzmann, 3 kappa.
    return {QStringLiteral("Uniform"), QStringLiteral("Beam"), QStringLiteral("Maxwell-Boltzman"),
            QStringLiteral("Kappa")};
}

void ProjectViewModel::writePlasma() {
    // Temperature and kappa are passed along for every code. plasma_ keeps both whichever
    // distribution is chosen, so they are still there when the user switches back.
    project_->setEnergyDistribution(EnergyDistribution::fromIndex(plasma_.energyDistribution,
                                                                  static_cast<float>(plasma_.plasmaTemperature),
                                                                  static_cast<float>(plasma_.plasmaKappa)));
}

void ProjectViewModel::setRanges(const Ranges& value) {
    update(ranges_, value, &ProjectViewModel::writeRanges, &ProjectViewModel::rangesChanged);
}

void ProjectViewModel::setMapBins(double value) {
    if (!std::isfinite(value)) return;
    Ranges ranges = ranges_;
    // Converting a double outside the range of a 64-bit integer is undefined, so the value is
    // limited first; the fraction is then cut off. 250.7 gives 250 and 1e300 gives 1e12. The
    // narrower limits for the number of bins are applied in apply.
    ranges.mapBins = static_cast<std::int64_t>(std::clamp(value, -1e12, 1e12));
    setRanges(ranges);
}

void ProjectViewModel::writeRanges() {
    project_->modifyAnalysisSettings([this](AnalysisSettings& settings) {
        std::vector<float>& tau = settings.tauRange;
        // Only a range that is too short is resized, so values after the second one are kept.
        if (tau.size() < 2) tau.resize(2);
        tau[0] = ranges_.tauRangeStart;
        tau[1] = ranges_.tauRangeEnd;
        settings.xCrossingRange = ranges_.xCrossingRange;
        settings.yCrossingRange = ranges_.yCrossingRange;
        settings.zCrossingRange = ranges_.zCrossingRange;
    });
    project_->setMapBins(ranges_.mapBins);
}

// Takes over location and direction and keeps type and radius. The geometry is set twice, so
// listeners get two signals, the first with the new location and the old direction. Without a
// definition nothing changes and the result is false.
bool ProjectViewModel::fill(DiskElectrode InstrumentGeometry::*electrode,
                            const std::optional<DiskElectrode>& definition) {
    if (!definition) return false;
    InstrumentGeometry geometry = project_->geometry();
    DiskElectrode& filled = geometry.*electrode;
    filled.location = definition->location;
    filled = rebuiltElectrode(filled);
    setGeometry(geometry);
    filled.direction = definition->direction;
    filled = rebuiltElectrode(filled);
    setGeometry(geometry);
    return true;
}

bool ProjectViewModel::fillTargetFromFirstSimulation() {
    return fill(&InstrumentGeometry::target, project_->targetDefinition());
}

bool ProjectViewModel::fillSensorFromFirstSimulation() {
    return fill(&InstrumentGeometry::ionSensor, project_->sensorDefinition());
}

void ProjectViewModel::apply(Project& document) const {
    // The limits apply only to what the document receives; ranges_ keeps the number as entered, so
    // the dialog does not change it under the user.
    document.setMapBins(std::clamp(ranges_.mapBins, kMinimumMapBins, kMaximumMapBins));
    document.reinit(*project_);
}

// The position is shown without decimals, rounded: axis x at 12.6 gives "x = 13mm Plane".
QString planeTitle(char axis, float position) {
    return ProjectViewModel::tr("%1 = %2mm Plane")
        .arg(QLatin1Char(axis))
        .arg(QString::number(static_cast<double>(position), 'f', 0));
}

}  // namespace corvelian
