#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/model/Ion.h"

// The packed form of a simulation's ions: 33 parallel columns, one element per
// ion, vectors split into their components, the columns a simulation does not use
// left empty. Weight, dj, dr and dn are not kept.
namespace corvelian {

// A column of optional floats as packed: empty when its condition is off;
// otherwise one entry per ion, absent where the ion has no value.
using PackedOptionalColumn = std::vector<std::optional<float>>;

struct IonContainer {
    std::vector<std::uint32_t> id;
    std::vector<float> xLaunchVelocity;
    std::vector<float> yLaunchVelocity;
    std::vector<float> zLaunchVelocity;
    std::vector<float> launchSpeed;
    std::vector<float> launchEnergy;
    std::vector<float> azimuth;
    std::vector<float> elevation;
    std::vector<float> timeOfFlight;
    PackedOptionalColumn timeAtTurn;
    PackedOptionalColumn xpositionAtTurn;
    PackedOptionalColumn yPositionAtTurn;
    PackedOptionalColumn zPositionAtTurn;
    PackedOptionalColumn timeAtXPlaneCrossing;
    PackedOptionalColumn timeAtYPlaneCrossing;
    PackedOptionalColumn timeAtZPlaneCrossing;
    PackedOptionalColumn yXPlaneCrossingPoint;
    PackedOptionalColumn zXPlaneCrossingPoint;
    PackedOptionalColumn xYPlaneCrossingPoint;
    PackedOptionalColumn zYPlaneCrossingPoint;
    PackedOptionalColumn xZPlaneCrossingPoint;
    PackedOptionalColumn yZPlaneCrossingPoint;
    std::vector<float> xImpactPosition;
    std::vector<float> yImpactPosition;
    std::vector<float> zImpactPosition;
    std::vector<float> xImpactVelocity;
    std::vector<float> yImpactVelocity;
    std::vector<float> zImpactVelocity;
    std::vector<float> impactEnergy;
    std::vector<EndOfLife> endOfLife;
    std::vector<ImpactSite> impactSite;
    std::vector<bool> isHittingSensor;
    std::vector<float> jacobian;

    // The keys of the 33 columns, in the order they are written and read.
    static const std::array<const char*, 33>& keys();

    // The number of ions: the length of "id".
    std::size_t count() const { return id.size(); }

    // Fails with IonContainerError when a column the ions need is shorter than
    // "id" (the always-filled columns, and every conditional column that is
    // filled). Longer columns are allowed; their extra elements are not read.
    void validate() const;

    // The ion at index i (0 ... count()-1) with weight, dj, dr and dn 1 and boxes
    // of its own. Call validate() first for a container from outside.
    Ion ion(std::size_t i) const;

    // All ions, built column by column (validated first). The columns are moved
    // out of the container, which is left empty.
    IonArray takeIons();
};

// A container that cannot be packed or unpacked: an ion whose vectors lack
// components or whose id does not fit, a column shorter than "id".
class IonContainerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Packs the ions; the flags switch on the turning columns and the columns of
// each crossing plane. Every ion needs three components of launch velocity,
// impact position and impact velocity, an id in 0 ... 4,294,967,295, and a
// turning position of three and crossing points of two components or none;
// an ion that breaks this fails with IonContainerError naming it.
IonContainer makeIonContainer(const IonArray& ions, bool hasTurningData, bool xPlane, bool yPlane, bool zPlane);

}  // namespace corvelian
