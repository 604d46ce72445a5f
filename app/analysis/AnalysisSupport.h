#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Tessel/NumberText.h"
#include "app/model/Geometry.h"
#include "app/model/Ion.h"
#include "app/common/Log.h"

// Helpers shared by the analysis steps (not part of the library's interface).
namespace corvelian::analysis {

// The constants of the angle arithmetic, in single precision as the stored
// results depend on them.
inline constexpr float kDegreesPerRadian = 57.295784f;  // not the float nearest 180/π (57.29578)
inline constexpr float kRadiansPerDegree = 0.017453292f;
inline constexpr float kHalfPi = 1.5707963f;      // one unit in the last place below the float π/2
inline constexpr float kRightAngle = 1.5707964f;  // the float π/2: ±90° as the directions write it
inline constexpr float kHalfTurn = -3.1415925f;   // an angle of exactly 180.0°, stored as −180°
inline constexpr float kPi = 3.1415925f;
inline constexpr float kFullSphere = 12.56637f;  // 4π

// An angle in radians as whole degrees, rounded half away from zero.
inline float wholeDegrees(float radians) {
    return std::round(radians * kDegreesPerRadian);
}

// Component k of ion i's vector; a component the ion does not have counts as 0.
template <std::size_t N>
float component(const VecColumn<N>& column, std::size_t i, std::size_t k) {
    if (column.size.empty() || k >= column.size[i]) return 0.0f;
    return column.component[k][i];
}

// Whether every one of n ions has all N components of the vector.
template <std::size_t N>
bool isComplete(const VecColumn<N>& column, std::size_t n) {
    if (n == 0) return true;
    if (column.size.size() != n) return false;
    std::uint8_t all = N;
    for (std::size_t i = 0; i < n; ++i)
        all &= column.size[i] == N ? N : 0;
    return all == N;
}

inline std::string text(float value) {
    return tessel::shortestText(value);
}

// The simulation channel's five functions.
inline void logVerbose(const std::string& message) {
    logging::logVerbose(LogChannel::Simulation, message);
}
inline void logMessage(const std::string& message, std::string_view function, long line) {
    logging::logMessage(LogChannel::Simulation, message, function, line);
}
inline void logInfo(const std::string& message) {
    logging::logInfo(LogChannel::Simulation, message);
}
inline void logWarning(const std::string& message, std::string_view function, long line) {
    logging::logWarning(LogChannel::Simulation, message, function, line);
}
inline void logError(const std::string& message, std::string_view function, long line) {
    logging::logError(LogChannel::Simulation, message, function, line);
}
inline bool admits(LogMessageLevel level) {
    return logging::admits(level);
}

// The rotation a disc's transform applies to a vector, taken apart so a whole
// column can be rotated without building a vector per ion. rotate(v) computes
// exactly what the quaternion's rotate gives for a three-component v.
class DiscRotation {
public:
    explicit DiscRotation(const DiskElectrode& disc) {
        const auto& q = disc.transform();
        const float x = q.q0, y = q.q1, z = q.q2, w = q.q3;
        m_[0][0] = w * w + x * x - 0.5f;
        m_[0][1] = x * y + w * z;
        m_[0][2] = x * z - w * y;
        m_[1][0] = x * y - w * z;
        m_[1][1] = w * w + y * y - 0.5f;
        m_[1][2] = y * z + w * x;
        m_[2][0] = x * z + w * y;
        m_[2][1] = y * z - w * x;
        m_[2][2] = w * w + z * z - 0.5f;
    }
    void rotate(float v0, float v1, float v2, float out[3]) const {
        for (int r = 0; r < 3; ++r)
            out[r] = 2 * (m_[r][0] * v0 + m_[r][1] * v1 + m_[r][2] * v2);
    }

private:
    float m_[3][3];
};

}  // namespace corvelian::analysis
