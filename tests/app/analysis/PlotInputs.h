/*
 * Builds the input snapshot of a plot computation from a short list of ions, so that a test names
 * just the values it cares about. inputsOf() hands the ions to ionArray(), which turns the list of
 * structs into parallel columns, and joins the result with the project's and the simulation's
 * values. XorShift32 stands apart: it supplies repeatable numbers for made-up data.
 */
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "app/analysis/AnalysisInputs.h"
#include "app/model/Ion.h"

// Snapshots of a few ions for the plot computations' tests.
namespace plottest {

// What the plot computations read of an ion.
struct PlotIon {
    float timeOfFlight = 10;  // µs
    bool hit = true;
    float weight = 1;
    float energy = 1;  // eV
    corvelian::Vec3 velocity{0, 0, 0};
    float jacobian = 1;
    float azimuth = 0;
    float elevation = 0;
    corvelian::Vec3 impact{};
    corvelian::Vec2 xCrossing{};
    corvelian::Vec2 yCrossing{};
    corvelian::Vec2 zCrossing{};
    corvelian::ImpactSite site = corvelian::ImpactSite::ionSensor;
};

// The simulation's values of a snapshot.
struct SimulationValues {
    float mass = 100;
    float energyStep = 1;
    float timeOfFlightOf0eV = 10;
    float timeAtPeak = 10;
};

inline corvelian::IonArray ionArray(const std::vector<PlotIon>& ions) {
    using namespace corvelian;
    // Each pass of the loop appends one entry to every column, so index i means the same ion in
    // all of them.
    IonColumns c;
    std::vector<std::uint8_t> hits;
    std::vector<float> weights, jacobians;
    for (std::size_t i = 0; i < ions.size(); ++i) {
        const PlotIon& ion = ions[i];
        c.id.push_back(static_cast<std::int64_t>(i + 1));
        c.launchVelocity.append(ion.velocity, i);
        c.launchEnergy.push_back(ion.energy);
        c.azimuth.push_back(ion.azimuth);
        c.elevation.push_back(ion.elevation);
        c.timeOfFlight.push_back(ion.timeOfFlight);
        c.xPlaneCrossingPoint.append(ion.xCrossing, i);
        c.yPlaneCrossingPoint.append(ion.yCrossing, i);
        c.zPlaneCrossingPoint.append(ion.zCrossing, i);
        c.impactPosition.append(ion.impact, i);
        c.impactVelocity.append(Vec3{}, i);
        c.impactEnergy.push_back(0);
        c.endOfLife.push_back(EndOfLife::hitElectrode);
        c.impactSite.push_back(ion.site);
        hits.push_back(ion.hit ? 1 : 0);
        weights.push_back(ion.weight);
        jacobians.push_back(ion.jacobian);
    }
    // PlotIon has no field for four of the columns IonArray takes; they are zeros of the same
    // length.
    const std::vector<float> zeros(ions.size(), 0.0f);
    return IonArray(std::move(c), zeros, std::move(hits), std::move(weights), std::move(jacobians), zeros, zeros,
                    zeros);
}

inline corvelian::AnalysisInputs inputsOf(const std::vector<PlotIon>& ions, corvelian::ProjectInputs project = {},
                                          SimulationValues values = {}) {
    return corvelian::AnalysisInputs{
        std::move(project), corvelian::simulationInputs(ionArray(ions), values.mass, values.energyStep,
                                                        values.timeOfFlightOf0eV, values.timeAtPeak)};
}

// Marsaglia's 32-bit xorshift: the same pseudo-random sequence on every run.
struct XorShift32 {
    // Must not be 0: shifts and xors of 0 give 0, and the sequence would stay there.
    std::uint32_t state = 2463534242u;
    std::uint32_t operator()() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [lo, hi).
    float uniform(float lo, float hi) {
        // The shift keeps the upper 24 bits, which a float holds exactly; divided by 2^24 =
        // 16777216 they give a fraction below 1. With 8388608 the fraction is 0.5, and uniform(2,
        // 6) returns 4.
        return lo + (hi - lo) * static_cast<float>((*this)() >> 8) / 16777216.0f;
    }
};

}  // namespace plottest
