/*
 * Turns a colour code into a scale, and an ion's values into positions on that scale.
 * colorBarDefinition comes first and settles range, title and table; its answer then goes to
 * colorBarValues or colorBarValueSpan, which bring the per-ion values into the same unit, and to
 * colorBarRecord, which builds what the plot draws. The link between them is the answer's optional
 * thermalSpeed: where it is set, range and values are both divided by it, so the two must come
 * from the same answer and snapshot.
 */
#include "app/analysis/ColorBarDefinitions.h"

#include <cmath>
#include <utility>

namespace corvelian {

// For 1 eV and 1 u, a is 1.0681e-19 and b 1.6605e-27; the root of their ratio is 8020.2, scaled to
// 8.0202. A mass of 0 or below gives an infinity or NaN, which speedAnswer turns away.
float thermalSpeed(float energy, float mass) {
    const float a = energy * 0.6666667f * 1.6021766e-19f;
    const float b = mass * 1.660539e-27f;
    return std::sqrt(a / b) * 0.001f;
}

namespace {

ColorBarAnswer answer(std::vector<float> range, const char* title, PlotCT table) {
    ColorBarAnswer a;
    a.range = std::move(range);
    a.title = QString::fromUtf8(title);
    a.colorTable = table;
    return a;
}

std::optional<ColorBarAnswer> speedAnswer(ColorCode code, const AnalysisInputs& inputs, const char* title) {
    const EnergyDistribution distribution = inputs.project.energyDistribution;
    if (distribution.kind() == EnergyDistribution::Case::uniform) return std::nullopt;
    if (inputs.simulation.size() == 0) return std::nullopt;
    const float sigma = thermalSpeed(distribution.temperature(), inputs.simulation.mass);
    // Written as !(sigma > 0) so that a NaN fails as well; the second test stops an infinity.
    if (!(sigma > 0) || !std::isfinite(sigma)) return std::nullopt;
    // Starting from 0 with a strict comparison skips NaN components, as no comparison with a NaN
    // holds.
    float largest = 0;
    for (const float v : colorCodeValues(code, inputs.simulation.columns())) {
        const float magnitude = std::fabs(v);
        if (magnitude > largest) largest = magnitude;
    }
    // With a largest component of 16 mm/µs and σ = 8 mm/µs, s is 2 and the bar spans [−2, 2].
    const float s = largest / sigma;
    ColorBarAnswer a = answer({-s, s}, title, PlotCT::idl33);
    // Setting σ here is what makes colorBarValues divide; without it the values would stay in
    // mm/µs under a range counted in σ.
    a.thermalSpeed = sigma;
    return a;
}

}  // namespace

std::optional<ColorBarAnswer> colorBarDefinition(ColorCode colorCode, const AnalysisInputs& inputs) {
    switch (colorCode) {
        case ColorCode::ionDensity:
            return answer({0, 1}, "Ion Density (arb. units)", PlotCT::idlRainbow);
        case ColorCode::ionEnergy: {
            const auto extremes = minMax(inputs.simulation.columns().launchEnergy);
            if (!extremes) return std::nullopt;
            return answer({extremes->first, extremes->second}, "Initial Ion Energy (eV)", PlotCT::idl16Level);
        }
        case ColorCode::timeOfFlight:
            return answer(inputs.project.tofRange, "Ion Time of Flight (\u00b5s)", PlotCT::idl16Level);
        case ColorCode::launchXSpeed:
            return speedAnswer(colorCode, inputs, "Intial Speed/Thermal Speed (X)");
        case ColorCode::launchYSpeed:
            return speedAnswer(colorCode, inputs, "Intial Speed/Thermal Speed (Y)");
        case ColorCode::launchZSpeed:
            return speedAnswer(colorCode, inputs, "Intial Speed/Thermal Speed (Z)");
        case ColorCode::azimuth:
            return answer({-180, 180}, "Initial Ion Azimuth (\u00ba)", PlotCT::idl16Level);
        case ColorCode::elevation:
            return answer({-90, 90}, "Initial Ion Elevation  (\u00ba)", PlotCT::idl16Level);
    }
    // Reached only by a value that matches none of the cases above.
    return std::nullopt;
}

std::vector<float> colorBarValues(ColorCode colorCode, const SimulationInputs& simulation,
                                  const ColorBarAnswer& answer) {
    std::vector<float> values = colorCodeValues(colorCode, simulation.columns());
    if (answer.thermalSpeed) {
        const float sigma = *answer.thermalSpeed;
        for (float& v : values) v /= sigma;
    }
    return values;
}

std::span<const float> colorBarValueSpan(ColorCode colorCode, const SimulationInputs& simulation,
                                         const ColorBarAnswer& answer, std::vector<float>& storage) {
    // The span views the snapshot's own column and leaves storage untouched, so it is good only
    // while the snapshot lives.
    if (!answer.thermalSpeed && colorCode == ColorCode::ionEnergy) return simulation.columns().launchEnergy;
    if (!answer.thermalSpeed && colorCode == ColorCode::timeOfFlight) return simulation.columns().timeOfFlight;
    // Here the span views storage, so the caller must keep that vector alive and unchanged while
    // reading it.
    storage = colorBarValues(colorCode, simulation, answer);
    return storage;
}

// The range is a separate argument and the answer's own range is not read, so a caller can show
// other limits under the same title and table.
ColorBarDefinition colorBarRecord(const ColorBarAnswer& answer, std::vector<float> range) {
    ColorBarDefinition record;
    record.colorTable = answer.colorTable;
    record.type = ColorBarDefinition::AxisType::linear;
    record.range = std::move(range);
    record.formatter = ColorBarDefinition::FormatterType::none;
    record.title = answer.title;
    return record;
}

}  // namespace corvelian
