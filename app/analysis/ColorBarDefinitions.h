#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/analysis/AnalysisInputs.h"
#include "app/plotdata/ColorBarDefinition.h"
#include "app/plotdata/ColorCode.h"
#include "app/plotdata/PlotCT.h"

// Which values the colours of a colour-coded plot span, how its colour bar is
// titled and which table it shows, per colour code. The mass line's colour
// series and the ion-beam map ask here. Plain functions of a snapshot; safe on
// any thread.
namespace corvelian {

// The answer for one colour code.
struct ColorBarAnswer {
    std::vector<float> range;  // lower and upper value the colours span (in the bar's unit)
    QString title;             // title of the bar's value axis
    std::int64_t levels = 64;  // colour levels
    PlotCT colorTable = PlotCT::idlRainbow;
    // The thermal speed σ (mm/µs) of the speed codes: their per-ion values are
    // launch-velocity components divided by it (colorBarValues). None for the
    // other codes.
    std::optional<float> thermalSpeed;
};

// The thermal speed of ions of `mass` u under a plasma of `energy` eV, in
// mm/µs, in single precision in this order: a = energy · 0.6666667 ·
// 1.6021766e-19, b = mass · 1.660539e-27, √(a / b) · 0.001. 1 eV and 1 u give
// 8.0202; 5 eV and 10 u 5.6711.
float thermalSpeed(float energy, float mass);

// The answer for a colour code, or none:
//   ionDensity    [0, 1], "Ion Density (arb. units)", IDL Rainbow
//   ionEnergy     [smallest, largest] launch energy of all ions, "Initial Ion
//                 Energy (eV)", IDL 16 Level; none without ions
//   timeOfFlight  the project's time-of-flight range as it is, "Ion Time of
//                 Flight (µs)", IDL 16 Level
//   launch?Speed  [−s, s] with s the largest magnitude of that launch-velocity
//                 component over all ions divided by σ (thermalSpeed of the
//                 distribution's first value and the simulation's mass),
//                 "Intial Speed/Thermal Speed (X)" (Y, Z), IDL 33; none under a
//                 uniform distribution, without ions, or when σ is not a
//                 positive finite number
//   azimuth       [−180, 180], "Initial Ion Azimuth (º)", IDL 16 Level
//   elevation     [−90, 90], "Initial Ion Elevation  (º)", IDL 16 Level
// 64 levels for every code.
std::optional<ColorBarAnswer> colorBarDefinition(ColorCode colorCode, const AnalysisInputs& inputs);

// The value of every ion on the bar's scale, in ion order: colorCodeValues,
// with the speed codes' components divided by the answer's σ. Under
// ionDensity there are no per-ion values ([0, 1] as colorCodeValues gives).
std::vector<float> colorBarValues(ColorCode colorCode, const SimulationInputs& simulation,
                                  const ColorBarAnswer& answer);
// The same values without a copy where the code reads a column unchanged
// (ion energy, time of flight); otherwise colorBarValues kept in storage.
std::span<const float> colorBarValueSpan(ColorCode colorCode, const SimulationInputs& simulation,
                                         const ColorBarAnswer& answer, std::vector<float>& storage);

// The colour-bar record of a plot: no explicit colours, the answer's table and
// title, a linear scale over `range`, the axis's own labels.
ColorBarDefinition colorBarRecord(const ColorBarAnswer& answer, std::vector<float> range);

}  // namespace corvelian
