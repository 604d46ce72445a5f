/*
 * Checks how one simulation record is decoded from a big-endian stream of tagged items. The tests
 * build the bytes with QuorsetStreamWriter, pass them through readRecord, and compare both the
 * Simulation and the tag at which reading stopped. A record begins after tag 200, so tests that
 * use readRecord leave that leading tag out, while the last two write it because they import a
 * whole project stream. Expected ion values are computed again with sampleValue from ion index,
 * column tag and component, which shows up swapped ions, columns or components.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QuorsetTestSupport.h"
#include "app/analysis/QuorsetSimulationRecord.h"
#include "support/BoundaryCheck.h"

using namespace corvelian;
using quorsettest::MemoryReader;
using quorsettest::QuorsetStreamWriter;
using quorsettest::sampleValue;
using testsupport::sameBoundary;

namespace {

using Floats = std::vector<float>;

// Reads one record (the bytes after tag 200) from memory.
std::pair<std::shared_ptr<Simulation>, std::uint16_t> readRecord(const QuorsetStreamWriter& w) {
    // The memory reader ends with this call, so the checks that follow work on a Simulation whose
    // stream is gone. The shared_ptr in the pair keeps the simulation alive.
    MemoryReader m(w.bytes());
    return readSimulationRecord(m.reader);
}

// Rebuilds a three-wide column entry with the formula the writer uses, so exact float comparison
// works. For ion 1 of column 302 it gives 302.001, 302.251 and 302.501.
Vec3 sample3(std::uint32_t i, int column) {
    return Vec3{sampleValue(i, column, 0), sampleValue(i, column, 1), sampleValue(i, column, 2)};
}

}  // namespace

TEST(QuorsetSimulationRecord, RecordWithoutItemsHasTheStartValues) {
    QuorsetStreamWriter w;
    // 105 is no item of a simulation record, so it ends the record before anything is set, and the
    // checks below see the untouched defaults.
    w.tag(105);
    const auto [s, tag] = readRecord(w);
    EXPECT_EQ(tag, 105);
    EXPECT_TRUE(s->title().isEmpty());
    EXPECT_FALSE(s->generatedAt);
    EXPECT_EQ(s->mass, 100);
    EXPECT_EQ(s->timeOfFlightOf0eV, 0);
    EXPECT_EQ(s->accelerationVoltage(), 0);
    EXPECT_TRUE(s->launchPosition.empty());
    EXPECT_FALSE(s->positionID);
    EXPECT_EQ(s->position, -1);
    EXPECT_EQ(s->energyStep(), 0);
    EXPECT_FALSE(s->hasEnergyGrid || s->hasAzimuthGrid || s->hasElevationGrid);
    EXPECT_FALSE(s->useTofRange);
    EXPECT_EQ(s->userTofRange, (Floats{0, 6.93f}));
    EXPECT_EQ(s->userTauRange, (Floats{0.95f, 1.05f}));
    EXPECT_FALSE(s->xPlanePosition || s->yPlanePosition || s->zPlanePosition);
    EXPECT_FALSE(s->hasTurningData);
    // Boundary takes x0, y0, x1, y1: this default spans 100 to 300 in x and -100 to 100 in y.
    EXPECT_TRUE(sameBoundary(s->userTurningRange, Boundary{100, -100, 300, 100}));
    EXPECT_TRUE(s->normalLaunchDirection.empty() && s->normalSensorDirection.empty());
    EXPECT_EQ(s->compression, platform::Compression::lzfse);
    EXPECT_FALSE(s->compressedData());
    EXPECT_EQ(s->numberOfIons(), 0);
}

TEST(QuorsetSimulationRecord, NoBytesGiveTheTagZero) {
    // Tag 0 is also what a stream with a written tag 0 gives back, so the tag alone does not tell
    // a caller that the data ended.
    const auto [s, tag] = readRecord(QuorsetStreamWriter());
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(s->numberOfIons(), 0);
}

TEST(QuorsetSimulationRecord, SettingTags) {
    // One row of the table: write appends the items under test, check looks at the resulting
    // simulation, and name labels a failure.
    struct Case {
        const char* name;
        std::function<void(QuorsetStreamWriter&)> write;
        std::function<void(const Simulation&)> check;
    };
    // The grid flag rows fix how the byte is read: 1 sets the flag, while 2 and 255 leave it
    // false, so a plain nonzero test would fail here.
    const std::vector<Case> cases = {
        {"201 mass", [](auto& w) { w.tag(201).f32(56); }, [](const Simulation& s) { EXPECT_EQ(s.mass, 56); }},
        {"202 energy", [](auto& w) { w.tag(202).f32(3.5f); }, [](const Simulation& s) { EXPECT_EQ(s.energy, 3.5f); }},
        {"203 acceleration voltage", [](auto& w) { w.tag(203).f32(2500); },
         [](const Simulation& s) { EXPECT_EQ(s.accelerationVoltage(), 2500); }},
        {"204 reflectron voltage", [](auto& w) { w.tag(204).f32(2600); },
         [](const Simulation& s) { EXPECT_EQ(s.reflectronVoltage(), 2600); }},
        {"205 launch position",
         [](auto& w) {
             // No count precedes the three floats; the reader has to know that this item is 12
             // bytes long.
             w.tag(205).f32s({1, 2, 3});
         },
         [](const Simulation& s) {
             EXPECT_EQ(s.launchPosition, (Floats{1, 2, 3}));
         }},
        {"206 to 208 steps as they come",
         [](auto& w) { w.tag(206).f32(0.2f).tag(207).f32(0.0872665f).tag(208).f32(5); },
         [](const Simulation& s) {
             // Steps must come back unchanged, whatever their size; a unit conversion on reading
             // would break these equalities.
             EXPECT_EQ(s.energyStep(), 0.2f);
             EXPECT_EQ(s.azimuthStep(), 0.0872665f);
             EXPECT_EQ(s.elevationStep(), 5);
         }},
        {"209 to 211 results", [](auto& w) { w.tag(209).f32(6.5f).tag(210).f32(0.01f).tag(211).f32(420); },
         [](const Simulation& s) {
             EXPECT_EQ(s.timeOfFlightOf0eV, 6.5f);
             EXPECT_EQ(s.timeResolution, 0.01f);
             EXPECT_EQ(s.massResolution, 420);
         }},
        {"212 214 215 with 1", [](auto& w) { w.tag(212).u8(1).tag(214).u8(1).tag(215).u8(1); },
         [](const Simulation& s) { EXPECT_TRUE(s.hasEnergyGrid && s.hasAzimuthGrid && s.hasElevationGrid); }},
        {"212 214 215 with 2", [](auto& w) { w.tag(212).u8(2).tag(214).u8(2).tag(215).u8(255); },
         [](const Simulation& s) { EXPECT_FALSE(s.hasEnergyGrid || s.hasAzimuthGrid || s.hasElevationGrid); }},
        {"216 position and title", [](auto& w) { w.tag(216).u16(7); },
         [](const Simulation& s) {
             // One item fills two fields: the number 7 is stored and also makes the title.
             EXPECT_EQ(s.position, 7);
             EXPECT_EQ(s.title(), "Position 7");
         }},
        {"217 and 224 dropped", [](auto& w) { w.tag(217).u16(7).tag(224).u16(8).tag(201).f32(3); },
         [](const Simulation& s) {
             // The values of dropped items must still be consumed. If the two bytes after 217 were
             // left in place, 7 would be read as the next tag and end the record, and mass would
             // stay at 100.
             EXPECT_EQ(s.position, -1);
             EXPECT_EQ(s.mass, 3);
         }},
        {"218 time window in microseconds", [](auto& w) { w.tag(218).f32(1.0e-6f).f32(4.0e-6f); },
         [](const Simulation& s) {
             // The stream holds seconds and the field microseconds, so 1.0e-6 becomes 1. The
             // comparison is exact, so the conversion has to land on 1 and 4 without a rounding
             // remainder.
             EXPECT_EQ(s.userTofRange, (Floats{1, 4}));
         }},
        {"219 tau window", [](auto& w) { w.tag(219).f32(0.9f).f32(1.1f); },
         [](const Simulation& s) {
             EXPECT_EQ(s.userTauRange, (Floats{0.9f, 1.1f}));
         }},
        {"220 to 223 ranges in stream order x0 x1 y0 y1",
         [](auto& w) {
             w.tag(220).range(10, 20, -5, 5).tag(221).range(1, 2, 3, 4);
             w.tag(222).range(5, 6, 7, 8).tag(223).range(-1, -2, -3, -4);
         },
         [](const Simulation& s) {
             // The two middle values change places on the way from stream to Boundary: 10, 20, -5,
             // 5 becomes x0 10, y0 -5, x1 20, y1 5.
             EXPECT_TRUE(sameBoundary(s.userxCrossingRange, Boundary{10, -5, 20, 5}));
             EXPECT_TRUE(sameBoundary(s.useryCrossingRange, Boundary{1, 3, 2, 4}));
             EXPECT_TRUE(sameBoundary(s.userzCrossingRange, Boundary{5, 7, 6, 8}));
             EXPECT_TRUE(sameBoundary(s.userTurningRange, Boundary{-1, -3, -2, -4}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh writer and record per row keep the settings of one case out of the next.
        QuorsetStreamWriter w;
        c.write(w);
        w.tag(105);
        const auto [s, tag] = readRecord(w);
        EXPECT_EQ(tag, 105);
        c.check(*s);
    }
}

TEST(QuorsetSimulationRecord, IonsFromTheRequiredColumns) {
    QuorsetStreamWriter w;
    // The count has to come before the columns, because a column carries no length of its own. Ids
    // are integers, unlike the float columns that follow.
    w.tag(300).u32(2).tag(301).u32(5).u32(6);
    // Writes a column as one block, ion after ion. Column 308 with width 2 becomes 308, 308.25 for
    // ion 0, then 308.001, 308.251 for ion 1.
    const auto column = [&](std::uint16_t tag, int width) {
        w.tag(tag);
        for (std::uint32_t i = 0; i < 2; ++i)
            for (int c = 0; c < width; ++c)
                w.f32(sampleValue(i, tag, c));
    };
    for (auto [tag, width] : std::vector<std::pair<std::uint16_t, int>>{
             {302, 3}, {303, 1}, {304, 1}, {305, 3}, {306, 3}, {307, 1}, {308, 2}, {309, 1}}) {
        column(tag, width);
    }
    // 213 lies among the setting tags yet is not one the record reads, so it ends the record and
    // is handed back.
    w.tag(213);
    const auto [s, tag] = readRecord(w);
    EXPECT_EQ(tag, 213);
    ASSERT_EQ(s->numberOfIons(), 2);
    EXPECT_FALSE(s->hasTurningData);
    const IonArray ions = s->ions();
    for (std::uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Ion ion = ions[i];
        EXPECT_EQ(ion.id, 5 + i);
        EXPECT_EQ(ion.launchVelocity, sample3(i, 302));
        // Stays 0 although the launch velocity was read: reading the columns does not derive the
        // speed.
        EXPECT_EQ(ion.launchSpeed(), 0);
        EXPECT_EQ(ion.launchEnergy, sampleValue(i, 303));
        EXPECT_EQ(ion.timeOfFlight, sampleValue(i, 304));
        EXPECT_EQ(ion.impactPosition, sample3(i, 305));
        EXPECT_EQ(ion.impactVelocity, sample3(i, 306));
        EXPECT_EQ(ion.impactEnergy, sampleValue(i, 307));
        // Column 308 holds two values per ion, which go to two separate fields: azimuth first,
        // then elevation.
        EXPECT_EQ(ion.azimuth, sampleValue(i, 308, 0));
        EXPECT_EQ(ion.elevation, sampleValue(i, 308, 1));
        EXPECT_EQ(ion.jacobian(), sampleValue(i, 309));
        // None of the required columns supplies the fields from here on, so they must show their
        // defaults: 1 for the weight and the d factors, unset or empty for crossings and turning.
        EXPECT_EQ(ion.endOfLife, EndOfLife::unknown);
        EXPECT_EQ(ion.impactSite, ImpactSite::unidentified);
        EXPECT_FALSE(ion.isHittingSensor());
        EXPECT_EQ(ion.weight(), 1);
        EXPECT_EQ(ion.dj(), 1);
        EXPECT_EQ(ion.dr(), 1);
        EXPECT_EQ(ion.dn(), 1);
        EXPECT_FALSE(ion.timeAtTurn || ion.timeAtXPlaneCrossing || ion.timeAtYPlaneCrossing ||
                     ion.timeAtZPlaneCrossing);
        EXPECT_TRUE(ion.positionAtTurn.empty() && ion.xPlaneCrossingPoint.empty() && ion.yPlaneCrossingPoint.empty() &&
                    ion.zPlaneCrossingPoint.empty());
    }
}

// Each crossing plane keeps the two coordinates that lie in it.
TEST(QuorsetSimulationRecord, CrossingAndTurningColumns) {
    QuorsetStreamWriter w;
    quorsettest::writeIonColumns(w, {.count = 1});
    w.tag(310).f32(1.25f).tag(311).f32s({1, 2, 3});
    w.tag(316).f32(2.25f).tag(317).f32s({4, 5, 6});
    w.tag(318).f32(3.25f).tag(319).f32s({7, 8, 9});
    w.tag(312).f32(0.5f).tag(314).f32s({10, 11, 12});
    // 315 is read past without a field to check. Its four bytes must be consumed, or the first two
    // bytes of 99.0 would be taken as tag 17094 in place of the 105 below.
    w.tag(315).f32(99);
    w.tag(105);
    const auto [s, tag] = readRecord(w);
    EXPECT_EQ(tag, 105);
    ASSERT_EQ(s->numberOfIons(), 1);
    const Ion ion = s->ions()[0];
    EXPECT_EQ(ion.timeAtXPlaneCrossing, 1.25f);
    // The x of {1, 2, 3} is dropped for the X plane; the Y plane below drops the middle value and
    // the Z plane the last.
    EXPECT_EQ(ion.xPlaneCrossingPoint, (Vec2{2, 3}));
    EXPECT_EQ(ion.timeAtYPlaneCrossing, 2.25f);
    EXPECT_EQ(ion.yPlaneCrossingPoint, (Vec2{4, 6}));
    EXPECT_EQ(ion.timeAtZPlaneCrossing, 3.25f);
    EXPECT_EQ(ion.zPlaneCrossingPoint, (Vec2{7, 8}));
    EXPECT_EQ(ion.timeAtTurn, 0.5f);
    EXPECT_EQ(ion.positionAtTurn, (Vec3{10, 11, 12}));
    EXPECT_TRUE(s->hasTurningData);
}

TEST(QuorsetSimulationRecord, RepeatedColumnReplacesTheFormer) {
    QuorsetStreamWriter w;
    quorsettest::writeIonColumns(w, {.count = 1});
    // writeIonColumns has already given ion 0 the time 304 and the id 1000; both must give way to
    // the later values, with the ion count unchanged.
    w.tag(304).f32(42).tag(301).u32(77);
    const auto [s, tag] = readRecord(w);
    const Ion ion = s->ions()[0];
    EXPECT_EQ(ion.timeOfFlight, 42);
    EXPECT_EQ(ion.id, 77);
}

// The end of the data ends the record: the ions of the columns are kept, and
// the tag read last comes back.
TEST(QuorsetSimulationRecord, EndOfDataAfterTheColumnsKeepsTheIons) {
    QuorsetStreamWriter w;
    quorsettest::writeIonColumns(w, {.count = 3, .turning = true});
    const auto [s, tag] = readRecord(w);
    // With turning set, writeIonColumns ends on columns 312 and 314, so 314 is the last tag in the
    // stream.
    EXPECT_EQ(tag, 314);
    EXPECT_EQ(s->numberOfIons(), 3);
    EXPECT_TRUE(s->hasTurningData);
}

TEST(QuorsetSimulationRecord, ZeroIonsReadNoColumnValues) {
    QuorsetStreamWriter w;
    w.tag(300).u32(0);
    // With a count of 0 the tags stand directly one after another. A reader that took even one
    // value would swallow the following tags and miss 105. 313 is left out because it would end
    // the record early.
    for (std::uint16_t tag = 301; tag <= 319; ++tag)
        if (tag != 313) w.tag(tag);
    w.tag(105);
    const auto [s, tag] = readRecord(w);
    EXPECT_EQ(tag, 105);
    EXPECT_EQ(s->numberOfIons(), 0);
    // Columns 312 and 314 were present but empty, and that does not count as turning data.
    EXPECT_FALSE(s->hasTurningData);
}

TEST(QuorsetSimulationRecord, EveryOtherTagEndsTheRecord) {
    // The values include the neighbours of the tags that are read, such as 199, 225, 299 and 320,
    // and the gaps 213 and 313 between them.
    for (std::uint16_t tag : {0, 105, 199, 200, 213, 225, 299, 313, 320, 400, 65535}) {
        SCOPED_TRACE(tag);
        QuorsetStreamWriter w;
        // The energy item behind the ending tag must stay unread: mass becomes 56, but energy
        // keeps its start value 0.
        w.tag(201).f32(56).tag(tag).tag(202).f32(9);
        const auto [s, ended] = readRecord(w);
        EXPECT_EQ(ended, tag);
        EXPECT_EQ(s->mass, 56);
        EXPECT_EQ(s->energy, 0);
    }
}

TEST(QuorsetSimulationRecord, ProjectKeepsItsSimulationsInOrder) {
    QuorsetStreamWriter w;
    // Records have no closing mark: the 200 that opens the next one ends the one before. The
    // middle record has no ions, so its count of 0 shows that nothing is carried over from the
    // first.
    w.tag(200).tag(216).u16(1);
    quorsettest::writeIonColumns(w, {.count = 4});
    w.tag(200).tag(216).u16(2);
    w.tag(200).tag(216).u16(3);
    quorsettest::writeIonColumns(w, {.count = 2});
    const auto project = quorsettest::importStream(w);
    ASSERT_EQ(project->simulations().size(), 3u);
    EXPECT_EQ(project->simulations()[0]->title(), "Position 1");
    EXPECT_EQ(project->simulations()[0]->numberOfIons(), 4);
    EXPECT_EQ(project->simulations()[1]->numberOfIons(), 0);
    EXPECT_EQ(project->simulations()[2]->title(), "Position 3");
    EXPECT_EQ(project->simulations()[2]->numberOfIons(), 2);
}

// 313 ends the record and is then an unknown tag of the main stream.
TEST(QuorsetSimulationRecord, Tag313IsUnknownToTheProject) {
    QuorsetStreamWriter w;
    w.tag(200).tag(201).f32(56).tag(313).f32(1);
    try {
        quorsettest::importStream(w);
        // Reached when the import returns normally, so a tag that is silently accepted fails the
        // test.
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), AppError::Kind::unknownDataItem);
        EXPECT_EQ(e.text(), "313");
    }
}
