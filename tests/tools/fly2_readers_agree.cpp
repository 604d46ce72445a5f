// fly2_readers_agree REC.dat
//
// Reads a recording front to back and in pieces side by side and compares what
// they give: the stored form of the ions (byte for byte), the simulation's
// recorded fields and the error with its line. For recordings too large for the
// test suite (scripts/fly2-readers-agree.sh); exits 0 when both agree.

#include <QCoreApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/analysis/Fly2Reader.h"
#include "app/model/IonContainer.h"
#include "app/model/IonContainerCoding.h"
#include "app/model/Simulation.h"

namespace {

using namespace corvelian;

struct Reading {
    std::optional<std::string> error;  // with its kind and line
    std::vector<std::uint8_t> storedIons;
    std::vector<std::vector<float>> fields;
    std::size_t ions = 0;
};

template <typename Read>
Reading reading(Read&& read) {
    Reading r;
    Simulation simulation;
    try {
        read(simulation);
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
    if (!r.error) {
        r.storedIons = encodeIonContainer(makeIonContainer(
            ions, simulation.hasTurningData, simulation.xPlanePosition.has_value(),
            simulation.yPlanePosition.has_value(), simulation.zPlanePosition.has_value()));
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fly2_readers_agree REC.dat\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::filesystem::path path = argv[1];
    const Reading front = reading([&](Simulation& s) { importFly2Sequentially(s, path); });
    const Reading pieces = reading([&](Simulation& s) { importFly2(s, path); });
    bool same = true;
    const auto differ = [&](const char* what) {
        std::fprintf(stderr, "the readers differ in %s\n", what);
        same = false;
    };
    if (front.error != pieces.error) differ("their error");
    if (front.ions != pieces.ions) differ("the number of ions");
    if (front.storedIons != pieces.storedIons) differ("the stored ions");
    if (front.fields != pieces.fields) differ("the simulation's fields");
    if (!same) return 1;
    std::printf("both readers give %zu ions, %zu stored bytes%s\n", front.ions, front.storedIons.size(),
                front.error ? (", and fail with " + *front.error).c_str() : "");
    return 0;
}
