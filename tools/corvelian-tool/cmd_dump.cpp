// dump: prints a project document as JSON: every stored field of the project and
// of its simulations, and the first N ions of each simulation. The ions are
// unpacked as the application unpacks them after opening (all at once, within
// the document's memory budget). A simulation whose ions cannot be unpacked
// shows the error under "unpackError", and the command then exits with
// kUnpackFailed.

#include <charconv>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Command.h"
#include "Json.h"
#include "app/model/CorvelianDocument.h"
#include "app/common/PreferenceManager.h"

namespace {

using namespace corvelian;
using tool::JsonWriter;

// Opens the document, unpacks the ions of all simulations in one step and notes the failures by
// simulation id, then streams the project to standard output as one JSON object. The small
// functions each write one kind of value, and run and simulation decide the order of the keys.
// Since the writer is fed in sequence, a key must come directly before its value and each begin
// needs its matching end. Unpacking has to come first, because the ion counts and ions are read
// from its result.
constexpr const char* kUsage = "FILE.qnf [--ions N] [--unpack-limit BYTES]";
// The exit status when the document was read but a simulation's ions could not be unpacked.
constexpr int kUnpackFailed = 3;

std::string text(const QString& s) { return s.toStdString(); }
// QUuid gives lower case digits; the dump shows them in upper case and without braces.
std::string text(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper().toStdString(); }
// Converted to UTC first, so the text does not depend on the machine's time zone: 14:30:00.250 at
// two hours ahead of UTC ends in "12:30:00.250Z".
std::string text(const QDateTime& date) { return date.toUTC().toString(Qt::ISODateWithMs).toStdString(); }

// The key is written before the value is tested, so an absent value shows as null and the key is
// still there. Ids and dates go through text; the choice is made at compile time, so other types
// need no text overload.
template <typename T>
void optionalField(JsonWriter& json, const char* name, const std::optional<T>& value) {
    json.key(name);
    if (!value) {
        json.null();
    } else if constexpr (std::is_same_v<T, QUuid> || std::is_same_v<T, QDateTime>) {
        json.value(text(*value));
    } else {
        json.value(*value);
    }
}

void disc(JsonWriter& json, const char* name, const std::optional<DiskElectrode>& d) {
    json.key(name);
    if (!d) {
        json.null();
        // Leaves before beginObject: the null is already the complete value for this key.
        return;
    }
    json.beginObject();
    json.field("type", rawValue(d->type));
    json.field("location", d->location);
    json.field("direction", d->direction);
    json.field("radius", d->radius);
    json.endObject();
}

void boundary(JsonWriter& json, const char* name, const Boundary& b) {
    json.key(name).beginObject();
    json.field("x0", b.x0).field("y0", b.y0).field("x1", b.x1).field("y1", b.y1);
    json.endObject();
}

// Writes an object without a key, so that it can serve both as an element of an array and as the
// value of a field. In the second case the caller must write the key first, as optionalContainer
// does.
void dataContainer(JsonWriter& json, const DataContainer& c) {
    json.beginObject();
    json.field("id", text(c.id)).field("name", text(c.name)).field("unit", text(c.unit));
    json.field("format", text(c.format)).field("scale", c.scale);
    json.field("numberOfPositions", c.numberOfPositions).field("positions", c.positions);
    json.field("positionIDs", c.positionIDs).field("numberOfPotentials", c.numberOfPotentials);
    json.field("potentials", c.potentials);
    json.key("data").beginArray();
    // Each row becomes an inner list, so two rows of three values give a list of two lists with
    // three numbers each.
    for (const auto& row : c.data) json.array(row);
    json.endArray();
    json.endObject();
}

void optionalContainer(JsonWriter& json, const char* name, const std::optional<DataContainer>& c) {
    json.key(name);
    if (c) dataContainer(json, *c);
    else json.null();
}

// The kind is the only key of the inner object and its parameters are numbered below it. A kappa
// distribution with temperature 2 and kappa 3 gives {"kappa": {"_0": 2, "_1": 3}}, and a uniform
// one gives {"uniform": {}}.
void distribution(JsonWriter& json, const EnergyDistribution& d) {
    // Indexed by the enumerator's number, so the names must keep the order of
    // EnergyDistribution::Case. A new case needs a name here, or the index runs past the array.
    static const char* names[] = {"uniform", "beam", "maxwellBoltzman", "kappa"};
    json.key("energyDistribution").beginObject();
    json.key(names[static_cast<int>(d.kind())]).beginObject();
    if (d.kind() != EnergyDistribution::Case::uniform) json.field("_0", d.temperature());
    if (d.kind() == EnergyDistribution::Case::kappa) json.field("_1", d.kappaValue());
    json.endObject().endObject();
}

// Has the same form as the energy distribution, but the position of the value depends on the kind.
// A wavelet filter puts its type in "_0" and its value in "_1", while another kind with a value
// has it in "_0" and one without a value gets an empty object.
void filter(JsonWriter& json, const calcora::DenoisingFilter& f) {
    // These names, too, must follow the order of the enumerators.
    static const char* names[] = {"none", "smooth", "lee", "median", "wavelet"};
    json.key("processingFilter").beginObject();
    json.key(names[static_cast<int>(f.kind())]).beginObject();
    if (f.kind() == calcora::DenoisingFilter::Kind::wavelet) {
        // Both optionals are read without a test, so a wavelet filter must carry a type and a
        // value.
        json.field("_0", calcora::rawValue(*f.waveletType()));
        json.field("_1", *f.value());
    } else if (f.value()) {
        json.field("_0", *f.value());
    }
    json.endObject().endObject();
}

// One field of an ion: vectors as lists, codes as their raw values.
template <typename T>
void ionField(JsonWriter& json, std::string_view name, const T& value) {
    // The form is chosen at compile time from what the type offers, in this order: an enum, a
    // toVector method, a has_value method, and last the value as it is. A new field type that fits
    // none of the first three must be one the JsonWriter accepts.
    if constexpr (std::is_enum_v<T>) {
        json.field(name, rawValue(value));
    } else if constexpr (requires { value.toVector(); }) {
        json.field(name, value.toVector());
    } else if constexpr (requires { value.has_value(); }) {
        // optionalField wants a null-terminated name, which a string_view does not promise. The
        // temporary string lasts until the call has returned.
        optionalField(json, std::string(name).c_str(), value);
    } else {
        json.field(name, value);
    }
}

// The first count ions with their stored fields, in stored order.
void ions(JsonWriter& json, const IonArray& all, std::size_t count) {
    json.key("ions").beginArray();
    // The smaller of the two limits ends the loop: a count of 10 with three ions prints three, and
    // the default count of 0 prints an empty list.
    for (std::size_t i = 0; i < count && i < all.size(); ++i) {
        const IonValues ion = all[i].values();
        json.beginObject();
        // The field descriptions carry name, presence and member pointer in their type, so the
        // object passed to the lambda matters only for its type. A stored field added to that list
        // appears in the dump without a change here, provided ionField can write its type.
        forEachIonField([&](auto field) {
            using F = decltype(field);
            if constexpr (F::presence != IonFieldPresence::notStored) ionField(json, F::name, ion.*F::value);
        });
        json.endObject();
    }
    json.endArray();
}

// The ions as unpacked, or the error that kept them from being unpacked.
void simulation(JsonWriter& json, Simulation& s, std::size_t ionCount, const std::optional<QString>& unpackError) {
    json.beginObject();
    json.field("id", text(s.id)).field("title", text(s.title()));
    optionalField(json, "generatedAt", s.generatedAt);
    json.field("mass", s.mass).field("tof0eV", s.timeOfFlightOf0eV).field("timeAtPeak", s.timeAtPeak);
    json.field("timeAt90Percent", s.timeAt90Percent).field("timeAt50Percent", s.timeAt50Percent);
    json.field("timeAt10Percent", s.timeAt10Percent).field("timeResolution", s.timeResolution);
    json.field("massResolution", s.massResolution).field("energy", s.energy);
    json.field("accelerationVoltage", s.accelerationVoltage()).field("reflectronVoltage", s.reflectronVoltage());
    json.field("launchPosition", s.launchPosition);
    optionalField(json, "positionID", s.positionID);
    json.field("position", s.position).field("energyStep", s.energyStep()).field("hasEnergyGrid", s.hasEnergyGrid);
    json.field("azimuthStep", s.azimuthStep()).field("hasAzimuthGrid", s.hasAzimuthGrid);
    json.field("elevationStep", s.elevationStep()).field("hasElevationGrid", s.hasElevationGrid);
    json.field("userTofRange", s.userTofRange).field("userTauRange", s.userTauRange);
    optionalField(json, "xPlanePosition", s.xPlanePosition);
    optionalField(json, "yPlanePosition", s.yPlanePosition);
    optionalField(json, "zPlanePosition", s.zPlanePosition);
    json.field("hasTurningData", s.hasTurningData);
    boundary(json, "userxCrossingRange", s.userxCrossingRange);
    boundary(json, "useryCrossingRange", s.useryCrossingRange);
    boundary(json, "userzCrossingRange", s.userzCrossingRange);
    boundary(json, "userTurningRange", s.userTurningRange);
    json.field("normalLaunchDirection", s.normalLaunchDirection);
    json.field("normalSensorDirection", s.normalSensorDirection);
    json.field("normalSensorPosition", s.normalSensorPosition);
    json.field("compression", rawValue(s.compression));
    // The size is that of the compressed data, not of the unpacked ions, and it is printed even
    // when unpacking failed.
    const auto data = s.compressedData();
    json.field("dataBytes", static_cast<std::uint64_t>(data.size()));
    json.field("useTofRange", s.useTofRange);
    // A simulation shows either the error or its ions, not both. The ion accessors are left alone
    // after a failure, while the fields above are printed in both cases.
    if (unpackError) {
        json.field("unpackError", unpackError->toStdString());
    } else {
        json.field("numberOfIons", s.numberOfIons());
        ions(json, s.ions(), ionCount);
    }
    json.endObject();
}

int run(const tool::Command& self, const std::vector<std::string>& args) {
    std::optional<std::string> file;
    std::size_t ionCount = 0;
    std::optional<std::uint64_t> unpackLimit;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--ions" || args[i] == "--unpack-limit") {
            // Within this branch, ions and the string text below hide the functions of the same
            // names.
            const bool ions = args[i] == "--ions";
            const std::string message = ions ? "--ions needs a count" : "--unpack-limit needs a byte count";
            if (i + 1 == args.size()) return tool::usageError(self, message);
            const std::string& text = args[++i];
            std::uint64_t value = 0;
            // Parsing into an unsigned type refuses "-1", and a number too large for 64 bits sets
            // the error code. "10k" stops at the k and fails the test of the end pointer, so all
            // of these give the same usage message.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc() || end != text.data() + text.size()) return tool::usageError(self, message);
            if (ions) {
                ionCount = static_cast<std::size_t>(value);
            } else {
                unpackLimit = value;
            }
        } else if (!file) {
            file = args[i];
        } else {
            return tool::usageError(self, "unexpected argument '" + args[i] + "'");
        }
    }
    if (!file) return tool::usageError(self, "expected FILE.qnf");
    // The shared manager has to be set up before the next line asks for it. Its store is created
    // new for this run.
    PreferenceManager::makeShared(std::make_shared<MemoryPreferenceStore>());
    const auto document = CorvelianDocument::open(QString::fromStdString(*file), PreferenceManager::shared());
    Project& p = document->project();
    // Without --unpack-limit the optional stays empty and setupProject gets a null pointer. A
    // limit of 0 is different: it passes a budget of zero bytes. The object is declared out here
    // so that it outlives the call.
    std::optional<platform::MemoryBudget> budget;
    if (unpackLimit) budget.emplace(*unpackLimit);
    std::map<QUuid, QString> unpackErrors;
    // setupProject runs once, and the loop goes over the failures it returns. If an id came twice,
    // emplace would keep the first message.
    for (const UnpackFailure& failure : p.setupProject(true, {}, budget ? &*budget : nullptr))
        unpackErrors.emplace(failure.simulationID, failure.message);
    const InstrumentGeometry& g = p.geometry();
    const AnalysisSettings& a = p.analysisSettings();
    JsonWriter json(std::cout);
    json.beginObject();
    json.field("id", text(p.id)).field("projectName", text(p.projectName));
    json.field("projectVersion", text(p.projectVersion)).field("projectBuild", text(p.projectBuild));
    json.field("projectGenerated", text(p.projectGenerated)).field("projectLastChanged", text(p.projectLastChanged));
    json.field("projectDescription", text(p.projectDescription));
    json.field("spectrometerType", rawValue(p.spectrometerType));
    json.field("accelerationRegion", p.accelerationRegion).field("driftRegion", p.driftRegion);
    disc(json, "target", g.target);
    disc(json, "ionSensor", g.ionSensor);
    json.field("ionSensorResponseTime", g.ionSensorResponseTime);
    disc(json, "accelerationGrid", g.accelerationGrid);
    disc(json, "reflectronGrid", g.reflectronGrid);
    disc(json, "ionGrid", g.ionGrid);
    json.field("xPlanePosition", g.xPlanePosition).field("yPlanePosition", g.yPlanePosition);
    json.field("zPlanePosition", g.zPlanePosition);
    distribution(json, p.energyDistribution());
    json.key("simulations").beginArray();
    for (const auto& s : p.simulations()) {
        // Matched by id, so a failure in one simulation marks that one alone and the others still
        // print their ions.
        const auto error = unpackErrors.find(s->id);
        simulation(json, *s, ionCount,
                   error == unpackErrors.end() ? std::nullopt : std::optional<QString>(error->second));
    }
    json.endArray();
    optionalContainer(json, "efficiency", p.efficiency);
    optionalContainer(json, "massResolution", p.massResolution);
    optionalContainer(json, "stretchParameter", p.stretchParameter);
    json.key("labData");
    // Missing lab data is written as null, not as an object with empty fields.
    if (p.labData) {
        const LabData& lab = *p.labData;
        json.beginObject().field("id", text(lab.id));
        json.key("stretchParameter");
        dataContainer(json, lab.stretchParameter);
        json.key("stretchParameterUncertainty");
        dataContainer(json, lab.stretchParameterUncertainty);
        json.field("numberOfLines", lab.numberOfLines);
        json.key("lineParameter").beginArray();
        for (const auto& line : lab.lineParameter) {
            json.beginObject().field("id", text(line.id)).field("name", text(line.name)).field("mass", line.mass);
            json.field("dustComposition", text(line.dustComposition)).field("impactSpeed", line.impactSpeed);
            json.endObject();
        }
        json.endArray();
        json.key("lineData").beginArray();
        // The containers are array elements here, so no key goes before them; the same holds for
        // lineSigma below.
        for (const auto& c : lab.lineData) dataContainer(json, c);
        json.endArray();
        json.key("lineSigma").beginArray();
        for (const auto& c : lab.lineSigma) dataContainer(json, c);
        json.endArray();
        json.endObject();
    } else {
        json.null();
    }
    json.key("launchPosition");
    // Null means that the project has no list of launch positions, whereas a list without entries
    // prints as [].
    if (p.launchPosition) {
        json.beginArray();
        for (const auto& l : *p.launchPosition)
            json.beginObject().field("id", text(l.id)).field("posID", l.posID).field("position", l.position).endObject();
        json.endArray();
    } else {
        json.null();
    }
    // These are the project's analysis settings. Some names, such as userTofRange, also occur
    // inside each simulation, where they hold that simulation's own values.
    json.field("userTofRange", a.tofRange).field("userTofBins", a.tofBins);
    json.field("userEnergyRange", a.energyRange).field("userEnergyBins", a.energyBins);
    json.field("userTauRange", a.tauRange);
    boundary(json, "userxCrossingRange", a.xCrossingRange);
    boundary(json, "useryCrossingRange", a.yCrossingRange);
    boundary(json, "userzCrossingRange", a.zCrossingRange);
    boundary(json, "userTurningRange", a.turningRange);
    json.field("userTurningBins", a.turningBins);
    filter(json, p.processingFilter);
    json.field("modelSensorResponse", a.modelSensorResponse);
    json.endObject();
    json.finish();
    // The status is decided after the JSON is finished, so a caller that gets kUnpackFailed still
    // has the complete output, with the errors in it.
    return unpackErrors.empty() ? 0 : kUnpackFailed;
}

}  // namespace

static tool::Registration dumpReg{
    tool::Command{"dump", kUsage,
                  "prints a project document and the first N ions of each simulation as JSON; exits with 3 "
                  "when a simulation's ions cannot be unpacked (within BYTES of memory "
                  "for all, instead of what the document's stored ion data allow)",
                  [](const std::vector<std::string>& args) {
                      // Only usageError reads this copy, so its summary and function stay empty.
                      static const tool::Command self{"dump", kUsage, "", {}};
                      return run(self, args);
                  }}};
