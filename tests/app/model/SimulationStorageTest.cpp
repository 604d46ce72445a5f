/*
 * Checks how simulations are stored in a document and how their packed ions are unpacked again. A
 * simulation is turned into a record, altered where a test needs it, and read back through the
 * real document reader; reading leaves the ions packed until extractIons, load or the project's
 * setupProject rebuilds them. Other tests follow the packed bytes: when they are kept, dropped or
 * shared, what happens when they are damaged, and how a memory budget limits the work. Several
 * tests pack the ions, store the bytes and then clear the ions to imitate a freshly opened
 * simulation.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <limits>

#include "ModelTestSupport.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/ProjectCoding.h"
#include "platform/BinaryPropertyListReader.h"
#include "platform/CocoaError.h"
#include "platform/KeyedArchive.h"
#include "support/AppLogCapture.h"

using namespace corvelian;
using modeltest::sampleSimulation;
using platform::Value;

namespace {

// Encodes a project that holds just this simulation and takes entry 0 of its list, so the record
// has the form found in a document. The dictionary is copied out because the project's record ends
// with this call.
platform::Dictionary simulationRecord(const std::shared_ptr<Simulation>& simulation) {
    Project project{PreferenceManager::shared()};
    project.setSimulations({simulation});
    const platform::Dictionary record = modeltest::projectRecord(project);
    return *record.find("simulations")->asArray()->at(0).asDictionary();
}

// The record replaces the simulation list of an otherwise default project, and the whole is read
// as a document. Decoding errors reach the caller, with a path that starts at "simulations"[0].
// The returned pointer keeps the simulation alive after the document is gone, with its ions still
// packed.
std::shared_ptr<Simulation> decodedSimulation(const platform::Dictionary& record) {
    Project project{PreferenceManager::shared()};
    const platform::Dictionary projectRecord =
        modeltest::with(modeltest::projectRecord(project), "simulations", Value::array({Value::dictionary(record)}));
    const auto document = CorvelianDocument::read(modeltest::documentOf(projectRecord), PreferenceManager::shared());
    return document->project().simulations().at(0);
}

// Counts the reload signals sent while action runs. The handler refers to the local count, so it
// must be disconnected before this returns.
int reloads(Simulation& s, const std::function<void()>& action) {
    int count = 0;
    auto connection = QObject::connect(&s, &Simulation::reload, [&] { ++count; });
    action();
    QObject::disconnect(connection);
    return count;
}

}  // namespace

TEST(SimulationRecord, WritesAll39KeysAndReadsThemBack) {
    auto simulation = sampleSimulation(30, platform::Compression::zlib);
    simulation->generatedAt = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    simulation->positionID = QUuid::createUuid();
    simulation->timeOfFlightOf0eV = 4.25f;
    simulation->timeAt50Percent = {1, 2};
    simulation->normalSensorDirection = {0, 0, 1};
    simulation->useTofRange = true;
    simulation->userzCrossingRange = Boundary{1, 2, 3, 4};
    const platform::Dictionary record = simulationRecord(simulation);
    EXPECT_EQ(record.size(), 39u);
    // A key whose field is unset must be present too, which is what keeps the total at 39.
    for (std::string_view key : simulationCodingKeys()) EXPECT_NE(record.find(key), nullptr) << key;
    EXPECT_EQ(record.find("tof0eV")->asReal(), 4.25);
    // The field timeOfFlightOf0eV is stored under the key "tof0eV"; a second entry under the
    // field's own name would be wrong.
    EXPECT_EQ(record.find("timeOfFlightOf0eV"), nullptr);
    // sampleSimulation sets no y plane, so the key is there with a null marker and reads back as
    // an empty optional.
    EXPECT_TRUE(record.find("yPlanePosition")->isNullMarker());
    EXPECT_EQ(record.find("compression")->asInt64(), 4);

    const auto back = decodedSimulation(record);
    // Decoding alone rebuilds no ions. They appear with extractIons, and the comparisons below
    // need them.
    EXPECT_EQ(back->numberOfIons(), 0);
    back->extractIons(true);
    EXPECT_TRUE(back->isEqual(*simulation));
    EXPECT_EQ(back->position, simulation->position);
    EXPECT_EQ(back->useTofRange, true);
    EXPECT_EQ(back->xPlanePosition, 12.5f);
    EXPECT_FALSE(back->yPlanePosition.has_value());
    EXPECT_EQ(back->zPlanePosition, -3.0f);
    EXPECT_EQ(back->hasTurningData, true);
    EXPECT_EQ(back->userzCrossingRange.y1, 4);
    EXPECT_EQ(back->normalSensorDirection, (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(back->compression, platform::Compression::zlib);
    EXPECT_EQ(back->generatedAt, simulation->generatedAt);
    EXPECT_EQ(back->positionID, simulation->positionID);
    const IonArray a = simulation->ions(), b = back->ions();
    ASSERT_EQ(a.size(), b.size());
    // The weights, dj, dr and dn are left out of the comparison.
    for (std::size_t i = 0; i < a.size(); ++i) modeltest::expectSameIon(a[i], b[i], false);
}

TEST(SimulationRecord, OptionalKeysMayBeMissing) {
    platform::Dictionary record = simulationRecord(sampleSimulation(2, platform::Compression::lzfse));
    // Nine keys are taken out one after the other from the same record, so the read has to cope
    // with their absence together. A missing vector reads as empty, a missing flag as false and a
    // missing optional as unset.
    for (const char* key : {"normalLaunchDirection", "normalSensorDirection", "normalSensorPosition", "useTofRange",
                            "generatedAt", "positionID", "xPlanePosition", "yPlanePosition", "zPlanePosition"})
        record = modeltest::without(record, key);
    const auto back = decodedSimulation(record);
    EXPECT_TRUE(back->normalLaunchDirection.empty());
    EXPECT_TRUE(back->normalSensorPosition.empty());
    EXPECT_FALSE(back->useTofRange);
    EXPECT_FALSE(back->generatedAt.has_value());
    EXPECT_FALSE(back->positionID.has_value());
    EXPECT_FALSE(back->xPlanePosition.has_value());
}

TEST(SimulationRecord, RequiredKeysAndBadValues) {
    const platform::Dictionary record = simulationRecord(sampleSimulation(2, platform::Compression::lzfse));
    // Each pass starts from the full record, so the error can be put down to the one key that is
    // gone.
    for (const char* key : {"data", "hasTurningData", "tof0eV", "userTurningRange", "compression"})
        EXPECT_THROW(decodedSimulation(modeltest::without(record, key)), platform::DecodingError) << key;
    // A present key is no guarantee: a number that isn't accepted as a compression method and a
    // string in place of the data are refused like a missing key.
    EXPECT_THROW(decodedSimulation(modeltest::with(record, "compression", Value::integer(5))), platform::DecodingError);
    EXPECT_THROW(decodedSimulation(modeltest::with(record, "data", Value::string("x"))), platform::DecodingError);
}

TEST(SimulationRecord, MassesAndStepsThatAreNoNumbersAreRefusedAsDamage) {
    const platform::Dictionary record = simulationRecord(sampleSimulation(2, platform::Compression::lzfse));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each case names the key, the bad value and the word the error text must use for it. Negative
    // infinity has a wording of its own.
    const struct {
        const char* key;
        float value;
        const char* text;
    } cases[] = {{"mass", nan, "NaN"},
                 {"energyStep", inf, "infinite"},
                 {"azimuthStep", -inf, "negative infinite"},
                 {"elevationStep", nan, "NaN"}};
    for (const auto& c : cases) {
        try {
            // This must throw, and reaching the next line is itself a failure. The value is put in
            // as a real property list number, so the type is right and just the value is bad.
            decodedSimulation(modeltest::with(record, c.key, Value::float32(c.value)));
            ADD_FAILURE() << c.key << " " << c.text << " was read";
        } catch (const platform::DecodingError& error) {
            EXPECT_EQ(error.kind(), platform::DecodingError::Kind::dataCorrupted);
            // The path names the list, the index and the key, for example "simulations"[0]."mass",
            // so a user's report can be traced to one field of one simulation.
            EXPECT_EQ(platform::codingPathText(error.codingPath()),
                      "\"simulations\"[0].\"" + std::string(c.key) + "\"");
            EXPECT_NE(error.debugDescription().find(std::string("\"") + c.key + "\" is " + c.text), std::string::npos)
                << error.debugDescription();
        }
    }
    // Values of the grid that are numbers, however odd, are the analysis's to judge.
    EXPECT_EQ(decodedSimulation(modeltest::with(record, "energyStep", Value::float32(0)))->energyStep(), 0);
}

TEST(SimulationStorage, AnOpenedSimulationResavesItsBlobByteForByte) {
    CorvelianDocument document{PreferenceManager::shared()};
    document.project().setSimulations({sampleSimulation(20, platform::Compression::lzma)});
    const auto opened = CorvelianDocument::read(document.write(), PreferenceManager::shared());
    auto simulation = opened->project().simulations()[0];
    // Taken before unpacking, as the bytes that the second save has to reproduce.
    const auto stored = simulation->compressedData();
    ASSERT_TRUE(stored);
    // The argument true keeps the packed bytes beside the ions, so the next write can reuse them.
    EXPECT_TRUE(opened->project().setupProject(true).empty());
    EXPECT_EQ(simulation->numberOfIons(), 20);
    const auto again = CorvelianDocument::read(opened->write(), PreferenceManager::shared());
    EXPECT_TRUE(again->project().simulations()[0]->compressedData() == stored);
    // Packing the same ions afresh gives the same bytes here too.
    simulation->setCompressedData(SharedBytes());
    // With the stored bytes cleared, compressIons has to pack the ions itself. It returns the
    // result without storing it, which the next check shows.
    EXPECT_TRUE(simulation->compressIons() == stored);
    EXPECT_FALSE(simulation->compressedData());
}

// A document of several simulations, opened and unpacked (their columns read on
// several threads, the simulations at once), holds every ion as it was saved.
TEST(SimulationStorage, EverySimulationOfAnOpenedDocumentUnpacksItsIonsAsSaved) {
    // One large, one tiny and one middling simulation, each with a different compression method,
    // so that they finish at different times. Results are compared by index, so a mix-up between
    // simulations would show in the number or the values of the ions.
    const std::vector<std::shared_ptr<Simulation>> saved{sampleSimulation(20000, platform::Compression::lzfse),
                                                         sampleSimulation(3, platform::Compression::lzma),
                                                         sampleSimulation(500, platform::Compression::zlib)};
    CorvelianDocument document{PreferenceManager::shared()};
    document.project().setSimulations(saved);
    const auto opened = CorvelianDocument::read(document.write(), PreferenceManager::shared());
    EXPECT_TRUE(opened->project().setupProject(true).empty());
    const auto& read = opened->project().simulations();
    ASSERT_EQ(read.size(), saved.size());
    for (std::size_t s = 0; s < saved.size(); ++s) {
        const IonArray before = saved[s]->ions(), after = read[s]->ions();
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) modeltest::expectSameIon(before[i], after[i], false);
    }
}

TEST(SimulationStorage, UnpackingKeepsOrDropsTheBytes) {
    auto source = sampleSimulation(5, platform::Compression::lz4);
    // The bytes are handed back and the source's own compressedData stays empty.
    const auto blob = source->compressIons();
    EXPECT_FALSE(source->compressedData());
    for (bool keep : {true, false}) {
        // Each pass needs a new simulation, since unpacking fills the ions and may drop the bytes.
        Simulation s(SimulationParameters{}, IonArray(), platform::Compression::lz4, blob);
        // One reload is sent whether or not the bytes are kept.
        EXPECT_EQ(reloads(s, [&] { s.extractIons(keep); }), 1);
        EXPECT_EQ(s.numberOfIons(), 5);
        EXPECT_EQ(static_cast<bool>(s.compressedData()), keep);
    }
}

TEST(SimulationStorage, WithoutBytesUnpackingChangesNothingAndLoadingReloadsOnce) {
    auto s = sampleSimulation(3, platform::Compression::lzfse);
    // There is nothing to unpack, so the three ions stay and no reload is sent.
    EXPECT_EQ(reloads(*s, [&] { s->extractIons(true); }), 0);
    EXPECT_EQ(s->numberOfIons(), 3);
    Project project{PreferenceManager::shared()};
    int weighed = 0;
    // load still sends its reload and calls the weighting function once, although the ions were
    // there from the start.
    EXPECT_EQ(reloads(*s, [&] { s->load(&project, true, [&](Simulation&, const EnergyDistribution&) { ++weighed; }); }),
              1);
    EXPECT_EQ(weighed, 1);
    // The project must not be left marked as unpacking after load returns.
    EXPECT_FALSE(project.isUnpacking());
}

TEST(SimulationStorage, UnpackingWithoutAFlagFollowsTheProjectsOwnPreferences) {
    for (const bool keep : {true, false}) {
        // An in-memory store gives this project settings apart from the shared manager, so a
        // result that follows keep can't come from the shared one.
        PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
        preferences.setKeepCompressedData(keep);
        auto simulation = sampleSimulation(4, platform::Compression::zlib);
        // Pack and store first, then clear: once the ions are emptied there would be nothing left
        // to pack.
        simulation->setCompressedData(simulation->compressIons());
        simulation->setIons(IonArray());
        Project project(preferences);
        project.setSimulations({simulation});
        // The setup runs on a copy, so the copy must carry the preferences of its source. The
        // simulation is shared by both, which is why it can be checked directly afterwards.
        const std::unique_ptr<Project> copy = project.copy();
        EXPECT_TRUE(copy->setupProject().empty());
        EXPECT_EQ(simulation->numberOfIons(), 4);
        EXPECT_EQ(simulation->compressedData().size() != 0, keep) << "keepCompressedData " << keep;
    }
}

TEST(SimulationStorage, ABlobThatFailsKeepsItsBytesAndIsNamed) {
    platform::KeyedArchiveWriter archive;
    // A well-formed archive whose root is a string instead of data, so unpacking gets past the
    // archive itself and stops at the type of its root.
    archive.setTop("root", archive.add(Value::string("no data")));
    const std::vector<std::uint8_t> notData = archive.bytes();
    const std::vector<std::uint8_t> garbage{1, 2, 3, 4, 5};
    struct Case {
        const char* name;
        platform::Compression method;
        std::vector<std::uint8_t> bytes;
        // The Cocoa error code to compare when extractIons reports a CocoaError; a negative value
        // leaves that part out.
        int code;
    };
    const Case cases[] = {
        {"archive root is no data", platform::Compression::none, notData, 259},
        {"no lzma stream", platform::Compression::lzma, garbage, -1},
        {"no archive", platform::Compression::none, garbage, 4864},
    };
    for (const Case& c : cases) {
        SimulationParameters p;
        p.title = c.name;
        auto bad = std::make_shared<Simulation>(p, IonArray(), c.method,
                                                SharedBytes(c.bytes));
        auto good = sampleSimulation(4, platform::Compression::zlib);
        good->setCompressedData(good->compressIons());
        good->setIons(IonArray());
        Project project{PreferenceManager::shared()};
        // The bad simulation comes first, so the good one shows that a failure doesn't stop the
        // rest of the project from being unpacked.
        project.setSimulations({bad, good});
        testsupport::AppLogCapture log;
        // With false, a simulation that unpacks drops its bytes. The failing one must keep them,
        // because they are the sole form its ions still have.
        const std::vector<UnpackFailure> failures = project.setupProject(false);
        const std::vector<std::string> errors = log.textsOfType("error");
        ASSERT_EQ(failures.size(), 1u) << c.name;
        EXPECT_EQ(failures[0].simulationID, bad->id);
        EXPECT_EQ(failures[0].title, c.name);
        EXPECT_FALSE(failures[0].message.isEmpty());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("caught error: "), std::string::npos);
        EXPECT_FALSE(project.isUnpacking());
        EXPECT_EQ(good->numberOfIons(), 4);
        EXPECT_FALSE(good->compressedData());
        EXPECT_FALSE(bad->isLoaded());
        EXPECT_EQ(bad->numberOfIons(), 0);
        // Asked to drop its bytes while its ions aren't loaded, the simulation keeps them.
        bad->dropCompressedData();
        ASSERT_TRUE(bad->compressedData());
        EXPECT_TRUE(bad->compressedData() == c.bytes);
        // The kept bytes are returned as they are rather than a packing of the empty ion array, so
        // a later save can't replace the stored data with nothing.
        EXPECT_TRUE(bad->compressIons() == c.bytes);
        if (c.code > 0) {
            try {
                bad->extractIons(true);
            } catch (const platform::CocoaError& error) {
                EXPECT_EQ(error.codeValue(), c.code) << c.name;
            }
        }
    }
}

TEST(SimulationStorage, UnpackingStaysWithinItsMemoryBudget) {
    for (platform::Compression method : platform::allCompressions) {
        SCOPED_TRACE(std::string(platform::description(method)));
        // Run for each compression method, because the peak that is measured may differ between
        // them.
        auto s = sampleSimulation(3000, method);
        const SharedBytes blob = s->compressIons();
        s->setCompressedData(blob);
        s->setIons(IonArray());
        // What unpacking takes at its most, and what its ions keep.
        platform::MemoryBudget roomy(std::uint64_t{1} << 30);
        // A first run with 1 GiB of room measures the peak, which then sets the limits of the runs
        // below.
        s->extractIons(true, &roomy);
        const std::uint64_t need = roomy.peak();
        // Once unpacking is done, what it used on the way has been given back and just the memory
        // of the finished ions stays charged.
        EXPECT_EQ(roomy.used(), s->ions().memoryBytes());
        // Cleared again, so that the 0 ions checked after the refusal show that nothing was
        // rebuilt.
        s->setIons(IonArray());

        // One byte under the measured peak has to fail, and the error must name the limit.
        platform::MemoryBudget tight(need - 1);
        try {
            s->extractIons(true, &tight);
            ADD_FAILURE() << "unpacked within one byte less than it takes";
        } catch (const platform::DecodingError& error) {
            EXPECT_EQ(error.kind(), platform::DecodingError::Kind::dataCorrupted);
            EXPECT_NE(std::string(error.what()).find("more than the " + std::to_string(need - 1) + " bytes"),
                      std::string::npos)
                << error.what();
        }
        // A refusal leaves the simulation as it was: not loaded, without ions and with its bytes,
        // so the run below can try again.
        EXPECT_FALSE(s->isLoaded());
        EXPECT_EQ(s->numberOfIons(), 0);
        EXPECT_TRUE(s->compressedData() == blob);

        platform::MemoryBudget exact(need);
        // The limit is inclusive: a budget equal to the peak is enough.
        s->extractIons(true, &exact);
        EXPECT_EQ(s->numberOfIons(), 3000);
        // Without a budget of the document's, the blob has one of its own, which has room for it.
        s->setIons(IonArray());
        s->extractIons(true);
        EXPECT_EQ(s->numberOfIons(), 3000);
    }
    // The budget is a fixed base plus, for small sizes, the size itself: 1 MiB adds 1 MiB. For the
    // largest size it stays under half the range of the type, so the sum doesn't wrap around to a
    // tiny limit.
    EXPECT_EQ(ionMemoryBudget(0), kIonMemoryBase);
    EXPECT_EQ(ionMemoryBudget(std::uint64_t{1} << 20), kIonMemoryBase + (std::uint64_t{1} << 20));
    EXPECT_LT(ionMemoryBudget(UINT64_MAX), UINT64_MAX / 2);
}

TEST(SimulationStorage, ColumnsOfReferencesToOneNumberAreRefusedBeforeTheyAreRead) {
    // Identical ions: every column holds one-byte references to one number, about 20 bytes of archive an ion
    // for ions that take several times that once rebuilt.
    constexpr std::size_t n = 200000;
    const Ion ion = sampleSimulation(1, platform::Compression::lzma)->ions()[0];
    IonArray ions;
    ions.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        ions.append(ion);
    std::size_t archiveSize = 0;
    const std::vector<std::uint8_t> blob =
        packIonBlob(makeIonContainer(ions, false, false, false, false), platform::Compression::lzma, &archiveSize);
    // Confirms the premise of the test: 200000 ions take less than 4200000 bytes of archive, so
    // the archive's size says little about the memory the ions need.
    ASSERT_LT(archiveSize, 21 * n);
    // The archive fits the budget, its columns and ions do not: they are refused before one is read.
    platform::MemoryBudget budget(archiveSize + (std::uint64_t{1} << 20));
    // The charge ties this call to the budget and still exists when used() is read below.
    platform::MemoryCharge charge(&budget);
    EXPECT_THROW(unpackIonBlob(blob, platform::Compression::lzma, nullptr, &charge), platform::DecodingError);
    // Of the spare 1 MiB, less than half was ever taken. One column of 200000 four-byte floats
    // would need 800000 bytes, more than the 524288 allowed here, so the refusal came before such
    // a column was charged.
    EXPECT_LT(budget.peak(), archiveSize + 512 * 1024);
    // The memory charged for the archive is given back when unpacking throws.
    EXPECT_EQ(budget.used(), 0u);
}

TEST(SimulationStorage, SimulationsThatShareTheirBytesUnpackThemOnce) {
    // Simulations of equal ions have equal blobs, which the writer stores as one data object.
    CorvelianDocument document{PreferenceManager::shared()};
    const auto first = sampleSimulation(50, platform::Compression::zlib);
    std::vector<std::shared_ptr<Simulation>> simulations{first};
    for (int i = 0; i < 2; ++i) {
        // A twin has the same parameters and ion values but its own results, and the id set below
        // makes it a separate simulation.
        auto twin = std::make_shared<Simulation>(first->parameters(), first->ions().withOwnResults(),
                                                 platform::Compression::zlib);
        twin->id = QUuid::createUuid();
        simulations.push_back(twin);
    }
    simulations.push_back(sampleSimulation(7, platform::Compression::zlib));
    document.project().setSimulations(simulations);
    const auto opened = CorvelianDocument::read(document.write(), PreferenceManager::shared());
    const auto& read = opened->project().simulations();
    // The same address, not just equal contents: after reading, the simulations refer to one block
    // of bytes.
    ASSERT_EQ(read[0]->compressedData().data(), read[2]->compressedData().data());
    // Indices are grouped by the bytes they share: the three equal simulations together and the
    // one with 7 ions by itself.
    EXPECT_EQ(simulationsSharingIonData(read), (std::vector<std::vector<std::size_t>>{{0, 1, 2}, {3}}));
    // The budget counts a shared block once, so it is made of the shares of simulations 0 and 3
    // and not of four shares.
    EXPECT_EQ(ionMemoryBudget(read),
              ionMemoryBudget(ionMemoryShare(platform::Compression::zlib, read[0]->compressedData().size()) +
                              ionMemoryShare(platform::Compression::zlib, read[3]->compressedData().size())));

    // The capture is opened at debug level so that it takes in the decompression messages counted
    // below.
    testsupport::AppLogCapture log(ReportingLevel::debug);
    EXPECT_TRUE(opened->project().setupProject(true).empty());
    const auto texts = log.texts(LogChannel::Simulation);
    // Two messages for four simulations, one for each group.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find("data size after decompressing") != t.npos; }),
              2);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(read[i]->numberOfIons(), 50);
    // Each has results of its own.
    read[1]->ions()[0].setWeight(0.25f);
    // Sharing the unpacking must not mean sharing the results: a weight set through simulation 1
    // mustn't turn up in 0 or 2.
    EXPECT_NE(read[0]->ions()[0].weight(), 0.25f);
    EXPECT_NE(read[2]->ions()[0].weight(), 0.25f);
    // Saved again, they still hold the bytes they shared.
    const auto again = CorvelianDocument::read(opened->write(), PreferenceManager::shared());
    EXPECT_TRUE(again->project().simulations()[1]->compressedData() == read[0]->compressedData().span());
}

TEST(SimulationStorage, SimulationsThatShareDamagedBytesAllFailWithTheirError) {
    const std::vector<std::uint8_t> garbage{1, 2, 3, 4, 5};
    // One vector with shared ownership. Each simulation's SharedBytes is made from this owner, so
    // all three refer to the same block and form one group.
    const auto owner = std::make_shared<const std::vector<std::uint8_t>>(garbage);
    std::vector<std::shared_ptr<Simulation>> simulations;
    for (const char* title : {"a", "b", "c"}) {
        SimulationParameters p;
        p.title = title;
        simulations.push_back(
            std::make_shared<Simulation>(p, IonArray(), platform::Compression::zlib, SharedBytes(owner, *owner)));
    }
    Project project{PreferenceManager::shared()};
    project.setSimulations(simulations);
    testsupport::AppLogCapture log;
    const std::vector<UnpackFailure> failures = project.setupProject(false);
    // The block is damaged once, but each simulation that uses it gets its own failure entry, with
    // the same message, so none is left empty without a reason.
    ASSERT_EQ(failures.size(), 3u);
    for (const UnpackFailure& failure : failures)
        EXPECT_EQ(failure.message, failures[0].message);
    for (const auto& s : simulations) {
        EXPECT_FALSE(s->isLoaded());
        // Each simulation still has the damaged bytes and isn't loaded, so saving doesn't lose
        // them.
        EXPECT_TRUE(s->compressedData() == garbage);
    }
    EXPECT_EQ(log.textsOfType("error").size(), 3u);
}

TEST(SimulationStorage, AdoptsTheRecordedPlanePositions) {
    // No ions are needed, since the plane positions come from the simulation's parameters: x at
    // 12.5, z at -3 and no y.
    auto s = sampleSimulation(0, platform::Compression::lzfse);
    Project project{PreferenceManager::shared()};
    project.modifyGeometry([&](InstrumentGeometry& g) { g.yPlanePosition = 4; });
    s->adoptPlanePositions(&project);
    // A null project is accepted and has no effect.
    s->adoptPlanePositions(nullptr);
    EXPECT_EQ(project.geometry().xPlanePosition, 12.5f);
    // The simulation has no y position, so the project's own 4 is kept instead of being cleared.
    EXPECT_EQ(project.geometry().yPlanePosition, 4);
    EXPECT_EQ(project.geometry().zPlanePosition, -3);
}
