/*
 * Converts stored double components to a Qt colour, narrowing them to float after the clamp.
 */
#include "Tessel/PlatformColor.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

float paintable(double component) {
    // NaN compares false with both bounds, so clamping alone would not replace it.
    if (std::isnan(component)) return 0.0f;
    return static_cast<float>(std::clamp(component, 0.0, 1.0));
}

}  // namespace

QColor PlatformColor::toQColor() const {
    return QColor::fromRgbF(paintable(red), paintable(green), paintable(blue), paintable(alpha));
}

}  // namespace tessel
