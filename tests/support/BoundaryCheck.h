#pragma once

// Only for tests that link the application's model.

#include "app/model/Geometry.h"

namespace testsupport {

// Whether two map ranges have the same corners.
inline bool sameBoundary(const corvelian::Boundary& a, const corvelian::Boundary& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

}  // namespace testsupport
