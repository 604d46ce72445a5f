/*
 * Compares two instrument geometries field by field, the electrodes' types included, so a grid
 * changed only in its type makes the geometries unequal.
 */
#include "app/model/ProjectSettings.h"

namespace corvelian {

namespace {

bool sameElectrode(const DiskElectrode& a, const DiskElectrode& b) {
    return a == b && a.type == b.type;
}

bool sameElectrode(const std::optional<DiskElectrode>& a, const std::optional<DiskElectrode>& b) {
    // With at least one side absent, the two match only when both are; past this line both hold a
    // value and can be dereferenced.
    if (!a || !b) return a.has_value() == b.has_value();
    return sameElectrode(*a, *b);
}

}  // namespace

bool operator==(const InstrumentGeometry& a, const InstrumentGeometry& b) {
    return sameElectrode(a.target, b.target) && sameElectrode(a.ionSensor, b.ionSensor) &&
           a.ionSensorResponseTime == b.ionSensorResponseTime &&
           sameElectrode(a.accelerationGrid, b.accelerationGrid) && sameElectrode(a.reflectronGrid, b.reflectronGrid) &&
           sameElectrode(a.ionGrid, b.ionGrid) && a.xPlanePosition == b.xPlanePosition &&
           a.yPlanePosition == b.yPlanePosition && a.zPlanePosition == b.zPlanePosition;
}

}  // namespace corvelian
