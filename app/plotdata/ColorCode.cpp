/*
 * Turns a colour code into its picker text, into one value per ion, and to and from the integer
 * kept in the preferences. The Simulation overload fetches the ions and passes their columns to
 * the IonColumns overload, whose switch is the one place that ties a code to a column. A stored
 * integer goes through colorCodeFromCode before it becomes a ColorCode.
 */
#include "app/plotdata/ColorCode.h"

#include "app/model/Ion.h"
#include "app/model/Simulation.h"
#include "app/common/PreferenceManager.h"

#include <limits>

namespace corvelian {

std::optional<ColorCode> colorCodeFromCode(long long code) {
    // The range is tested on the long long, before the cast narrows it to the enum's int: 7 gives
    // elevation, 8 and -1 give none. A code added to the enum needs this bound raised as well, or
    // its stored value reads back as the default.
    if (code < 0 || code > 7) return std::nullopt;
    return static_cast<ColorCode>(code);
}

std::string_view description(ColorCode colorCode) {
    switch (colorCode) {
        case ColorCode::ionDensity:
            return "Ion Density";
        case ColorCode::ionEnergy:
            return "Ion Energy";
        case ColorCode::timeOfFlight:
            return "Time-of-Flight";
        case ColorCode::launchXSpeed:
            return "Initial Speed (X)";
        case ColorCode::launchYSpeed:
            return "Initial Speed (Y)";
        case ColorCode::launchZSpeed:
            return "Initial Speed (Z)";
        case ColorCode::azimuth:
            return "Azimuth";
        case ColorCode::elevation:
            return "Elevation";
    }
    return "";
}

namespace {

std::vector<float> velocityComponent(const IonColumns& ions, std::size_t component) {
    // Starting from NaN keeps one entry per ion: an ion without this component holds its place,
    // and an empty velocity column gives NaN throughout instead of a shorter vector.
    std::vector<float> values(ions.size(), std::numeric_limits<float>::quiet_NaN());
    const Vec3Column& velocity = ions.launchVelocity;
    if (velocity.isEmpty()) return values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The component counts from 0, so an ion of size 2 has X and Y, while Z (component 2)
        // fails 2 > 2 and stays NaN.
        if (velocity.size[i] > component) values[i] = velocity.component[component][i];
    }
    return values;
}

std::vector<float> degrees(const std::vector<float>& radians) {
    std::vector<float> values;
    values.reserve(radians.size());
    for (const float angle : radians)
        values.push_back(angle * colorCodeDegreesPerRadian);
    return values;
}

}  // namespace

std::vector<float> colorCodeValues(ColorCode colorCode, const IonColumns& ions) {
    switch (colorCode) {
        case ColorCode::ionDensity:
            return {0.0f, 1.0f};
        case ColorCode::ionEnergy:
            return ions.launchEnergy;
        case ColorCode::timeOfFlight:
            return ions.timeOfFlight;
        case ColorCode::launchXSpeed:
            return velocityComponent(ions, 0);
        case ColorCode::launchYSpeed:
            return velocityComponent(ions, 1);
        case ColorCode::launchZSpeed:
            return velocityComponent(ions, 2);
        case ColorCode::azimuth:
            return degrees(ions.azimuth);
        case ColorCode::elevation:
            return degrees(ions.elevation);
    }
    return {};
}

std::vector<float> colorCodeValues(ColorCode colorCode, const Simulation& simulation) {
    // Answered before the ions are fetched, since the density range does not depend on them.
    if (colorCode == ColorCode::ionDensity) return {0.0f, 1.0f};
    const IonArray ions = simulation.ions();
    return colorCodeValues(colorCode, ions.columns());
}

ColorCode storedColorCode(const PreferenceManager& preferences) {
    return colorCodeFromCode(preferences.colorCode()).value_or(ColorCode::ionDensity);
}

void storeColorCode(PreferenceManager& preferences, ColorCode colorCode) {
    preferences.setColorCode(code(colorCode));
}

}  // namespace corvelian
