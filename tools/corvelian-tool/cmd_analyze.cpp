// analyze: opens a project document, unpacks and weights its simulations as a
// document window does, and prints one plot computation of one simulation as
// JSON: the mass line, the temperature dependence, the energy distribution or
// an ion-beam map. --inputs DIR writes the snapshot the computation read as
// float32 columns and a JSON of its settings, for an independent reference.
// The document is not changed.

#include <QUuid>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "Command.h"
#include "FileText.h"
#include "Json.h"
#include "app/analysis/AnalysisInputs.h"
#include "app/analysis/EnergyPlotModel.h"
#include "app/analysis/IonBeamMapComputation.h"
#include "app/analysis/MassLine.h"
#include "app/analysis/PlasmaDistribution.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/Project.h"
#include "app/common/PreferenceManager.h"
#include "platform/AtomicFile.h"
#include "platform/StandardOutput.h"

namespace {

using namespace corvelian;
using tool::JsonWriter;

constexpr const char* kUsage =
    "FILE.qnf --simulation N|UUID (--massline | --temperature | --energy | --beam sensor|x|y|z) "
    "[--color-code 0-7] [--theme 0-3] [--pdf] [--inputs DIR]";

enum class Analysis { massLine, temperature, energy, beam };

// Filled by parse; the defaults stand for options that are not given. analysis has no default, so
// that parse can tell a missing choice from a second one. map matters to --beam alone, colorCode
// to the mass line, the beam map and the written inputs, and pdf acts only through recordTheme.
struct Options {
    std::string file;
    std::string simulation;
    std::optional<Analysis> analysis;
    IonBeamMap map = IonBeamMap::ionSensor;
    ColorCode colorCode = ColorCode::ionDensity;
    PlotTheme theme = PlotTheme::black;
    bool pdf = false;
    std::optional<std::string> inputs;

    // The theme the records are computed in: white with --pdf, as for an exported page.
    PlotTheme recordTheme() const { return pdf ? PlotTheme::white : theme; }
};

// The whole text must be one number: "", "3a", "+3" and values beyond long long give none.
// findSimulation relies on this strictness to tell a position from an id, since an id may begin
// with digits.
std::optional<long long> integer(const std::string& text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string text(const QString& s) {
    return s.toStdString();
}

// ---- values as JSON -------------------------------------------------------

void number(JsonWriter& json, float v) {
    // JSON has no NaN or infinity, so a value that is not finite becomes null.
    if (std::isfinite(v))
        json.value(v);
    else
        json.null();
}

// Values that are not finite keep their place as null, so an index into this array still matches
// the same index in its companion arrays, such as x and y.
void numbers(JsonWriter& json, std::span<const float> values) {
    json.beginArray();
    for (const float v : values) number(json, v);
    json.endArray();
}

// Tests each value itself instead of calling number, which takes a float and would cut a double's
// precision.
void numbers(JsonWriter& json, std::span<const double> values) {
    json.beginArray();
    for (const double v : values) {
        if (std::isfinite(v))
            json.value(v);
        else
            json.null();
    }
    json.endArray();
}

// The key is written even without a value, so a reader finds the same set of keys and tests for
// null.
void optionalText(JsonWriter& json, std::string_view name, const std::optional<QString>& value) {
    json.key(name);
    if (value)
        json.value(text(*value));
    else
        json.null();
}

// Writes key and value together, so the caller must be inside an open object; a plot without a bar
// gets null.
void colorBar(JsonWriter& json, const std::optional<ColorBarDefinition>& bar) {
    json.key("colorBar");
    if (!bar) {
        json.null();
        return;
    }
    json.beginObject();
    json.field("table", std::string(description(bar->colorTable)));
    json.key("range");
    numbers(json, bar->range);
    json.field("title", text(bar->title));
    json.endObject();
}

void annotations(JsonWriter& json, const PlotAnnotations& list) {
    json.key("annotations").beginArray();
    for (const auto& a : list) {
        json.beginObject();
        json.key("location");
        numbers(json, a.location);
        json.field("normal", a.coordinates == PlotAnnotation::Coordinates::normal);
        const auto drawn = a.drawnText();
        // An annotation that draws no text gives an empty string here, not null; styled text is
        // reduced to its plain characters.
        json.field("text", drawn ? text(tessel::plainText(*drawn)) : std::string());
        json.field("color", text(a.color.name(QColor::HexArgb)));
        json.endObject();
    }
    json.endArray();
}

void markers(JsonWriter& json, const std::vector<PlotMarker>& list) {
    // Indexed by the numeric value of the marker's type, so the names must stay in the order of
    // that enumeration, and a type added there needs its name here, or the lookup below reads past
    // the end.
    static const char* kTypes[] = {"symbol", "label", "verticalLine", "horizontalLine", "box"};
    json.key("markers").beginArray();
    for (const PlotMarker& m : list) {
        json.beginObject();
        json.field("type", kTypes[static_cast<int>(m.type)]);
        json.field("x", m.x).field("y", m.y);
        json.key("xRange");
        numbers(json, m.xRange);
        json.key("yRange");
        numbers(json, m.yRange);
        // The label and the color show absence differently: a missing label is null, a missing
        // color an empty string.
        const auto label = m.labelLayer();
        json.key("label");
        if (label)
            json.value(text(tessel::plainText(*label)));
        else
            json.null();
        json.field("color", m.color ? std::string(m.color->description()) : std::string());
        json.endObject();
    }
    json.endArray();
}

void labels(JsonWriter& json, std::string_view name, const std::vector<PlotAxisLabel>& list) {
    json.key(name).beginArray();
    for (const PlotAxisLabel& l : list) json.value(text(l.text));
    json.endArray();
}

// ---- the four analyses ----------------------------------------------------

void massLine(JsonWriter& json, const Options& o, const AnalysisInputs& inputs) {
    // The reference time and the window are written before the computation, so they appear even
    // when hasData is false and can help to explain an empty result.
    const float t0 = referenceTime(inputs.simulation);
    const auto window = timeWindow(inputs.project.tauRange, t0);
    json.field("t0", t0);
    json.key("window");
    if (window)
        numbers(json, *window);
    else
        json.null();
    const auto line = computeMassLine(inputs, o.colorCode, o.recordTheme());
    json.field("hasData", line.has_value());
    // Returning early is fine for the JSON: the enclosing object was opened by run, which also
    // closes it. The other analyses rely on the same arrangement.
    if (!line) return;
    const MassLineResults& r = line->results;
    json.field("timeAtPeak", r.timeAtPeak);
    json.key("timeAt10Percent");
    numbers(json, r.timeAt10Percent);
    json.key("timeAt50Percent");
    numbers(json, r.timeAt50Percent);
    json.key("timeAt90Percent");
    numbers(json, r.timeAt90Percent);
    json.key("timeResolution");
    number(json, r.timeResolution);
    json.key("massResolution");
    number(json, r.massResolution);
    const MassLinePlotData& d = line->plotData;
    json.field("theme", code(d.theme));
    json.key("x");
    numbers(json, d.x);
    json.key("y");
    numbers(json, d.y);
    // An array of arrays, one inner array for each series in the order of the plot data.
    json.key("yBinned").beginArray();
    for (const auto& series : d.yBinned) numbers(json, series);
    json.endArray();
    json.key("xRange");
    numbers(json, d.xRange);
    json.key("yRange");
    numbers(json, d.yRange);
    json.key("yAutomaticRange");
    numbers(json, d.yAutomaticRange);
    optionalText(json, "xTitle", d.xTitle);
    optionalText(json, "yTitle", d.yTitle);
    optionalText(json, "title", d.title);
    json.key("upperTicks");
    numbers(json, d.upperTicks);
    labels(json, "upperLabels", d.upperLabels);
    annotations(json, d.annotations);
    markers(json, d.markers);
    colorBar(json, d.colorBar);
}

// Writes two views of one result: the record of each temperature point, then the series and ranges
// as the plot holds them. As in massLine, hasData comes first and nothing follows it when there is
// no result.
void temperature(JsonWriter& json, const Options& o, const AnalysisInputs& inputs) {
    const auto result = fetchEnergyPlotData(inputs, o.recordTheme());
    json.field("hasData", result.has_value());
    if (!result) return;
    json.key("points").beginArray();
    for (const TemperaturePoint& p : result->points) {
        json.beginObject();
        json.key("temperature");
        number(json, p.temperature);
        json.key("width");
        number(json, p.width);
        json.key("massResolution");
        number(json, p.massResolution);
        json.key("efficiencyPercent");
        number(json, p.efficiencyPercent);
        json.endObject();
    }
    json.endArray();
    // The messages go in a second pass over the same points, so log[i] belongs to points[i].
    json.key("log").beginArray();
    for (const TemperaturePoint& p : result->points) json.value(p.logMessage);
    json.endArray();
    const EnergyPlotData& d = result->plotData;
    json.field("theme", code(d.theme));
    json.key("x");
    numbers(json, d.x);
    json.key("massResolution");
    numbers(json, d.massResolution);
    json.key("efficiency");
    numbers(json, d.efficiency);
    json.key("xRange");
    numbers(json, d.xRange);
    json.key("massResolutionRange");
    numbers(json, d.massResolutionRange);
    json.key("efficiencyRange");
    numbers(json, d.efficiencyRange);
    optionalText(json, "xTitle", d.xTitle);
    optionalText(json, "yTitle", d.yTitle);
    json.key("leftTicks");
    numbers(json, d.leftTicks);
    labels(json, "leftLabels", d.leftLabels);
}

// The energy part and the velocity part are independent: energy may be null while velocity still
// lists its distributions, and velocity is an empty array when there are none.
void energy(JsonWriter& json, const Options& o, const AnalysisInputs& inputs) {
    const auto result = makePlasmaDistributionPlotData(inputs, o.recordTheme());
    json.field("hasData", result.has_value());
    if (!result) return;
    json.field("theme", code(result->theme));
    json.key("thermalSpeed");
    number(json, result->thermalSpeed);
    json.key("energy");
    if (const auto& e = result->energyDistributionData) {
        json.beginObject();
        json.key("x");
        numbers(json, e->x);
        json.key("y");
        numbers(json, e->y);
        // An object keyed by the name of the impact site, so the names must differ from site to
        // site; a shared name would give the object the same key twice.
        json.key("yLost").beginObject();
        for (const auto& [site, series] : e->yLost) {
            json.key(text(impactSiteName(site)));
            numbers(json, series);
        }
        json.endObject();
        json.key("xRange");
        numbers(json, e->xRange);
        json.key("yRange");
        numbers(json, e->yRange);
        optionalText(json, "title", e->title);
        annotations(json, e->annotations);
        json.endObject();
    } else {
        json.null();
    }
    json.key("velocity").beginArray();
    for (const auto& d : result->velocityDistributionData) {
        json.beginObject();
        json.key("x");
        numbers(json, d.x);
        json.key("y");
        numbers(json, d.y);
        json.key("xRange");
        numbers(json, d.xRange);
        json.key("yRange");
        numbers(json, d.yRange);
        json.key("xFit");
        numbers(json, d.xFit);
        json.key("yFit");
        numbers(json, d.yFit);
        json.key("fit");
        // The fit's parameters and errors are null without a fit, while xFit and yFit above are
        // written in either case, so a reader should test fit.
        if (d.fit) {
            json.beginObject();
            json.key("parameters");
            numbers(json, d.fit->parameters);
            json.key("errors");
            numbers(json, d.fit->errors);
            json.endObject();
        } else {
            json.null();
        }
        json.field("title", d.attributedTitle ? text(tessel::plainText(*d.attributedTitle)) : std::string());
        json.field("xTitle", d.attributedXTitle ? text(tessel::plainText(*d.attributedXTitle)) : std::string());
        annotations(json, d.annotations);
        json.endObject();
    }
    json.endArray();
}

void beam(JsonWriter& json, const Options& o, const AnalysisInputs& inputs) {
    // This computation returns a plain value, not an optional, so hasData is always true here; the
    // field is kept so that the four analyses can be read alike.
    const IonBeamPlotData d = computeIonBeamMap(inputs, o.colorCode, o.map, o.recordTheme());
    json.field("hasData", true);
    json.field("theme", code(d.theme));
    json.field("title", text(d.title));
    json.field("xTitle", text(d.xTitle));
    json.field("yTitle", text(d.yTitle));
    json.key("xRange");
    numbers(json, d.xRange);
    json.key("yRange");
    numbers(json, d.yRange);
    json.field("cellsPerAxis", d.cellsPerAxis);
    // Row j holds the cells (0, j) … (n − 1, j).
    json.key("cells").beginArray();
    const auto n = static_cast<std::size_t>(d.cellsPerAxis);
    // The cells lie in one flat array, cut here into rows of n: with n = 3, row 1 takes the
    // elements 3 to 5. The array must hold at least n * n cells, since subspan does not check its
    // bounds.
    for (std::size_t j = 0; j < n; ++j)
        numbers(json, std::span(d.cells).subspan(j * n, n));
    json.endArray();
    json.key("image");
    if (d.image) {
        json.beginObject();
        json.field("width", d.image->width).field("height", d.image->height);
        json.key("pixels").beginArray();
        // Each pixel is written as one unsigned number, not split into channels: 0xFF000000
        // appears as 4278190080.
        for (const std::uint32_t p : d.image->pixels) json.value(static_cast<std::uint64_t>(p));
        json.endArray();
        json.endObject();
    } else {
        json.null();
    }
    colorBar(json, d.colorBar);
}

// ---- the snapshot for a reference ------------------------------------------

void writeColumn(const std::filesystem::path& folder, const char* name, const std::vector<float>& values) {
    // The file is the bare memory of the floats, four bytes each in the machine's byte order and
    // without a header: 1000 ions give 4000 bytes. The number of ions stands in inputs.json.
    platform::writeFileAtomically(folder / (std::string(name) + ".f32"),
                                  std::span(reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * 4));
}

// Writes one file per component, so "velocity" with N = 3 gives velocity_x, velocity_y and
// velocity_z, each with count values. N may be 3 at most, because kAxes has three names.
template <std::size_t N>
void writeVector(const std::filesystem::path& folder, const std::string& name, const VecColumn<N>& column,
                 std::size_t count) {
    static const char* kAxes[] = {"x", "y", "z"};
    for (std::size_t c = 0; c < N; ++c) {
        // Starting from NaN marks what an ion does not have. An ion whose size is 2 gets its x and
        // y, and its z stays NaN; zeros would look like real coordinates.
        std::vector<float> values(count, std::numeric_limits<float>::quiet_NaN());
        // An empty column is never indexed; its files are still written at full length, all NaN,
        // so the set of files does not depend on the data.
        if (!column.isEmpty())
            for (std::size_t i = 0; i < count; ++i)
                if (column.size[i] > c) values[i] = column.component[c][i];
        writeColumn(folder, (name + "_" + kAxes[c]).c_str(), values);
    }
}

// A direction alone leaves the turn about it open, so the quaternion, in the order q0 to q3, and
// the location in disc coordinates are written as well; a reference can then use the same disc
// frame.
void disc(JsonWriter& json, std::string_view name, const DiskElectrode& d) {
    json.key(name).beginObject();
    json.field("location", d.location).field("direction", d.direction).field("radius", d.radius);
    const auto& q = d.transform();
    json.field("quaternion", std::vector<float>{q.q0, q.q1, q.q2, q.q3});
    json.field("locationInDiscCoordinates", d.locationInDiscCoordinates());
    json.endObject();
}

// A flat array in the order x0, y0, x1, y1: the first corner's pair, then the second's.
void boundary(JsonWriter& json, std::string_view name, const Boundary& b) {
    json.key(name);
    json.array(std::vector<float>{b.x0, b.y0, b.x1, b.y1});
}

// Writes the columns first and inputs.json last. Row i of every column file is the same ion, which
// is what lets a reference join them. The content does not depend on which analysis was chosen.
void writeInputs(const std::string& directory, const Options& o, const AnalysisInputs& inputs) {
    const std::filesystem::path folder(directory);
    tool::createFolders(directory);
    const SimulationInputs& s = inputs.simulation;
    const IonColumns& c = s.columns();
    const std::size_t n = s.size();
    // The ids, like the hit flags below, are converted to float one by one, so that all column
    // files share the same four-byte layout.
    writeColumn(folder, "id", std::vector<float>(c.id.begin(), c.id.end()));
    writeColumn(folder, "tof", c.timeOfFlight);
    writeColumn(folder, "energy", c.launchEnergy);
    writeColumn(folder, "azimuth", c.azimuth);
    writeColumn(folder, "elevation", c.elevation);
    writeColumn(folder, "weight", s.weight);
    writeColumn(folder, "jacobian", s.jacobian);
    writeColumn(folder, "hit", std::vector<float>(s.isHittingSensor.begin(), s.isHittingSensor.end()));
    std::vector<float> site(n);
    // The site is stored as its raw number, not its name; the loop needs an impact site for each
    // of the n ions.
    for (std::size_t i = 0; i < n; ++i) site[i] = static_cast<float>(rawValue(c.impactSite[i]));
    writeColumn(folder, "site", site);
    writeVector(folder, "velocity", c.launchVelocity, n);
    writeVector(folder, "impact", c.impactPosition, n);
    writeVector(folder, "xplane", c.xPlaneCrossingPoint, n);
    writeVector(folder, "yplane", c.yPlaneCrossingPoint, n);
    writeVector(folder, "zplane", c.zPlaneCrossingPoint, n);

    // The JSON is built in memory first, so that the file can be written in one atomic step at the
    // end.
    std::ostringstream out;
    JsonWriter json(out);
    const ProjectInputs& p = inputs.project;
    json.beginObject();
    json.field("count", static_cast<std::uint64_t>(n));
    json.field("mass", s.mass).field("energyStep", s.energyStep);
    json.field("timeOfFlightOf0eV", s.timeOfFlightOf0eV).field("timeAtPeak", s.timeAtPeak);
    json.field("tofRange", p.tofRange).field("tauRange", p.tauRange).field("energyRange", p.energyRange);
    json.field("tofBins", p.tofBins).field("energyBins", p.energyBins).field("mapBins", p.mapBins);
    json.key("distribution").beginObject();
    // The kind is written as its number. Temperature and kappa follow for every kind, so a reader
    // must look at case to know which of them counts.
    json.field("case", static_cast<int>(p.energyDistribution.kind()));
    json.field("temperature", p.energyDistribution.temperature());
    json.field("kappa", p.energyDistribution.kappaValue());
    json.endObject();
    json.field("filter", p.processingFilter.description());
    disc(json, "target", p.target);
    disc(json, "ionSensor", p.ionSensor);
    boundary(json, "xCrossingRange", p.xCrossingRange);
    boundary(json, "yCrossingRange", p.yCrossingRange);
    boundary(json, "zCrossingRange", p.zCrossingRange);
    json.field("planePositions", std::vector<float>{p.xPlanePosition, p.yPlanePosition, p.zPlanePosition});
    // The color code is the only plot option recorded; the theme and the chosen map are not in the
    // snapshot's file.
    json.field("colorCode", code(o.colorCode));
    json.endObject();
    json.finish();
    platform::writeFileAtomically(folder / "inputs.json", out.str());
}

// ---- arguments --------------------------------------------------------------

std::optional<std::string> parse(const std::vector<std::string>& args, Options& o) {
    // Returns the message of the first error, or nothing when the options are complete. Arguments
    // without a leading "--" are collected and counted only after the loop, so the file may stand
    // before, between or after the options.
    std::vector<std::string> files;
    // Refuses any second choice, even the same one again: "--energy --energy" is an error too.
    auto setAnalysis = [&](Analysis a) -> std::optional<std::string> {
        if (o.analysis) return "choose one of --massline, --temperature, --energy and --beam";
        o.analysis = a;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Checked once for all options with a value, so each args[++i] below stays inside the
        // list. The next argument is taken as it stands, even when it starts with "--".
        const bool takesValue =
            a == "--simulation" || a == "--beam" || a == "--color-code" || a == "--theme" || a == "--inputs";
        if (takesValue && i + 1 == args.size()) return a + " needs a value";
        if (a == "--simulation") {
            o.simulation = args[++i];
        } else if (a == "--massline" || a == "--temperature" || a == "--energy") {
            const Analysis kind = a == "--massline" ? Analysis::massLine
                                  : a == "--temperature" ? Analysis::temperature
                                                         : Analysis::energy;
            if (auto error = setAnalysis(kind)) return error;
        } else if (a == "--beam") {
            if (auto error = setAnalysis(Analysis::beam)) return error;
            const std::string& m = args[++i];
            if (m == "sensor") o.map = IonBeamMap::ionSensor;
            else if (m == "x") o.map = IonBeamMap::xPlane;
            else if (m == "y") o.map = IonBeamMap::yPlane;
            else if (m == "z") o.map = IonBeamMap::zPlane;
            else return "--beam takes sensor, x, y or z";
        } else if (a == "--color-code") {
            const auto value = integer(args[++i]);
            // Text that is no number and a number without a color code both end up as no value, so
            // "x" and "9" get the same message. --theme works the same way.
            const auto colorCode = value ? colorCodeFromCode(*value) : std::nullopt;
            if (!colorCode) return "--color-code takes 0 to 7";
            o.colorCode = *colorCode;
        } else if (a == "--theme") {
            const auto value = integer(args[++i]);
            const auto theme = value ? plotThemeFromCode(*value) : std::nullopt;
            if (!theme) return "--theme takes 0 to 3";
            o.theme = *theme;
        } else if (a == "--pdf") {
            o.pdf = true;
        } else if (a == "--inputs") {
            o.inputs = args[++i];
        } else if (a.starts_with("--")) {
            return "unknown option '" + a + "'";
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 1) return "expected one FILE.qnf";
    // An empty value, as in --simulation "", counts as a missing option.
    if (o.simulation.empty()) return "--simulation is required";
    if (!o.analysis) return "choose one of --massline, --temperature, --energy and --beam";
    o.file = files[0];
    return std::nullopt;
}

// The simulation given by its position (from 0) or its id.
std::shared_ptr<Simulation> findSimulation(const Project& project, const std::string& which) {
    const auto& simulations = project.simulations();
    // A position is tried first. An id such as "12345678-..." is not mistaken for one, because
    // integer stops at the dash and gives none. Once the text is a number, it is never tried as an
    // id: "-1" or a position past the end finds nothing.
    if (const auto index = integer(which)) {
        if (*index >= 0 && static_cast<std::size_t>(*index) < simulations.size())
            return simulations[static_cast<std::size_t>(*index)];
        return nullptr;
    }
    const QUuid id(QString::fromStdString(which));
    // QUuid turns text it cannot read into the null id; without this test such text would match a
    // simulation whose own id is null.
    if (id.isNull()) return nullptr;
    for (const auto& s : simulations)
        if (s->id == id) return s;
    return nullptr;
}

// Order matters here: the preferences and the output sink must be in place before the document is
// opened, the project set up before a simulation is looked for, and its ions present before the
// snapshot is taken. Returns 0 after printing the JSON, 1 when the simulation is missing or not
// unpacked, and usageError's result for bad arguments.
int run(const tool::Command& self, const std::vector<std::string>& args) {
    Options o;
    if (const auto error = parse(args, o)) return tool::usageError(self, *error);
    // Makes the shared manager that the opening of the document asks for below, backed by a new
    // store in memory.
    PreferenceManager::makeShared(std::make_shared<MemoryPreferenceStore>());
    // Standard output carries the JSON alone: what the libraries print (the
    // x-plane map's per-ion lines) goes to standard error.
    const platform::ScopedOutputSink toStandardError(
        [](std::string_view lines) { std::fwrite(lines.data(), 1, lines.size(), stderr); });
    const auto document = CorvelianDocument::open(QString::fromStdString(o.file), PreferenceManager::shared());
    Project& project = document->project();
    // Failures come back as a list and do not end the command here, so one simulation that cannot
    // be unpacked does not stop the analysis of another. updateWeights is handed in as the step
    // that weights the ions.
    const std::vector<UnpackFailure> failures = project.setupProject(false, &updateWeights);
    const std::shared_ptr<Simulation> simulation = findSimulation(project, o.simulation);
    // The message gives the number of simulations, which shows the valid positions: with 3 of
    // them, 0 to 2.
    if (!simulation) {
        std::cerr << "corvelian-tool analyze: no simulation '" << o.simulation << "' in " << o.file << " (it has "
                  << project.simulations().size() << ")\n";
        return 1;
    }
    if (!simulation->isLoaded()) {
        // The reason is the unpacking's own, as the document window's alert gives it.
        std::string reason = "unknown error";
        // Failures of other simulations are passed over; if none names this one, the reason stays
        // "unknown error".
        for (const UnpackFailure& failure : failures)
            if (failure.simulationID == simulation->id) reason = text(failure.message);
        std::cerr << "corvelian-tool analyze: the ions of simulation '" << text(simulation->title()) << "' in "
                  << o.file << " could not be unpacked: " << reason << "\n";
        return 1;
    }
    // Taken once and used for both the written inputs and the computation, so a reference works on
    // the same numbers as the printed result.
    const AnalysisInputs inputs = analysisInputs(project, *simulation);
    // Done before the JSON is begun, so an exception while writing the files leaves no
    // half-finished object on standard output.
    if (o.inputs) writeInputs(*o.inputs, o, inputs);

    JsonWriter json(std::cout);
    json.beginObject();
    json.field("simulation", text(simulation->id.toString(QUuid::WithoutBraces).toUpper()));
    // The analysis is set here, because parse refuses arguments without one. Each function adds
    // its fields to the object opened above and leaves it open.
    switch (*o.analysis) {
        case Analysis::massLine: massLine(json, o, inputs); break;
        case Analysis::temperature: temperature(json, o, inputs); break;
        case Analysis::energy: energy(json, o, inputs); break;
        case Analysis::beam: beam(json, o, inputs); break;
    }
    json.endObject();
    json.finish();
    return 0;
}

}  // namespace

// Constructing this static object registers the command before main's work begins, so no other
// code has to name it.
static tool::Registration analyzeReg{tool::Command{
    "analyze", kUsage,
    "computes a simulation's mass line, temperature dependence, energy distribution or ion-beam map; prints JSON",
    [](const std::vector<std::string>& args) {
        // Serves run only for usage errors, so its summary and handler can stay empty; being
        // static, it is built once, at the first call.
        static const tool::Command self{"analyze", kUsage, "", {}};
        return run(self, args);
    }}};
