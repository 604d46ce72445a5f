#include "app/analysis/QuorsetImport.h"

#include <cmath>
#include <limits>

#include "Tessel/Reader.h"
#include "app/analysis/QuorsetItemReader.h"
#include "app/analysis/QuorsetSimulationRecord.h"
#include "app/analysis/QuorsetTags.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/model/ModelCoding.h"
#include "app/common/Log.h"

namespace corvelian {

QuorsetDataError::QuorsetDataError(Kind kind, std::uint16_t tag, QString detail)
    : kind_(kind), tag_(tag), detail_(std::move(detail)) {
    what_ = description().toStdString();
}

QString QuorsetDataError::description() const {
    const QString tag = QString::number(tag_);
    switch (kind_) {
        case Kind::incompleteTag:
            return QStringLiteral("The Quorset data end inside an item's tag.");
        case Kind::incompleteItem:
            return QStringLiteral("Quorset data item %1 is incomplete.").arg(tag);
        case Kind::invalidCount:
            return QStringLiteral("Quorset data item %1 has an invalid count: %2.").arg(tag, detail_);
        case Kind::invalidValue:
            return QStringLiteral("Quorset data item %1 holds an invalid value: %2.").arg(tag, detail_);
        case Kind::incompleteIons:
            return QStringLiteral("Quorset simulation column %1 holds too few ions (%2).").arg(tag, detail_);
        case Kind::emptyData:
            return QStringLiteral("The file is empty: it holds no Quorset project.");
        case Kind::nothingTaken:
            return QStringLiteral("The file holds no Quorset project: none of its items gives a project a value.");
    }
    return {};
}

namespace {

using quorset::EmptyRowAllowance;
using quorset::ItemReader;

constexpr const char* kFunction = "importQuorsetData(from:)";

// Counts and lists that items leave for later items, for one import.
struct ImportState {
    std::int64_t itemCount = 0;
    std::int64_t positionCount = 0;
    std::int64_t potentialCount = 0;
    std::int64_t launchPositionCount = 0;
    std::vector<std::int64_t> launchPositionIDs;
    std::vector<double> launchPositionValues;
    // The rows without values in the lab lines counted so far: the lists of
    // lab lines only grow during an import.
    std::size_t lineDataCounted = 0;
    std::size_t lineSigmaCounted = 0;
    std::int64_t labLineEmptyRows = 0;
    // Whether an item other than the dropped ones came.
    bool taken = false;
    // The item that gave the distribution its values last: 129 (the kind
    // alone, temperature and kappa 0, as the format has it) or 130.
    std::uint16_t parametersTag = 0;
};

// A 2 x 2 matrix in stream order x0, x1, y0, y1.
Boundary readBoundary(ItemReader& in) {
    const auto m = in.matrix(2, 2);
    return Boundary{m[0][0], m[1][0], m[0][1], m[1][1]};
}

std::vector<float> readPair(ItemReader& in, float factor = 1.0f) {
    const float a = in.value<float>();
    const float b = in.value<float>();
    return {a * factor, b * factor};
}

std::vector<double> asDoubles(const std::vector<float>& values) {
    return {values.begin(), values.end()};
}

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::vector<float> xAxisPoint(float x) {
    return {x, 0, 0};
}
const std::vector<float> kAlongX{1, 0, 0};
const std::vector<float> kAgainstX{-1, 0, 0};

// The stored fields of a disc changed one by one: the disc is made anew from
// them, so its frame follows its location and direction.
DiskElectrode changed(const DiskElectrode& disc, std::vector<float> location, std::vector<float> direction,
                      float radius) {
    return DiskElectrode(disc.type, std::move(location), std::move(direction), radius);
}

// An electrode's place or size: a document refuses one that is no finite
// number (it would turn the electrode's frame and every plot seen from it into
// NaN), so such a value is refused here, before it makes a document that saves
// but does not open again.
float electrodeValue(ItemReader& in, std::uint16_t tag) {
    const float value = in.value<float>();
    if (!std::isfinite(value))
        throw QuorsetDataError(QuorsetDataError::Kind::invalidValue, tag, QString::number(value));
    return value;
}

QDateTime dateOrNow(double julianDate) {
    return fromJulianDay(julianDate).value_or(QDateTime::currentDateTimeUtc());
}

LabData& labDataMadeIfMissing(Project& project) {
    if (!project.labData) project.labData = LabData::make(std::nullopt, std::nullopt, std::nullopt, 1, {}, {}, {});
    return *project.labData;
}

// Position numbers come as Float values; each must be a whole number's worth of
// an Int after truncation toward zero.
std::vector<std::int64_t> positionNumbers(const std::vector<float>& values, std::uint16_t tag) {
    std::vector<std::int64_t> result;
    result.reserve(values.size());
    for (float v : values) {
        // 2^63 is exactly representable; every finite Float below it in size truncates into an Int.
        if (!std::isfinite(v) || std::fabs(v) >= 9223372036854775808.0f) {
            throw QuorsetDataError(QuorsetDataError::Kind::invalidValue, tag, QString::number(v));
        }
        result.push_back(static_cast<std::int64_t>(v));
    }
    return result;
}

// The analysis of the simulations read so far: hit identification against the
// project's ion sensor and target as they are at that moment, the zero-energy
// time of flight and the launch speeds. The ions keep the angles and Jacobians
// of the data; their weights come later, with the project's reload.
//
// Every ion of the data ends with the end of life unknown, which hit
// identification turns into stopped and off the sensor whatever the two discs
// are; the zero-energy time of flight then finds no hit, and the launch speeds
// follow from the launch velocities alone. So no later item, not even one that
// moves a disc, changes what the steps give, and running them again on their own
// results gives the same results: each simulation is analysed once, after the
// item that adds it. Analysing every simulation after every item would cost
// items times simulations, and a small file of many records followed by many
// disc items would block the import for hours.
class Analyses {
public:
    void run(Project& project) {
        const auto& simulations = project.simulations();
        for (; analysed_ < simulations.size(); ++analysed_) {
            Simulation& simulation = *simulations[analysed_];
            identifyHits(simulation, project.geometry().ionSensor, project.geometry().target);
            computeZeroEnergyTOF(simulation);
            computeLaunchSpeeds(simulation);
        }
    }

private:
    std::size_t analysed_ = 0;  // the simulations before this index have been analysed
};

std::pair<DataContainer, std::uint16_t> readDataContainer(tessel::Reader& reader, EmptyRowAllowance& allowance);

[[noreturn]] void unknownTag(std::uint16_t tag) {
    logging::logError(LogChannel::ProjectImport, "Unknown ID " + std::to_string(tag), kFunction, __LINE__);
    throw AppError::unknownDataItem(QString::number(tag));
}

// The shapes of the values that the import reads and drops.
enum class DroppedValue {
    f32,
    i16,
    i32,
    f32Pair,
    text,
    itemCountBytes,         // item count x U8
    itemCountF64Rows,       // item count rows of 2 F64
    matrix4x4,              // 4 x 4 F32
    positionsByPotentials,  // the measured tables' F32 matrix
};

struct DroppedItem {
    std::uint16_t tag;
    DroppedValue value;
};

// The main stream's items that the import has no use for.
constexpr DroppedItem kDroppedItems[] = {
    {0, DroppedValue::f32},
    {102, DroppedValue::text},
    {103, DroppedValue::text},
    {104, DroppedValue::text},
    {107, DroppedValue::text},
    {108, DroppedValue::text},
    {109, DroppedValue::text},
    {110, DroppedValue::itemCountF64Rows},
    {111, DroppedValue::itemCountBytes},
    {117, DroppedValue::i32},
    {118, DroppedValue::i16},
    {119, DroppedValue::f32Pair},
    {120, DroppedValue::i16},
    {121, DroppedValue::f32Pair},
    {122, DroppedValue::i16},
    {123, DroppedValue::f32Pair},
    {124, DroppedValue::i16},
    {125, DroppedValue::f32Pair},
    {126, DroppedValue::i16},
    {127, DroppedValue::f32Pair},
    {128, DroppedValue::i16},
    {136, DroppedValue::itemCountBytes},
    {137, DroppedValue::itemCountBytes},
    {138, DroppedValue::i16},
    {139, DroppedValue::i16},
    {140, DroppedValue::i16},
    {141, DroppedValue::i16},
    {142, DroppedValue::i16},
    {143, DroppedValue::f32Pair},
    {144, DroppedValue::i16},
    {146, DroppedValue::i16},
    {147, DroppedValue::matrix4x4},
    {148, DroppedValue::i16},
    {161, DroppedValue::itemCountBytes},
    {162, DroppedValue::itemCountBytes},
    {163, DroppedValue::itemCountBytes},
    {164, DroppedValue::i16},
    {165, DroppedValue::i16},
    {166, DroppedValue::itemCountBytes},
    {167, DroppedValue::itemCountBytes},
    {168, DroppedValue::i16},
    {175, DroppedValue::f32Pair},
    {176, DroppedValue::i16},
    {177, DroppedValue::i16},
    {178, DroppedValue::i16},
    {179, DroppedValue::i16},
    {180, DroppedValue::i16},
    {182, DroppedValue::i16},
    {183, DroppedValue::i16},
    {184, DroppedValue::i32},
    {185, DroppedValue::f32},
    {186, DroppedValue::itemCountBytes},
    {424, DroppedValue::positionsByPotentials},
    {425, DroppedValue::positionsByPotentials},
};

std::optional<DroppedValue> droppedValueOf(std::uint16_t tag) {
    for (const DroppedItem& item : kDroppedItems)
        if (item.tag == tag) return item.value;
    return std::nullopt;
}

// Reads a dropped item's value whole, so that the next item is read in step.
void drop(DroppedValue value, ItemReader& in, const ImportState& state) {
    switch (value) {
        case DroppedValue::f32:
            in.value<float>();
            break;
        case DroppedValue::i16:
            in.value<std::int16_t>();
            break;
        case DroppedValue::i32:
            in.value<std::int32_t>();
            break;
        case DroppedValue::f32Pair:
            readPair(in);
            break;
        case DroppedValue::text:
            in.text();
            break;
        case DroppedValue::itemCountBytes:
            in.array<std::uint8_t>(state.itemCount);
            break;
        case DroppedValue::itemCountF64Rows:
            in.matrix<double>(2, state.itemCount);
            break;
        case DroppedValue::matrix4x4:
            in.matrix(4, 4);
            break;
        case DroppedValue::positionsByPotentials:
            in.matrix(state.positionCount, state.potentialCount);
            break;
    }
}

void readEnergyDistributionKind(ItemReader& in, Project& project, ImportState& state) {
    state.parametersTag = quorsetTag::energyDistribution;
    switch (in.value<std::int16_t>()) {
        case 1:
            project.setEnergyDistribution(EnergyDistribution::beam(0));
            break;
        case 2:
            project.setEnergyDistribution(EnergyDistribution::maxwellBoltzman(0));
            break;
        case 3:
            project.setEnergyDistribution(EnergyDistribution::kappa(0, 0));
            break;
        default:
            project.setEnergyDistribution(EnergyDistribution::uniform());
            break;
    }
}

// The parameters of the distribution chosen before (a beam and the uniform
// distribution take none).
void readEnergyDistributionParameters(ItemReader& in, Project& project, ImportState& state) {
    const auto p = in.matrix(4, 4);
    const auto current = project.energyDistribution();
    if (current.kind() == EnergyDistribution::Case::maxwellBoltzman) {
        project.setEnergyDistribution(EnergyDistribution::maxwellBoltzman(p[0][2]));
        state.parametersTag = quorsetTag::energyDistributionParameters;
    } else if (current.kind() == EnergyDistribution::Case::kappa) {
        project.setEnergyDistribution(EnergyDistribution::kappa(p[0][3], p[1][3]));
        state.parametersTag = quorsetTag::energyDistributionParameters;
    }
}

// The Maxwell-Boltzmann and kappa distributions have a shape only for a
// plasma temperature above 0, the kappa distribution only for a kappa above
// 1.5: otherwise every ion would be weighted by no number. The values item 130
// gives are checked once the data end, since a later kind may replace the
// distribution. The kappa kind without an item 130 after it has a kappa of 0,
// which no project can use, and no value to take in its place: it is refused
// too. The Maxwell-Boltzmann kind alone is taken with its temperature 0, as
// the format has it; the plots say why they are empty.
void refuseDistributionWithoutShape(const Project& project, const ImportState& state) {
    const EnergyDistribution distribution = project.energyDistribution();
    if (state.parametersTag == quorsetTag::energyDistribution &&
        distribution.kind() == EnergyDistribution::Case::kappa) {
        throw QuorsetDataError(QuorsetDataError::Kind::invalidValue, state.parametersTag,
                               QStringLiteral("the kappa distribution without its plasma temperature and kappa "
                                              "(item 130 gives them)"));
    }
    if (state.parametersTag != quorsetTag::energyDistributionParameters) return;
    if (!distribution.temperatureHasShape()) {
        throw QuorsetDataError(QuorsetDataError::Kind::invalidValue, state.parametersTag,
                               QStringLiteral("plasma temperature %1 (the %2 distribution takes a number above 0)")
                                   .arg(QString::number(distribution.temperature()),
                                        distribution.kind() == EnergyDistribution::Case::kappa
                                            ? QStringLiteral("kappa")
                                            : QStringLiteral("Maxwell-Boltzmann")));
    }
    if (distribution.kappaHasShape()) return;
    throw QuorsetDataError(QuorsetDataError::Kind::invalidValue, state.parametersTag,
                           QStringLiteral("kappa %1 (the kappa distribution takes a number above %2)")
                               .arg(QString::number(distribution.kappaValue()),
                                    QString::number(EnergyDistribution::kKappaLimit)));
}

// Writes one field of the project's geometry or analysis settings.
template <class T, class Value>
void assign(Project& project, T InstrumentGeometry::*field, const Value& value) {
    project.modifyGeometry([&](InstrumentGeometry& geometry) { geometry.*field = static_cast<T>(value); });
}
template <class T, class Value>
void assign(Project& project, T AnalysisSettings::*field, const Value& value) {
    project.modifyAnalysisSettings([&](AnalysisSettings& settings) { settings.*field = static_cast<T>(value); });
}

// Applies an item of the project header or the instrument; false for another tag.
bool handleProjectItem(std::uint16_t tag, ItemReader& in, Project& project, ImportState& state) {
    namespace t = quorsetTag;
    // clang-format off
    switch (tag) {
        case t::projectGenerated: project.projectGenerated = dateOrNow(in.value<double>()); break;
        case t::projectLastChanged: project.projectLastChanged = dateOrNow(in.value<double>()); break;
        case t::projectDescription: project.projectDescription = text(in.text()); break;
        case t::itemCount: state.itemCount = in.value<std::int16_t>(); break;
        case t::ionSensorX:
        case t::ionSensorXAgain: {
            const float x = electrodeValue(in, tag);
            project.modifyGeometry([x](auto& g) {
                g.ionSensor = changed(g.ionSensor, xAxisPoint(x), kAlongX, g.ionSensor.radius);
            });
            break;
        }
        case t::ionSensorRadius:
        case t::ionSensorRadiusAgain: {
            const float r = electrodeValue(in, tag);
            project.modifyGeometry([r](auto& g) {
                g.ionSensor = changed(g.ionSensor, g.ionSensor.location, g.ionSensor.direction, r);
            });
            break;
        }
        case t::instrumentDirection: {
            const auto& d = in.value<std::int8_t>() == 1 ? kAlongX : kAgainstX;
            project.modifyGeometry([&d](auto& g) {
                g.target = changed(g.target, g.target.location, d, g.target.radius);
                g.ionSensor = changed(g.ionSensor, g.ionSensor.location, d, g.ionSensor.radius);
            });
            break;
        }
        case t::spectrometerType:
            project.spectrometerType =
                in.value<std::int16_t>() == 0 ? SpectrometerType::linear : SpectrometerType::reflectron;
            break;
        case t::accelerationRegion: project.accelerationRegion = in.value<float>(); break;
        case t::driftRegion: project.driftRegion = in.value<float>(); break;
        case t::xPlanePosition: assign(project, &InstrumentGeometry::xPlanePosition, in.value<float>()); break;
        case t::yPlanePosition: assign(project, &InstrumentGeometry::yPlanePosition, in.value<float>()); break;
        case t::zPlanePosition: assign(project, &InstrumentGeometry::zPlanePosition, in.value<float>()); break;
        case t::ionGrid:
            assign(project, &InstrumentGeometry::ionGrid,
                   DiskElectrode(ElectrodeType::grid, {1, 0, 0}, kAlongX, electrodeValue(in, tag)));
            break;
        case t::ionGridX: {
            const float x = electrodeValue(in, tag);
            project.modifyGeometry([x](auto& g) {
                if (g.ionGrid) g.ionGrid = changed(*g.ionGrid, xAxisPoint(x), kAlongX, g.ionGrid->radius);
            });
            break;
        }
        case t::accelerationGrid:
            assign(project, &InstrumentGeometry::accelerationGrid,
                   DiskElectrode(ElectrodeType::grid, xAxisPoint(electrodeValue(in, tag)), kAlongX, defaultElectrodeRadius));
            break;
        case t::targetX: {
            const float x = electrodeValue(in, tag);
            project.modifyGeometry([x](auto& g) {
                // A target turned against the x axis (instrumentDirection) stays turned.
                const auto direction = g.target.direction == kAgainstX ? g.target.direction : kAlongX;
                g.target = changed(g.target, xAxisPoint(x), direction, g.target.radius);
            });
            break;
        }
        case t::targetRadius: {
            const float r = electrodeValue(in, tag);
            project.modifyGeometry([r](auto& g) {
                g.target = changed(g.target, g.target.location, g.target.direction, r);
            });
            break;
        }
        case t::reflectronGrid:
            assign(project, &InstrumentGeometry::reflectronGrid,
                   DiskElectrode(ElectrodeType::grid, xAxisPoint(electrodeValue(in, tag)), kAlongX, defaultElectrodeRadius));
            break;
        case t::ionSensorResponseTime:
            assign(project, &InstrumentGeometry::ionSensorResponseTime, in.value<float>());
            break;
        default: return false;
    }
    // clang-format on
    return true;
}

// Applies an item of the energy distribution, the ranges and the bins; false for another tag.
bool handleRangeItem(std::uint16_t tag, ItemReader& in, Project& project, ImportState& state) {
    namespace t = quorsetTag;
    // clang-format off
    switch (tag) {
        case t::energyDistribution: readEnergyDistributionKind(in, project, state); break;
        case t::energyDistributionParameters: readEnergyDistributionParameters(in, project, state); break;
        // Seconds in the data, microseconds in the project.
        case t::tofRange: assign(project, &AnalysisSettings::tofRange, readPair(in, 1000000.0f)); break;
        case t::tofBins: assign(project, &AnalysisSettings::tofBins, in.value<std::int16_t>()); break;
        case t::energyRange: assign(project, &AnalysisSettings::energyRange, readPair(in)); break;
        case t::energyBins: assign(project, &AnalysisSettings::energyBins, in.value<std::int16_t>()); break;
        case t::tauRange: assign(project, &AnalysisSettings::tauRange, readPair(in)); break;
        case t::xCrossingRange: assign(project, &AnalysisSettings::xCrossingRange, readBoundary(in)); break;
        case t::yCrossingRange: assign(project, &AnalysisSettings::yCrossingRange, readBoundary(in)); break;
        case t::zCrossingRange: assign(project, &AnalysisSettings::zCrossingRange, readBoundary(in)); break;
        case t::turningRange: assign(project, &AnalysisSettings::turningRange, readBoundary(in)); break;
        case t::turningBins: assign(project, &AnalysisSettings::turningBins, in.value<std::int16_t>()); break;
        case t::launchPositionCount: state.launchPositionCount = in.value<std::int16_t>(); break;
        default: return false;
    }
    // clang-format on
    return true;
}

void readLaunchPositionValues(std::uint16_t tag, ItemReader& in, Project& project, ImportState& state) {
    state.launchPositionValues = asDoubles(in.array<float>(state.launchPositionCount));
    const std::int64_t count = state.launchPositionCount;
    if (count < 0) {
        throw QuorsetDataError(QuorsetDataError::Kind::invalidCount, tag, QString::number(count));
    }
    if (static_cast<std::int64_t>(state.launchPositionIDs.size()) < count) {
        throw QuorsetDataError(
            QuorsetDataError::Kind::invalidCount, tag,
            QStringLiteral("%1 launch positions, %2 ids").arg(count).arg(state.launchPositionIDs.size()));
    }
    project.launchPosition = makeLaunchPositions(0, count, state.launchPositionIDs, state.launchPositionValues);
}

// Applies an item of the measured tables, the lab data's stretch table or the
// launch positions; false for another tag.
bool handleTableItem(std::uint16_t tag, ItemReader& in, Project& project, ImportState& state) {
    namespace t = quorsetTag;
    switch (tag) {
        case t::measuredPositionCount:
            project.efficiency = DataContainer::empty();
            project.massResolution = DataContainer::empty();
            project.stretchParameter = DataContainer::empty();
            state.positionCount = in.value<std::int16_t>();
            break;
        case t::measuredPotentialCount:
            state.potentialCount = in.value<std::int16_t>();
            break;
        case t::efficiencyPositionIDs:
        case t::efficiencyPositionIDsAgain: {
            const auto values = in.array<float>(state.positionCount);
            if (project.efficiency) project.efficiency->positionIDs = positionNumbers(values, tag);
            break;
        }
        case t::efficiencyPotentials: {
            const auto values = in.array<float>(state.potentialCount);
            if (project.efficiency) project.efficiency->potentials = asDoubles(values);
            break;
        }
        case t::massResolutionData:
        case t::efficiencyData:
        case t::stretchParameterData: {
            auto data = in.matrix(state.positionCount, state.potentialCount);
            auto& container = tag == t::massResolutionData ? project.massResolution
                              : tag == t::efficiencyData   ? project.efficiency
                                                           : project.stretchParameter;
            if (container) container->data = std::move(data);
            break;
        }
        case t::labStretchPositionCount: {
            const std::int16_t count = in.value<std::int16_t>();
            auto& lab = labDataMadeIfMissing(project);
            lab.stretchParameter = DataContainer::empty();
            state.positionCount = count;
            lab.stretchParameter.numberOfPositions = count;
            break;
        }
        case t::labStretchPotentialCount: {
            const std::int16_t count = in.value<std::int16_t>();
            state.potentialCount = count;
            if (project.labData) project.labData->stretchParameter.numberOfPotentials = count;
            break;
        }
        case t::labStretchPositions: {
            const auto values = in.array<float>(state.positionCount);
            if (project.labData) project.labData->stretchParameter.positions = asDoubles(values);
            break;
        }
        case t::labStretchPotentials: {
            const auto values = in.array<float>(state.potentialCount);
            if (project.labData) project.labData->stretchParameter.potentials = asDoubles(values);
            break;
        }
        case t::labStretchData: {
            auto data = in.matrix(state.positionCount, state.potentialCount);
            if (project.labData) project.labData->stretchParameter.data = std::move(data);
            break;
        }
        case t::labNumberOfLines: {
            const std::int16_t lines = in.value<std::int16_t>();
            labDataMadeIfMissing(project).numberOfLines = lines;
            break;
        }
        case t::launchPositionIDs: {
            const auto ids = in.array<std::uint16_t>(state.launchPositionCount);
            state.launchPositionIDs.assign(ids.begin(), ids.end());
            break;
        }
        case t::launchPositionValues:
            readLaunchPositionValues(tag, in, project, state);
            break;
        default:
            return false;
    }
    return true;
}

// Like a simulation record, a lab line's record costs the data a few bytes and
// the project and its document far more.
void requireRoomForLabLine(std::size_t lines, std::uint16_t tag) {
    if (lines >= kMostQuorsetLabLines) {
        throw QuorsetDataError(QuorsetDataError::Kind::invalidCount, tag,
                               QStringLiteral("more than %1 lab lines").arg(kMostQuorsetLabLines));
    }
}

// Reads a sub-record item and applies it: the tag that ended the record, which
// is the next item; none for a tag that starts no sub-record.
std::optional<std::uint16_t> handleRecordItem(std::uint16_t tag, ItemReader& in, tessel::Reader& reader,
                                              Project& project) {
    namespace t = quorsetTag;
    switch (tag) {
        case t::simulationRecord: {
            // A record costs the data two bytes, but each simulation costs the
            // project, its analyses and its document far more: a small file of
            // bare records would take gigabytes and hours to import and save.
            if (project.simulations().size() >= kMostQuorsetSimulations) {
                throw QuorsetDataError(QuorsetDataError::Kind::invalidCount, tag,
                                       QStringLiteral("more than %1 simulations").arg(kMostQuorsetSimulations));
            }
            auto record = readSimulationRecord(reader);
            project.modifySimulations([&](auto& simulations) { simulations.push_back(record.first); });
            return record.second;
        }
        case t::massResolutionRecord:
        case t::efficiencyRecord:
        case t::stretchParameterRecord: {
            auto [container, next] = readDataContainer(reader, in.emptyRowAllowance());
            (tag == t::massResolutionRecord ? project.massResolution
             : tag == t::efficiencyRecord   ? project.efficiency
                                            : project.stretchParameter) = std::move(container);
            return next;
        }
        case t::labStretchParameterRecord:
        case t::labStretchUncertaintyRecord: {
            auto [container, next] = readDataContainer(reader, in.emptyRowAllowance());
            auto& lab = labDataMadeIfMissing(project);
            (tag == t::labStretchParameterRecord ? lab.stretchParameter : lab.stretchParameterUncertainty) =
                std::move(container);
            return next;
        }
        case t::labLineData:
        case t::labLineSigma: {
            in.value<std::int16_t>();
            auto& lab = labDataMadeIfMissing(project);
            auto& list = tag == t::labLineData ? lab.lineData : lab.lineSigma;
            requireRoomForLabLine(list.size(), tag);
            auto [container, next] = readDataContainer(reader, in.emptyRowAllowance());
            list.push_back(std::move(container));
            return next;
        }
        case t::labLineParameter: {
            in.value<std::int16_t>();
            auto& lines = labDataMadeIfMissing(project).lineParameter;
            requireRoomForLabLine(lines.size(), tag);
            auto [line, next] = readLineParameterRecord(reader);
            lines.push_back(std::move(line));
            return next;
        }
        default:
            return std::nullopt;
    }
}

// The rows without values of a table: a matrix's rows all have one length.
std::int64_t emptyRowsOf(const DataContainer& container) {
    const auto& rows = container.data;
    return !rows.empty() && rows.front().empty() ? static_cast<std::int64_t>(rows.size()) : 0;
}

std::int64_t emptyRowsOf(const std::optional<DataContainer>& container) {
    return container ? emptyRowsOf(*container) : 0;
}

// Refuses the item `tag` once the project keeps more rows without values than
// kMostQuorsetEmptyRows, in its tables and lab lines together.
void requireRoomForEmptyRows(const Project& project, ImportState& state, std::uint16_t tag) {
    std::int64_t rows =
        emptyRowsOf(project.efficiency) + emptyRowsOf(project.massResolution) + emptyRowsOf(project.stretchParameter);
    if (project.labData) {
        const LabData& lab = *project.labData;
        for (; state.lineDataCounted < lab.lineData.size(); ++state.lineDataCounted)
            state.labLineEmptyRows += emptyRowsOf(lab.lineData[state.lineDataCounted]);
        for (; state.lineSigmaCounted < lab.lineSigma.size(); ++state.lineSigmaCounted)
            state.labLineEmptyRows += emptyRowsOf(lab.lineSigma[state.lineSigmaCounted]);
        rows +=
            emptyRowsOf(lab.stretchParameter) + emptyRowsOf(lab.stretchParameterUncertainty) + state.labLineEmptyRows;
    }
    if (rows > kMostQuorsetEmptyRows) {
        throw QuorsetDataError(QuorsetDataError::Kind::invalidCount, tag,
                               QStringLiteral("more than %1 rows without values").arg(kMostQuorsetEmptyRows));
    }
}

// Reads the value of one item of the main stream and applies it. A sub-record
// item gives back the tag that ended it, which is the next item.
std::optional<std::uint16_t> handleItem(std::uint16_t tag, ItemReader& in, tessel::Reader& reader, Project& project,
                                        ImportState& state) {
    if (const auto dropped = droppedValueOf(tag)) {
        drop(*dropped, in, state);
        return std::nullopt;
    }
    state.taken = true;
    if (handleProjectItem(tag, in, project, state) || handleRangeItem(tag, in, project, state)) return std::nullopt;
    if (handleTableItem(tag, in, project, state)) {
        requireRoomForEmptyRows(project, state, tag);
        return std::nullopt;
    }
    if (const auto next = handleRecordItem(tag, in, reader, project)) {
        requireRoomForEmptyRows(project, state, tag);
        return next;
    }
    unknownTag(tag);
}

}  // namespace

QuorsetImportOutcome importQuorsetData(Project& project, const std::optional<std::filesystem::path>& location) {
    // Errors of opening the file pass on unchanged.
    const auto reader = tessel::Reader::fromFile(location, /*bigEndian*/ true);
    if (!reader) {
        logging::logError(LogChannel::ProjectImport, "Failed to open URL.", kFunction, __LINE__);
        throw AppError::failedToOpenFile();
    }
    if (!reader->hasBytesAvailable()) return QuorsetImportOutcome::empty;
    // A file says it has bytes until a read meets its end: an empty one is seen by its first tag.
    bool tagRead = false;

    EmptyRowAllowance allowance;
    ItemReader in(*reader, &allowance);
    ImportState state;
    Analyses analyses;
    std::optional<std::uint16_t> pending;  // a tag that ended a sub-record, already read
    while (true) {
        bool ended = false;
        if (pending) {
            in.setItem(*pending);
            pending = handleItem(*pending, in, *reader, project, state);
        } else if (const auto tag = in.nextTag()) {
            tagRead = true;
            pending = handleItem(*tag, in, *reader, project, state);
        } else {
            // No byte of a tag came: this pass reads the tag 0, whose value finds
            // no bytes either. It changes nothing but still ends with the analysis.
            ended = true;
        }
        analyses.run(project);
        // A tag still pending here ended the last sub-record at the end of the data.
        if (ended || !reader->hasBytesAvailable()) break;
    }
    refuseDistributionWithoutShape(project, state);
    if (!tagRead) return QuorsetImportOutcome::empty;
    return state.taken ? QuorsetImportOutcome::taken : QuorsetImportOutcome::nothingTaken;
}

std::unique_ptr<Project> importQuorsetProject(const std::filesystem::path& location, PreferenceManager& preferences) {
    auto project = std::make_unique<Project>(preferences);
    switch (importQuorsetData(*project, location)) {
        case QuorsetImportOutcome::empty: throw QuorsetDataError(QuorsetDataError::Kind::emptyData, 0);
        case QuorsetImportOutcome::nothingTaken: throw QuorsetDataError(QuorsetDataError::Kind::nothingTaken, 0);
        case QuorsetImportOutcome::taken: break;
    }
    return project;
}

std::pair<DataContainer, std::uint16_t> readDataContainerRecord(tessel::Reader& reader) {
    EmptyRowAllowance allowance;
    return readDataContainer(reader, allowance);
}

namespace {

std::pair<DataContainer, std::uint16_t> readDataContainer(tessel::Reader& reader, EmptyRowAllowance& allowance) {
    ItemReader in(reader, &allowance);
    DataContainer container = DataContainer::empty();
    std::uint16_t tag = 0;
    while (in.hasBytesAvailable()) {
        const auto next = in.nextTag();
        tag = next.value_or(0);
        // clang-format off
        namespace t = quorsetTag::container;
        switch (tag) {
            case t::name: container.name = text(in.text()); break;
            case t::unit: container.unit = text(in.text()); break;
            case t::scale: container.scale = static_cast<double>(in.value<float>()); break;
            case t::numberOfPositions: container.numberOfPositions = in.value<std::uint16_t>(); break;
            case t::positions: container.positions = asDoubles(in.array<float>(container.numberOfPositions)); break;
            case t::positionIDs: {
                const auto ids = in.array<std::uint16_t>(container.numberOfPositions);
                container.positionIDs.assign(ids.begin(), ids.end());
                break;
            }
            case t::numberOfPotentials: container.numberOfPotentials = in.value<std::uint16_t>(); break;
            case t::potentials: container.potentials = asDoubles(in.array<float>(container.numberOfPotentials)); break;
            case t::data: container.data = in.matrix(container.numberOfPositions, container.numberOfPotentials); break;
            case t::format: container.format = text(in.text()); break;
            default: return {std::move(container), tag};
        }
        // clang-format on
    }
    return {std::move(container), tag};
}

}  // namespace

std::pair<LineParameter, std::uint16_t> readLineParameterRecord(tessel::Reader& reader) {
    ItemReader in(reader);
    LineParameter line{QUuid::createUuid(), QString(), 0, QString(), {}};
    std::uint16_t tag = 0;
    while (in.hasBytesAvailable()) {
        const auto next = in.nextTag();
        tag = next.value_or(0);
        // clang-format off
        namespace t = quorsetTag::line;
        switch (tag) {
            case t::name: line.name = text(in.text()); break;
            case t::dustComposition: line.dustComposition = text(in.text()); break;
            case t::mass: line.mass = static_cast<double>(in.value<float>()); break;
            case t::impactSpeed: line.impactSpeed = asDoubles(readPair(in)); break;
            default: return {std::move(line), tag};
        }
        // clang-format on
    }
    return {std::move(line), tag};
}

std::vector<LaunchPosition> makeLaunchPositions(std::int64_t begin, std::int64_t end,
                                                const std::vector<std::int64_t>& ids,
                                                const std::vector<double>& values) {
    std::vector<LaunchPosition> result;
    for (std::int64_t i = begin; i < end; ++i) {
        const auto k = static_cast<std::size_t>(i);
        result.push_back(LaunchPosition{QUuid::createUuid(), ids[k], values[k]});
    }
    return result;
}

std::optional<QDateTime> fromJulianDay(double julianDate) {
    if (!std::isfinite(julianDate)) return std::nullopt;
    const double x = julianDate + 0.5;
    const double day = std::floor(x);
    // Day numbers beyond this lie far outside every calendar year an Int can
    // hold, and would overflow the arithmetic below.
    constexpr double kLimit = 1e15;
    if (!(std::fabs(day) <= kLimit)) return std::nullopt;
    const auto J = static_cast<std::int64_t>(day);
    double f = x - day;

    const double e = std::max(std::fabs(static_cast<double>(J)) * 1e-12, 1e-12);
    std::int64_t hour = static_cast<std::int64_t>(std::floor(24 * f + e));
    hour = std::clamp<std::int64_t>(hour, 0, 23);
    f -= static_cast<double>(hour) / 24;
    std::int64_t minute = static_cast<std::int64_t>(std::floor(1440 * f + e));
    minute = std::clamp<std::int64_t>(minute, 0, 59);
    f -= static_cast<double>(minute) / 1440;
    const double s = std::max(86400 * f, 0.0);
    const auto second = static_cast<std::int64_t>(s);
    const auto nanosecond = static_cast<std::int64_t>((s - std::floor(s)) * 1e9);

    // The Gregorian date of day J (integer division truncating toward zero).
    const std::int64_t a = J + 32044;
    const std::int64_t g = a / 146097, dg = a % 146097;
    const std::int64_t c = (dg / 36524 + 1) * 3 / 4, dc = dg - 36524 * c;
    const std::int64_t b = dc / 1461, db = dc % 1461;
    const std::int64_t y = (db / 365 + 1) * 3 / 4, da = db - 365 * y;
    const std::int64_t Y = 400 * g + 100 * c + 4 * b + y;
    const std::int64_t m = (5 * da + 308) / 153 - 2;
    const std::int64_t d = da - (m + 4) * 153 / 5 + 122;
    const std::int64_t year = Y - 4800 + (m + 2) / 12;
    const std::int64_t month = (m + 2) % 12 + 1;
    const std::int64_t dayOfMonth = d + 1;

    // The calendar counts the year before 1 as year 0; Qt's calendar has no year 0.
    const std::int64_t qtYear = year <= 0 ? year - 1 : year;
    if (qtYear < std::numeric_limits<int>::min() || qtYear > std::numeric_limits<int>::max()) return std::nullopt;
    const QDate date(static_cast<int>(qtYear), static_cast<int>(month), static_cast<int>(dayOfMonth));
    if (!date.isValid()) return std::nullopt;
    // Added as an offset, so that 60 seconds (a clamped minute) roll over as the
    // calendar would.
    QDateTime instant(date, QTime(0, 0), Qt::UTC);
    instant = instant.addSecs(hour * 3600 + minute * 60 + second).addMSecs(nanosecond / 1000000);
    // An instant that a project document cannot keep counts as no date: the
    // project would be saved into a file that cannot be opened again.
    if (!instant.isValid() || std::fabs(static_cast<double>(instant.toMSecsSinceEpoch())) > kLargestDocumentDateMSecs)
        return std::nullopt;
    return instant;
}

}  // namespace corvelian
