/*
 * Checks the numbers typed into the import sheet and words the complaint about one that does not
 * suit. checkFly2ImportValues pairs each number with its enum value and asks fly2ImportValueFits
 * about them in turn; the first misfit becomes a Fly2ImportValueError, whose message joins the
 * value's name, its rule and the number. The test and the rule's wording both branch on isVoltage,
 * which keeps them in step.
 */
#include "app/analysis/Fly2ImportValues.h"

#include <array>
#include <cmath>

#include "Tessel/NumberText.h"

namespace corvelian {

namespace {

bool isVoltage(Fly2ImportValue which) {
    return which == Fly2ImportValue::accelerationVoltage || which == Fly2ImportValue::reflectronVoltage;
}

}  // namespace

QString fly2ImportValueName(Fly2ImportValue which) {
    switch (which) {
        case Fly2ImportValue::mass:
            return QStringLiteral("Ion Mass");
        case Fly2ImportValue::accelerationVoltage:
            return QStringLiteral("Acceleration Voltage");
        case Fly2ImportValue::reflectronVoltage:
            return QStringLiteral("Reflectron Voltage");
        case Fly2ImportValue::energyStep:
            return QStringLiteral("Energy Grid");
        case Fly2ImportValue::azimuthStep:
            return QStringLiteral("Azimuth Grid");
        case Fly2ImportValue::elevationStep:
            return QStringLiteral("Elevation Grid");
    }
    return {};
}

// isfinite is needed besides the comparison, since infinity is above 0. A voltage of 0 or -500
// fits; an energy step of 0 does not.
bool fly2ImportValueFits(Fly2ImportValue which, float value) {
    return std::isfinite(value) && (isVoltage(which) || value > 0);
}

const char* fly2ImportValueRule(Fly2ImportValue which) {
    return isVoltage(which) ? "must be a finite number" : "must be a positive number";
}

// The message is built once both members it reads are set, and kept so that what() can return a
// pointer to it.
Fly2ImportValueError::Fly2ImportValueError(Fly2ImportValue which, float value) : which_(which), value_(value) {
    what_ = description().toStdString();
}

QString Fly2ImportValueError::description() const {
    return fly2ImportValueName(which_) + QLatin1Char(' ') + QLatin1String(fly2ImportValueRule(which_)) +
           QStringLiteral(", not ") + QString::fromStdString(tessel::shortestText(value_));
}

// The six parameters are all floats, so swapped arguments compile and blame the wrong row.
std::optional<Fly2ImportValueError> checkFly2ImportValues(float mass, float accelerationVoltage,
                                                          float reflectronVoltage, float energyStep, float azimuthStep,
                                                          float elevationStep) {
    const std::array<std::pair<Fly2ImportValue, float>, 6> values{{
        {Fly2ImportValue::mass, mass},
        {Fly2ImportValue::accelerationVoltage, accelerationVoltage},
        {Fly2ImportValue::reflectronVoltage, reflectronVoltage},
        {Fly2ImportValue::energyStep, energyStep},
        {Fly2ImportValue::azimuthStep, azimuthStep},
        {Fly2ImportValue::elevationStep, elevationStep},
    }};
    // The array's order decides which error is told: with a mass of 0 and an energy step of -1,
    // only the mass is reported.
    for (const auto& [which, value] : values) {
        if (!fly2ImportValueFits(which, value)) return Fly2ImportValueError(which, value);
    }
    return std::nullopt;
}

}  // namespace corvelian
