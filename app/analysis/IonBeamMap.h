#pragma once

namespace corvelian {

// The planes an ion-beam map can show: the ion sensor or one of the three
// crossing planes.
enum class IonBeamMap { ionSensor, xPlane, yPlane, zPlane };

}  // namespace corvelian
