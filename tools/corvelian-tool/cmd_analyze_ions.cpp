// analyze-ions: opens a project document, unpacks every simulation and runs the
// analysis on it again: launch directions against the project's target,
// Jacobians, hits on the project's ion sensor, the zero-energy time of flight and
// the weights under the project's energy distribution; then checks the launch
// grid. Prints a JSON summary per simulation (the libraries' diagnostic lines go
// to standard error). The document is not changed.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "Command.h"
#include "Json.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/model/CorvelianDocument.h"
#include "app/common/PreferenceManager.h"
#include "platform/StandardOutput.h"

namespace {

using namespace corvelian;
using tool::JsonWriter;

constexpr const char* kUsage = "FILE.qnf";

std::string text(const QString& s) {
    return s.toStdString();
}
std::string text(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

// Runs the launch-grid check with its listing of the polar ions counted, not
// printed, so the JSON stays clean; returns the error's description, or
// nothing, and the number of lines listed.
std::pair<std::optional<std::string>, std::size_t> checkGrid(const Simulation& simulation) {
    std::size_t lines = 0;
    const platform::ScopedOutputSink counting([&](std::string_view piece) {
        lines += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
    });
    std::optional<std::string> error;
    try {
        verify(simulation);
    } catch (const SimulationError& e) {
        error = text(e.description());
    }
    return {error, lines};
}

void analyze(JsonWriter& json, const Project& project, Simulation& simulation) {
    json.beginObject();
    json.field("id", text(simulation.id)).field("title", text(simulation.title()));
    if (!simulation.isLoaded()) {
        json.field("unpackError", "the simulation's ions could not be unpacked");
        json.endObject();
        return;
    }
    json.key("directionError");
    try {
        computeIonDirections(simulation, project.geometry().target);
        computeJacobians(simulation);
        json.null();
    } catch (const SimulationError& error) {
        json.value(text(error.description()));
    }
    identifyHits(simulation, project.geometry().ionSensor, project.geometry().target);
    const float t0 = computeZeroEnergyTOF(simulation);
    updateWeights(simulation, project.energyDistribution());

    const IonArray ions = simulation.ions();
    const std::size_t n = ions.size();
    std::size_t hits = 0;
    for (std::uint8_t hit : ions.results().hittingSensorColumn())
        hits += hit != 0;
    double sumOfWeights = 0;
    for (float weight : ions.results().column(IonResults::Column::weight))
        sumOfWeights += weight;
    json.field("numberOfIons", static_cast<std::uint64_t>(n));
    json.field("sensorHits", static_cast<std::uint64_t>(hits));
    json.key("sensorShare");
    if (n > 0)
        json.value(static_cast<double>(hits) / static_cast<double>(n));
    else
        json.null();
    json.field("tof0eV", t0);
    json.field("userTofRange", simulation.userTofRange);
    json.field("sumOfWeights", sumOfWeights);
    const auto [gridError, polarLines] = checkGrid(simulation);
    json.key("gridCheck").beginObject();
    json.field("passed", !gridError.has_value());
    json.key("message");
    if (gridError)
        json.value(*gridError);
    else
        json.null();
    json.field("polarIonsListed", static_cast<std::uint64_t>(polarLines));
    json.endObject();
    json.endObject();
}

int run(const tool::Command& self, const std::vector<std::string>& args) {
    if (args.size() != 1) return tool::usageError(self, "expected FILE.qnf");
    PreferenceManager::makeShared(std::make_shared<MemoryPreferenceStore>());
    // Standard output carries the JSON alone: what the libraries print goes to
    // standard error.
    const platform::ScopedOutputSink toStandardError(
        [](std::string_view lines) { std::fwrite(lines.data(), 1, lines.size(), stderr); });
    const auto document = CorvelianDocument::open(QString::fromStdString(args[0]), PreferenceManager::shared());
    Project& project = document->project();
    project.setupProject(false, &updateWeights);
    JsonWriter json(std::cout);
    json.beginObject();
    json.field("projectName", text(project.projectName));
    json.key("simulations").beginArray();
    for (const auto& simulation : project.simulations())
        analyze(json, project, *simulation);
    json.endArray();
    json.endObject();
    json.finish();
    return 0;
}

}  // namespace

static tool::Registration analyzeIonsReg{tool::Command{
    "analyze-ions", kUsage,
    "re-runs directions, Jacobians, hits, zero-energy time of flight, weights and the grid check; prints JSON",
    [](const std::vector<std::string>& args) {
        static const tool::Command self{"analyze-ions", kUsage, "", {}};
        return run(self, args);
    }}};
