// fly2-sample: writes a Fly2 recording of analytic flights for trying the import
// on: ions of 100 u from the origin on the import's default grid (0.2 eV, 5°, 5°),
// accelerated by 2500 V onto a sensor plane 300 mm away, with crossings of the
// plane x = 150 mm. The import sheet's default values fit it as they are.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Command.h"
#include "tests/app/analysis/Fly2Generator.h"

namespace {

constexpr const char* kUsage = "OUT.dat [--ions N]";
constexpr std::size_t kDefaultIons = 20000;
// About 240 bytes of recording and a few hundred of memory per ion: the most
// makes a recording of 2.4 GB, the large case the import is measured on.
constexpr std::size_t kMostIons = 10000000;

std::optional<std::size_t> count(const std::string& text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int run(const tool::Command& self, const std::vector<std::string>& args) {
    std::optional<std::string> out;
    std::size_t ions = kDefaultIons;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--ions") {
            if (i + 1 == args.size()) return tool::usageError(self, "--ions needs a count");
            const auto n = count(args[++i]);
            if (!n || *n < 1 || *n > kMostIons)
                return tool::usageError(self, "--ions needs a count from 1 to " + std::to_string(kMostIons));
            ions = *n;
        } else if (!out && !args[i].starts_with("--")) {
            out = args[i];
        } else {
            return tool::usageError(self, "unexpected argument '" + args[i] + "'");
        }
    }
    if (!out) return tool::usageError(self, "expected OUT.dat");

    fly2gen::Setup setup;  // 100 u, 2500 V, 300 mm, a sensor of 15 mm radius
    setup.xPlane = 150;
    fly2gen::Grid grid;
    grid.energyStep = 0.2;
    grid.azimuthStep = 5;
    grid.elevationStep = 5;
    const std::size_t perEnergy = std::size_t{72} * 19;  // azimuths × elevations
    grid.energies = static_cast<int>(std::max<std::size_t>(1, (ions - 1 + perEnergy - 1) / perEnergy));
    std::vector<fly2gen::ExpectedIon> flights = fly2gen::flights(grid, setup);
    flights.resize(ions);  // the zero-energy ion first, then energy by energy
    const fly2gen::Recording recording = fly2gen::write(*out, std::move(flights), setup);
    std::size_t hits = 0;
    for (const auto& ion : recording.ions) hits += ion.hitsSensor ? 1 : 0;
    std::cout << "wrote " << recording.ions.size() << " ions (" << hits << " on the sensor) to " << *out << ", "
              << recording.bytes << " bytes\n"
              << "import with mass 100 u, acceleration voltage 2500 V, energy grid 0.2 eV, azimuth grid 5°, "
                 "elevation grid 5°\n";
    return 0;
}

}  // namespace

static tool::Registration fly2SampleReg{
    tool::Command{"fly2-sample", kUsage, "writes a Fly2 recording of analytic flights to try the import on",
                  [](const std::vector<std::string>& args) {
                      static const tool::Command self{"fly2-sample", kUsage, "", {}};
                      return run(self, args);
                  }}};
