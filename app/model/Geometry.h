#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Calcora/Quaternion.h"

// The instrument's geometry: flat circular discs (target, ion sensor, grids) and
// the rectangular ranges of the 2-D maps.
namespace corvelian {

enum class ElectrodeType : std::int64_t { solid = 0, grid = 1 };
enum class SpectrometerType : std::int64_t { linear = 0, reflectron = 1, largeAreaReflectron = 2 };

std::optional<ElectrodeType> electrodeTypeFromRawValue(std::int64_t raw);
std::optional<SpectrometerType> spectrometerTypeFromRawValue(std::int64_t raw);
inline std::int64_t rawValue(ElectrodeType value) { return static_cast<std::int64_t>(value); }
inline std::int64_t rawValue(SpectrometerType value) { return static_cast<std::int64_t>(value); }
QString description(ElectrodeType value);
QString description(SpectrometerType value);
const std::array<ElectrodeType, 2>& allElectrodeTypeCases();
const std::array<SpectrometerType, 3>& allSpectrometerTypeCases();

// One disc electrode. The frame of the disc has its x axis along direction; its y
// and z axes span the disc's plane. transform and locationInDiscCoordinates are
// derived by the constructor and never stored.
class DiskElectrode {
public:
    DiskElectrode(ElectrodeType type, std::vector<float> location, std::vector<float> direction, float radius);

    ElectrodeType type;
    std::vector<float> location;   // centre, mm
    std::vector<float> direction;  // unit normal, pointing toward the side the ions come from
    float radius;

    const calcora::Quaternion<float>& transform() const { return transform_; }
    const std::vector<float>& locationInDiscCoordinates() const { return locationInDiscCoordinates_; }

    // A 3-D point as [u, v] in the disc's plane, relative to its centre.
    std::vector<float> discCoordinates(const std::vector<float>& point) const;
    // Whether an ion that ended at position moving with velocity hit the disc.
    bool isHit(const std::vector<float>& position, const std::vector<float>& velocity) const;
    // Whether it ended on the disc's plane (within 0.15 mm, any distance from the centre).
    bool isHittingPlane(const std::vector<float>& position, const std::vector<float>& velocity) const;

    // Equal when location, direction and radius are equal element by element; the
    // type and the derived values are not compared.
    friend bool operator==(const DiskElectrode& a, const DiskElectrode& b);

private:
    calcora::Quaternion<float> transform_;
    std::vector<float> locationInDiscCoordinates_;
};

// A rectangular map range [x0, x1] x [y0, y1], mm.
struct Boundary {
    float x0 = 100;
    float y0 = -100;
    float x1 = 300;
    float y1 = 100;

    // The cell [i, j] of a point (at least two components) for n cells per axis;
    // indices below 0 become 0, there is no upper clamp.
    std::array<std::int64_t, 2> cell(const std::vector<float>& point, float cells) const;

    friend bool operator==(const Boundary& a, const Boundary& b) = default;
};

// floor((p - lo) / (hi - lo) * cells), the unclamped cell of p along one axis
// of a range, in single precision; where a difference overflows it (a range
// from -3e38 to 3e38 is wider than the largest float), in double precision,
// so that a point within such a range is not put at its low end.
float cellAlong(float p, float lo, float hi, float cells);

// The default map range of every new project and new simulation.
inline Boundary defaultBoundary() { return Boundary{100, -100, 300, 100}; }

}  // namespace corvelian
