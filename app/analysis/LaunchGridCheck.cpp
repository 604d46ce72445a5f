#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/analysis/AnalysisSupport.h"
#include "app/analysis/ParallelFor.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/analysis/Uniqued.h"
#include "platform/StandardOutput.h"

// The check of the launch grid against the simulation's steps, and the removal
// of the duplicate ions at the poles.
namespace corvelian {

using namespace analysis;

namespace {

// Ascending, NaN after every number (a NaN never breaks the sort).
bool ascending(float a, float b) {
    return a < b || (!std::isnan(a) && std::isnan(b));
}

// Steps agree when they agree to two decimals (each times 100, rounded half away
// from zero); a NaN agrees with nothing.
bool sameStep(float found, float claimed) {
    return std::round(100 * found) == std::round(100 * claimed);
}

// The step between the two smallest values: throws the error of kind when it
// does not match the claimed step.
void checkStep(const std::vector<float>& sorted, float claimed, SimulationError::Kind kind, const char* name,
               const char* unit) {
    if (sorted.size() < 2) return;
    const float found = sorted[1] - sorted[0];
    if (sameStep(found, claimed)) return;
    throw SimulationError(kind, QString::fromStdString(std::string("Fly2 ") + name + " step of " + text(found) + unit +
                                                       " does not match " + text(claimed) + unit));
}

// The ions at one pole (ascending indices), by launch energy (ions of one energy
// keep their order), one line each on the output sink (standard output unless
// replaced).
void listPolarIons(const IonColumns& c, std::vector<std::size_t> polar, const char* label) {
    std::stable_sort(polar.begin(), polar.end(),
                     [&](std::size_t a, std::size_t b) { return ascending(c.launchEnergy[a], c.launchEnergy[b]); });
    // A large recording has hundreds of thousands of them: the lines are made
    // in pieces side by side and joined in order.
    constexpr std::size_t kPiece = 4096;
    std::vector<std::string> pieces((polar.size() + kPiece - 1) / kPiece);
    parallelFor(pieces.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            std::string& lines = pieces[k];
            const std::size_t last = std::min(polar.size(), (k + 1) * kPiece);
            for (std::size_t at = k * kPiece; at < last; ++at) {
                const std::size_t i = polar[at];
                lines.append("e: ").append(label).append(" phi: ").append(text(wholeDegrees(c.azimuth[i])));
                lines.append(" energy: ").append(text(c.launchEnergy[i])).push_back('\n');
            }
        }
    });
    std::string lines;
    std::size_t bytes = 0;
    for (const std::string& piece : pieces)
        bytes += piece.size();
    lines.reserve(bytes);
    for (const std::string& piece : pieces)
        lines += piece;
    platform::printLines(lines);
}

}  // namespace

namespace {

// Ions per chunk of the passes that keep the first of each value.
constexpr std::size_t kChunk = 65536;

// The first of each value of every chunk, joined in chunk order under the same
// rule: the first of each value overall, in order.
std::vector<float> joinedFirsts(const std::vector<std::vector<float>>& firsts) {
    std::vector<float> joined;
    for (const std::vector<float>& first : firsts)
        joined.insert(joined.end(), first.begin(), first.end());
    return uniqued(joined);
}

}  // namespace

std::vector<float> uniqueValues(std::span<const float> values) {
    const std::size_t chunks = (values.size() + kChunk - 1) / kChunk;
    if (chunks < 2) return uniqued(values);
    std::vector<std::vector<float>> firsts(chunks);
    parallelFor(chunks, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            firsts[k] = uniqued(values.subspan(k * kChunk, std::min(kChunk, values.size() - k * kChunk)));
    });
    return joinedFirsts(firsts);
}

void verify(const Simulation& simulation) {
    const IonArray ions = simulation.ions();
    const IonColumns& c = ions.columns();
    const char degree[] = "\u00BA";  // the masculine ordinal indicator the messages use
    const std::size_t n = c.size();

    // One pass over the ions, in chunks side by side: the first of each launch
    // energy, whole-degree azimuth and whole-degree elevation, and the ions at
    // either pole.
    struct Chunk {
        std::vector<float> energies, azimuths, elevations;
        std::vector<std::size_t> north, south;
    };
    std::vector<Chunk> chunks((n + kChunk - 1) / kChunk);
    parallelFor(chunks.size(), 1, [&](std::size_t begin, std::size_t end) {
        std::vector<float> degrees;
        for (std::size_t k = begin; k < end; ++k) {
            Chunk& chunk = chunks[k];
            const std::size_t first = k * kChunk, count = std::min(kChunk, n - first);
            chunk.energies = uniqued(std::span<const float>(c.launchEnergy).subspan(first, count));
            degrees.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                degrees[i] = wholeDegrees(c.azimuth[first + i]);
            chunk.azimuths = uniqued(degrees);
            for (std::size_t i = 0; i < count; ++i) {
                degrees[i] = wholeDegrees(c.elevation[first + i]);
                if (degrees[i] == 90) chunk.north.push_back(first + i);
                if (degrees[i] == -90) chunk.south.push_back(first + i);
            }
            chunk.elevations = uniqued(degrees);
        }
    });
    auto sortedJoined = [&](std::vector<float> Chunk::*firsts) {
        std::vector<std::vector<float>> all;
        all.reserve(chunks.size());
        for (Chunk& chunk : chunks)
            all.push_back(std::move(chunk.*firsts));
        std::vector<float> unique = joinedFirsts(all);
        std::sort(unique.begin(), unique.end(), ascending);
        return unique;
    };
    auto joinedPolar = [&](std::vector<std::size_t> Chunk::*polar) {
        std::vector<std::size_t> all;
        for (const Chunk& chunk : chunks)
            all.insert(all.end(), (chunk.*polar).begin(), (chunk.*polar).end());
        return all;
    };

    checkStep(sortedJoined(&Chunk::energies), simulation.energyStep(), SimulationError::Kind::wrongEnergyStep,
              "energy", "eV");

    const std::vector<float> azimuths = sortedJoined(&Chunk::azimuths);
    logMessage("azimuths: " + tessel::arrayText(azimuths), "verify()", __LINE__);
    const std::vector<float> elevations = sortedJoined(&Chunk::elevations);
    logMessage("elevations: " + tessel::arrayText(elevations), "verify()", __LINE__);

    if (elevations.size() >= 2) {
        checkStep(elevations, simulation.elevationStep(), SimulationError::Kind::wrongElevationStep, "elevation",
                  degree);
        listPolarIons(c, joinedPolar(&Chunk::north), "90");
        listPolarIons(c, joinedPolar(&Chunk::south), "-90");
    }
    checkStep(azimuths, simulation.azimuthStep(), SimulationError::Kind::wrongAzimuthStep, "azimuth", degree);
}

bool removeDuplicates(Simulation& simulation, const std::stop_token& stop) {
    if (!simulation.isLoaded()) return true;
    // The stop is looked at once per block of ions, not per ion.
    constexpr std::size_t kBlock = 65536;
    bool stopped = false;
    struct Group {
        float energy;
        int pole;  // 0 north, 1 south
        std::size_t count = 0;
    };
    std::vector<std::string> lines;
    bool removed = false;
    simulation.modifyIons([&](IonArray& ions) {
        const IonColumns& c = ions.columns();
        const std::size_t n = ions.size();
        // One pass gathers the polar ions by launch energy (equal energies by ==,
        // so a NaN energy has no group) and pole.
        std::vector<Group> groups;
        std::unordered_map<float, std::size_t> north, south;
        std::vector<std::ptrdiff_t> groupOf(n, -1);
        for (std::size_t i = 0; i < n; ++i) {
            if (i % kBlock == 0 && stop.stop_requested()) {
                stopped = true;
                return;
            }
            const float degrees = wholeDegrees(c.elevation[i]);
            const float energy = c.launchEnergy[i];
            if ((degrees != 90 && degrees != -90) || std::isnan(energy)) continue;
            auto& byEnergy = degrees == 90 ? north : south;
            auto [at, added] = byEnergy.try_emplace(energy, groups.size());
            if (added) groups.push_back(Group{energy, degrees == 90 ? 0 : 1});
            Group& group = groups[at->second];
            ++group.count;
            groupOf[i] = static_cast<std::ptrdiff_t>(at->second);
        }
        std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
            return a.energy < b.energy || (a.energy == b.energy && a.pole < b.pole);
        });
        std::vector<std::size_t> kept;
        for (const Group& group : groups) {
            if (group.count < 2) continue;
            lines.push_back("remove " + std::to_string(group.count - 1) + " degenerated " +
                            (group.pole == 0 ? "north" : "south") + " polar " + text(group.energy) + "eV ions");
        }
        if (lines.empty()) return;
        if (stop.stop_requested()) {
            stopped = true;
            lines.clear();
            return;
        }
        // Every polar ion but the last of its group goes; one stable pass.
        std::vector<std::size_t> lastOfGroup(groups.size());
        for (std::size_t i = 0; i < n; ++i)
            if (groupOf[i] >= 0) lastOfGroup[static_cast<std::size_t>(groupOf[i])] = i;
        kept.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            if (groupOf[i] < 0 || lastOfGroup[static_cast<std::size_t>(groupOf[i])] == i) kept.push_back(i);
        ions = ions.selecting(kept);
        removed = true;
    });
    if (stopped) return false;
    for (const std::string& line : lines)
        logInfo(line);
    if (removed) simulation.dropCompressedData();
    return true;
}

}  // namespace corvelian
