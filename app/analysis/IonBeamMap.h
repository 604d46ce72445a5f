#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace corvelian {

// The planes an ion-beam map can show: the ion sensor or one of the three
// crossing planes, by integer code.
enum class IonBeamMap : int { ionSensor = 0, xPlane = 1, yPlane = 2, zPlane = 3 };

// The four maps in code order.
inline constexpr std::array<IonBeamMap, 4> allIonBeamMaps = {IonBeamMap::ionSensor, IonBeamMap::xPlane,
                                                             IonBeamMap::yPlane, IonBeamMap::zPlane};

constexpr int code(IonBeamMap map) {
    return static_cast<int>(map);
}

// The map of a code 0 to 3; none for any other integer.
constexpr std::optional<IonBeamMap> ionBeamMapFromCode(long long code) {
    if (code < 0 || code > 3) return std::nullopt;
    return static_cast<IonBeamMap>(code);
}

// "Ion Sensor", "x-Plane", "y-Plane", "z-Plane".
constexpr std::string_view description(IonBeamMap map) {
    switch (map) {
        case IonBeamMap::ionSensor: return "Ion Sensor";
        case IonBeamMap::xPlane: return "x-Plane";
        case IonBeamMap::yPlane: return "y-Plane";
        case IonBeamMap::zPlane: return "z-Plane";
    }
    return "";
}

}  // namespace corvelian
