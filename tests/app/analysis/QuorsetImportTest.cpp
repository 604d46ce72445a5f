/*
 * Builds small Quorset streams in memory, imports them into projects and compares the outcome with
 * expected values or with a freshly made project. Most tests are tables of cases: a lambda writes
 * tagged items through QuorsetStreamWriter, the import reads them in order, and a check looks at
 * the project, the thrown error or the captured log. Order inside a stream matters, because count
 * items fix how many values later items hold and because later items can replace what earlier ones
 * set. The tag table and writeValue serve the test that reads each known tag, while the last tests
 * cover unknown tags and files that cannot be opened.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "QuorsetTestSupport.h"
#include "app/model/CorvelianDocument.h"
#include "support/AppLogCapture.h"
#include "support/BoundaryCheck.h"

using namespace corvelian;
using quorsettest::importStream;
using quorsettest::QuorsetStreamWriter;
using testsupport::sameBoundary;

namespace {

using Floats = std::vector<float>;

// Converts to UTC before printing, so the expected texts hold in whatever time zone the tests run.
// Milliseconds are printed even when they are zero, which is why the expected texts end in .000Z.
std::string isoText(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// The layouts of the values of the main stream's tags.
enum class Value {
    f32,
    f64,
    i8,
    i16,
    i32,
    str,
    twoF32,
    matrix2x2,
    matrix4x4,
    // Two doubles for each item, so the length depends on the item count: 2 items take 4 doubles.
    itemRowsOf2F64,
    itemBytes,
    positionFloats,
    potentialFloats,
    // One float for each pair of position and potential: 3 positions and 2 potentials take 6
    // floats.
    positionsByPotentials,
    launchIDs,
    launchValues,
    // A nested record, made of its own tagged items. It has no length of its own and ends at the
    // first tag that does not belong to it.
    simulation,
    container,
    // A number comes first, then the items of a nested container record.
    i16ThenContainer,
    i16ThenLine,
};

// Pairs a tag with the layout that writeValue has to produce for it.
struct TagLayout {
    std::uint16_t tag;
    Value value;
};

// Every tag of the main stream with the layout of its value.
std::vector<TagLayout> mainTags() {
    std::vector<TagLayout> tags;
    // The tags are listed as int for readability. The cast is needed because brace initialisation
    // does not allow narrowing an int variable to 16 bits; the listed numbers all fit.
    const auto add = [&](std::initializer_list<int> list, Value v) {
        for (int t : list)
            tags.push_back({static_cast<std::uint16_t>(t), v});
    };
    add({0, 112, 114, 115, 116, 150, 151, 152, 153, 154, 169, 170, 171, 172, 173, 174, 181, 185}, Value::f32);
    add({100, 101}, Value::f64);
    add({102, 103, 104, 105, 107, 108, 109}, Value::str);
    // The counts 106, 160, 400, 401, 420 and 421 are in this list too, so the test overwrites a
    // count that its prefix has set. That does no harm there, since the items written afterwards
    // do not depend on a count.
    add({106, 118, 120, 122, 124, 126, 128, 129, 132, 134, 138, 139, 140, 141, 142, 144, 146, 148,
         149, 159, 160, 164, 165, 168, 176, 177, 178, 179, 180, 182, 183, 400, 401, 420, 421, 432},
        Value::i16);
    add({117, 184}, Value::i32);
    add({145}, Value::i8);
    add({119, 121, 123, 125, 127, 131, 133, 135, 143, 175}, Value::twoF32);
    add({155, 156, 157, 158}, Value::matrix2x2);
    add({130, 147}, Value::matrix4x4);
    add({110}, Value::itemRowsOf2F64);
    // These hold one byte per item, so they can be read in step only after 106 has given the item
    // count.
    add({111, 136, 137, 161, 162, 163, 166, 167, 186}, Value::itemBytes);
    add({402, 407, 422}, Value::positionFloats);
    add({403, 423}, Value::potentialFloats);
    // Both table groups, 404 to 406 and 424 to 426, are sized by the same two counts, whichever of
    // 400/401 or 420/421 set them last.
    add({404, 405, 406, 424, 425, 426}, Value::positionsByPotentials);
    add({450}, Value::launchIDs);
    add({451}, Value::launchValues);
    add({200}, Value::simulation);
    add({410, 411, 412, 430, 431}, Value::container);
    add({433, 434}, Value::i16ThenContainer);
    add({435}, Value::i16ThenLine);
    return tags;
}

// The counts that the prefix of the every-tag test sets up.
constexpr int kItems = 2, kPositions = 3, kPotentials = 2, kLaunchPositions = 2;

// Writes a value without its tag, which the caller must have written just before. The layouts that
// depend on a count use the constants above, so the stream must already carry the same counts, or
// the reader would take a different number of bytes than is written here.
void writeValue(QuorsetStreamWriter& w, Value v) {
    switch (v) {
        case Value::f32:
            w.f32(1.5f);
            break;
        case Value::f64:
            // A Julian date with a calendar day, noon on 1 January 2000, so that tags 100 and 101
            // get a usable date.
            w.f64(2451545.0);
            break;
        case Value::i8:
            w.i8(1);
            break;
        case Value::i16:
            w.i16(kPositions);
            break;  // keeps the position count of 400 and 420
        case Value::i32:
            w.i32(-7);
            break;
        case Value::str:
            w.str("x");
            break;
        case Value::twoF32:
            w.f32(1).f32(2);
            break;
        case Value::matrix2x2:
            w.range(1, 2, 3, 4);
            break;
        case Value::matrix4x4:
            for (int i = 0; i < 16; ++i)
                w.f32(static_cast<float>(i));
            break;
        case Value::itemRowsOf2F64:
            // Two doubles for each of the 2 items, 4 in all.
            for (int i = 0; i < 2 * kItems; ++i)
                w.f64(i);
            break;
        case Value::itemBytes:
            for (int i = 0; i < kItems; ++i)
                w.u8(static_cast<std::uint8_t>(i));
            break;
        case Value::positionFloats:
            for (int i = 0; i < kPositions; ++i)
                w.f32(static_cast<float>(i));
            break;
        case Value::potentialFloats:
            for (int i = 0; i < kPotentials; ++i)
                w.f32(static_cast<float>(i));
            break;
        case Value::positionsByPotentials:
            // 3 positions times 2 potentials give 6 floats; writing fewer would make the reader
            // take the next tag as table data.
            for (int i = 0; i < kPositions * kPotentials; ++i)
                w.f32(static_cast<float>(i));
            break;
        case Value::launchIDs:
            for (int i = 0; i < kLaunchPositions; ++i)
                w.u16(static_cast<std::uint16_t>(i));
            break;
        case Value::launchValues:
            for (int i = 0; i < kLaunchPositions; ++i)
                w.f32(static_cast<float>(i));
            break;
        case Value::simulation:
            // One item is enough for a simulation record. The 129 that the test writes next
            // belongs to the main stream and so ends the record.
            w.tag(201).f32(56);
            break;
        case Value::container:
            // Leaves out 502 and the items after 503, since a container record need not hold all
            // of its items.
            w.tag(501).str("n").tag(503).f32(2);
            break;
        case Value::i16ThenContainer:
            w.i16(1).tag(501).str("n");
            break;
        case Value::i16ThenLine:
            w.i16(1).tag(520).str("line");
            break;
    }
}

// Runs the function and returns a copy of the exception, so a test can look at several of its
// properties. E cannot be deduced and must be named by the caller. An exception of an unrelated
// type is not caught here and passes through to the test.
template <typename E>
E thrownBy(const std::function<void()>& run) {
    try {
        run();
    } catch (const E& e) {
        return e;
    }
    // The failure is recorded first, then a throw leaves the function, because there is no E to
    // return. The throw stands outside the try block, so the handler above cannot catch it even if
    // E is a base of std::logic_error.
    ADD_FAILURE() << "nothing of the expected type was thrown";
    throw std::logic_error("no error");
}

}  // namespace

TEST(QuorsetImport, EmptyFileLeavesTheNewProject) {
    const auto project = std::make_unique<Project>(PreferenceManager::shared());
    EXPECT_EQ(quorsettest::importDataInto(*project, {}), QuorsetImportOutcome::empty);
    // A second untouched project supplies the expected defaults, so the test does not need to
    // repeat their numbers.
    const Project fresh{PreferenceManager::shared()};
    EXPECT_EQ(project->projectName, "Untitled");
    EXPECT_TRUE(project->simulations().empty());
    EXPECT_TRUE(project->projectDescription.isEmpty());
    EXPECT_TRUE(project->geometry().target == fresh.geometry().target);
    EXPECT_TRUE(project->geometry().ionSensor == fresh.geometry().ionSensor);
    EXPECT_TRUE(project->energyDistribution() == fresh.energyDistribution());
    EXPECT_EQ(project->analysisSettings().tofRange, fresh.analysisSettings().tofRange);
    // The optional parts must stay absent, not be present with default content.
    EXPECT_FALSE(project->labData || project->efficiency || project->launchPosition);
}

// The import menu makes no document of a file that gives the project nothing:
// an empty file, or one of items that are all read and dropped (a file of zero
// bytes in place of a project reads as items 0). It says why instead of opening
// a blank project as if something had been imported.
TEST(QuorsetImport, AFileThatGivesTheProjectNothingIsRefusedByTheImportMenu) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        QuorsetImportOutcome outcome;
        // The whole text shown to the user, compared exactly.
        const char* says;
    };
    QuorsetStreamWriter dropped;
    // Three items of known layout (two f32 or i32 numbers and a string) that are read in full but
    // leave no value in the project.
    dropped.tag(102).str("name").tag(117).i32(7).tag(0).f32(1);
    // The outcome depends on what the project took and not on the size of the data: 600 zero bytes
    // and a stream of dropped items both give nothingTaken, and only data without a byte gives
    // empty.
    const Case cases[] = {
        {"empty", {}, QuorsetImportOutcome::empty, "The file is empty: it holds no Quorset project."},
        {"zero bytes", std::vector<std::uint8_t>(600, 0), QuorsetImportOutcome::nothingTaken,
         "The file holds no Quorset project: none of its items gives a project a value."},
        {"dropped items only", dropped.bytes(), QuorsetImportOutcome::nothingTaken,
         "The file holds no Quorset project: none of its items gives a project a value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project{PreferenceManager::shared()};
        // The same bytes go through two entrances. importDataInto reports the outcome as a return
        // value, while importBytes turns that outcome into a QuorsetDataError.
        EXPECT_EQ(quorsettest::importDataInto(project, c.bytes), c.outcome);
        const auto error = thrownBy<QuorsetDataError>([&] { quorsettest::importBytes(c.bytes); });
        EXPECT_EQ(error.kind(), c.outcome == QuorsetImportOutcome::empty ? QuorsetDataError::Kind::emptyData
                                                                         : QuorsetDataError::Kind::nothingTaken);
        EXPECT_EQ(error.description(), QString::fromUtf8(c.says));
    }
    // One item that the project takes is enough.
    QuorsetStreamWriter described;
    // The dropped item 0 comes first, to show that it does not spoil the outcome when a later item
    // is taken.
    described.tag(0).f32(1).tag(105).str("abc");
    Project project{PreferenceManager::shared()};
    EXPECT_EQ(quorsettest::importDataInto(project, described.bytes()), QuorsetImportOutcome::taken);
    EXPECT_EQ(importStream(described)->projectDescription, "abc");
}

TEST(QuorsetImport, OneDescriptionItemSetsTheDescriptionAlone) {
    QuorsetStreamWriter w;
    w.tag(105).str("abc");
    const auto project = importStream(w);
    const Project fresh{PreferenceManager::shared()};
    EXPECT_EQ(project->projectDescription, "abc");
    // The fields compared here belong to other tags, so a difference from the fresh project would
    // mean that 105 touched more than the description.
    EXPECT_TRUE(project->geometry().target == fresh.geometry().target);
    EXPECT_EQ(project->analysisSettings().tofRange, fresh.analysisSettings().tofRange);
    EXPECT_EQ(project->spectrometerType, fresh.spectrometerType);
}

// Each known tag consumes exactly its value: the item after it is read in step.
TEST(QuorsetImport, EveryKnownTagReadsItsWholeValue) {
    for (const auto& [tag, value] : mainTags()) {
        SCOPED_TRACE(tag);
        QuorsetStreamWriter w;
        // The counts must precede whatever they size: 160 says that 450 holds two IDs, and 106,
        // 400 and 401 do the same for the item, position and potential layouts. Without them the
        // tag under test would be read with the wrong length.
        w.tag(106).i16(kItems).tag(160).i16(kLaunchPositions);
        w.tag(450).u16(7).u16(9);
        w.tag(400).i16(kPositions).tag(401).i16(kPotentials);
        // If the reader took too few or too many bytes for this value, it would look for the next
        // tag at the wrong place, and the closing description would not arrive as "after".
        w.tag(tag);
        writeValue(w, value);
        // A kappa distribution (129 with the count 3) would need its parameters: uniform instead.
        w.tag(129).i16(0).tag(105).str("after");
        std::unique_ptr<Project> project;
        // The pointer is declared outside the macro because the statement inside it has a scope of
        // its own. A throw ends the whole test here, so the tags after the failing one are not
        // tried in that run.
        ASSERT_NO_THROW(project = importStream(w));
        EXPECT_EQ(project->projectDescription, "after");
    }
}

TEST(QuorsetImport, ProjectTagsSetTheirFields) {
    struct Case {
        const char* name;
        // Writes just the items of the case; the loop below supplies a new writer and a new
        // project each time, so no case sees the values of another.
        std::function<void(QuorsetStreamWriter&)> write;
        std::function<void(const Project&)> check;
    };
    const std::vector<Case> cases = {
        {"100 generated", [](auto& w) { w.tag(100).f64(2451545.0); },
         [](const Project& p) { EXPECT_EQ(isoText(p.projectGenerated), "2000-01-01T12:00:00.000Z"); }},
        {"101 last changed", [](auto& w) { w.tag(101).f64(2440587.5); },
         [](const Project& p) { EXPECT_EQ(isoText(p.projectLastChanged), "1970-01-01T00:00:00.000Z"); }},
        {"105 description", [](auto& w) { w.tag(105).str("Ölprobe"); },
         [](const Project& p) { EXPECT_EQ(p.projectDescription, QString::fromUtf8("Ölprobe")); }},
        {"112 sensor position", [](auto& w) { w.tag(112).f32(250); },
         [](const Project& p) {
             EXPECT_EQ(p.geometry().ionSensor.location, (Floats{250, 0, 0}));
             // The tag carries only a position along x. Direction and radius are expected at their
             // defaults, +x and 15.
             EXPECT_EQ(p.geometry().ionSensor.direction, (Floats{1, 0, 0}));
             EXPECT_EQ(p.geometry().ionSensor.radius, 15);
         }},
        {"115 sensor position", [](auto& w) { w.tag(115).f32(-3); },
         [](const Project& p) {
             EXPECT_EQ(p.geometry().ionSensor.location, (Floats{-3, 0, 0}));
         }},
        {"114 sensor radius", [](auto& w) { w.tag(114).f32(7); },
         [](const Project& p) {
             EXPECT_EQ(p.geometry().ionSensor.radius, 7);
             // A radius item leaves the position at its default of x = 1.
             EXPECT_EQ(p.geometry().ionSensor.location, (Floats{1, 0, 0}));
         }},
        {"116 sensor radius", [](auto& w) { w.tag(116).f32(8); },
         [](const Project& p) { EXPECT_EQ(p.geometry().ionSensor.radius, 8); }},
        {"131 time range in microseconds", [](auto& w) { w.tag(131).f32(1.0e-6f).f32(2.0e-6f); },
         [](const Project& p) {
             // The stream holds seconds and the project microseconds: 1.0e-6 becomes 1 and 2.0e-6
             // becomes 2.
             EXPECT_EQ(p.analysisSettings().tofRange, (Floats{1, 2}));
         }},
        {"132 time bins", [](auto& w) { w.tag(132).i16(250); },
         [](const Project& p) { EXPECT_EQ(p.analysisSettings().tofBins, 250); }},
        {"133 energy range", [](auto& w) { w.tag(133).f32(0.25f).f32(12); },
         [](const Project& p) {
             // Energies are taken over without a change of unit, unlike the times of 131.
             EXPECT_EQ(p.analysisSettings().energyRange, (Floats{0.25f, 12}));
         }},
        {"134 energy bins", [](auto& w) { w.tag(134).i16(33); },
         [](const Project& p) { EXPECT_EQ(p.analysisSettings().energyBins, 33); }},
        {"135 tau range", [](auto& w) { w.tag(135).f32(0.8f).f32(1.2f); },
         [](const Project& p) {
             EXPECT_EQ(p.analysisSettings().tauRange, (Floats{0.8f, 1.2f}));
         }},
        {"149 reflectron", [](auto& w) { w.tag(149).i16(2); },
         [](const Project& p) { EXPECT_EQ(p.spectrometerType, SpectrometerType::reflectron); }},
        {"149 linear", [](auto& w) { w.tag(149).i16(1).tag(149).i16(0); },
         [](const Project& p) { EXPECT_EQ(p.spectrometerType, SpectrometerType::linear); }},
        {"150 acceleration region", [](auto& w) { w.tag(150).f32(0.02f); },
         [](const Project& p) { EXPECT_EQ(p.accelerationRegion, 0.02f); }},
        {"151 drift region", [](auto& w) { w.tag(151).f32(0.5f); },
         [](const Project& p) { EXPECT_EQ(p.driftRegion, 0.5f); }},
        {"152 to 154 planes", [](auto& w) { w.tag(152).f32(10).tag(153).f32(20).tag(154).f32(30); },
         [](const Project& p) {
             EXPECT_EQ(p.geometry().xPlanePosition, 10);
             EXPECT_EQ(p.geometry().yPlanePosition, 20);
             EXPECT_EQ(p.geometry().zPlanePosition, 30);
         }},
        {"155 to 158 ranges in stream order x0 x1 y0 y1",
         [](auto& w) {
             // The four ranges use different numbers, so a mix-up of tags or of corners shows. 155
             // sends x from 10 to 20 and y from -5 to 5.
             w.tag(155).range(10, 20, -5, 5).tag(156).range(1, 2, 3, 4);
             w.tag(157).range(5, 6, 7, 8).tag(158).range(-1, -2, -3, -4);
         },
         [](const Project& p) {
             // Boundary takes both lower corners first: the stream order 10, 20, -5, 5 becomes
             // {10, -5, 20, 5}.
             EXPECT_TRUE(sameBoundary(p.analysisSettings().xCrossingRange, Boundary{10, -5, 20, 5}));
             EXPECT_TRUE(sameBoundary(p.analysisSettings().yCrossingRange, Boundary{1, 3, 2, 4}));
             EXPECT_TRUE(sameBoundary(p.analysisSettings().zCrossingRange, Boundary{5, 7, 6, 8}));
             // A range whose second value is the smaller one keeps its order: -1 to -2 is not
             // sorted.
             EXPECT_TRUE(sameBoundary(p.analysisSettings().turningRange, Boundary{-1, -3, -2, -4}));
         }},
        {"159 turning bins", [](auto& w) { w.tag(159).i16(64); },
         [](const Project& p) { EXPECT_EQ(p.analysisSettings().turningBins, 64); }},
        {"169 ion grid", [](auto& w) { w.tag(169).f32(12); },
         [](const Project& p) {
             // The grid is optional, so it is checked before it is dereferenced. A failed ASSERT
             // returns from this lambda only, and the remaining cases still run.
             ASSERT_TRUE(p.geometry().ionGrid);
             EXPECT_EQ(p.geometry().ionGrid->type, ElectrodeType::grid);
             // 169 gives just a radius; the grid it makes stands at x = 1 until 170 moves it.
             EXPECT_EQ(p.geometry().ionGrid->location, (Floats{1, 0, 0}));
             EXPECT_EQ(p.geometry().ionGrid->radius, 12);
         }},
        {"170 after 169 moves the ion grid", [](auto& w) { w.tag(169).f32(12).tag(170).f32(44); },
         [](const Project& p) {
             ASSERT_TRUE(p.geometry().ionGrid);
             EXPECT_EQ(p.geometry().ionGrid->location, (Floats{44, 0, 0}));
             // Moving the grid keeps the radius that 169 gave it. As the next case shows, 170 does
             // not make a grid by itself.
             EXPECT_EQ(p.geometry().ionGrid->radius, 12);
         }},
        {"170 without an ion grid", [](auto& w) { w.tag(170).f32(44); },
         [](const Project& p) { EXPECT_FALSE(p.geometry().ionGrid); }},
        {"171 acceleration grid", [](auto& w) { w.tag(171).f32(3); },
         [](const Project& p) {
             ASSERT_TRUE(p.geometry().accelerationGrid);
             EXPECT_EQ(p.geometry().accelerationGrid->type, ElectrodeType::grid);
             EXPECT_EQ(p.geometry().accelerationGrid->location, (Floats{3, 0, 0}));
             EXPECT_EQ(p.geometry().accelerationGrid->direction, (Floats{1, 0, 0}));
             // 171 carries a position and no radius, so the new grid gets the default one.
             EXPECT_EQ(p.geometry().accelerationGrid->radius, defaultElectrodeRadius);
         }},
        {"172 target position", [](auto& w) { w.tag(172).f32(5); },
         [](const Project& p) {
             EXPECT_EQ(p.geometry().target.location, (Floats{5, 0, 0}));
             EXPECT_EQ(p.geometry().target.direction, (Floats{1, 0, 0}));
         }},
        {"173 target radius", [](auto& w) { w.tag(173).f32(2.5f); },
         [](const Project& p) { EXPECT_EQ(p.geometry().target.radius, 2.5f); }},
        {"174 reflectron grid", [](auto& w) { w.tag(174).f32(300); },
         [](const Project& p) {
             ASSERT_TRUE(p.geometry().reflectronGrid);
             EXPECT_EQ(p.geometry().reflectronGrid->location, (Floats{300, 0, 0}));
             EXPECT_EQ(p.geometry().reflectronGrid->radius, defaultElectrodeRadius);
         }},
        {"181 sensor response time", [](auto& w) { w.tag(181).f32(2.5e-9f); },
         [](const Project& p) { EXPECT_EQ(p.geometry().ionSensorResponseTime, static_cast<double>(2.5e-9f)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuorsetStreamWriter w;
        c.write(w);
        // The project returned by importStream is a temporary that lives until the end of this
        // statement, long enough for the check that receives a reference to it.
        c.check(*importStream(w));
    }
}

TEST(QuorsetImport, DirectionTagsAndTheLastWriterWins) {
    struct Case {
        const char* name;
        std::function<void(QuorsetStreamWriter&)> write;
        // The expected directions of both discs, since 145 turns the two together while 112 and
        // 115 affect the sensor alone.
        Floats target, sensor;
    };
    // The discs already point along +x in a new project, so the first case turns them with 0
    // before it writes 1; otherwise the 1 would show no effect. The later cases swap the order of
    // items: 112 and 115 set the sensor's direction back to +x, whereas 172 leaves the target's
    // direction as it was.
    const std::vector<Case> cases = {
        {"145 with 1 turns both along x", [](auto& w) { w.tag(145).i8(0).tag(145).i8(1); }, {1, 0, 0}, {1, 0, 0}},
        {"145 with 0 turns both against x", [](auto& w) { w.tag(145).i8(0); }, {-1, 0, 0}, {-1, 0, 0}},
        {"145 with any other value", [](auto& w) { w.tag(145).i8(7); }, {-1, 0, 0}, {-1, 0, 0}},
        {"172 keeps a target turned by 145", [](auto& w) { w.tag(145).i8(0).tag(172).f32(5); }, {-1, 0, 0}, {-1, 0, 0}},
        {"112 resets the sensor after 145", [](auto& w) { w.tag(145).i8(0).tag(112).f32(9); }, {-1, 0, 0}, {1, 0, 0}},
        {"115 resets the sensor after 145", [](auto& w) { w.tag(145).i8(0).tag(115).f32(9); }, {-1, 0, 0}, {1, 0, 0}},
        {"145 after 112 turns the sensor", [](auto& w) { w.tag(112).f32(9).tag(145).i8(0); }, {-1, 0, 0}, {-1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuorsetStreamWriter w;
        c.write(w);
        const auto project = importStream(w);
        EXPECT_EQ(project->geometry().target.direction, c.target);
        EXPECT_EQ(project->geometry().ionSensor.direction, c.sensor);
    }
}

TEST(QuorsetImport, DistributionKindThenParameters) {
    // Writes a 4 by 4 matrix row by row in which each cell holds 10 * row + column, except for 4.5
    // in row 0, column 2. The values differ from cell to cell, so an expected parameter tells
    // which cell was read.
    const auto parameters = [](QuorsetStreamWriter& w) {
        w.tag(130);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                w.f32(row == 0 && column == 2 ? 4.5f : 10.0f * row + column);
    };
    struct Case {
        const char* name;
        std::function<void(QuorsetStreamWriter&)> write;
        EnergyDistribution expected;
    };
    const std::vector<Case> cases = {
        {"2 then 130",
         [&](auto& w) {
             // The kind must come first: 130 fills in the distribution that is current when it is
             // read. Maxwell-Boltzmann takes row 0, column 2, which is 4.5.
             w.tag(129).i16(2);
             parameters(w);
         },
         EnergyDistribution::maxwellBoltzman(4.5f)},
        {"130 then 2",
         [&](auto& w) {
             // Here the matrix goes into the distribution that 129 then replaces, so the 4.5 is
             // lost and the new one starts at 0.
             parameters(w);
             w.tag(129).i16(2);
         },
         EnergyDistribution::maxwellBoltzman(0)},
        {"1 then 130",
         [&](auto& w) {
             w.tag(129).i16(1);
             parameters(w);
         },
         EnergyDistribution::beam(0)},
        {"3 then 130",
         [&](auto& w) {
             // Kappa takes its two parameters from column 3: row 0 gives 0 + 3 = 3 and row 1 gives
             // 10 + 3 = 13.
             w.tag(129).i16(3);
             parameters(w);
         },
         EnergyDistribution::kappa(3, 13)},
        {"0",
         [&](auto& w) {
             // A uniform distribution has no parameters, so the matrix is read and changes
             // nothing.
             w.tag(129).i16(0);
             parameters(w);
         },
         EnergyDistribution::uniform()},
        {"-4", [&](auto& w) { w.tag(129).i16(-4); }, EnergyDistribution::uniform()},
        // A new project's distribution is a Maxwell-Boltzmann one: 130 alone sets its temperature.
        {"130 alone", [&](auto& w) { parameters(w); }, EnergyDistribution::maxwellBoltzman(4.5f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuorsetStreamWriter w;
        c.write(w);
        EXPECT_TRUE(importStream(w)->energyDistribution() == c.expected);
    }
}

TEST(QuorsetImport, JulianDates) {
    struct Case {
        double julianDate;
        const char* instant;
    };
    // Julian days begin at noon: a whole number means 12:00 UTC and a fraction of .5 means
    // midnight. 2451545.25 is therefore six hours after noon, 18:00, and 1.5 / 86400 added to a
    // midnight gives 1.5 seconds.
    const std::vector<Case> cases = {
        {2451545.0, "2000-01-01T12:00:00.000Z"},  // J2000
        {2451544.5, "2000-01-01T00:00:00.000Z"},
        {2440587.5, "1970-01-01T00:00:00.000Z"},  // the Unix epoch
        {2440588.0, "1970-01-01T12:00:00.000Z"},
        {2451545.25, "2000-01-01T18:00:00.000Z"},
        {2451544.5 + 1.5 / 86400, "2000-01-01T00:00:01.500Z"},
        // The day fraction of a date this size carries rounding of some microseconds,
        // and the seconds are truncated.
        {2459951.5 + (13 * 3600 + 37 * 60 + 21) / 86400.0, "2023-01-07T13:37:20.999Z"},
        {2299160.5, "1582-10-15T00:00:00.000Z"},  // first day of the Gregorian calendar
        {2451603.5, "2000-02-29T00:00:00.000Z"},
        {1721425.5, "0001-01-01T00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.julianDate);
        const auto instant = fromJulianDay(c.julianDate);
        ASSERT_TRUE(instant);
        EXPECT_EQ(isoText(*instant), c.instant);
    }
    // The day before 1 January of year 1 is 31 December of the year before (1 BC).
    const auto before = fromJulianDay(1721424.5);
    ASSERT_TRUE(before);
    // QDate has no year 0, so the year before 1 is written as -1.
    EXPECT_EQ(before->date(), QDate(-1, 12, 31));

    // None of these numbers has a calendar day; the result has to be an empty optional, not some
    // extreme date.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 1e300}) {
        EXPECT_FALSE(fromJulianDay(bad)) << bad;
    }

    // Instants as far as a project document keeps them (100,000,000 days after the
    // Unix epoch, about 274,000 years), and beyond: no date.
    constexpr double unixEpoch = 2440587.5, msecsPerDay = 86400000.0;
    struct Range {
        double julianDate;
        // Empty where no date is expected.
        std::optional<double> msecs;
    };
    // The first entry lies exactly on the limit and still counts: 1e8 days times 86,400,000 ms are
    // 8.64e15 ms. The entry at 1.1e8 days is past it.
    const std::vector<Range> range = {
        {unixEpoch + 1e8, 1e8 * msecsPerDay},
        {0.5, (0.5 - unixEpoch) * msecsPerDay},  // 24 November 4714 BC
        {unixEpoch + 1.1e8, std::nullopt},
        {1e9, std::nullopt},
        {-1e9, std::nullopt},
        {1e14, std::nullopt},
    };
    for (const auto& r : range) {
        SCOPED_TRACE(r.julianDate);
        const auto instant = fromJulianDay(r.julianDate);
        // Stops when one side has a date and the other has none, so the dereference of msecs below
        // is reached only when both are present.
        ASSERT_EQ(instant.has_value(), r.msecs.has_value());
        if (instant) {
            // Exact comparison works because whole milliseconds up to 8.64e15 are below 2^53 and
            // so fit a double without rounding.
            EXPECT_EQ(static_cast<double>(instant->toMSecsSinceEpoch()), *r.msecs);
        }
    }
}

// Whatever date the data give, the imported project is saved into a document
// that opens again with the same date.
TEST(QuorsetImport, ImportedDatesSurviveTheDocument) {
    // The list mixes dates that can be kept, including one before year 1 and one on the limit,
    // with three that give no date. For those the import uses the current time, which must survive
    // the saving as well.
    for (double julianDate : {2451545.0, 0.5, 2440587.5 + 1e8, 2440587.5 + 1.1e8, 1e9, -1e9}) {
        SCOPED_TRACE(julianDate);
        QuorsetStreamWriter w;
        w.tag(100).f64(julianDate);
        const auto imported = importStream(w);
        CorvelianDocument document{PreferenceManager::shared()};
        // The imported values go into the document's own project, since it is the document that is
        // written and read.
        document.project().copy(*imported, /*keepingID*/ true);
        std::unique_ptr<CorvelianDocument> reopened;
        // The written data go straight back into read, with no file in between.
        ASSERT_NO_THROW(reopened = CorvelianDocument::read(document.write(), PreferenceManager::shared()));
        EXPECT_EQ(reopened->project().projectGenerated, imported->projectGenerated);
    }
}

TEST(QuorsetImport, DateWithoutCalendarDayIsNow) {
    QuorsetStreamWriter w;
    w.tag(100).f64(std::nan("")).tag(101).f64(1e300);
    // The clock is read before and after the import, so a date taken from the clock in between
    // must lie within these two instants, ends included.
    const auto start = QDateTime::currentDateTimeUtc();
    const auto project = importStream(w);
    const auto end = QDateTime::currentDateTimeUtc();
    for (const QDateTime& t : {project->projectGenerated, project->projectLastChanged}) {
        EXPECT_GE(t, start);
        EXPECT_LE(t, end);
    }
}

TEST(QuorsetImport, MeasuredTables) {
    QuorsetStreamWriter w;
    // 400 and 401 must come first: they fix the lengths of the items below, and 400 also makes the
    // containers that receive them.
    w.tag(400).i16(3).tag(401).i16(2);
    // Position numbers arrive as floats and are cut towards zero: 1.9 becomes 1 and -2.7 becomes
    // -2, where rounding would give 2 and -3.
    w.tag(402).f32s({1.9f, -2.7f, 3});
    w.tag(403).f32s({100, 200});
    w.tag(404).f32s({1, 2, 3, 4, 5, 6});
    w.tag(405).f32s({7, 8, 9, 10, 11, 12});
    w.tag(406).f32s({-1, -2, -3, -4, -5, -6});
    const auto p = importStream(w);
    ASSERT_TRUE(p->massResolution && p->efficiency && p->stretchParameter);
    // The table comes as one run of 6 floats and is split into a row per potential with a column
    // per position: 2 rows of 3.
    EXPECT_EQ(p->massResolution->data, (std::vector<Floats>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(p->efficiency->data, (std::vector<Floats>{{7, 8, 9}, {10, 11, 12}}));
    EXPECT_EQ(p->stretchParameter->data, (std::vector<Floats>{{-1, -2, -3}, {-4, -5, -6}}));
    EXPECT_EQ(p->efficiency->positionIDs, (std::vector<std::int64_t>{1, -2, 3}));
    EXPECT_EQ(p->efficiency->potentials, (std::vector<double>{100, 200}));
    // 400 makes the three containers anew; their counts stay those of a new container.
    EXPECT_EQ(p->efficiency->numberOfPositions, 0);
    EXPECT_EQ(p->efficiency->scale, 1.0);
    EXPECT_NE(p->efficiency->id, p->massResolution->id);
    EXPECT_NE(p->massResolution->id, p->stretchParameter->id);

    // 407 writes the position numbers too.
    QuorsetStreamWriter again;
    // No potential count is needed here, because 407 is sized by the position count alone.
    again.tag(400).i16(2).tag(407).f32s({4, 5});
    EXPECT_EQ(importStream(again)->efficiency->positionIDs, (std::vector<std::int64_t>{4, 5}));
}

TEST(QuorsetImport, MeasuredTablesBeforeTheirContainersAreDropped) {
    QuorsetStreamWriter w;
    // 420 makes lab data but not the three measured containers, which is what this test needs:
    // counts without a place to put the values.
    w.tag(420).i16(3).tag(421).i16(2);  // the lab data's counts serve the tables too
    // The values have nowhere to go, yet they must be read to their full length of 3, 3 and 2
    // floats so that the items after them stay in step.
    w.tag(402).f32s({1, 2, 3}).tag(407).f32s({1, 2, 3}).tag(403).f32s({1, 2});
    for (std::uint16_t tag : {404, 405, 406})
        w.tag(tag).f32s({1, 2, 3, 4, 5, 6});
    w.tag(105).str("after");
    const auto p = importStream(w);
    EXPECT_FALSE(p->efficiency || p->massResolution || p->stretchParameter);
    EXPECT_EQ(p->projectDescription, "after");
}

TEST(QuorsetImport, DataContainerRecords) {
    // Writes the items of one record without the tag that opens it, so the same content can be
    // used after 410 and 411.
    const auto container = [](QuorsetStreamWriter& w, const std::string& name) {
        w.tag(501).str(name).tag(502).str("u").tag(503).f32(2.5f);
        // 504 comes before 505 and 506 because it says how many positions and position IDs follow,
        // here 2 of each.
        w.tag(504).u16(2).tag(505).f32s({0.5f, 1.5f}).tag(506).u16(11).u16(12);
        w.tag(507).u16(1).tag(508).f32s({300});
        // 509 has the size of both counts multiplied: 2 positions times 1 potential, so 2 floats.
        w.tag(509).f32s({7, 8}).tag(510).str("%.2f");
    };
    QuorsetStreamWriter w;
    w.tag(410);
    container(w, "mass resolution");
    // The tag 411 is no container item, so it ends the record of 410 and opens the next one.
    w.tag(411);
    container(w, "efficiency");
    w.tag(412).tag(105).str("after");  // an empty record ended by the next item
    const auto p = importStream(w);
    ASSERT_TRUE(p->massResolution && p->efficiency && p->stretchParameter);
    const DataContainer& m = *p->massResolution;
    EXPECT_EQ(m.name, "mass resolution");
    EXPECT_EQ(m.unit, "u");
    EXPECT_EQ(m.scale, 2.5);
    // In a record the count item sets this field, unlike the tables after 400, where it stays 0.
    EXPECT_EQ(m.numberOfPositions, 2);
    EXPECT_EQ(m.positions, (std::vector<double>{0.5, 1.5}));
    EXPECT_EQ(m.positionIDs, (std::vector<std::int64_t>{11, 12}));
    EXPECT_EQ(m.numberOfPotentials, 1);
    EXPECT_EQ(m.potentials, (std::vector<double>{300}));
    // One potential gives one row, with its two positions side by side.
    EXPECT_EQ(m.data, (std::vector<Floats>{{7, 8}}));
    EXPECT_EQ(m.format, "%.2f");
    EXPECT_EQ(p->efficiency->name, "efficiency");
    // 412 without items still makes a container, with an empty name and a scale of 1.
    EXPECT_EQ(p->stretchParameter->name, "");
    EXPECT_EQ(p->stretchParameter->scale, 1.0);
    EXPECT_EQ(p->projectDescription, "after");
}

TEST(QuorsetImport, LabData) {
    QuorsetStreamWriter w;
    w.tag(421).i16(9);  // no lab data yet: only the potential count
    // 420 makes the lab data. Only after that does 421 reach it, and its 3 replaces the 9 read
    // before, which would otherwise make 423 take 9 floats.
    w.tag(420).i16(2).tag(421).i16(3);
    w.tag(422).f32s({1, 2}).tag(423).f32s({10, 20, 30});
    // Each of these tables takes 2 * 3 = 6 floats, and both must be consumed in full for 426 to be
    // read at the right place.
    w.tag(424).f32s({0, 0, 0, 0, 0, 0}).tag(425).f32s({0, 0, 0, 0, 0, 0});
    w.tag(426).f32s({1, 2, 3, 4, 5, 6});
    w.tag(431).tag(501).str("sigma");
    w.tag(432).i16(2);
    // The number after 433 tells which line the record belongs to, counted from 0.
    w.tag(433).i16(0).tag(501).str("line 1");
    w.tag(433).i16(1).tag(501).str("line 2");
    w.tag(434).i16(0).tag(501).str("sigma 1");
    w.tag(435).i16(0).tag(520).str("Fe").tag(521).str("iron dust").tag(522).f32(56).tag(523).f32(3).f32(4.5f);
    // A line record with no items, ended by the end of the stream. It still adds an entry with
    // default values.
    w.tag(435).i16(1);
    const auto p = importStream(w);
    ASSERT_TRUE(p->labData);
    const LabData& lab = *p->labData;
    EXPECT_EQ(lab.stretchParameter.numberOfPositions, 2);
    EXPECT_EQ(lab.stretchParameter.numberOfPotentials, 3);
    EXPECT_EQ(lab.stretchParameter.positions, (std::vector<double>{1, 2}));
    EXPECT_EQ(lab.stretchParameter.potentials, (std::vector<double>{10, 20, 30}));
    // The content of 426: one row for each of the 3 potentials, with 2 positions in each.
    EXPECT_EQ(lab.stretchParameter.data, (std::vector<Floats>{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(lab.stretchParameterUncertainty.name, "sigma");
    EXPECT_EQ(lab.numberOfLines, 2);
    ASSERT_EQ(lab.lineData.size(), 2u);
    EXPECT_EQ(lab.lineData[1].name, "line 2");
    // The line count of 432 does not size the lists: one 434 record gives one entry although
    // numberOfLines is 2.
    ASSERT_EQ(lab.lineSigma.size(), 1u);
    ASSERT_EQ(lab.lineParameter.size(), 2u);
    EXPECT_EQ(lab.lineParameter[0].name, "Fe");
    EXPECT_EQ(lab.lineParameter[0].dustComposition, "iron dust");
    EXPECT_EQ(lab.lineParameter[0].mass, 56);
    EXPECT_EQ(lab.lineParameter[0].impactSpeed, (std::vector<double>{3, 4.5}));
    EXPECT_TRUE(lab.lineParameter[1].name.isEmpty());
    EXPECT_NE(lab.lineParameter[0].id, lab.lineParameter[1].id);

    // A record item makes the lab data with its defaults when there are none.
    QuorsetStreamWriter lines;
    // Neither 420 nor 432 precedes this record, so both the lab data and its line count have to
    // come from elsewhere.
    lines.tag(433).i16(0);
    const auto made = importStream(lines);
    ASSERT_TRUE(made->labData);
    EXPECT_EQ(made->labData->numberOfLines, 1);
    EXPECT_EQ(made->labData->lineData.size(), 1u);
    EXPECT_NE(made->labData->stretchParameter.id, made->labData->stretchParameterUncertainty.id);
}

TEST(QuorsetImport, LaunchPositions) {
    QuorsetStreamWriter w;
    // 160 gives the number of launch positions and must come first. 450 then holds their IDs and
    // 451 their places, matched by index: 7 goes with 1.5 and 9 with 2.5.
    w.tag(160).i16(2).tag(450).u16(7).u16(9).tag(451).f32(1.5f).f32(2.5f);
    const auto p = importStream(w);
    ASSERT_TRUE(p->launchPosition);
    ASSERT_EQ(p->launchPosition->size(), 2u);
    EXPECT_EQ((*p->launchPosition)[0].posID, 7);
    EXPECT_EQ((*p->launchPosition)[0].position, 1.5);
    EXPECT_EQ((*p->launchPosition)[1].posID, 9);
    EXPECT_EQ((*p->launchPosition)[1].position, 2.5);
    // Entries made by the same item still get IDs of their own.
    EXPECT_NE((*p->launchPosition)[0].id, (*p->launchPosition)[1].id);
}

// The ions of the data end with an unknown end of life: the analysis marks them
// stopped, finds no zero-energy ion on the sensor whatever the record said, and
// re-centres a time window that misses 0 on it. Speeds come from the data's
// launch velocities; angles and Jacobians stay the data's.
TEST(QuorsetImport, ImportedIonsAreAnalysedAsStopped) {
    QuorsetStreamWriter w;
    // The record brings its own values, 6.5 in 209 and a time window from 1e-6 to 4e-6 in 218. The
    // checks below show that the analysis replaces them.
    w.tag(200).tag(209).f32(6.5f).tag(218).f32(1e-6f).f32(4e-6f);
    quorsettest::writeIonColumns(w, {.count = 3});
    // The second 200 ends the first record. This one has neither 209 nor 218, so it keeps the
    // default time window, which already contains 0.
    w.tag(200);
    quorsettest::writeIonColumns(w, {.count = 1});
    // Discs that move after the records change nothing of their analysis.
    w.tag(112).f32(0).tag(116).f32(1000).tag(145).i8(0).tag(172).f32(0);
    w.tag(105).str("after");
    const auto p = importStream(w);
    ASSERT_EQ(p->simulations().size(), 2u);
    const Simulation& s = *p->simulations()[0];
    EXPECT_EQ(s.timeOfFlightOf0eV, 0);
    EXPECT_EQ(s.userTofRange, (Floats{0, 0}));
    EXPECT_EQ(p->simulations()[1]->userTofRange, (Floats{0, 6.93f}));  // 0 lies in the window
    const IonArray ions = s.ions();
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Ion ion = ions[i];
        EXPECT_EQ(ion.id, 1000 + i);
        EXPECT_EQ(ion.impactSite, ImpactSite::stopped);
        EXPECT_FALSE(ion.isHittingSensor());
        const Vec3& v = ion.launchVelocity;
        // Compared with a tolerance of a few units in the last place, since the root may be
        // rounded differently here than in launchSpeed. The values taken straight from the data
        // are compared exactly.
        EXPECT_FLOAT_EQ(ion.launchSpeed(), std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        // Column 308 holds two components per ion, the azimuth first and the elevation second.
        EXPECT_EQ(ion.azimuth, quorsettest::sampleValue(i, 308, 0));
        EXPECT_EQ(ion.elevation, quorsettest::sampleValue(i, 308, 1));
        EXPECT_EQ(ion.jacobian(), quorsettest::sampleValue(i, 309));
        EXPECT_EQ(ion.weight(), 1);
    }
}

// A simulation is analysed after the item that adds it. Its ions all end with
// the end of life unknown, so no later item, one that moves the ion sensor or the
// target included, can change what the analysis gives, and none repeats it.
TEST(QuorsetImport, EachSimulationIsAnalysedOnceAfterTheItemThatAddsIt) {
    const auto record = [](QuorsetStreamWriter& w) {
        w.tag(200);
        quorsettest::writeIonColumns(w, {.count = 1});
    };
    struct Case {
        const char* name;
        std::function<void(QuorsetStreamWriter&)> write;
        // Counts simulations, not analysis runs over the whole project: two records give 2,
        // whatever items follow them.
        std::size_t analyses;  // simulations analysed, summed over the items
    };
    const std::vector<Case> cases = {
        {"no items", [](auto&) {}, 0},
        {"record, then items of neither disc",
         [&](auto& w) {
             record(w);
             w.tag(105).str("a").tag(150).f32(1).tag(169).f32(4).tag(171).f32(2);
         },
         1},
        {"item, record last",
         [&](auto& w) {
             w.tag(105).str("a");
             record(w);
         },
         1},
        {"two records",
         [&](auto& w) {
             record(w);
             record(w);
             w.tag(150).f32(1);
         },
         2},
        {"sensor moved",
         [&](auto& w) {
             record(w);
             w.tag(112).f32(200).tag(105).str("a");
         },
         1},
        {"sensor radius",
         [&](auto& w) {
             record(w);
             w.tag(114).f32(3);
         },
         1},
        {"both turned",
         [&](auto& w) {
             record(w);
             w.tag(145).i8(0);
         },
         1},
        {"target moved, twice",
         [&](auto& w) {
             record(w);
             record(w);
             w.tag(172).f32(3).tag(172).f32(4);
         },
         2},
        {"target radius unchanged",
         [&](auto& w) {
             record(w);
             w.tag(173).f32(15);
         },
         1},
        {"sensor moved before the record",
         [&](auto& w) {
             w.tag(112).f32(200);
             record(w);
         },
         1},
        {"many records, then many disc items",
         [&](auto& w) {
             // A bare 200 is a complete record, and the next 200 ends it, so this adds 300
             // simulations.
             for (int i = 0; i < 300; ++i)
                 w.tag(200);
             // Even steps write 173 and odd steps 114, with radii from 1 to 300. If a disc item
             // caused a new analysis of the simulations, the count would go far beyond 300.
             for (int i = 0; i < 300; ++i)
                 w.tag(i % 2 ? 114 : 173).f32(static_cast<float>(i + 1));
         },
         300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuorsetStreamWriter w;
        c.write(w);
        // The capture must exist before the import runs, and it is made anew for each case so that
        // lines of one case are not counted in the next.
        testsupport::AppLogCapture log;
        Project project{PreferenceManager::shared()};
        // importDataInto returns an outcome for the empty stream of the first case, where
        // importBytes would throw.
        quorsettest::importDataInto(project, w.bytes());
        const std::vector<std::string> lines = log.texts(LogChannel::Simulation);
        // An analysis is recognised by the line it logs. All ions here end as stopped, so none
        // hits the sensor and each analysed simulation leaves a line with this ending.
        const auto analyses = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.ends_with(" no ion hit the sensor");
        });
        EXPECT_EQ(static_cast<std::size_t>(analyses), c.analyses);
    }
}

TEST(QuorsetImport, UnknownTagsStopTheImport) {
    // The first and last tag of every range that the main stream does not know.
    const std::vector<std::uint16_t> unknown = {1,   50,  99,  113, 187, 199, 201, 300, 313, 399,  408,
                                                409, 413, 419, 427, 429, 436, 449, 452, 999, 65535};
    for (std::uint16_t tag : unknown) {
        SCOPED_TRACE(tag);
        testsupport::AppLogCapture log;
        QuorsetStreamWriter w;
        // An unknown tag says nothing about the length of its value, so the reader cannot skip to
        // the item behind it and has to stop.
        w.tag(105).str("before").tag(tag).tag(105).str("after");
        const auto error = thrownBy<AppError>([&] { importStream(w); });
        EXPECT_EQ(error.kind(), AppError::Kind::unknownDataItem);
        EXPECT_EQ(error.text(), QString::number(tag));
        EXPECT_EQ(error.description(), "Unknown Quorset data item: " + QString::number(tag));
        const std::vector<std::string> lines = log.texts(LogChannel::ProjectImport);
        // One line per failed import. The capture is local to the loop body, so lines of earlier
        // tags do not add up.
        ASSERT_EQ(lines.size(), 1u);
        // Only the beginning and the end of the line are compared, which leaves the text between
        // them open.
        EXPECT_TRUE(lines[0].starts_with("importQuorsetData(from:):")) << lines[0];
        EXPECT_TRUE(lines[0].ends_with(" Unknown ID " + std::to_string(tag))) << lines[0];
    }
}

TEST(QuorsetImport, FilesThatCannotBeOpened) {
    testsupport::AppLogCapture log;
    Project project{PreferenceManager::shared()};
    // The empty optional stands for a file whose data could not be obtained. It gives an AppError,
    // while the path-based import below reports a StreamError.
    const auto error = thrownBy<AppError>([&] { importQuorsetData(project, std::nullopt); });
    EXPECT_EQ(error.kind(), AppError::Kind::failedToOpenFile);
    EXPECT_EQ(error.description(), "Failed to open file.");
    const std::vector<std::string> lines = log.texts(LogChannel::ProjectImport);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(" Failed to open URL.")) << lines[0];

    testsupport::TempDir dir;
    EXPECT_THROW(importQuorsetProject(dir / "missing.dat", PreferenceManager::shared()), tessel::StreamError);
    EXPECT_THROW(importQuorsetProject(dir.path(), PreferenceManager::shared()), tessel::StreamError);  // a folder
    // A pipe without a writer would block the opening, /dev/zero never end: both
    // are refused before a byte is read.
    ASSERT_EQ(::mkfifo((dir / "pipe.dat").c_str(), 0600), 0);
    // The pipe is made with mode 0600, so its owner may read and write it, and the refusal must
    // come from the kind of file and not from its permissions.
    for (const std::filesystem::path& path : {dir / "pipe.dat", std::filesystem::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        const auto refused = thrownBy<tessel::StreamError>([&] { importQuorsetProject(path, PreferenceManager::shared()); });
        // Checks the reason as well as the type, because a missing file and a folder give a
        // StreamError too.
        EXPECT_TRUE(std::string(refused.what()).ends_with("couldn't be opened: it is no regular file"))
            << refused.what();
    }
}
