// new: writes a new project document; for format checks it can hold a sample
// simulation of made-up ions.

#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "Command.h"
#include "FileNameArgument.h"
#include "CompressionName.h"
#include "app/model/CorvelianDocument.h"
#include "app/common/PreferenceManager.h"

namespace {

// Gathers the whole command line first, then builds a project document in memory and saves it
// under the given name. With --sample-ions the document first receives one simulation, whose ions
// are computed from their index alone, so equal arguments give equal ions. The preference manager
// has to exist before the document, which is constructed from it. Bad arguments end in a usage
// error before either is made.
constexpr const char* kUsage = "OUT.qnf [--sample-ions N [--compression none|lzma|lzfse|lz4|zlib]]";

// A simulation of n ions on a small launch grid, with turning points and x-plane crossings.
std::shared_ptr<corvelian::Simulation> sampleSimulation(std::size_t n, platform::Compression method) {
    using namespace corvelian;
    SimulationParameters p;
    p.title = QString("Sample of %1 ions").arg(n);
    p.mass = 56;
    p.accelerationVoltage = 2500;
    p.reflectronVoltage = 2600;
    p.energyStep = 0.2f;
    p.azimuthStep = 5;
    p.elevationStep = 5;
    p.userTofRange = {0, 6.93f};
    p.userTauRange = {0.95f, 1.05f};
    p.launchPosition = {0, 0, 0};
    p.hasTurningData = true;
    p.xPlanePosition = 150;
    IonArray ions;
    ions.reserve(n);
    // The index runs through energy fastest, then azimuth, then elevation, and the launch grid
    // repeats after 50 * 72 * 19 = 68400 ions. For i = 3725 the energy is 0.2 * 25 = 5, the
    // azimuth 5 * (74 % 72) = 10 and the elevation 5 * 1 = 5.
    for (std::size_t i = 0; i < n; ++i) {
        const float energy = 0.2f * static_cast<float>(i % 50);
        const float azimuth = 5.0f * static_cast<float>((i / 50) % 72);
        const float elevation = 5.0f * static_cast<float>((i / 3600) % 19);
        const float speed = std::sqrt(energy);
        // Ions with i = 0, 4, 8, ... have no turning point: their time is absent and their
        // position a default Vec3, so the sample holds both forms.
        const bool turns = i % 4 != 0;
        ions.append(Ion({.id = static_cast<std::int64_t>(i + 1),
                         .launchVelocity = Vec3{speed, speed * 0.5f, -speed * 0.25f},
                         .launchSpeed = speed,
                         .launchEnergy = energy,
                         .azimuth = azimuth,
                         .elevation = elevation,
                         .timeOfFlight = 5.5f + 0.001f * static_cast<float>(i % 997),
                         .timeAtTurn = turns ? std::optional<float>(2.5f) : std::nullopt,
                         .positionAtTurn = turns ? Vec3{120, 0.5f * energy, -1} : Vec3{},
                         .timeAtXPlaneCrossing = 1.25f,
                         .xPlaneCrossingPoint = Vec2{0.01f * azimuth, -0.01f * elevation},
                         .impactPosition = Vec3{1, azimuth * 0.1f, 3},
                         .impactVelocity = Vec3{-10, 0.5f, 0.25f},
                         .impactEnergy = 2500 + energy,
                         .endOfLife = EndOfLife::hitElectrode,
                         .impactSite = static_cast<ImpactSite>(i % 7),
                         .isHittingSensor = i % 7 == 1,
                         .jacobian = 1 + 0.001f * static_cast<float>(i % 13)}));
    }
    return std::make_shared<Simulation>(p, std::move(ions), method);
}

int run(const tool::Command& self, const std::vector<std::string>& args) {
    std::optional<std::string> out;
    std::size_t sampleIons = 0;
    bool withSample = false;
    // Matters only together with --sample-ions, because sampleSimulation is the one place that
    // uses the method.
    platform::Compression method = platform::Compression::lzfse;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--sample-ions" || args[i] == "--compression") {
            if (i + 1 == args.size()) return tool::usageError(self, args[i] + " needs a value");
            // The index now stands on the value, which is why the option's name is looked up at i
            // - 1 below.
            const std::string& value = args[++i];
            if (args[i - 1] == "--compression") {
                const auto named = tool::compressionNamed(value);
                if (!named) return tool::usageError(self, "unknown method '" + value + "'");
                method = *named;
            } else {
                // stoul throws for text with no number at its start and for one too large; both
                // become the same usage error.
                try {
                    sampleIons = std::stoul(value);
                } catch (...) {
                    return tool::usageError(self, "--sample-ions needs a count");
                }
                // Kept apart from the count, so that --sample-ions 0 still stores a simulation,
                // one without ions.
                withSample = true;
            }
        } else if (!out) {
            out = args[i];
        } else {
            return tool::usageError(self, "unexpected argument '" + args[i] + "'");
        }
    }
    if (!out) return tool::usageError(self, "expected OUT.qnf");
    const auto output = tool::fileNameArgument(*out);
    if (!output) return tool::usageError(self, tool::notUtf8Message(*out));
    corvelian::PreferenceManager::makeShared(std::make_shared<corvelian::MemoryPreferenceStore>());
    corvelian::CorvelianDocument document(corvelian::PreferenceManager::shared());
    if (withSample) document.project().setSimulations({sampleSimulation(sampleIons, method)});
    document.save(*output);
    return 0;
}

}  // namespace

static tool::Registration newReg{tool::Command{"new", kUsage, "writes a new project document",
                                               [](const std::vector<std::string>& args) {
                                                   // Used for usage errors alone, hence the empty
                                                   // summary and action; being local, it is built at
                                                   // the first call.
                                                   static const tool::Command self{"new", kUsage, "", {}};
                                                   return run(self, args);
                                               }}};
