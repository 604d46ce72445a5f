#pragma once

#include "app/analysis/IonBeamMap.h"
#include "platform/PropertyListCoder.h"

// Stored as its integer code; a code outside 0 to 3 fails to decode as data corrupted.
template <>
struct platform::Coding<corvelian::IonBeamMap>
    : platform::CodeEnumCoding<corvelian::IonBeamMap, corvelian::IonBeamMap::ionSensor, corvelian::IonBeamMap::xPlane,
                               corvelian::IonBeamMap::yPlane, corvelian::IonBeamMap::zPlane> {
    static constexpr std::string_view typeName = "IonBeamMap";
};
