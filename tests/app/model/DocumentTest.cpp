/*
 * Checks how a project turns into document bytes or a file and back, and what happens when either
 * goes wrong. The record tests take the dictionary of a project, change single keys with with and
 * without, wrap it with documentOf and read it. The file tests save and open in a temporary
 * directory, where injected write faults and a hook before the read stand in for a full disc and
 * for another program. A refused read must throw the expected error, and a failed save must leave
 * the old file untouched.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>

#include "ModelTestSupport.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/IonContainer.h"
#include "app/model/ProjectCoding.h"
#include "app/common/AppVersion.h"
#include "platform/BinaryPropertyListWriter.h"
#include "platform/CocoaError.h"
#include "platform/KeyedArchive.h"
#include "platform/WriteFaults.h"
#include "support/BoundaryCheck.h"
#include "support/TestSupport.h"

using namespace corvelian;
using modeltest::documentOf;
using modeltest::projectRecord;
using modeltest::with;
using modeltest::without;
using platform::Value;
using testsupport::sameBoundary;

namespace {

// Goes through bytes in memory, not a file, and returns a separate document with an id of its own.
std::unique_ptr<CorvelianDocument> readBack(CorvelianDocument& document) {
    const std::vector<std::uint8_t> bytes = document.write();
    return CorvelianDocument::read(bytes, PreferenceManager::shared());
}

// Compares field by field with exact equality, floating-point values included, so a value that
// loses precision in storage is reported. Simulations are compared by number alone; a test that
// cares about their contents has to check them itself.
void expectSameStoredFields(const Project& a, const Project& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.projectName, b.projectName);
    EXPECT_EQ(a.projectVersion, b.projectVersion);
    EXPECT_EQ(a.projectBuild, b.projectBuild);
    EXPECT_EQ(a.projectGenerated, b.projectGenerated);
    EXPECT_EQ(a.projectLastChanged, b.projectLastChanged);
    EXPECT_EQ(a.projectDescription, b.projectDescription);
    EXPECT_EQ(a.spectrometerType, b.spectrometerType);
    EXPECT_EQ(a.accelerationRegion, b.accelerationRegion);
    EXPECT_EQ(a.driftRegion, b.driftRegion);
    EXPECT_TRUE(a.geometry().target == b.geometry().target);
    EXPECT_EQ(a.geometry().target.type, b.geometry().target.type);
    EXPECT_TRUE(a.geometry().ionSensor == b.geometry().ionSensor);
    EXPECT_EQ(a.geometry().ionSensorResponseTime, b.geometry().ionSensorResponseTime);
    EXPECT_EQ(a.geometry().accelerationGrid.has_value(), b.geometry().accelerationGrid.has_value());
    EXPECT_EQ(a.geometry().reflectronGrid.has_value(), b.geometry().reflectronGrid.has_value());
    EXPECT_EQ(a.geometry().ionGrid.has_value(), b.geometry().ionGrid.has_value());
    // A grid present on one side only has been reported by the line above. The guard keeps the
    // comparison from dereferencing an empty optional.
    if (a.geometry().ionGrid && b.geometry().ionGrid) {
        EXPECT_TRUE(*a.geometry().ionGrid == *b.geometry().ionGrid);
    }
    EXPECT_EQ(a.geometry().xPlanePosition, b.geometry().xPlanePosition);
    EXPECT_EQ(a.geometry().yPlanePosition, b.geometry().yPlanePosition);
    EXPECT_EQ(a.geometry().zPlanePosition, b.geometry().zPlanePosition);
    EXPECT_TRUE(a.energyDistribution() == b.energyDistribution());
    EXPECT_EQ(a.simulations().size(), b.simulations().size());
    EXPECT_EQ(a.efficiency, b.efficiency);
    EXPECT_EQ(a.massResolution, b.massResolution);
    EXPECT_EQ(a.stretchParameter, b.stretchParameter);
    EXPECT_EQ(a.labData, b.labData);
    EXPECT_EQ(a.launchPosition, b.launchPosition);
    EXPECT_EQ(a.analysisSettings().tofRange, b.analysisSettings().tofRange);
    EXPECT_EQ(a.analysisSettings().tofBins, b.analysisSettings().tofBins);
    EXPECT_EQ(a.analysisSettings().energyRange, b.analysisSettings().energyRange);
    EXPECT_EQ(a.analysisSettings().energyBins, b.analysisSettings().energyBins);
    EXPECT_EQ(a.analysisSettings().tauRange, b.analysisSettings().tauRange);
    EXPECT_TRUE(sameBoundary(a.analysisSettings().xCrossingRange, b.analysisSettings().xCrossingRange));
    EXPECT_TRUE(sameBoundary(a.analysisSettings().yCrossingRange, b.analysisSettings().yCrossingRange));
    EXPECT_TRUE(sameBoundary(a.analysisSettings().zCrossingRange, b.analysisSettings().zCrossingRange));
    EXPECT_TRUE(sameBoundary(a.analysisSettings().turningRange, b.analysisSettings().turningRange));
    EXPECT_EQ(a.analysisSettings().turningBins, b.analysisSettings().turningBins);
    EXPECT_TRUE(a.processingFilter == b.processingFilter);
    EXPECT_EQ(a.analysisSettings().modelSensorResponse, b.analysisSettings().modelSensorResponse);
}

template <typename Error>
void expectReadFails(const std::vector<std::uint8_t>& bytes, int code) {
    // Success is reported as a failure, and so is a wrong code. An exception of another type is
    // not caught here and fails the test by escaping.
    try {
        CorvelianDocument::read(bytes, PreferenceManager::shared());
        ADD_FAILURE() << "read succeeded";
    } catch (const Error& error) {
        EXPECT_EQ(error.codeValue(), code) << error.what();
    }
}

}  // namespace

TEST(Document, NewDocumentReadsBackEqualWithANewDocumentId) {
    CorvelianDocument document{PreferenceManager::shared()};
    // Taken after the document was made, so a projectLastChanged that is not earlier than this
    // shows that writing renews the stamp.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const auto back = readBack(document);
    // The document's id belongs to the open document and is not stored, whereas the project's id
    // is stored and must match.
    EXPECT_NE(back->id(), document.id());
    expectSameStoredFields(document.project(), back->project());
    EXPECT_EQ(back->project().mapBins(), 50);
    EXPECT_FALSE(back->project().labData.has_value());
    EXPECT_FALSE(back->project().isUnpacking());
    // The version and build are read from the source project, not the copy that was read back.
    EXPECT_EQ(document.project().projectVersion, appVersion());
    EXPECT_EQ(document.project().projectBuild, appBuild());
    EXPECT_GE(document.project().projectLastChanged.toMSecsSinceEpoch(), before.toMSecsSinceEpoch());
}

TEST(Document, EveryStoredFieldOfAFullProjectReadsBack) {
    CorvelianDocument document{PreferenceManager::shared()};
    Project& p = document.project();
    // Letters outside ASCII, including one outside Latin-1, show whether the text encoding
    // survives the trip.
    p.projectDescription = "Über-test ✓";
    p.spectrometerType = SpectrometerType::largeAreaReflectron;
    p.modifyGeometry([&](InstrumentGeometry& g) {
        g.target = DiskElectrode(ElectrodeType::grid, {0, 1, 2}, {0, 0, 1}, 7);
        g.ionGrid = DiskElectrode(ElectrodeType::grid, {3, 0, 0}, {-1, 0, 0}, defaultElectrodeRadius);
    });
    p.setEnergyDistribution(EnergyDistribution::kappa(2, 5));
    p.processingFilter = calcora::DenoisingFilter::wavelet(calcora::WlWaveletType::symmlet, 8);
    p.modifyAnalysisSettings([&](AnalysisSettings& s) {
        s.modelSensorResponse = true;
        s.tofRange = {1, 2};
        s.turningRange = Boundary{1, 2, 3, 4};
    });
    p.modifyGeometry([&](InstrumentGeometry& g) { g.yPlanePosition = -7.5f; });
    // The last list has rows of two and one values: their unequal lengths must be kept and not
    // padded.
    p.efficiency = DataContainer::make(std::nullopt, "eff", "%", "%f", 2.5, 3, {1, 2}, {7}, 1, {0.5}, {{1, 2}, {3}});
    LineParameter line{QUuid::createUuid(), "Fe", 55.8, "dust", {1.5, 2.5}};
    p.labData = LabData::make(std::nullopt, std::nullopt, std::nullopt, 1, {line}, {DataContainer::empty()}, {});
    p.launchPosition = std::vector<LaunchPosition>{{QUuid::createUuid(), 4, 1.25}};
    const auto back = readBack(document);
    // No simulation was added to this project, so the helper's check of their number covers that
    // list.
    expectSameStoredFields(p, back->project());
    EXPECT_EQ(back->project().projectDescription, "Über-test ✓");
}

TEST(Document, TextsSpelledLikeTheNullMarkerReadBack) {
    // "$null" is also how absent values are written; a text field holding it
    // must still open, with the same text.
    const QString marker = QStringLiteral("$null");
    CorvelianDocument document{PreferenceManager::shared()};
    Project& p = document.project();
    p.projectName = marker;
    p.projectDescription = marker;
    // Puts the marker into a simulation's record as well, one level below the project's own
    // fields.
    auto simulation = modeltest::sampleSimulation(3, platform::Compression::lzfse);
    simulation->setTitle(marker);
    p.setSimulations({simulation});
    // Name and units are not the only risk: the marker stands in all three text arguments of the
    // container.
    p.efficiency = DataContainer::make(std::nullopt, marker, marker, marker, 1, 0, {}, {}, 0, {}, {});
    LineParameter line{QUuid::createUuid(), marker, 1, marker, {}};
    p.labData = LabData::make(std::nullopt, std::nullopt, std::nullopt, 1, {line}, {}, {});
    const auto back = readBack(document);
    expectSameStoredFields(p, back->project());
    // Needed because the helper compares how many simulations there are and not their titles.
    EXPECT_EQ(back->project().simulations().at(0)->title(), marker);
}

TEST(ProjectRecord, HoldsAll38KeysWithNullMarkersForAbsentValues) {
    Project p{PreferenceManager::shared()};
    const platform::Dictionary record = projectRecord(p);
    // The count and the loop belong together: the loop finds every expected key, and the count
    // would expose an additional one.
    EXPECT_EQ(record.size(), 38u);
    for (std::string_view key : projectCodingKeys()) EXPECT_NE(record.find(key), nullptr) << key;
    // Eight values are absent in a new project. Each is written as the null marker under its key;
    // the key is not left out.
    for (const char* key : {"accelerationGrid", "reflectronGrid", "ionGrid", "efficiency", "massResolution",
                            "stretchParameter", "labData", "launchPosition"})
        EXPECT_TRUE(record.find(key)->isNullMarker()) << key;
    // A UUID in text form has 32 hex digits and 4 hyphens, 36 characters, without braces.
    EXPECT_EQ(record.find("id")->asString()->size(), 36u);
    // QUuid gives lower-case text, so it is raised here to match the upper case of the record.
    EXPECT_EQ(*record.find("id")->asString(), p.id.toString(QUuid::WithoutBraces).toUpper().toStdString());
    // The width of a stored number is part of the format: the region is single precision and the
    // response time is not.
    EXPECT_TRUE(record.find("accelerationRegion")->isFloat32());
    EXPECT_FALSE(record.find("ionSensorResponseTime")->isFloat32());
    EXPECT_EQ(record.find("projectGenerated")->kind(), platform::ValueKind::date);
    // A choice with a value is stored as a dictionary with one key, the name of the case, whose
    // own dictionary holds the value under "_0".
    EXPECT_EQ(record.find("energyDistribution")->asDictionary()->find("maxwellBoltzman")->asDictionary()->find("_0")
                  ->asReal(),
              1.0);
    // A case without a value is still a key in such a dictionary, not a plain text.
    EXPECT_NE(record.find("processingFilter")->asDictionary()->find("none"), nullptr);
}

TEST(ProjectRecord, KeysThatMayBeMissing) {
    Project p{PreferenceManager::shared()};
    p.modifyAnalysisSettings([&](AnalysisSettings& s) { s.tofRange = {1, 2}; });
    p.modifyGeometry([&](InstrumentGeometry& g) {
        g.ionGrid = DiskElectrode(ElectrodeType::grid, {0, 0, 0}, {1, 0, 0}, 3);
    });
    // Set to something other than none, so that reading none back below proves that a default was
    // used.
    p.processingFilter = calcora::DenoisingFilter::smooth(2);
    const platform::Dictionary record = projectRecord(p);
    // Returns a unique_ptr that the checks below use as a temporary. It lives until the end of
    // each statement, so nothing obtained through it may be kept by reference longer than that.
    auto reading = [](const platform::Dictionary& r) {
        return CorvelianDocument::read(documentOf(r), PreferenceManager::shared());
    };

    // Both keys are taken out of one record: a missing filter reads as none and a missing sensor
    // response as false.
    const auto defaults = reading(without(without(record, "processingFilter"), "modelSensorResponse"));
    EXPECT_TRUE(defaults->project().processingFilter == calcora::DenoisingFilter::none());
    EXPECT_FALSE(defaults->project().analysisSettings().modelSensorResponse);
    EXPECT_FALSE(reading(without(record, "ionGrid"))->project().geometry().ionGrid.has_value());
    // The grid may be absent in two ways, by a missing key or by the null marker, and both read as
    // no grid.
    EXPECT_FALSE(reading(with(record, "ionGrid", Value::nullMarker()))->project().geometry().ionGrid.has_value());
    // An unknown key is ignored. That the grid is still there shows that the rest of the record
    // was read as usual.
    EXPECT_TRUE(reading(with(record, "unknownKey", Value::integer(3)))->project().geometry().ionGrid.has_value());
    EXPECT_EQ(reading(record)->project().analysisSettings().tofRange, (std::vector<float>{1, 2}));
    // A list of numbers is stored as an array with one real for each element: {1, 2} gives two
    // entries.
    const platform::Array range = *record.find("userTofRange")->asArray();
    EXPECT_EQ(range.size(), 2u);
    EXPECT_EQ(range[1].asReal(), 2.0);
}

TEST(ProjectRecord, BadRecordsAreRefusedWithTheDecodersError) {
    // The valid starting point. Every row below changes one key of it, so the error can only come
    // from that key.
    const platform::Dictionary record = projectRecord(Project(PreferenceManager::shared()));
    struct Case {
        const char* name;
        platform::Dictionary record;
        platform::DecodingError::Kind kind;
    };
    // The kinds follow a pattern: a missing key gives keyNotFound, a value of the wrong shape
    // typeMismatch, and a value of the right shape but impossible content dataCorrupted.
    // Spectrometer type 3 is a proper integer that names no type, so it is dataCorrupted; a filter
    // under the unknown case "gauss" is typeMismatch.
    const Case cases[] = {
        {"no userTofBins", without(record, "userTofBins"), platform::DecodingError::Kind::keyNotFound},
        {"text for a real", with(record, "driftRegion", Value::string("x")), platform::DecodingError::Kind::typeMismatch},
        {"unknown spectrometer", with(record, "spectrometerType", Value::integer(3)),
         platform::DecodingError::Kind::dataCorrupted},
        {"two distribution cases",
         with(record, "energyDistribution",
              Value::dictionary({{"beam", Value::dictionary({{"_0", Value::float32(1)}})},
                                 {"uniform", Value::dictionary({})}})),
         platform::DecodingError::Kind::typeMismatch},
        {"filter of no case", with(record, "processingFilter", Value::dictionary({{"gauss", Value::dictionary({})}})),
         platform::DecodingError::Kind::typeMismatch},
        {"wavelet family 9",
         with(record, "processingFilter",
              Value::dictionary({{"wavelet", Value::dictionary({{"_0", Value::integer(9)}, {"_1", Value::integer(8)}})}})),
         platform::DecodingError::Kind::dataCorrupted},
        {"launch position without posID",
         with(record, "launchPosition",
              Value::array({Value::dictionary({{"id", Value::string("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")},
                                               {"position", Value::float64(1)}})})),
         platform::DecodingError::Kind::keyNotFound},
        {"disc without radius",
         with(record, "target",
              Value::dictionary({{"type", Value::integer(0)},
                                 {"location", Value::array({})},
                                 {"direction", Value::array({})}})),
         platform::DecodingError::Kind::keyNotFound},
        {"bad uuid", with(record, "id", Value::string("not-a-uuid")), platform::DecodingError::Kind::dataCorrupted},
    };
    // A read that succeeds is reported with the row's name, and the loop goes on. An exception of
    // another type would leave the loop and end the test.
    for (const Case& c : cases) {
        try {
            CorvelianDocument::read(documentOf(c.record), PreferenceManager::shared());
            ADD_FAILURE() << c.name << ": read succeeded";
        } catch (const platform::DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name << ": " << error.what();
            // Only this row checks the text: it holds two cases, "beam" and "uniform", where a
            // choice may have just one.
            if (std::string(c.name) == "two distribution cases") {
                EXPECT_NE(std::string(error.what()).find("Invalid number of keys found, expected one."),
                          std::string::npos);
            }
        }
    }
}

// A NaN or an infinity in an electrode's location, direction or radius (the
// target, the sensor or a grid) is refused with the key and the value named;
// finite values however far out still read.
TEST(ProjectRecord, AnElectrodeHoldingNoFiniteNumberIsRefused) {
    const platform::Dictionary record = projectRecord(Project(PreferenceManager::shared()));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Builds an electrode's record by hand, with any numbers in it, so the test does not depend on
    // what an electrode object would accept.
    const auto disc = [](Value location, Value direction, float radius) {
        return Value::dictionary({{"type", Value::integer(0)},
                                  {"location", std::move(location)},
                                  {"direction", std::move(direction)},
                                  {"radius", Value::float32(radius)}});
    };
    const auto three = [](float x, float y, float z) {
        return Value::array({Value::float32(x), Value::float32(y), Value::float32(z)});
    };
    struct Case {
        const char* key;
        Value disc;
        const char* message;  // empty: the record reads
    };
    // The wording differs between a list, which "holds" the bad number, and the radius, which "is"
    // it, and it tells NaN, infinity and negative infinity apart. The last row uses ±3e38, just
    // inside the largest float of about 3.4e38, so it is finite and has to read.
    const Case cases[] = {
        {"target", disc(three(nan, 0, 0), three(1, 0, 0), 15),
         "The electrode's \"location\" holds NaN, not a finite number. Coding path: \"target\".\"location\"."},
        {"target", disc(three(1, 0, 0), three(1, inf, 0), 15),
         "The electrode's \"direction\" holds an infinity, not a finite number. Coding path: "
         "\"target\".\"direction\"."},
        {"ionSensor", disc(three(1, 0, 0), three(1, 0, -inf), 15),
         "The electrode's \"direction\" holds a negative infinity, not a finite number. Coding path: "
         "\"ionSensor\".\"direction\"."},
        {"ionSensor", disc(three(1, 0, 0), three(1, 0, 0), nan),
         "The electrode's \"radius\" is NaN, not a finite number. Coding path: \"ionSensor\".\"radius\"."},
        {"ionGrid", disc(three(1, 0, 0), three(1, 0, 0), -inf),
         "The electrode's \"radius\" is negative infinite, not a finite number. Coding path: \"ionGrid\".\"radius\"."},
        {"target", disc(three(-3e38f, 0, 0), three(-1, 0, 0), 3e38f), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::vector<std::uint8_t> bytes = documentOf(with(record, c.key, c.disc));
        // Tests for an empty text: its first character is already the terminator.
        if (*c.message == 0) {
            EXPECT_NO_THROW(CorvelianDocument::read(bytes, PreferenceManager::shared()));
            continue;
        }
        try {
            CorvelianDocument::read(bytes, PreferenceManager::shared());
            ADD_FAILURE() << "read succeeded";
        } catch (const platform::DecodingError& error) {
            EXPECT_EQ(error.kind(), platform::DecodingError::Kind::dataCorrupted);
            // The whole message is compared, so a change to its wording or to the coding path has
            // to be made in the table too.
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(Document, FailuresOfReading) {
    // The bare property list holds the same project data as a document but lacks the archive
    // around it, which reading requires.
    const std::vector<std::uint8_t> plist = encodeProjectPropertyList(Project(PreferenceManager::shared()));
    // A project's property list that is not wrapped in a keyed archive, and an empty file.
    expectReadFails<platform::CocoaError>(plist, 4864);
    // No bytes at all give the same code as bytes that are no archive.
    expectReadFails<platform::CocoaError>({}, 4864);
    // An archive whose root is a string.
    platform::KeyedArchiveWriter archive;
    // This archive is sound in itself and fails only because its root is not a project record,
    // hence the different code.
    archive.setTop("root", archive.add(Value::string("project")));
    expectReadFails<platform::CocoaError>(archive.bytes(), 259);
    // A project list with a truncated tail.
    std::vector<std::uint8_t> truncated = documentOf(projectRecord(Project(PreferenceManager::shared())));
    // A binary property list ends in a 32-byte trailer that says where its objects lie. Nine bytes
    // fewer leave that trailer incomplete, although nearly all the project data is still there.
    truncated.resize(truncated.size() - 9);
    EXPECT_THROW(CorvelianDocument::read(truncated, PreferenceManager::shared()), platform::CocoaError);
}

TEST(Document, OpeningSomethingThatIsNoRegularFile) {
    testsupport::TempDir dir;
    // A pipe without a writer is refused at once rather than waited on.
    ASSERT_EQ(::mkfifo((dir / "pipe.qnf").c_str(), 0600), 0);
    // The two would fail differently if they were simply read: the pipe would wait for a writer,
    // and the device would deliver zeros without end.
    for (const std::filesystem::path& path : {dir / "pipe.qnf", std::filesystem::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        try {
            CorvelianDocument::open(QString::fromStdString(path.string()), PreferenceManager::shared());
            ADD_FAILURE() << "opened";
        } catch (const platform::CocoaError& error) {
            // The same code as for an archive with the wrong root: the path exists but holds no
            // document.
            EXPECT_EQ(error.codeValue(), 259);
        }
    }
    // A path that does not exist is a DocumentFileError, not the CocoaError of the two above, so
    // callers must be ready for both types.
    EXPECT_THROW(
        CorvelianDocument::open(QString::fromStdString((dir / "missing.qnf").string()), PreferenceManager::shared()),
        DocumentFileError);
    // A folder named like a document is told as a folder.
    const QString folder = QString::fromStdString((dir / "flights.qnf").string());
    // The folder carries the document extension, so the extension cannot be what gives it away.
    std::filesystem::create_directory(dir / "flights.qnf");
    try {
        CorvelianDocument::open(folder, PreferenceManager::shared());
        ADD_FAILURE() << "opened";
    } catch (const DocumentFileError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "The file \"" + folder + "\" is a folder, not a document.");
    }
}

// A document that another program cuts short or writes on between the moment
// its size is taken and the moment its bytes are read is refused with a text
// that says so, not with a read error that names no cause.
TEST(Document, OpeningAFileThatChangesWhileItIsReadSaysSo) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir / "changing.qnf";
    const QString path = QString::fromStdString(file.string());
    CorvelianDocument document{PreferenceManager::shared()};
    document.project().projectName = "Changing";
    document.save(path);
    // Kept in memory both to restore the file before each case and to work out the sizes used
    // below.
    const std::vector<std::uint8_t> whole = testsupport::readFile(file);
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The changes are only stored here. They run later, from inside open, and refer to file and
    // whole by reference.
    const Case cases[] = {
        {"cut short", [&] { std::filesystem::resize_file(file, whole.size() / 2); }},
        {"emptied", [&] { std::filesystem::resize_file(file, 0); }},
        {"written on", [&] { std::filesystem::resize_file(file, whole.size() + 4096); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts again from the complete file, since the one before has changed its
        // length.
        testsupport::writeFile(file, whole);
        // Scoped to one round of the loop, so a change meant for one case cannot act on the next,
        // nor on the final open.
        ScopedBeforeDocumentRead hook([&](const QString&) { c.change(); });
        try {
            CorvelianDocument::open(path, PreferenceManager::shared());
            ADD_FAILURE() << "opened";
        } catch (const DocumentFileError& error) {
            // All three changes give the same message, whether the file shrank or grew.
            EXPECT_EQ(std::string(error.what()),
                      "The file \"" + file.string() +
                          "\" cannot be read: it changed while it was being read. Try again once the program "
                          "that writes it is done.");
        }
    }
    // Once the other program is done, the same file opens.
    testsupport::writeFile(file, whole);
    // Opens the file with its original bytes and no hook in place, which shows that the refusals
    // left no lasting effect.
    EXPECT_EQ(CorvelianDocument::open(path, PreferenceManager::shared())->project().projectName, "Changing");
}

TEST(Document, SavingReplacesTheFileAndAFailedSaveLeavesItAsItWas) {
    testsupport::TempDir dir;
    const QString path = QString::fromStdString((dir / "project.qnf").string());
    CorvelianDocument document{PreferenceManager::shared()};
    document.project().projectName = "First";
    document.save(path);
    // Kept as bytes, because a project that merely reads back equal would not prove that the file
    // was left alone.
    const std::vector<std::uint8_t> first = testsupport::readFile(dir / "project.qnf");
    EXPECT_EQ(CorvelianDocument::open(path, PreferenceManager::shared())->project().projectName, "First");

    // An ion without an impact velocity cannot be packed: the save fails before the file is touched.
    Ion unfinished({.id = 1, .launchVelocity = Vec3{1, 0, 0}, .launchEnergy = 1});
    auto simulation = std::make_shared<Simulation>(SimulationParameters{}, IonArray{unfinished});
    document.project().setSimulations({simulation});
    // With the new name, a file replaced by mistake would differ from the first bytes.
    document.project().projectName = "Second";
    // The error comes from packing the ions, not from the disc, so its type is IonContainerError
    // and not DocumentFileError.
    EXPECT_THROW(document.save(path), IonContainerError);
    EXPECT_EQ(testsupport::readFile(dir / "project.qnf"), first);
    // Counts the entries of the directory: one means that the project file stands alone, with no
    // temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

namespace {

// Saves `document` in `dir` over an old document, onto a disc that fills from
// the start, half way through the new one's `size` bytes, or in its last
// bytes: each save fails naming the path and the reason, the old document
// stays byte for byte (and opens), nothing is left beside it. Gives the path.
QString expectFullDiscKeepsTheOldDocument(CorvelianDocument& document, const testsupport::TempDir& dir,
                                          std::uint64_t size) {
    // size must be the length of the new document and above 100. With a larger value the last
    // fault would come too late to stop the save, and below 100 the unsigned subtraction would
    // wrap around.
    const auto file = dir / "project.qnf";
    const QString path = QString::fromStdString(file.string());
    CorvelianDocument old{PreferenceManager::shared()};
    old.project().projectName = "Old";
    // Written before any fault is set up, so the old document is complete.
    old.save(path);
    const std::vector<std::uint8_t> before = testsupport::readFile(file);
    struct Case {
        const char* name;
        std::uint64_t afterBytes;
    };
    // For a document of 600,000 bytes the disc gives out after 0, 300,000 and 599,900 bytes.
    for (const Case& c : {Case{"full from the start", 0}, Case{"fills part way", size / 2},
                          Case{"the last bytes do not fit", size - 100}}) {
        SCOPED_TRACE(c.name);
        try {
            // Declared inside the try block, so the fault is already lifted when the handler runs
            // and the checks after it work on a normal disc.
            const platform::testing::ScopedWriteFault full(ENOSPC, c.afterBytes);
            document.save(path);
            ADD_FAILURE() << "the save reported success";
        } catch (const DocumentFileError& error) {
            // The reason after the colon is the system's own text for ENOSPC.
            EXPECT_EQ(std::string(error.what()),
                      "The file \"" + file.string() + "\" cannot be written: No space left on device");
        }
        // Checked after each case, so a partly written file is blamed on the case that caused it.
        EXPECT_EQ(testsupport::readFile(file), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
    // Opening comes last and shows that the old document survived all three failed saves in a row.
    EXPECT_EQ(CorvelianDocument::open(path, PreferenceManager::shared())->project().projectName, "Old");
    return path;
}

}  // namespace

// A save onto a disc that fills, wherever it stops: the error names the path
// and the system's reason, the old document stays byte for byte (and opens),
// nothing is left beside it.
TEST(Document, ASaveOntoAFullDiscFailsAndKeepsTheOldDocument) {
    // Uncompressed ions: a document of about 600 kB, more than the writer's buffer.
    CorvelianDocument document{PreferenceManager::shared()};
    document.project().setSimulations({modeltest::sampleSimulation(10000, platform::Compression::none)});
    // Writing to memory first tells how long the file will be, which the helper needs to place its
    // faults.
    const std::size_t size = document.write().size();
    // Guards the premise of the test: a document that fits in the writer's buffer would not be cut
    // off part way.
    ASSERT_GT(size, 500000u);
    testsupport::TempDir dir;
    expectFullDiscKeepsTheOldDocument(document, dir, size);
}

// A simulation of many ions whose blob is not kept is compressed on the way to
// the file: the document is the one written whole, byte for byte, and reads
// back; a disc that fills before, inside or after the blob fails the save and
// keeps the old document, nothing left beside it.
TEST(Document, ALargeBlobIsCompressedOnTheWayToTheFile) {
    CorvelianDocument document{PreferenceManager::shared()};
    // The number of ions is chosen so that the blob is streamed, and the next line stops the test
    // if that is no longer so.
    auto large = modeltest::sampleSimulation(120000, platform::Compression::lzfse);
    ASSERT_TRUE(large->ionBlobStreamBound());
    // The small simulation goes in beside the large one, so that one document holds a small blob
    // as well as a streamed one.
    document.project().setSimulations({modeltest::sampleSimulation(12, platform::Compression::lzfse), large});

    // Encodes the project either with every blob made in memory or with large ones left for later.
    // keepAlive owns bytes for the encoder and must last until the output has been produced.
    const auto encoded = [&](bool streamIons, std::vector<SharedBytes>& keepAlive, platform::PropertyListEncoder& e) {
        platform::KeyedEncoder record = e.root().record();
        encodeProject(record, document.project(), keepAlive, streamIons);
    };
    // Declared before the encoders and therefore destroyed after them, so the bytes outlast their
    // users.
    std::vector<SharedBytes> keptWhole, keptStreamed;
    platform::PropertyListEncoder whole, streamed;
    encoded(false, keptWhole, whole);
    encoded(true, keptStreamed, streamed);
    const std::vector<std::uint8_t> expected = whole.archivedBytes();
    const platform::StreamedArchive archive = streamed.streamedArchive();
    // Without produced data the streamed way would equal the whole one trivially, and the
    // comparison below would prove nothing.
    ASSERT_TRUE(archive.hasProducedData());
    std::vector<std::uint8_t> bytes;
    // The first callback receives the pieces in file order and appends them. The second overwrites
    // bytes already handed over, at an offset from the start, so a target for this output has to
    // be able to go back.
    archive.writeTo([&](std::span<const std::uint8_t> piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); },
                    [&](std::uint64_t at, std::span<const std::uint8_t> patch) {
                        std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
                    });
    // Byte equality means that a reader cannot tell which of the two ways wrote the document.
    EXPECT_EQ(bytes, expected);

    testsupport::TempDir dir;
    // The whole encoding's length can serve for the streamed save because the two have just been
    // shown to be equal.
    const QString path = expectFullDiscKeepsTheOldDocument(document, dir, expected.size());
    // The same document is saved after three failures, so a failed save must leave it fit to be
    // saved again.
    document.save(path);
    auto opened = CorvelianDocument::open(path, PreferenceManager::shared());
    // Index 1 is the large simulation, as the order of the list is kept.
    const auto& simulation = *opened->project().simulations().at(1);
    // Compressing the original anew must give the blob found in the file.
    EXPECT_TRUE(simulation.compressedData() == large->compressIons());
}

TEST(DocumentType, Types) {
    EXPECT_EQ(DocumentType::project().extensions, std::vector<QString>{"qnf"});
    EXPECT_EQ(DocumentType::project().identifier, "org.corvelian.Corvelian-data");
    // An extension without a type of its own here still gives a type that carries it.
    EXPECT_EQ(DocumentType::fromFilenameExtension("pdf").extensions, std::vector<QString>{"pdf"});
    EXPECT_EQ(DocumentType::pdf().identifier, "application/pdf");
    // Whatever can be opened can also be saved, and the next line fixes that at a single type.
    EXPECT_EQ(CorvelianDocument::readableContentTypes(), CorvelianDocument::writableContentTypes());
    EXPECT_EQ(CorvelianDocument::readableContentTypes().size(), 1u);
}

TEST(Document, DamagedFilesFailCleanly) {
    // Changed, cut and inserted bytes anywhere in a small document (its blob
    // uncompressed, so the damage reaches the ion container too) either read or
    // fail with an error; nothing crashes or reads out of bounds.
    CorvelianDocument document{PreferenceManager::shared()};
    document.project().setSimulations({modeltest::sampleSimulation(12, platform::Compression::none)});
    const std::vector<std::uint8_t> good = document.write();
    // A fixed seed makes every run damage the same places, so a failing round can be repeated.
    std::uint32_t seed = 7;
    auto random = [&seed](std::size_t below) {
        // The unsigned product wraps around by definition, so the sequence is the same everywhere.
        // The lowest eight bits are dropped because they repeat soonest in such a generator. The
        // result lies between 0 and below - 1, and below must not be zero.
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::size_t>((seed >> 8) % below);
    };
    int read = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> bytes = good;
        // The rounds take turns, a hundred of each kind: 0 overwrites one to six bytes, 1 cuts the
        // end off, and 2 inserts one byte.
        if (round % 3 == 0) {
            for (std::size_t k = 0, n = 1 + random(6); k < n; ++k)
                bytes[random(bytes.size())] = static_cast<std::uint8_t>(random(256));
        } else if (round % 3 == 1) {
            // The new length is at most one less than the old, so every such round does cut
            // something; it may cut everything.
            bytes.resize(random(bytes.size()));
        } else {
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(random(bytes.size())),
                         static_cast<std::uint8_t>(random(256)));
        }
        try {
            const auto opened = CorvelianDocument::read(bytes, PreferenceManager::shared());
            for (const auto& s : opened->project().simulations()) {
                try {
                    // Damage inside the blob may go unnoticed while the document is read and show
                    // only when the ions are unpacked, so this has its own handler and does not
                    // count as a failed read.
                    s->extractIons(true);
                    // The original holds 12 ions, so a damaged count must not lead to more.
                    EXPECT_LE(s->numberOfIons(), 12);
                } catch (const std::exception&) {
                    // A simulation whose ions cannot be unpacked must still have its packed bytes.
                    EXPECT_TRUE(s->compressedData());
                }
            }
            ++read;
        } catch (const std::exception&) {
        }
    }
    // At least one round has to be refused; if all 300 were read, the damage would not be reaching
    // anything that is checked.
    EXPECT_LT(read, 300);
}
