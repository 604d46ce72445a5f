#pragma once

// What reading a recording leaves, in a form that compares bit for bit: the
// error with its kind and line, the progress sent, the simulation's recorded
// fields and the stored form of its ions (what was read before a failing
// record stays in the simulation, and is compared as well). For holding the
// reader in pieces to the reader front to back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/analysis/Fly2Reader.h"
#include "app/model/IonContainer.h"
#include "app/model/IonContainerCoding.h"
#include "app/model/Simulation.h"

namespace testsupport {

struct Fly2Reading {
    std::optional<std::string> error;  // its kind, line and text
    std::vector<double> progress;
    std::vector<std::vector<float>> fields;
    std::size_t ions = 0;
    std::vector<std::uint8_t> storedIons;
};

// read(simulation, progress) reads a recording into a fresh simulation.
template <typename Read>
Fly2Reading fly2Reading(Read&& read) {
    using namespace corvelian;
    Fly2Reading r;
    Simulation simulation;
    try {
        read(simulation, [&](double v) { r.progress.push_back(v); });
    } catch (const Fly2ImportError& error) {
        r.error = std::to_string(static_cast<int>(error.kind())) + " line " + std::to_string(error.lineNumber()) +
                  ": " + error.what();
    }
    const auto plane = [](const std::optional<float>& p) { return p ? std::vector<float>{*p} : std::vector<float>{}; };
    r.fields = {{simulation.mass},
                simulation.launchPosition,
                simulation.normalLaunchDirection,
                simulation.normalSensorDirection,
                simulation.normalSensorPosition,
                plane(simulation.xPlanePosition),
                plane(simulation.yPlanePosition),
                plane(simulation.zPlanePosition),
                {simulation.hasTurningData ? 1.0f : 0.0f}};
    const IonArray ions = simulation.ions();
    r.ions = ions.size();
    r.storedIons = encodeIonContainer(
        makeIonContainer(ions, simulation.hasTurningData, simulation.xPlanePosition.has_value(),
                         simulation.yPlanePosition.has_value(), simulation.zPlanePosition.has_value()),
        1);
    return r;
}

}  // namespace testsupport
