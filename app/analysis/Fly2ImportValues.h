#pragma once

#include <QString>
#include <optional>
#include <string>

#include "app/common/AppError.h"

// The numbers a Fly2 import takes from its sheet rather than from the
// recording, and which of them a new simulation can take.
namespace corvelian {

// In the order of the sheet's rows.
enum class Fly2ImportValue { mass, accelerationVoltage, reflectronVoltage, energyStep, azimuthStep, elevationStep };

// The sheet's name of the value: "Ion Mass", "Acceleration Voltage", "Reflectron
// Voltage", "Energy Grid", "Azimuth Grid", "Elevation Grid".
QString fly2ImportValueName(Fly2ImportValue which);

// Whether a number suits the value: a voltage any finite number; the mass and
// the three grid steps a finite number above 0 (they divide and scale the
// launch grid and the weights, where 0, a negative step or NaN leaves every
// weight NaN).
bool fly2ImportValueFits(Fly2ImportValue which, float value);
// What fitting means: "must be a finite number" or "must be a positive number".
const char* fly2ImportValueRule(Fly2ImportValue which);

// A value that does not suit; the alert's message, e.g. "Ion Mass must be a
// positive number, not 0".
class Fly2ImportValueError final : public DescribedError {
public:
    Fly2ImportValueError(Fly2ImportValue which, float value);

    Fly2ImportValue which() const { return which_; }
    QString description() const override;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Fly2ImportValue which_;
    float value_;
    std::string what_;
};

// The first of the six values, in the order of the sheet's rows, that does not
// suit; none when all do.
std::optional<Fly2ImportValueError> checkFly2ImportValues(float mass, float accelerationVoltage,
                                                          float reflectronVoltage, float energyStep, float azimuthStep,
                                                          float elevationStep);

}  // namespace corvelian
