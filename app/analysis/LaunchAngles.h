#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "app/analysis/AnalysisSupport.h"

// The launch angles of one velocity w (in the target's frame) of speed s, in
// tenths of a degree rounded half away from zero, stored in radians.
//
// elevationOf and azimuthOf compute them as defined: with the library's
// single-precision acos and atan2. fastAzimuthOf gives the same floats for
// every input, mostly without the library's atan2 (the slowest step): an
// estimate of the unrounded tenths within 0.002 of the defined value (the
// estimate is within 6e-7 rad; the defined value within a few units in the last
// place of the exact angle for a library atan2 of that accuracy) decides the
// rounding whenever it lies more than 0.01 from a half, and the defined
// arithmetic runs for the few values closer to a half or to 0, and for parts
// outside the normal floats.
namespace corvelian::analysis {

inline float elevationOf(float w0, float s) {
    float c = w0 / s;
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    const float e = std::round((kHalfPi - std::acos(c)) * kDegreesPerRadian * 10);
    return e == 1800 ? kHalfTurn : e / 10 * kRadiansPerDegree;
}

inline float azimuthOf(float w1, float w2) {
    const float r = std::sqrt(w1 * w1 + w2 * w2);
    if (!(r > 0)) return 0;
    const float a = std::round(std::atan2(w1 / r, w2 / r) * kDegreesPerRadian * 10);
    return a == 1800 ? kHalfTurn : a / 10 * kRadiansPerDegree;
}

namespace detail {

// atan2(y, x) within 6e-7 for finite y and x, not both 0, without branches:
// atan of the ratio of the smaller to the larger part by an odd polynomial of
// degree 13 (a least-squares fit on [0, 1] weighted toward the largest error,
// made once with numpy), then the octant.
inline float atan2Estimate(float y, float x) {
    const float ay = std::fabs(y), ax = std::fabs(x);
    const float t = std::min(ay, ax) / std::max(ay, ax);
    const float u = t * t;
    float p = 0.00681136641651392f;
    p = p * u - 0.03360285237431526f;
    p = p * u + 0.07962199300527573f;
    p = p * u - 0.1323324292898178f;
    p = p * u + 0.19807787239551544f;
    p = p * u - 0.33317363262176514f;
    p = p * u + 0.9999961256980896f;
    float a = t * p;
    a = ay > ax ? std::numbers::pi_v<float> / 2 - a : a;
    a = std::signbit(x) ? std::numbers::pi_v<float> - a : a;
    return std::copysign(a, y);
}

// The whole number nearest to an estimate of tenths, with the estimate's sign;
// NaN when the estimate lies within 0.01 of a half or of 0 (where the sign of a
// zero result depends on the exact value) or is not finite: then the defined
// arithmetic decides.
inline float decidedTenths(float tenths) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (!(std::fabs(tenths) >= 0.01f && std::fabs(tenths) < 4000)) return nan;
    const float shifted = tenths + 4096.0f;  // positive: truncation is floor
    const auto whole = static_cast<std::int32_t>(shifted);
    const float fraction = shifted - static_cast<float>(whole);
    if (std::fabs(fraction - 0.5f) < 0.01f) return nan;
    return std::copysign(static_cast<float>(whole - 4096 + (fraction > 0.5f ? 1 : 0)), tenths);
}

inline constexpr float kTenthsPerRadian = kDegreesPerRadian * 10;

}  // namespace detail

inline float fastAzimuthOf(float w1, float w2) {
    const float sum = w1 * w1 + w2 * w2;
    if (!(sum > 0)) return 0;  // as azimuthOf: no in-plane part
    // Parts whose squares leave the normal floats: the defined arithmetic.
    if (!(sum >= std::numeric_limits<float>::min() && sum <= std::numeric_limits<float>::max()))
        return azimuthOf(w1, w2);
    // atan2(w1/r, w2/r) is atan2(w1, w2) up to the roundings of the two quotients.
    const float a = detail::decidedTenths(detail::atan2Estimate(w1, w2) * detail::kTenthsPerRadian);
    if (std::isnan(a)) return azimuthOf(w1, w2);
    return a == 1800 ? kHalfTurn : a / 10 * kRadiansPerDegree;
}

}  // namespace corvelian::analysis
