#pragma once

#include <cmath>
#include <vector>

namespace corvelian {

// The single-precision rotation a disc electrode derives from its direction:
// q3 is the scalar part, (q0, q1, q2) the vector part.
struct Quaternion {
    float q0 = 0;
    float q1 = 0;
    float q2 = 0;
    float q3 = 1;

    // sin(θ/2)·a/|a| and cos(θ/2) for the first three components of axis a; a zero
    // axis gives NaN in the vector part.
    static Quaternion fromAxisAngle(const std::vector<float>& a, float angle) {
        const float norm = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const float s = std::sin(angle / 2);
        return Quaternion{s * a[0] / norm, s * a[1] / norm, s * a[2] / norm, std::cos(angle / 2)};
    }

    // 2·M·v for a three-component v (the inverse of the rotation the quaternion
    // stands for); the empty array for any other length.
    std::vector<float> rotate(const std::vector<float>& v) const {
        if (v.size() != 3) return {};
        const float x = q0, y = q1, z = q2, w = q3;
        const float m00 = w * w + x * x - 0.5f, m01 = x * y + w * z, m02 = x * z - w * y;
        const float m10 = x * y - w * z, m11 = w * w + y * y - 0.5f, m12 = y * z + w * x;
        const float m20 = x * z + w * y, m21 = y * z - w * x, m22 = w * w + z * z - 0.5f;
        return {2 * (m00 * v[0] + m01 * v[1] + m02 * v[2]), 2 * (m10 * v[0] + m11 * v[1] + m12 * v[2]),
                2 * (m20 * v[0] + m21 * v[1] + m22 * v[2])};
    }
};

}  // namespace corvelian
