/*
 * Decides whether an ion's end point lies on a flat disc, expresses points in the disc's plane,
 * and assigns points to the cells of a rectangular map. A DiskElectrode derives its rotation and
 * its rotated centre once, in the constructor; discCoordinates reads them, while isHit and
 * isHittingPlane work directly from location and direction. Vectors that are too short give NaN,
 * cell 0 or sums over the common length.
 */
#include "app/model/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvelian {

// The enumeration's underlying type can hold any 64-bit number, so the range is tested before the
// cast. A new case needs the upper bound raised with it.
std::optional<ElectrodeType> electrodeTypeFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 1) return std::nullopt;
    return static_cast<ElectrodeType>(raw);
}

std::optional<SpectrometerType> spectrometerTypeFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<SpectrometerType>(raw);
}

QString description(ElectrodeType value) {
    switch (value) {
        case ElectrodeType::solid: return QStringLiteral("Solid");
        case ElectrodeType::grid: return QStringLiteral("Grid");
    }
    return {};
}

QString description(SpectrometerType value) {
    switch (value) {
        case SpectrometerType::linear: return QStringLiteral("Linear");
        case SpectrometerType::reflectron: return QStringLiteral("Reflectron");
        case SpectrometerType::largeAreaReflectron: return QStringLiteral("Large Area Reflectron");
    }
    return {};
}

// The cases stand in the order of their raw values, and the static array keeps the returned
// reference valid after the call.
const std::array<ElectrodeType, 2>& allElectrodeTypeCases() {
    static const std::array<ElectrodeType, 2> cases{ElectrodeType::solid, ElectrodeType::grid};
    return cases;
}

const std::array<SpectrometerType, 3>& allSpectrometerTypeCases() {
    static const std::array<SpectrometerType, 3> cases{SpectrometerType::linear, SpectrometerType::reflectron,
                                                       SpectrometerType::largeAreaReflectron};
    return cases;
}

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Dot product over the common length of the two arrays.
float dot(const std::vector<float>& a, const std::vector<float>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

std::vector<float> difference(const std::vector<float>& a, const std::vector<float>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::vector<float> d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = a[i] - b[i];
    return d;
}

// a + s·b over the common length.
std::vector<float> addScaled(const std::vector<float>& a, float s, const std::vector<float>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::vector<float> r(n);
    for (std::size_t i = 0; i < n; ++i) r[i] = a[i] + s * b[i];
    return r;
}

std::vector<float> scaled(float s, const std::vector<float>& a) {
    std::vector<float> r(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) r[i] = s * a[i];
    return r;
}

}  // namespace

DiskElectrode::DiskElectrode(ElectrodeType type, std::vector<float> location, std::vector<float> direction,
                             float radius)
    : type(type), location(std::move(location)), direction(std::move(direction)), radius(radius) {
    // The parameters hide the members and have been moved from, so the body must read both vectors
    // through this.
    const auto& d = this->direction;
    if (d.size() < 3) {
        // No frame can be derived: every rotation with it gives NaN.
        transform_ = calcora::Quaternion<float>(kNaN, kNaN, kNaN, kNaN);
    } else if (d[1] == 0 && d[2] == 0 && d[0] != 0) {
        // Along x the axis [0, -d2, d1] vanishes, and a typed direction need not
        // have length 1: facing +x the frame is the identity, facing -x half a
        // turn about y takes the direction onto +x.
        transform_ = d[0] > 0 ? calcora::Quaternion<float>(0, 0, 0, 1)
                              : calcora::Quaternion<float>(std::vector<float>{0, 1, 0}, std::acos(-1.0f));
    } else {
        // The angle is that of the unit normal along the direction. A direction
        // of length 1 to within rounding (as the recordings give it) keeps its
        // own cosine, so its frame stays the same to the last bit.
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A typed direction [3, 4, 0] has length 5 and cosine 0.6; acos of the raw 3 would be NaN.
        // The clamp catches a quotient that rounding pushes just past 1.
        const float cosine = std::abs(length - 1.0f) <= 1e-6f ? d[0] : std::clamp(d[0] / length, -1.0f, 1.0f);
        transform_ = calcora::Quaternion<float>(std::vector<float>{0, -d[2], d[1]}, std::acos(cosine));
    }
    // This needs the finished transform_. Neither value follows a later write to location or
    // direction, so a moved or turned disc has to be constructed anew.
    locationInDiscCoordinates_ = transform_.rotate(this->location);
}

std::vector<float> DiskElectrode::discCoordinates(const std::vector<float>& point) const {
    if (point.size() < 3 || location.size() < 3) return {kNaN, kNaN};
    // Facing exactly +x, the disc's axes are y and z themselves and no rotation is needed: centre
    // [50, 10, 20] and point [50, 13, 24] give [3, 4].
    if (direction == std::vector<float>{1, 0, 0}) return {point[1] - location[1], point[2] - location[2]};
    const std::vector<float> r = transform_.rotate(point);
    const std::vector<float>& c = locationInDiscCoordinates_;
    if (r.size() < 3 || c.size() < 3) return {kNaN, kNaN};
    // r[0] is the position along the normal and is dropped, so a point off the plane is projected
    // onto it.
    return {r[1] - c[1], r[2] - c[2]};
}

bool DiskElectrode::isHit(const std::vector<float>& position, const std::vector<float>& velocity) const {
    if (std::min(velocity.size(), direction.size()) == 0) return false;
    const float d = dot(velocity, direction);
    // An arriving ion moves against the normal. Zero means flight parallel to the plane, which
    // would divide by zero below.
    if (d >= 0) return false;
    // t is the flight time to the plane, negative when the ion has already passed it. Plane
    // through 0 with normal [1, 0, 0], position [0.1, 3, 0], velocity [−2, 0, 0]: t = −0.1 / −2 =
    // 0.05.
    const float t = dot(difference(location, position), direction) / d;
    const std::vector<float> step = scaled(t, velocity);
    // The limit is 0.15 squared, which saves a root. The distance is measured along the flight
    // path, so a grazing ion has to end closer to the plane than a head-on one.
    if (dot(step, step) > 0.0225f) return false;
    const std::vector<float> q = addScaled(position, t, velocity);
    const std::vector<float> fromCentre = difference(q, location);
    // q is the point where the path crosses the plane; a point on the rim counts as a hit.
    return dot(fromCentre, fromCentre) <= radius * radius;
}

bool DiskElectrode::isHittingPlane(const std::vector<float>& position, const std::vector<float>& velocity) const {
    if (std::min(velocity.size(), direction.size()) == 0) return false;
    const float d = dot(velocity, direction);
    if (d >= 0) return false;
    const float t = dot(difference(location, position), direction) / d;
    const std::vector<float> step = scaled(t, velocity);
    return dot(step, step) < 0.0225f;
}

bool operator==(const DiskElectrode& a, const DiskElectrode& b) {
    return a.location == b.location && a.radius == b.radius && a.direction == b.direction;
}

namespace {

std::int64_t cellIndex(float value) {
    if (!(value > 0)) return 0;  // negative, zero and NaN
    // The limit lies just below 2^63, from where the conversion to a 64-bit integer would be
    // undefined. Infinity ends here too.
    if (value >= 9.2e18f) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value);
}

}  // namespace

float cellAlong(float p, float lo, float hi, float cells) {
    const float offset = p - lo;
    const float width = hi - lo;
    if (std::isinf(offset) || std::isinf(width)) {
        if (!std::isfinite(p) || !std::isfinite(lo) || !std::isfinite(hi)) return std::floor(offset / width * cells);
        // From −3e38 to 3e38 with 100 cells, p = 0 gives part 0.5 and cell 50; in single precision
        // the width would be infinite and the cell 0.
        const double part = (static_cast<double>(p) - lo) / (static_cast<double>(hi) - lo);
        return static_cast<float>(std::floor(part * cells));
    }
    return std::floor(offset / width * cells);
}

std::array<std::int64_t, 2> Boundary::cell(const std::vector<float>& point, float cells) const {
    if (point.size() < 2) return {0, 0};
    // In the default range with 100 cells, the point [150, 0] falls in cell [25, 50]. A point on
    // the upper edge x1 gets index 100, one past the last cell, so callers check the upper end.
    return {cellIndex(cellAlong(point[0], x0, x1, cells)), cellIndex(cellAlong(point[1], y0, y1, cells))};
}

}  // namespace corvelian
