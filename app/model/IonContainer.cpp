#include "app/model/IonContainer.h"

#include <limits>

namespace corvelian {

const std::array<const char*, 33>& IonContainer::keys() {
    static const std::array<const char*, 33> names{
        "id",
        "xLaunchVelocity",
        "yLaunchVelocity",
        "zLaunchVelocity",
        "launchSpeed",
        "launchEnergy",
        "azimuth",
        "elevation",
        "timeOfFlight",
        "timeAtTurn",
        "xpositionAtTurn",
        "yPositionAtTurn",
        "zPositionAtTurn",
        "timeAtXPlaneCrossing",
        "timeAtYPlaneCrossing",
        "timeAtZPlaneCrossing",
        "yXPlaneCrossingPoint",
        "zXPlaneCrossingPoint",
        "xYPlaneCrossingPoint",
        "zYPlaneCrossingPoint",
        "xZPlaneCrossingPoint",
        "yZPlaneCrossingPoint",
        "xImpactPosition",
        "yImpactPosition",
        "zImpactPosition",
        "xImpactVelocity",
        "yImpactVelocity",
        "zImpactVelocity",
        "impactEnergy",
        "endOfLife",
        "impactSite",
        "isHittingSensor",
        "jacobian",
    };
    return names;
}

namespace {

std::string ionName(std::int64_t id) { return "ion " + std::to_string(id); }

void requireComponents(const char* field, std::size_t size, std::size_t needed, std::int64_t id) {
    if (size != needed)
        throw IonContainerError("cannot pack " + ionName(id) + ": its " + field + " has " + std::to_string(size) +
                                " components, not " + std::to_string(needed));
}

void requireOptionalComponents(const char* field, std::size_t size, std::size_t needed, std::int64_t id) {
    if (size != 0 && size != needed)
        throw IonContainerError("cannot pack " + ionName(id) + ": its " + field + " has " + std::to_string(size) +
                                " components, not " + std::to_string(needed) + " or none");
}

void pushOptional(PackedOptionalColumn& column, std::optional<float> value) { column.push_back(value); }

template <std::size_t N>
void pushComponent(PackedOptionalColumn& column, const FloatVec<N>& v, std::size_t component) {
    if (v.empty()) {
        pushOptional(column, std::nullopt);
    } else {
        pushOptional(column, v[component]);
    }
}

}  // namespace

IonContainer makeIonContainer(const IonArray& ions, bool hasTurningData, bool xPlane, bool yPlane, bool zPlane) {
    IonContainer c;
    const std::size_t n = ions.size();
    if (n == 0) return c;
    const IonColumns& ion = ions.columns();
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t id = ion.id[i];
        if (id < 0 || id > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
            throw IonContainerError("cannot pack " + ionName(id) + ": its id lies outside 0 ... 4294967295");
        requireComponents("launch velocity", ion.launchVelocity.at(i).size(), 3, id);
        requireComponents("impact position", ion.impactPosition.at(i).size(), 3, id);
        requireComponents("impact velocity", ion.impactVelocity.at(i).size(), 3, id);
        if (hasTurningData) requireOptionalComponents("turning position", ion.positionAtTurn.at(i).size(), 3, id);
        if (xPlane) requireOptionalComponents("x-plane crossing point", ion.xPlaneCrossingPoint.at(i).size(), 2, id);
        if (yPlane) requireOptionalComponents("y-plane crossing point", ion.yPlaneCrossingPoint.at(i).size(), 2, id);
        if (zPlane) requireOptionalComponents("z-plane crossing point", ion.zPlaneCrossingPoint.at(i).size(), 2, id);
    }

    c.id.resize(n);
    for (std::size_t i = 0; i < n; ++i) c.id[i] = static_cast<std::uint32_t>(ion.id[i]);
    c.xLaunchVelocity = ion.launchVelocity.component[0];
    c.yLaunchVelocity = ion.launchVelocity.component[1];
    c.zLaunchVelocity = ion.launchVelocity.component[2];
    c.launchSpeed = ions.results().column(IonResults::Column::launchSpeed);
    c.launchEnergy = ion.launchEnergy;
    c.azimuth = ion.azimuth;
    c.elevation = ion.elevation;
    c.timeOfFlight = ion.timeOfFlight;
    if (hasTurningData) {
        for (std::size_t i = 0; i < n; ++i) {
            pushOptional(c.timeAtTurn, ion.timeAtTurn.at(i));
            const Vec3 p = ion.positionAtTurn.at(i);
            pushComponent(c.xpositionAtTurn, p, 0);
            pushComponent(c.yPositionAtTurn, p, 1);
            pushComponent(c.zPositionAtTurn, p, 2);
        }
    }
    struct Plane {
        bool on;
        const OptionalFloatColumn& time;
        const Vec2Column& point;
        PackedOptionalColumn& timeColumn;
        PackedOptionalColumn& first;
        PackedOptionalColumn& second;
    };
    Plane planes[] = {
        {xPlane, ion.timeAtXPlaneCrossing, ion.xPlaneCrossingPoint, c.timeAtXPlaneCrossing, c.yXPlaneCrossingPoint,
         c.zXPlaneCrossingPoint},
        {yPlane, ion.timeAtYPlaneCrossing, ion.yPlaneCrossingPoint, c.timeAtYPlaneCrossing, c.xYPlaneCrossingPoint,
         c.zYPlaneCrossingPoint},
        {zPlane, ion.timeAtZPlaneCrossing, ion.zPlaneCrossingPoint, c.timeAtZPlaneCrossing, c.xZPlaneCrossingPoint,
         c.yZPlaneCrossingPoint},
    };
    for (Plane& plane : planes) {
        if (!plane.on) continue;
        for (std::size_t i = 0; i < n; ++i) {
            pushOptional(plane.timeColumn, plane.time.at(i));
            const Vec2 p = plane.point.at(i);
            pushComponent(plane.first, p, 0);
            pushComponent(plane.second, p, 1);
        }
    }
    c.xImpactPosition = ion.impactPosition.component[0];
    c.yImpactPosition = ion.impactPosition.component[1];
    c.zImpactPosition = ion.impactPosition.component[2];
    c.xImpactVelocity = ion.impactVelocity.component[0];
    c.yImpactVelocity = ion.impactVelocity.component[1];
    c.zImpactVelocity = ion.impactVelocity.component[2];
    c.impactEnergy = ion.impactEnergy;
    c.endOfLife = ion.endOfLife;
    c.impactSite = ion.impactSite;
    const std::vector<std::uint8_t> hits = ions.results().hittingSensorColumn();
    c.isHittingSensor.assign(hits.begin(), hits.end());
    c.jacobian = ions.results().column(IonResults::Column::jacobian);
    return c;
}

void IonContainer::validate() const {
    const std::size_t n = count();
    auto require = [n](const char* key, std::size_t size) {
        if (size < n)
            throw IonContainerError(std::string("the column \"") + key + "\" holds " + std::to_string(size) +
                                    " elements for " + std::to_string(n) + " ions");
    };
    auto requireIfFilled = [&](const char* key, std::size_t size) {
        if (size != 0) require(key, size);
    };
    const auto& k = keys();
    require(k[1], xLaunchVelocity.size());
    require(k[2], yLaunchVelocity.size());
    require(k[3], zLaunchVelocity.size());
    require(k[4], launchSpeed.size());
    require(k[5], launchEnergy.size());
    require(k[6], azimuth.size());
    require(k[7], elevation.size());
    require(k[8], timeOfFlight.size());
    const PackedOptionalColumn* optional[] = {
        &timeAtTurn,           &xpositionAtTurn,      &yPositionAtTurn,      &zPositionAtTurn,
        &timeAtXPlaneCrossing, &timeAtYPlaneCrossing, &timeAtZPlaneCrossing, &yXPlaneCrossingPoint,
        &zXPlaneCrossingPoint, &xYPlaneCrossingPoint, &zYPlaneCrossingPoint, &xZPlaneCrossingPoint,
        &yZPlaneCrossingPoint};
    for (std::size_t j = 0; j < 13; ++j) requireIfFilled(k[9 + j], optional[j]->size());
    // A point is read only when its first column is filled; then the others of
    // the group must be there as well.
    auto requireWith = [&](const PackedOptionalColumn& first, std::initializer_list<std::size_t> others) {
        if (first.empty()) return;
        for (std::size_t j : others) require(k[9 + j], optional[j]->size());
    };
    requireWith(xpositionAtTurn, {2, 3});
    requireWith(yXPlaneCrossingPoint, {8});
    requireWith(xYPlaneCrossingPoint, {10});
    requireWith(xZPlaneCrossingPoint, {12});
    require(k[22], xImpactPosition.size());
    require(k[23], yImpactPosition.size());
    require(k[24], zImpactPosition.size());
    require(k[25], xImpactVelocity.size());
    require(k[26], yImpactVelocity.size());
    require(k[27], zImpactVelocity.size());
    require(k[28], impactEnergy.size());
    require(k[29], endOfLife.size());
    requireIfFilled(k[30], impactSite.size());
    require(k[31], isHittingSensor.size());
    require(k[32], jacobian.size());
}

namespace {

std::optional<float> element(const PackedOptionalColumn& column, std::size_t i) {
    if (column.empty()) return std::nullopt;
    return column[i];
}

Vec3 turningPosition(const IonContainer& c, std::size_t i) {
    if (c.xpositionAtTurn.empty()) return {};
    const auto x = element(c.xpositionAtTurn, i), y = element(c.yPositionAtTurn, i), z = element(c.zPositionAtTurn, i);
    if (!x || !y || !z) return {};
    return Vec3{*x, *y, *z};
}

Vec2 crossingPoint(const PackedOptionalColumn& first, const PackedOptionalColumn& second, std::size_t i) {
    if (first.empty()) return {};
    const auto a = element(first, i), b = element(second, i);
    if (!a || !b) return {};
    return Vec2{*a, *b};
}

}  // namespace

Ion IonContainer::ion(std::size_t i) const {
    return Ion(id[i], Vec3{xLaunchVelocity[i], yLaunchVelocity[i], zLaunchVelocity[i]}, launchSpeed[i],
               launchEnergy[i], azimuth[i], elevation[i], timeOfFlight[i], element(timeAtTurn, i),
               turningPosition(*this, i), element(timeAtXPlaneCrossing, i), element(timeAtYPlaneCrossing, i),
               element(timeAtZPlaneCrossing, i), crossingPoint(yXPlaneCrossingPoint, zXPlaneCrossingPoint, i),
               crossingPoint(xYPlaneCrossingPoint, zYPlaneCrossingPoint, i),
               crossingPoint(xZPlaneCrossingPoint, yZPlaneCrossingPoint, i),
               Vec3{xImpactPosition[i], yImpactPosition[i], zImpactPosition[i]},
               Vec3{xImpactVelocity[i], yImpactVelocity[i], zImpactVelocity[i]}, impactEnergy[i], endOfLife[i],
               impactSite.empty() ? ImpactSite::unidentified : impactSite[i], isHittingSensor[i] != 0, 1.0f,
               jacobian[i], 1.0f, 1.0f, 1.0f);
}

namespace {

template <typename T>
std::vector<T> taken(std::vector<T>& column, std::size_t n) {
    std::vector<T> out = std::move(column);
    column.clear();
    out.resize(n);
    return out;
}

// An optional column as the ion columns keep it: empty while no ion has a value.
OptionalFloatColumn takenOptional(PackedOptionalColumn& column, std::size_t n) {
    OptionalFloatColumn out;
    bool any = false;
    for (std::size_t i = 0; i < n && i < column.size(); ++i) any = any || column[i].has_value();
    if (!any) return out;
    out.value.resize(n);
    out.present.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.present[i] = column[i].has_value();
        out.value[i] = column[i].value_or(0.0f);
    }
    column = PackedOptionalColumn();
    return out;
}

// Components are all present or the vector is empty.
template <std::size_t N>
VecColumn<N> takenVector(std::array<PackedOptionalColumn*, N> columns, std::size_t n) {
    VecColumn<N> out;
    if (columns[0]->empty()) return out;
    out.size.assign(n, 0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        bool all = true;
        for (auto* c : columns) all = all && (*c)[i].has_value();
        out.size[i] = all ? N : 0;
        any = any || all;
    }
    if (!any) return VecColumn<N>{};
    for (std::size_t c = 0; c < N; ++c) {
        out.component[c].resize(n);
        for (std::size_t i = 0; i < n; ++i) out.component[c][i] = out.size[i] ? *(*columns[c])[i] : 0.0f;
        *columns[c] = PackedOptionalColumn();
    }
    return out;
}

Vec3Column takenFull(std::vector<float>& x, std::vector<float>& y, std::vector<float>& z, std::size_t n) {
    Vec3Column out;
    if (n == 0) return out;
    out.component[0] = taken(x, n);
    out.component[1] = taken(y, n);
    out.component[2] = taken(z, n);
    out.size.assign(n, 3);
    return out;
}

}  // namespace

IonArray IonContainer::takeIons() {
    validate();
    const std::size_t n = count();
    IonColumns ions;
    ions.id.assign(id.begin(), id.end());
    ions.launchVelocity = takenFull(xLaunchVelocity, yLaunchVelocity, zLaunchVelocity, n);
    ions.launchEnergy = taken(launchEnergy, n);
    ions.azimuth = taken(azimuth, n);
    ions.elevation = taken(elevation, n);
    ions.timeOfFlight = taken(timeOfFlight, n);
    ions.timeAtTurn = takenOptional(timeAtTurn, n);
    ions.positionAtTurn = takenVector<3>({&xpositionAtTurn, &yPositionAtTurn, &zPositionAtTurn}, n);
    ions.timeAtXPlaneCrossing = takenOptional(timeAtXPlaneCrossing, n);
    ions.timeAtYPlaneCrossing = takenOptional(timeAtYPlaneCrossing, n);
    ions.timeAtZPlaneCrossing = takenOptional(timeAtZPlaneCrossing, n);
    ions.xPlaneCrossingPoint = takenVector<2>({&yXPlaneCrossingPoint, &zXPlaneCrossingPoint}, n);
    ions.yPlaneCrossingPoint = takenVector<2>({&xYPlaneCrossingPoint, &zYPlaneCrossingPoint}, n);
    ions.zPlaneCrossingPoint = takenVector<2>({&xZPlaneCrossingPoint, &yZPlaneCrossingPoint}, n);
    ions.impactPosition = takenFull(xImpactPosition, yImpactPosition, zImpactPosition, n);
    ions.impactVelocity = takenFull(xImpactVelocity, yImpactVelocity, zImpactVelocity, n);
    ions.impactEnergy = taken(impactEnergy, n);
    ions.endOfLife = taken(endOfLife, n);
    ions.impactSite = impactSite.empty() ? std::vector<ImpactSite>(n, ImpactSite::unidentified) : taken(impactSite, n);
    std::vector<float> speed = taken(launchSpeed, n);
    std::vector<std::uint8_t> hits(n);
    for (std::size_t i = 0; i < n; ++i) hits[i] = isHittingSensor[i] ? 1 : 0;
    std::vector<float> jacobians = taken(jacobian, n);
    *this = IonContainer{};
    return IonArray(std::move(ions), std::move(speed), std::move(hits), std::vector<float>(n, 1.0f),
                    std::move(jacobians), std::vector<float>(n, 1.0f), std::vector<float>(n, 1.0f),
                    std::vector<float>(n, 1.0f));
}

}  // namespace corvelian
