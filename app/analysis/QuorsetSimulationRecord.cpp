/*
 * Turns one simulation record of the stream into a Simulation with its ions. readSimulationRecord
 * starts from the values of makeQuorsetSimulation, puts each setting into that object as its item
 * comes, and only gathers the ion columns as flat lists. When the record ends, makeQuorsetIons
 * checks the lists against the ion count and reshapes them into the columns of an IonArray. The
 * ion count therefore has to come before the columns, since it decides how many values each of
 * them takes from the stream. A failure at any point throws, so a caller gets a whole simulation
 * or none.
 */
#include "app/analysis/QuorsetSimulationRecord.h"

#include <cmath>

#include "app/analysis/QuorsetImport.h"
#include "app/analysis/QuorsetItemReader.h"
#include "app/analysis/QuorsetTags.h"

namespace corvelian {
namespace {

using quorset::ItemReader;

// A 2 x 2 matrix in stream order x0, x1, y0, y1.
Boundary readBoundary(ItemReader& in) {
    // The two rows come as {x0, x1} and {y0, y1}, while Boundary is filled as x0, y0, x1, y1, so
    // the indices swap row and column. A cut-off matrix has already thrown, so all four elements
    // exist.
    const auto m = in.matrix(2, 2);
    return Boundary{m[0][0], m[1][0], m[0][1], m[1][1]};
}

// Reads a lower and an upper value and scales both. With the factor 1000000 a stored 0.0000025 s
// becomes 2.5, the scale of the starting range 0 to 6.93.
std::vector<float> readRange(ItemReader& in, float factor) {
    const float a = in.value<float>();
    const float b = in.value<float>();
    return {a * factor, b * factor};
}

// Checks that a column holds at least count entries of width values each.
void requireEntries(std::size_t size, std::size_t count, std::size_t width, std::uint16_t tag, bool optional) {
    // The division drops an unfinished last entry: 7 values of width 3 are 2 entries, which fails
    // for a count of 3 with the detail "2 of 3". More entries than count pass, because the copies
    // below take only the first count.
    const std::size_t entries = size / width;
    if (optional && size == 0) return;
    if (entries < count) {
        throw QuorsetDataError(QuorsetDataError::Kind::incompleteIons, tag,
                               QStringLiteral("%1 of %2").arg(entries).arg(count));
    }
}

// An empty column gives a result without any entries, which is how an absent column stays apart
// from one full of zeros. Otherwise each of the first count ions is marked present; requireEntries
// must have passed first, or the end iterator would lie beyond the data.
OptionalFloatColumn optionalColumn(const std::vector<float>& column, std::size_t count) {
    OptionalFloatColumn result;
    if (column.empty()) return result;
    result.value.assign(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(count));
    result.present.assign(count, 1);
    return result;
}

// Three values per entry; picks the components named by pick into a column of
// pick.size() components.
template <std::size_t N>
VecColumn<N> vectorColumn(const std::vector<float>& column, std::size_t count, const std::array<std::size_t, N>& pick) {
    VecColumn<N> result;
    if (column.empty()) return result;
    result.size.assign(count, static_cast<std::uint8_t>(N));
    // Turns interleaved triples into one list per component. With pick {0, 2}, ion 1 takes
    // column[3] for the first component and column[5] for the second; the stride stays 3 even when
    // only two components are kept.
    for (std::size_t c = 0; c < N; ++c) {
        auto& out = result.component[c];
        out.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            out[i] = column[3 * i + pick[c]];
    }
    return result;
}

constexpr std::array<std::size_t, 3> kXYZ{0, 1, 2};

}  // namespace

// These values stand for every setting the record leaves out. The position -1 cannot come from the
// data, where a position is an unsigned 16-bit value, so it marks a record without one. The ions
// stay an empty array until the record ends.
std::shared_ptr<Simulation> makeQuorsetSimulation() {
    SimulationParameters p;
    p.title = QString();
    p.mass = 100;
    p.position = -1;
    p.energyStep = 0;
    p.azimuthStep = 0;
    p.elevationStep = 0;
    p.hasEnergyGrid = false;
    p.hasAzimuthGrid = false;
    p.hasElevationGrid = false;
    p.useTofRange = false;
    p.userTofRange = {0, 6.93f};
    p.userTauRange = {0.95f, 1.05f};
    p.hasTurningData = false;
    return std::make_shared<Simulation>(p, IonArray{}, platform::Compression::lzfse);
}

// Every length is checked before anything is copied, so the unchecked indexing and iterator
// arithmetic further down stay within the lists. A count of 0 passes all checks and gives an array
// without ions.
IonArray makeQuorsetIons(std::size_t count, const QuorsetIonColumns& c) {
    namespace t = quorsetTag::simulation;
    // The widths must match those used when the columns are read. The checks run in ascending tag
    // order, so if several columns fall short the error names the lowest tag.
    requireEntries(c.ids.size(), count, 1, t::ids, false);
    requireEntries(c.launchVelocities.size(), count, 3, t::launchVelocities, false);
    requireEntries(c.launchEnergies.size(), count, 1, t::launchEnergies, false);
    requireEntries(c.timesOfFlight.size(), count, 1, t::timesOfFlight, false);
    requireEntries(c.impactPositions.size(), count, 3, t::impactPositions, false);
    requireEntries(c.impactVelocities.size(), count, 3, t::impactVelocities, false);
    requireEntries(c.impactEnergies.size(), count, 1, t::impactEnergies, false);
    requireEntries(c.launchAngles.size(), count, 2, t::launchAngles, false);
    requireEntries(c.jacobians.size(), count, 1, t::jacobians, false);
    requireEntries(c.timesAtXPlaneCrossing.size(), count, 1, t::timesAtXPlaneCrossing, true);
    requireEntries(c.xPlaneCrossingPoints.size(), count, 3, t::xPlaneCrossingPoints, true);
    requireEntries(c.timesAtTurn.size(), count, 1, t::timesAtTurn, true);
    requireEntries(c.positionsAtTurn.size(), count, 3, t::positionsAtTurn, true);
    requireEntries(c.timesAtYPlaneCrossing.size(), count, 1, t::timesAtYPlaneCrossing, true);
    requireEntries(c.yPlaneCrossingPoints.size(), count, 3, t::yPlaneCrossingPoints, true);
    requireEntries(c.timesAtZPlaneCrossing.size(), count, 1, t::timesAtZPlaneCrossing, true);
    requireEntries(c.zPlaneCrossingPoints.size(), count, 3, t::zPlaneCrossingPoints, true);

    const auto first = [count](const std::vector<float>& column) {
        return std::vector<float>(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(count));
    };

    // The fields the record does not carry stay blank: end of life unknown,
    // site unidentified.
    IonColumns columns = IonColumns::blank(count);
    columns.id.assign(c.ids.begin(), c.ids.begin() + static_cast<std::ptrdiff_t>(count));
    columns.launchVelocity = vectorColumn<3>(c.launchVelocities, count, kXYZ);
    columns.launchEnergy = first(c.launchEnergies);
    // The angles lie in pairs: ion 2 has its azimuth at index 4 and its elevation at index 5.
    // Writing by index relies on blank(count) having given both lists their full length.
    for (std::size_t i = 0; i < count; ++i) {
        columns.azimuth[i] = c.launchAngles[2 * i];
        columns.elevation[i] = c.launchAngles[2 * i + 1];
    }
    columns.timeOfFlight = first(c.timesOfFlight);
    columns.timeAtTurn = optionalColumn(c.timesAtTurn, count);
    columns.positionAtTurn = vectorColumn<3>(c.positionsAtTurn, count, kXYZ);
    columns.timeAtXPlaneCrossing = optionalColumn(c.timesAtXPlaneCrossing, count);
    columns.timeAtYPlaneCrossing = optionalColumn(c.timesAtYPlaneCrossing, count);
    columns.timeAtZPlaneCrossing = optionalColumn(c.timesAtZPlaneCrossing, count);
    // A crossing point keeps the two coordinates that lie in its plane.
    columns.xPlaneCrossingPoint = vectorColumn<2>(c.xPlaneCrossingPoints, count, {1, 2});
    columns.yPlaneCrossingPoint = vectorColumn<2>(c.yPlaneCrossingPoints, count, {0, 2});
    columns.zPlaneCrossingPoint = vectorColumn<2>(c.zPlaneCrossingPoints, count, {0, 1});
    columns.impactPosition = vectorColumn<3>(c.impactPositions, count, kXYZ);
    columns.impactVelocity = vectorColumn<3>(c.impactVelocities, count, kXYZ);
    columns.impactEnergy = first(c.impactEnergies);

    // The array takes over the columns here, so they must be complete by now. The jacobian belongs
    // to the results and is set on the finished array.
    IonArray ions(std::move(columns));
    ions.results().setColumn(IonResults::Column::jacobian, first(c.jacobians));
    return ions;
}

// Reads items until a tag without a case here or the end of the data. The ending tag has already
// been taken from the stream, so the caller must handle the returned one rather than read it
// again.
std::pair<std::shared_ptr<Simulation>, std::uint16_t> readSimulationRecord(tessel::Reader& reader) {
    ItemReader in(reader);
    auto simulation = makeQuorsetSimulation();
    // While this is 0, a column item takes no values, and its bytes would then be read as tags.
    std::int64_t count = 0;  // the record's ion count N
    QuorsetIonColumns columns;
    std::uint16_t tag = 0;

    const auto finish = [&]() {
        // The columns are measured against the count as it stands at the end. If the count was 5
        // when they were read and a later item set it to 3, the first 3 ions are kept; a larger
        // later count throws.
        simulation->setIons(makeQuorsetIons(static_cast<std::size_t>(count), columns));
        // Only the times at turn decide this; positions at turn alone do not set it.
        simulation->hasTurningData = !columns.timesAtTurn.empty();
        return std::pair{simulation, tag};
    };
    // N entries of width values; an entry count that the data cannot hold fails
    // as soon as the data run out, before anything is kept.
    const auto column = [&](std::int64_t width) { return in.array<float>(count * width); };
    // The mass and the grid steps enter every weight of the simulation, and a
    // document refuses one that is no finite number: such a value is refused here,
    // before it makes a document that saves but does not open again.
    const auto finiteValue = [&]() {
        const float value = in.value<float>();
        if (!std::isfinite(value)) {
            throw QuorsetDataError(QuorsetDataError::Kind::invalidValue, tag, QString::number(value));
        }
        return value;
    };

    // Every time of the mass line is read against the square root of the mass:
    // a mass of 0 or below gives the simulation no mass scale at all.
    const auto positiveMass = [&]() {
        const float value = finiteValue();
        // finiteValue has already refused NaN and the infinities, so this catches 0 and negative
        // masses.
        if (!(value > 0)) throw QuorsetDataError(QuorsetDataError::Kind::invalidValue, tag, QString::number(value));
        return value;
    };

    // A record with nothing after its own tag is returned with the starting values and no ions.
    if (!in.hasBytesAvailable()) return {simulation, 0};
    while (true) {
        const auto next = in.nextTag();
        // Data that end before a tag end the record as a tag of the main stream
        // would, with the tag 0 that nothing read leaves.
        tag = next.value_or(0);
        if (!next) return finish();
        // clang-format off
        namespace t = quorsetTag::simulation;
        // Settings may come in any order, and a repeated item replaces the earlier value.
        switch (tag) {
            case t::mass: simulation->mass = positiveMass(); break;
            case t::energy: simulation->energy = in.value<float>(); break;
            case t::accelerationVoltage: simulation->setAccelerationVoltage(in.value<float>()); break;
            case t::reflectronVoltage: simulation->setReflectronVoltage(in.value<float>()); break;
            case t::launchPosition: simulation->launchPosition = in.array<float>(3); break;
            case t::energyStep: simulation->setEnergyStep(finiteValue()); break;
            case t::azimuthStep: simulation->setAzimuthStep(finiteValue()); break;
            case t::elevationStep: simulation->setElevationStep(finiteValue()); break;
            case t::timeOfFlightOf0eV: simulation->timeOfFlightOf0eV = in.value<float>(); break;
            case t::timeResolution: simulation->timeResolution = in.value<float>(); break;
            case t::massResolution: simulation->massResolution = in.value<float>(); break;
            // Only the byte 1 means true; 0, 2 or 255 all read as false. The same holds for the
            // next two flags.
            case t::hasEnergyGrid: simulation->hasEnergyGrid = in.value<std::uint8_t>() == 1; break;
            case t::hasAzimuthGrid: simulation->hasAzimuthGrid = in.value<std::uint8_t>() == 1; break;
            case t::hasElevationGrid: simulation->hasElevationGrid = in.value<std::uint8_t>() == 1; break;
            case t::position: {
                const std::uint16_t position = in.value<std::uint16_t>();
                simulation->position = position;
                // The title follows from the position, so 7 gives "Position 7".
                simulation->setTitle(QStringLiteral("Position ") + QString::number(position));
                break;
            }
            // The value is unused but its two bytes must be consumed, or the next tag would be
            // read from them.
            case t::dropped217:
            case t::dropped224: in.value<std::uint16_t>(); break;
            case t::userTofRange: simulation->userTofRange = readRange(in, 1000000.0f); break;
            case t::userTauRange: simulation->userTauRange = readRange(in, 1.0f); break;
            case t::userxCrossingRange: simulation->userxCrossingRange = readBoundary(in); break;
            case t::useryCrossingRange: simulation->useryCrossingRange = readBoundary(in); break;
            case t::userzCrossingRange: simulation->userzCrossingRange = readBoundary(in); break;
            case t::userTurningRange: simulation->userTurningRange = readBoundary(in); break;
            // The unsigned 32-bit count is kept in 64 bits, so the largest product, 4294967295 *
            // 3, does not overflow.
            case t::ionCount: count = in.value<std::uint32_t>(); break;
            // The ids are integers, so they cannot go through column(), which reads floats.
            case t::ids: columns.ids = in.array<std::uint32_t>(count); break;
            case t::launchVelocities: columns.launchVelocities = column(3); break;
            case t::launchEnergies: columns.launchEnergies = column(1); break;
            case t::timesOfFlight: columns.timesOfFlight = column(1); break;
            case t::impactPositions: columns.impactPositions = column(3); break;
            case t::impactVelocities: columns.impactVelocities = column(3); break;
            case t::impactEnergies: columns.impactEnergies = column(1); break;
            case t::launchAngles: columns.launchAngles = column(2); break;
            case t::jacobians: columns.jacobians = column(1); break;
            case t::timesAtXPlaneCrossing: columns.timesAtXPlaneCrossing = column(1); break;
            case t::xPlaneCrossingPoints: columns.xPlaneCrossingPoints = column(3); break;
            case t::timesAtTurn: columns.timesAtTurn = column(1); break;
            case t::positionsAtTurn: columns.positionsAtTurn = column(3); break;
            // One float per ion is read and discarded to keep the stream in step.
            case t::dropped315: column(1); break;
            case t::timesAtYPlaneCrossing: columns.timesAtYPlaneCrossing = column(1); break;
            case t::yPlaneCrossingPoints: columns.yPlaneCrossingPoints = column(3); break;
            case t::timesAtZPlaneCrossing: columns.timesAtZPlaneCrossing = column(1); break;
            case t::zPlaneCrossingPoints: columns.zPlaneCrossingPoints = column(3); break;
            // A number between the record's own tags that has no case, such as 213, ends it as
            // well.
            default: return finish();  // a tag of the main stream ends the record
        }
        // clang-format on
        if (!in.hasBytesAvailable()) return finish();
    }
}

}  // namespace corvelian
