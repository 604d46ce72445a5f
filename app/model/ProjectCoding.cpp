/*
 * Turns a project and its simulations into keyed records and back. Encoding and decoding mirror
 * each other: encodeProject writes the project's fields and opens a nested array in which
 * encodeSimulation writes one record per simulation, and decodeProject reads them back through
 * decodeSimulation, checks that the ids are distinct and only then builds the Project. The ions'
 * compressed bytes are not copied into the record as it is filled: the encoder gets a reference or
 * a pair of producers, so what they point at has to live until the bytes are made. Decoding leaves
 * the ions packed. The key tables restate the names that the encoders and decoders spell out as
 * literals, so a renamed or added key has to change in each of these places.
 */
#include "app/model/ProjectCoding.h"

#include <cmath>
#include <map>
#include <string>

#include "app/model/ModelCoding.h"

namespace corvelian {

// A key's position is its index, and projectCodingKeyCode derives the stored code from it: a key
// inserted in the middle shifts the code of every key after it. More than 38 names would not
// compile, but fewer would, leaving empty views at the end.
const std::array<std::string_view, 38>& projectCodingKeys() {
    // Built once, on the first call, and safely so from several threads; the reference returned
    // stays valid for the rest of the program.
    static const std::array<std::string_view, 38> keys{
        "id",
        "projectName",
        "projectVersion",
        "projectBuild",
        "projectGenerated",
        "projectLastChanged",
        "projectDescription",
        "spectrometerType",
        "accelerationRegion",
        "driftRegion",
        "target",
        "ionSensor",
        "ionSensorResponseTime",
        "accelerationGrid",
        "reflectronGrid",
        "ionGrid",
        "xPlanePosition",
        "yPlanePosition",
        "zPlanePosition",
        "energyDistribution",
        "simulations",
        "efficiency",
        "massResolution",
        "stretchParameter",
        "labData",
        "launchPosition",
        "userTofRange",
        "userTofBins",
        "userEnergyRange",
        "userEnergyBins",
        "userTauRange",
        "userxCrossingRange",
        "useryCrossingRange",
        "userzCrossingRange",
        "userTurningRange",
        "userTurningBins",
        "processingFilter",
        "modelSensorResponse",
    };
    return keys;
}

// Compares the whole text, case included, with each key in turn. The result is a position in the
// table and not a code: "accelerationGrid" gives 13, while its code is 14. An unknown text gives
// nullopt.
std::optional<std::size_t> projectCodingKeyIndex(std::string_view text) {
    const auto& keys = projectCodingKeys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == text) return i;
    return std::nullopt;
}

// Steps over the unused code 13: index 12 ("ionSensorResponseTime") keeps 12, index 13
// ("accelerationGrid") becomes 14 and the last index, 37, becomes 38. The index is not checked;
// the caller passes one below 38.
std::int64_t projectCodingKeyCode(std::size_t index) {
    return index < 13 ? static_cast<std::int64_t>(index) : static_cast<std::int64_t>(index) + 1;
}

std::optional<std::string_view> projectCodingKey(std::int64_t code) {
    // 13 has to be refused here: the subtraction below would turn it into index 12 and answer with
    // the key that code 12 already names.
    if (code < 0 || code == 13 || code > 38) return std::nullopt;
    // Inverse of projectCodingKeyCode: code 14 reads index 13, code 38 reads index 37. The test
    // above keeps the index within 0 to 37, so the cast never sees a negative value.
    return projectCodingKeys()[static_cast<std::size_t>(code < 13 ? code : code - 1)];
}

// Nothing derives codes from these positions. The order is also not the one encodeSimulation
// writes in: "position" stands after "data" here but is written right after "positionID".
const std::array<std::string_view, 39>& simulationCodingKeys() {
    static const std::array<std::string_view, 39> keys{
        "id",
        "title",
        "generatedAt",
        "mass",
        "tof0eV",
        "timeAtPeak",
        "timeAt90Percent",
        "timeAt50Percent",
        "timeAt10Percent",
        "timeResolution",
        "massResolution",
        "energy",
        "accelerationVoltage",
        "reflectronVoltage",
        "launchPosition",
        "positionID",
        "energyStep",
        "hasEnergyGrid",
        "azimuthStep",
        "hasAzimuthGrid",
        "elevationStep",
        "hasElevationGrid",
        "userTofRange",
        "userTauRange",
        "userxCrossingRange",
        "useryCrossingRange",
        "userzCrossingRange",
        "userTurningRange",
        "data",
        "position",
        "compression",
        "normalLaunchDirection",
        "normalSensorDirection",
        "normalSensorPosition",
        "xPlanePosition",
        "yPlanePosition",
        "zPlanePosition",
        "hasTurningData",
        "useTofRange",
    };
    return keys;
}

// Writes all 39 keys of simulationCodingKeys. Values are found by key when read, so the order
// matters only for the layout of the record; decodeSimulation, for one, reads "useTofRange" long
// before the place where it is written.
void encodeSimulation(platform::KeyedEncoder& r, const Simulation& s,
                      std::vector<SharedBytes>& keepAlive, bool streamIons) {
    r.encode("id", s.id);
    r.encode("title", s.title());
    r.encodeOptional("generatedAt", s.generatedAt);
    r.encode("mass", s.mass);
    r.encode("tof0eV", s.timeOfFlightOf0eV);
    r.encode("timeAtPeak", s.timeAtPeak);
    r.encode("timeAt90Percent", s.timeAt90Percent);
    r.encode("timeAt50Percent", s.timeAt50Percent);
    r.encode("timeAt10Percent", s.timeAt10Percent);
    r.encode("timeResolution", s.timeResolution);
    r.encode("massResolution", s.massResolution);
    r.encode("energy", s.energy);
    r.encode("accelerationVoltage", s.accelerationVoltage());
    r.encode("reflectronVoltage", s.reflectronVoltage());
    r.encode("launchPosition", s.launchPosition);
    r.encodeOptional("positionID", s.positionID);
    r.encode("position", s.position);
    r.encode("energyStep", s.energyStep());
    r.encode("hasEnergyGrid", s.hasEnergyGrid);
    r.encode("azimuthStep", s.azimuthStep());
    r.encode("hasAzimuthGrid", s.hasAzimuthGrid);
    r.encode("elevationStep", s.elevationStep());
    r.encode("hasElevationGrid", s.hasElevationGrid);
    r.encode("userTofRange", s.userTofRange);
    r.encode("userTauRange", s.userTauRange);
    r.encodeOptional("xPlanePosition", s.xPlanePosition);
    r.encodeOptional("yPlanePosition", s.yPlanePosition);
    r.encodeOptional("zPlanePosition", s.zPlanePosition);
    r.encode("hasTurningData", s.hasTurningData);
    r.encode("userxCrossingRange", s.userxCrossingRange);
    r.encode("useryCrossingRange", s.useryCrossingRange);
    r.encode("userzCrossingRange", s.userzCrossingRange);
    r.encode("userTurningRange", s.userTurningRange);
    r.encode("normalLaunchDirection", s.normalLaunchDirection);
    r.encode("normalSensorDirection", s.normalSensorDirection);
    r.encode("normalSensorPosition", s.normalSensorPosition);
    r.encode("compression", s.compression);
    // The bound exists only when streaming is asked for and the simulation can give one. In every
    // other case the blob is made now, in the else branch.
    if (const std::optional<std::uint64_t> bound = streamIons ? s.ionBlobStreamBound() : std::nullopt) {
        // Two producers for the same blob: the first sends it to a sink piece by piece within the
        // bound, the second makes it whole. Both hold the simulation by reference and run after
        // this function has returned, so the simulation must outlive the writing. The bound is
        // captured by value because the variable of the if ends with the statement.
        r.slot("data").encodeProducedData(
            *bound, [&s, bound = *bound](const platform::ByteSink& sink) { return s.streamIons(sink, bound); },
            [&s] { return s.compressIons().toVector(); });
    } else {
        // The blob goes into keepAlive first, so that the span is taken from the entry that stays
        // and not from a temporary. Later simulations make the vector grow, so the span relies on
        // a SharedBytes keeping its bytes in place when it is moved.
        keepAlive.push_back(s.compressIons());
        r.encodeDataReference("data", keepAlive.back().span());
    }
    // Not to be confused with "userTofRange" above, one letter longer: this one is a flag, the
    // other a list of floats.
    r.encode("useTofRange", s.useTofRange);
}

namespace {

// A simulation's mass or grid step. Neither the import nor the simulation
// dialog lets one through that is not a finite number, and one that is makes
// every weight of the simulation NaN: such a value is damage.
float finiteValue(const platform::KeyedDecoder& r, std::string_view key) {
    // The value's own decoder is kept, so that the error below is raised from the damaged value
    // and not from the record as a whole.
    const platform::Decoder stored = r.value(key);
    const float value = stored.decode<float>();
    if (!std::isfinite(value)) {
        // NaN is tested first because every comparison with it is false: value > 0 alone would
        // report it as negative infinite.
        stored.throwDataCorrupted("The simulation's \"" + std::string(key) + "\" is " +
                                  (std::isnan(value) ? "NaN"
                                   : value > 0       ? "infinite"
                                                     : "negative infinite") +
                                  ", not a finite number.");
    }
    return value;
}

}  // namespace

std::shared_ptr<Simulation> decodeSimulation(const platform::KeyedDecoder& r,
                                             const std::shared_ptr<const void>& owner) {
    SimulationParameters p;
    p.id = r.decode<QUuid>("id");
    p.title = r.decode<QString>("title");
    p.generatedAt = r.decodeIfPresent<QDateTime>("generatedAt");
    // Only the mass and the three grid steps go through finiteValue; the other floats are taken as
    // stored.
    p.mass = finiteValue(r, "mass");
    p.timeOfFlightOf0eV = r.decode<float>("tof0eV");
    p.timeAtPeak = r.decode<float>("timeAtPeak");
    p.timeAt90Percent = r.decode<std::vector<float>>("timeAt90Percent");
    p.timeAt50Percent = r.decode<std::vector<float>>("timeAt50Percent");
    p.timeAt10Percent = r.decode<std::vector<float>>("timeAt10Percent");
    p.timeResolution = r.decode<float>("timeResolution");
    p.massResolution = r.decode<float>("massResolution");
    p.energy = r.decode<float>("energy");
    p.accelerationVoltage = r.decode<float>("accelerationVoltage");
    p.reflectronVoltage = r.decode<float>("reflectronVoltage");
    p.launchPosition = r.decode<std::vector<float>>("launchPosition");
    p.positionID = r.decodeIfPresent<QUuid>("positionID");
    p.position = r.decode<std::int64_t>("position");
    p.energyStep = finiteValue(r, "energyStep");
    p.hasEnergyGrid = r.decode<bool>("hasEnergyGrid");
    p.azimuthStep = finiteValue(r, "azimuthStep");
    p.hasAzimuthGrid = r.decode<bool>("hasAzimuthGrid");
    p.elevationStep = finiteValue(r, "elevationStep");
    p.hasElevationGrid = r.decode<bool>("hasElevationGrid");
    // A record without this key still opens, with the flag off.
    p.useTofRange = r.decodeIfPresent<bool>("useTofRange").value_or(false);
    p.userTofRange = r.decode<std::vector<float>>("userTofRange");
    p.userTauRange = r.decode<std::vector<float>>("userTauRange");
    // Optional here, whereas the project record requires its own keys of the same names.
    p.xPlanePosition = r.decodeIfPresent<float>("xPlanePosition");
    p.yPlanePosition = r.decodeIfPresent<float>("yPlanePosition");
    p.zPlanePosition = r.decodeIfPresent<float>("zPlanePosition");
    p.hasTurningData = r.decode<bool>("hasTurningData");
    p.userxCrossingRange = r.decode<Boundary>("userxCrossingRange");
    p.useryCrossingRange = r.decode<Boundary>("useryCrossingRange");
    p.userzCrossingRange = r.decode<Boundary>("userzCrossingRange");
    p.userTurningRange = r.decode<Boundary>("userTurningRange");
    // The encoder writes the three normals unconditionally, but a record that lacks them is
    // accepted and gets empty vectors. Code that uses them has to expect an empty one.
    p.normalLaunchDirection = r.decodeIfPresent<std::vector<float>>("normalLaunchDirection").value_or(std::vector<float>{});
    p.normalSensorDirection = r.decodeIfPresent<std::vector<float>>("normalSensorDirection").value_or(std::vector<float>{});
    p.normalSensorPosition = r.decodeIfPresent<std::vector<float>>("normalSensorPosition").value_or(std::vector<float>{});
    const auto compression = r.decode<platform::Compression>("compression");
    const std::span<const std::uint8_t> data = r.decodeDataView("data");
    // With an owner the blob shares its ownership and points straight at data, so the owner must
    // be the object that holds the very bytes being decoded; nothing here checks that. Without one
    // the bytes are copied and the source may go away.
    SharedBytes blob = owner ? SharedBytes(owner, data) : SharedBytes(platform::Bytes(data.begin(), data.end()));
    // The ion array starts empty. The compression method travels with the blob because unpacking,
    // which setupProject does later, needs both.
    return std::make_shared<Simulation>(p, IonArray(), compression, std::move(blob));
}

// Every simulation of a project has an id of its own (the list, the dialogs and
// the data model find simulations by it), and no writer gives two the same.
void requireDistinctIds(const platform::KeyedDecoder& r, const std::vector<std::shared_ptr<Simulation>>& simulations) {
    // Maps each id to the index of the first simulation that carries it.
    std::map<QUuid, std::size_t> seen;
    for (std::size_t i = 0; i < simulations.size(); ++i) {
        // try_emplace leaves an existing entry alone, so first still points at the earlier
        // simulation. With the ids A, B, A the third pass finds A at index 0 and the error names
        // simulations 0 and 2, counted from zero.
        const auto [first, fresh] = seen.try_emplace(simulations[i]->id, i);
        if (fresh) continue;
        // Builds the path to the later duplicate, such as simulations, 2, id. A step by key
        // carries the index -1, a step into the array an empty text and its index.
        platform::CodingPath path = r.codingPath();
        path.push_back({"simulations", -1});
        path.push_back({std::string(), static_cast<std::int64_t>(i)});
        path.push_back({"id", -1});
        throw platform::DecodingError(
            platform::DecodingError::Kind::dataCorrupted, std::move(path),
            "Simulations " + std::to_string(first->second) + " and " + std::to_string(i) + " carry the same id " +
                simulations[i]->id.toString(QUuid::WithoutBraces).toUpper().toStdString() + ".");
    }
}

// The record is flat: the geometry and the analysis settings, each one value in memory, are spread
// over keys beside the plain fields. mapBins is left out.
void encodeProject(platform::KeyedEncoder& r, const Project& p,
                   std::vector<SharedBytes>& keepAlive, bool streamIons) {
    const InstrumentGeometry& g = p.geometry();
    const AnalysisSettings& a = p.analysisSettings();
    r.encode("id", p.id);
    r.encode("projectName", p.projectName);
    r.encode("projectVersion", p.projectVersion);
    r.encode("projectBuild", p.projectBuild);
    r.encode("projectGenerated", p.projectGenerated);
    r.encode("projectLastChanged", p.projectLastChanged);
    r.encode("projectDescription", p.projectDescription);
    r.encode("spectrometerType", p.spectrometerType);
    r.encode("accelerationRegion", p.accelerationRegion);
    r.encode("driftRegion", p.driftRegion);
    r.encode("target", g.target);
    r.encode("ionSensor", g.ionSensor);
    r.encode("ionSensorResponseTime", g.ionSensorResponseTime);
    r.encodeOptional("accelerationGrid", g.accelerationGrid);
    r.encodeOptional("reflectronGrid", g.reflectronGrid);
    r.encodeOptional("ionGrid", g.ionGrid);
    r.encode("xPlanePosition", g.xPlanePosition);
    r.encode("yPlanePosition", g.yPlanePosition);
    r.encode("zPlanePosition", g.zPlanePosition);
    r.encode("energyDistribution", p.energyDistribution());
    // Each simulation's record is filled completely before the next is opened, in the list's
    // order, which decoding restores.
    platform::UnkeyedEncoder simulations = r.nestedArray("simulations");
    for (const auto& simulation : p.simulations()) {
        platform::KeyedEncoder record = simulations.nestedRecord();
        encodeSimulation(record, *simulation, keepAlive, streamIons);
    }
    r.encodeOptional("efficiency", p.efficiency);
    r.encodeOptional("massResolution", p.massResolution);
    r.encodeOptional("stretchParameter", p.stretchParameter);
    r.encodeOptional("labData", p.labData);
    r.encodeOptional("launchPosition", p.launchPosition);
    r.encode("userTofRange", a.tofRange);
    r.encode("userTofBins", a.tofBins);
    r.encode("userEnergyRange", a.energyRange);
    r.encode("userEnergyBins", a.energyBins);
    r.encode("userTauRange", a.tauRange);
    r.encode("userxCrossingRange", a.xCrossingRange);
    r.encode("useryCrossingRange", a.yCrossingRange);
    r.encode("userzCrossingRange", a.zCrossingRange);
    r.encode("userTurningRange", a.turningRange);
    r.encode("userTurningBins", a.turningBins);
    r.encode("processingFilter", p.processingFilter);
    r.encode("modelSensorResponse", a.modelSensorResponse);
}

std::unique_ptr<Project> decodeProject(const platform::KeyedDecoder& r, PreferenceManager& preferences,
                                       const std::shared_ptr<const void>& owner) {
    // Starts with a fresh id and the current dates; the required keys below replace them. A
    // decoding error leaves through an exception before any Project exists.
    ProjectValues v;
    v.id = r.decode<QUuid>("id");
    v.projectName = r.decode<QString>("projectName");
    v.projectVersion = r.decode<QString>("projectVersion");
    v.projectBuild = r.decode<QString>("projectBuild");
    v.projectGenerated = r.decode<QDateTime>("projectGenerated");
    v.projectLastChanged = r.decode<QDateTime>("projectLastChanged");
    v.projectDescription = r.decode<QString>("projectDescription");
    v.spectrometerType = r.decode<SpectrometerType>("spectrometerType");
    v.accelerationRegion = r.decode<float>("accelerationRegion");
    v.driftRegion = r.decode<float>("driftRegion");
    v.geometry.target = r.decode<DiskElectrode>("target");
    v.geometry.ionSensor = r.decode<DiskElectrode>("ionSensor");
    v.geometry.ionSensorResponseTime = r.decode<double>("ionSensorResponseTime");
    v.geometry.accelerationGrid = r.decodeIfPresent<DiskElectrode>("accelerationGrid");
    v.geometry.reflectronGrid = r.decodeIfPresent<DiskElectrode>("reflectronGrid");
    v.geometry.ionGrid = r.decodeIfPresent<DiskElectrode>("ionGrid");
    v.geometry.xPlanePosition = r.decode<float>("xPlanePosition");
    v.geometry.yPlanePosition = r.decode<float>("yPlanePosition");
    v.geometry.zPlanePosition = r.decode<float>("zPlanePosition");
    v.energyDistribution = r.decode<EnergyDistribution>("energyDistribution");
    platform::UnkeyedDecoder simulations = r.nestedArray("simulations");
    v.simulations.reserve(simulations.count());
    while (!simulations.isAtEnd()) v.simulations.push_back(decodeSimulation(simulations.nestedRecord(), owner));
    // Needs the whole list, so it runs after the loop. It throws before the project is built, so
    // no project with two equal ids comes out of decoding.
    requireDistinctIds(r, v.simulations);
    v.efficiency = r.decodeIfPresent<DataContainer>("efficiency");
    v.massResolution = r.decodeIfPresent<DataContainer>("massResolution");
    v.stretchParameter = r.decodeIfPresent<DataContainer>("stretchParameter");
    v.labData = r.decodeIfPresent<LabData>("labData");
    v.launchPosition = r.decodeIfPresent<std::vector<LaunchPosition>>("launchPosition");
    v.analysisSettings.tofRange = r.decode<std::vector<float>>("userTofRange");
    v.analysisSettings.tofBins = r.decode<std::int64_t>("userTofBins");
    v.analysisSettings.energyRange = r.decode<std::vector<float>>("userEnergyRange");
    v.analysisSettings.energyBins = r.decode<std::int64_t>("userEnergyBins");
    v.analysisSettings.tauRange = r.decode<std::vector<float>>("userTauRange");
    v.analysisSettings.xCrossingRange = r.decode<Boundary>("userxCrossingRange");
    v.analysisSettings.yCrossingRange = r.decode<Boundary>("useryCrossingRange");
    v.analysisSettings.zCrossingRange = r.decode<Boundary>("userzCrossingRange");
    v.analysisSettings.turningRange = r.decode<Boundary>("userTurningRange");
    v.analysisSettings.turningBins = r.decode<std::int64_t>("userTurningBins");
    // The filter and the sensor response flag further down may be missing from a record; they then
    // mean no filtering and no modelled response.
    v.processingFilter =
        r.decodeIfPresent<calcora::DenoisingFilter>("processingFilter").value_or(calcora::DenoisingFilter::none());
    v.analysisSettings.modelSensorResponse = r.decodeIfPresent<bool>("modelSensorResponse").value_or(false);
    // The record holds no value for this, so each opened project starts at 50.
    v.mapBins = 50;
    // The project has no QObject parent, so the returned pointer is its sole owner. It keeps a
    // reference to the preferences, which must outlive it.
    return std::make_unique<Project>(std::move(v), preferences);
}

std::vector<std::uint8_t> encodeProjectPropertyList(const Project& project) {
    platform::PropertyListEncoder encoder;
    // Holds the compressed blobs that the encoder only refers to. It has to stay in scope until
    // bytes() has run; streaming is left off here, so every simulation adds an entry.
    std::vector<SharedBytes> keepAlive;
    platform::KeyedEncoder record = encoder.root().record();
    encodeProject(record, project, keepAlive);
    return encoder.bytes();
}

// When an owner is given, it must hold the bytes that propertyList spans, because the simulations'
// blobs go on pointing into them after the decoder is gone. Without an owner the blobs are copies,
// and the caller may release the bytes once this returns.
std::unique_ptr<Project> decodeProjectPropertyList(std::span<const std::uint8_t> propertyList,
                                                   PreferenceManager& preferences,
                                                   const std::shared_ptr<const void>& owner) {
    platform::PropertyListDecoder decoder(propertyList);
    return decodeProject(decoder.root().record(), preferences, owner);
}

}  // namespace corvelian
