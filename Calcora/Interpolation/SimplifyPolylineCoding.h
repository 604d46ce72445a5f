#pragma once

#include "Calcora/Interpolation/SimplifyPolyline.h"
#include "platform/PropertyListCoder.h"

// Stored as the raw value; a value that is no case fails to decode as data corrupted.
template <>
struct platform::Coding<calcora::SimplifyPolyline::Method>
    : platform::CodeEnumCoding<
          calcora::SimplifyPolyline::Method, calcora::SimplifyPolyline::Method::radialDistance,
          calcora::SimplifyPolyline::Method::douglasPeucker, calcora::SimplifyPolyline::Method::lang,
          calcora::SimplifyPolyline::Method::opheim, calcora::SimplifyPolyline::Method::reumannWitkam,
          calcora::SimplifyPolyline::Method::nthPoint, calcora::SimplifyPolyline::Method::maxInWindow,
          calcora::SimplifyPolyline::Method::absoluteMaxInWindow> {
    static constexpr std::string_view typeName = "SimplifyPolyline.Method";
};
