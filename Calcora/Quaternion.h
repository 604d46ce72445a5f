#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Tessel/NumberText.h"

namespace calcora {

// Trigonometry in the element's own precision; 0 for element types without it.
template <std::floating_point T>
T genericCos(T x) {
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
        return std::cos(x);
    else
        return T(0);
}
template <std::floating_point T>
T genericSin(T x) {
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
        return std::sin(x);
    else
        return T(0);
}
template <std::floating_point T>
T genericAtan2(T y, T x) {
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
        return std::atan2(y, x);
    else
        return T(0);
}
template <std::floating_point T>
T genericAcos(T x) {
    if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
        return std::acos(x);
    else
        return T(0);
}

// A rotation: vector part (q0, q1, q2) and scalar part q3. Never normalised.
template <std::floating_point T>
struct Quaternion {
    T q0 = 0;
    T q1 = 0;
    T q2 = 0;
    T q3 = 0;

    Quaternion() = default;
    Quaternion(T x, T y, T z, T w) : q0(x), q1(y), q2(z), q3(w) {}

    // The rotation by angle (radians) about axis, whose length is divided out.
    // Missing axis elements count as 0; an axis of length 0 gives NaN in the vector part.
    Quaternion(const std::vector<T>& axis, T angle) {
        const T a0 = axis.size() > 0 ? axis[0] : T(0);
        const T a1 = axis.size() > 1 ? axis[1] : T(0);
        const T a2 = axis.size() > 2 ? axis[2] : T(0);
        const T n = std::sqrt((a0 * a0 + a1 * a1) + a2 * a2);
        const T h = angle / T(2);
        const T s = genericSin(h);
        const T c = genericCos(h);
        q0 = (s * a0) / n;
        q1 = (s * a1) / n;
        q2 = (s * a2) / n;
        q3 = c;
    }

    Quaternion conjugate() const { return {-q0, -q1, -q2, q3}; }

    // The Hamilton product this * b (scalar last).
    Quaternion product(const Quaternion& b) const {
        const Quaternion& a = *this;
        return {b.q3 * a.q0 + b.q2 * a.q1 - b.q1 * a.q2 + b.q0 * a.q3,
                -b.q2 * a.q0 + b.q3 * a.q1 + b.q0 * a.q2 + b.q1 * a.q3,
                b.q1 * a.q0 - b.q0 * a.q1 + b.q3 * a.q2 + b.q2 * a.q3,
                -b.q0 * a.q0 - b.q1 * a.q1 - b.q2 * a.q2 + b.q3 * a.q3};
    }

    // For a unit quaternion, the vector part of conj(q)·(v, 0)·q: the inverse of
    // the rotation it was built from. No result unless v has exactly three elements.
    std::optional<std::vector<T>> tryRotate(const std::vector<T>& v) const {
        if (v.size() != 3) return std::nullopt;
        const T x = q0, y = q1, z = q2, w = q3;
        const T half = T(0.5);
        return std::vector<T>{
            T(2) * (((w * w + x * x) - half) * v[0] + (x * y + z * w) * v[1] + (x * z - y * w) * v[2]),
            T(2) * ((x * y - z * w) * v[0] + ((w * w + y * y) - half) * v[1] + (y * z + x * w) * v[2]),
            T(2) * ((x * z + y * w) * v[0] + (y * z - x * w) * v[1] + ((w * w + z * z) - half) * v[2])};
    }

    // tryRotate's result, or an empty array.
    std::vector<T> rotate(const std::vector<T>& v) const {
        auto r = tryRotate(v);
        return r ? std::move(*r) : std::vector<T>{};
    }

    std::vector<std::vector<T>> rotationMatrix() const {
        const T x = q0, y = q1, z = q2, w = q3;
        const T one = T(1), two = T(2);
        return {{(two * w * w + two * x * x) - one, two * x * y + two * w * z, two * x * z - two * y * w},
                {two * x * y - two * w * z, (two * w * w + two * y * y) - one, two * y * z + two * x * w},
                {two * x * z + two * y * w, two * y * z - two * x * w, (two * w * w + two * z * z) - one}};
    }

    // z-x-z angles [φ, θ, ψ] of the rotation matrix; θ is NaN when rounding puts
    // M[2][2] outside [−1, 1].
    std::vector<T> eulerAngles() const {
        const auto m = rotationMatrix();
        return {genericAtan2(m[2][0], -m[2][1]), genericAcos(m[2][2]), genericAtan2(m[0][2], m[1][2])};
    }

    // "(q0, q1, q2, q3)" with the shortest text of each component ("1.0", "0.70710677").
    std::string description() const {
        return "(" + tessel::shortestText(q0) + ", " + tessel::shortestText(q1) + ", " + tessel::shortestText(q2) +
               ", " + tessel::shortestText(q3) + ")";
    }

    friend bool operator==(const Quaternion& a, const Quaternion& b) {
        return a.q0 == b.q0 && a.q1 == b.q1 && a.q2 == b.q2 && a.q3 == b.q3;
    }
    friend Quaternion operator*(const Quaternion& a, const Quaternion& b) { return a.product(b); }
};

// The free form: the quaternion, then the vector.
template <std::floating_point T>
std::vector<T> rotate(const Quaternion<T>& q, const std::vector<T>& v) {
    return q.rotate(v);
}

}  // namespace calcora
