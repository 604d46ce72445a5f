#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace corvelian {

class PreferenceManager;
class Simulation;
struct IonColumns;

// The ion property by which the colour-coded mass line and the ion-beam map
// colour their data. Stored in the preferences as its integer code.
enum class ColorCode : int {
    ionDensity = 0,
    ionEnergy = 1,
    timeOfFlight = 2,
    launchXSpeed = 3,
    launchYSpeed = 4,
    launchZSpeed = 5,
    azimuth = 6,
    elevation = 7,
};

inline constexpr std::array<ColorCode, 8> allColorCodes = {
    ColorCode::ionDensity,   ColorCode::ionEnergy,    ColorCode::timeOfFlight, ColorCode::launchXSpeed,
    ColorCode::launchYSpeed, ColorCode::launchZSpeed, ColorCode::azimuth,      ColorCode::elevation};

constexpr int code(ColorCode colorCode) {
    return static_cast<int>(colorCode);
}

// The code of an integer 0 to 7; none for any other integer.
std::optional<ColorCode> colorCodeFromCode(long long code);

// The text of the colour-code pickers: "Ion Density", "Ion Energy",
// "Time-of-Flight", "Initial Speed (X)" … "Azimuth", "Elevation".
std::string_view description(ColorCode colorCode);

// Radians to degrees for the two angle codes: the float nearest to 57.295784,
// one step above the float nearest to 180/π. The products are taken in float.
inline constexpr float colorCodeDegreesPerRadian = 57.295784f;

// The value of each ion that the code colours by, one per ion in the ions'
// order: launch energy (eV), time of flight (µs), one launch-velocity
// component as stored, or azimuth and elevation in degrees. Nothing is
// filtered. ionDensity has no per-ion value and gives [0, 1] whatever the ions.
// An ion without the velocity component a speed code asks for gives NaN.
// Reads the simulation's ions once; safe on any thread.
std::vector<float> colorCodeValues(ColorCode colorCode, const Simulation& simulation);
std::vector<float> colorCodeValues(ColorCode colorCode, const IonColumns& ions);

// The stored colour code ("colorCode"); a stored integer outside 0 to 7
// reads as ionDensity, the default.
ColorCode storedColorCode(const PreferenceManager& preferences);
// Stores the code as its integer (with the manager's change announcement).
void storeColorCode(PreferenceManager& preferences, ColorCode colorCode);

}  // namespace corvelian
