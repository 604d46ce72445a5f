/*
 * Writes Quorset streams item by item, most of them damaged, and checks that the import ends
 * either in a project or in a QuorsetDataError of the expected kind and tag. The tables pair a
 * callback that fills a fresh writer with the expected outcome, and dataErrorOf() turns the thrown
 * error into a value to compare. The tests go from one full stream, cut at each byte, to single
 * broken items, impossible distributions and small inputs that would make huge projects. The last
 * test holds the other side: odd data that must still import.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "QuorsetTestSupport.h"
#include "support/OutputCapture.h"

using namespace corvelian;
using quorsettest::importBytes;
using quorsettest::importStream;
using quorsettest::QuorsetStreamWriter;

namespace {

using Floats = std::vector<float>;
using Kind = QuorsetDataError::Kind;

// A stream with an item of every kind of value and every kind of sub-record,
// its clean ends marked: the places where the data may stop and still make a
// whole project.
QuorsetStreamWriter fullStream() {
    // Order matters: an item that gives a count stands before the items it sizes. cleanEnd() notes
    // the current length, and without that note CutAtEveryByte would expect an error at a good
    // end.
    QuorsetStreamWriter w;
    w.cleanEnd();
    w.tag(100).f64(2451545.0).cleanEnd();
    w.tag(105).str("description").cleanEnd();
    // The count 2 sizes both items that follow: four doubles for item 110, two bytes for item 111.
    w.tag(106).i16(2).cleanEnd();
    w.tag(110).f64(1).f64(2).f64(3).f64(4).cleanEnd();
    w.tag(111).u8(1).u8(2).cleanEnd();
    w.tag(117).i32(-5).cleanEnd();
    // The sixteen floats form one item, so a clean end comes only after the last; a cut between
    // two of them must fail.
    w.tag(130);
    for (int i = 0; i < 16; ++i)
        w.f32(static_cast<float>(i));
    w.cleanEnd();
    w.tag(145).i8(0).cleanEnd();
    w.tag(155).range(1, 2, 3, 4).cleanEnd();
    // Items 450 and 451 each hold two values to match this count; with a count above the number of
    // ids, item 451 is refused (see HostileStreamsFailWithTheirError).
    w.tag(160).i16(2).cleanEnd();
    w.tag(450).u16(7).u16(9).cleanEnd();
    w.tag(451).f32(1.5f).f32(2.5f).cleanEnd();
    w.tag(200).cleanEnd();
    w.tag(201).f32(56).cleanEnd();
    w.tag(212).u8(1).cleanEnd();
    w.tag(216).u16(3).cleanEnd();
    w.tag(218).f32(1e-6f).f32(9e-6f).cleanEnd();
    w.tag(220).range(1, 2, 3, 4).cleanEnd();
    quorsettest::writeIonColumns(w, {.count = 2, .turning = true, .crossings = true, .droppedColumn = true});
    // Two positions and one potential give item 404 its 2 × 1 floats. The container of item 410
    // repeats the scheme with its own counts, items 504 and 507, for the matrix in item 509.
    w.tag(400).i16(2).cleanEnd();
    w.tag(401).i16(1).cleanEnd();
    w.tag(404).f32s({1, 2}).cleanEnd();
    w.tag(410).cleanEnd();
    w.tag(501).str("name").cleanEnd();
    w.tag(504).u16(2).cleanEnd();
    w.tag(505).f32s({1, 2}).cleanEnd();
    w.tag(506).u16(3).u16(4).cleanEnd();
    w.tag(507).u16(1).cleanEnd();
    w.tag(509).f32s({5, 6}).cleanEnd();
    w.tag(433).i16(0).cleanEnd();
    w.tag(501).str("line").cleanEnd();
    w.tag(435).i16(1).cleanEnd();
    w.tag(520).str("Fe").cleanEnd();
    w.tag(523).f32(1).f32(2).cleanEnd();
    // Tag 0 carries a float and does not end the stream: the item 105 behind it is still read, and
    // its text replaces the first description.
    w.tag(0).f32(0).cleanEnd();
    w.tag(105).str("end").cleanEnd();
    return w;
}

std::optional<QuorsetDataError> dataErrorOf(const std::vector<std::uint8_t>& bytes) {
    // Only a data error becomes a value. Any other exception leaves the function and fails the
    // calling test; an empty result means the import went through.
    try {
        importBytes(bytes);
    } catch (const QuorsetDataError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace

TEST(QuorsetDamagedStream, WholeStreamImports) {
    const auto w = fullStream();
    const auto p = importStream(w);
    EXPECT_EQ(p->projectDescription, "end");
    ASSERT_EQ(p->simulations().size(), 1u);
    EXPECT_EQ(p->simulations()[0]->numberOfIons(), 2);
    ASSERT_TRUE(p->labData);
    EXPECT_EQ(p->labData->lineParameter.size(), 1u);
}

// Cut at every byte: the data import where they may end, and everywhere else
// fail with a data error (never with anything else, never half-read). The cut
// at 0 leaves no data, which the import takes and the import menu refuses.
TEST(QuorsetDamagedStream, CutAtEveryByte) {
    const auto w = fullStream();
    const auto& clean = w.cleanEnds();
    // The bound is inclusive: the last cut is the whole stream, which ends on a clean end.
    for (std::size_t cut = 0; cut <= w.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<std::uint8_t> bytes(w.bytes().begin(), w.bytes().begin() + static_cast<std::ptrdiff_t>(cut));
        if (std::find(clean.begin(), clean.end(), cut) != clean.end()) {
            corvelian::Project project{corvelian::PreferenceManager::shared()};
            EXPECT_NO_THROW(quorsettest::importDataInto(project, bytes));
        } else {
            // The kind is left open, since a cut can fall inside a tag, inside an item or between
            // the ion columns, and each fails in its own way.
            EXPECT_TRUE(dataErrorOf(bytes).has_value());
        }
    }
}

TEST(QuorsetDamagedStream, HostileStreamsFailWithTheirError) {
    const auto ionsOf = [](QuorsetStreamWriter& w, std::uint32_t n) { quorsettest::writeIonColumns(w, {.count = n}); };
    struct Case {
        const char* name;
        std::function<void(QuorsetStreamWriter&)> write;
        Kind kind;
        std::uint16_t tag;
    };
    // The expected tag is that of the item where the import gives up, which need not be the item
    // with the bad value: the count -3 in item 106 is read without complaint and fails at item
    // 110, which needs it.
    const std::vector<Case> cases = {
        {"ion count beyond the data", [](auto& w) { w.tag(200).tag(300).u32(0xFFFFFFFF).tag(301).u32(1).u32(2); },
         Kind::incompleteItem, 301},
        {"ion count beyond the data, vector column",
         [](auto& w) {
             // A vector column takes three floats an ion, so 0x7FFFFFFF ions need 25,769,803,764
             // bytes, more than 32 bits can count; 16 are there.
             w.tag(200).tag(300).u32(0x7FFFFFFF).tag(302).f32s({1, 2, 3, 4});
         },
         Kind::incompleteItem, 302},
        {"ion count grown after the columns",
         [&](auto& w) {
             // The columns match their count of 2 until the second item 300 raises it to 3. They
             // are then one ion short, and the error names the first column, item 301.
             w.tag(200);
             ionsOf(w, 2);
             w.tag(300).u32(3).tag(105).str("");
         },
         Kind::incompleteIons, 301},
        {"required column missing",
         [](auto& w) {
             // One ion with items 301 to 308 in their right sizes: three floats for the vectors,
             // two for item 308, one value for the others. Just item 309 is absent, so the error
             // must name it.
             w.tag(200).tag(300).u32(1).tag(301).u32(1);
             for (std::uint16_t t : {302, 305, 306})
                 w.tag(t).f32s({1, 2, 3});
             for (std::uint16_t t : {303, 304, 307})
                 w.tag(t).f32(1);
             w.tag(308).f32s({1, 2});
         },
         Kind::incompleteIons, 309},
        {"optional column shorter than the ions",
         [&](auto& w) {
             // Item 310 is written for one ion, then ionsOf() sets the count to 2. The column may
             // be left out, but if it is there it must cover all ions.
             w.tag(200).tag(300).u32(1).tag(310).f32(1);
             ionsOf(w, 2);
         },
         Kind::incompleteIons, 310},
        {"negative item count for rows", [](auto& w) { w.tag(106).i16(-3).tag(110); }, Kind::invalidCount, 110},
        {"negative potential count for a matrix", [](auto& w) { w.tag(400).i16(2).tag(401).i16(-1).tag(404); },
         Kind::invalidCount, 404},
        {"negative launch-position count", [](auto& w) { w.tag(160).i16(-1).tag(451); }, Kind::invalidCount, 451},
        {"launch positions without ids", [](auto& w) { w.tag(160).i16(1).tag(451).f32(1); }, Kind::invalidCount, 451},
        {"launch-position count grown after the ids",
         [](auto& w) { w.tag(160).i16(1).tag(450).u16(4).tag(160).i16(2).tag(451).f32(1).f32(2); }, Kind::invalidCount,
         451},
        {"position number not finite",
         [](auto& w) { w.tag(400).i16(1).tag(402).f32(std::numeric_limits<float>::quiet_NaN()); }, Kind::invalidValue,
         402},
        {"position number beyond an Int", [](auto& w) { w.tag(400).i16(1).tag(407).f32(1e19f); }, Kind::invalidValue,
         407},
        // A document refuses these, so an import that kept them would make one that does not open again.
        {"simulation mass not finite",
         [](auto& w) { w.tag(200).tag(201).f32(std::numeric_limits<float>::quiet_NaN()).tag(105).str(""); },
         Kind::invalidValue, 201},
        {"simulation mass of 0", [](auto& w) { w.tag(200).tag(201).f32(0).tag(105).str(""); }, Kind::invalidValue, 201},
        {"simulation mass negative", [](auto& w) { w.tag(200).tag(201).f32(-4).tag(105).str(""); }, Kind::invalidValue,
         201},
        {"energy step infinite",
         [](auto& w) { w.tag(200).tag(206).f32(std::numeric_limits<float>::infinity()).tag(105).str(""); },
         Kind::invalidValue, 206},
        {"azimuth step negative infinite", [](auto& w) { w.tag(200).tag(207).f32(-std::numeric_limits<float>::infinity()); },
         Kind::invalidValue, 207},
        {"elevation step not finite", [](auto& w) { w.tag(200).tag(208).f32(std::numeric_limits<float>::quiet_NaN()); },
         Kind::invalidValue, 208},
        {"overlong text cut off", [](auto& w) { w.tag(105).strWithLength(2000, std::string(100, 'x')); },
         Kind::incompleteItem, 105},
        {"text longer than the data", [](auto& w) { w.tag(105).strWithLength(10, "abc"); }, Kind::incompleteItem, 105},
        {"text length cut off", [](auto& w) { w.tag(102).u8(0); }, Kind::incompleteItem, 102},
        {"container counts beyond the data",
         [](auto& w) {
             // 65,535 × 65,535 floats are 17,179,344,900 bytes, against the eight written here;
             // memory reserved on the strength of the counts alone would run to 17 GB.
             w.tag(410).tag(504).u16(65535).tag(507).u16(65535).tag(509).f32s({1, 2});
         },
         Kind::incompleteItem, 509},
        {"container positions beyond the data", [](auto& w) { w.tag(411).tag(504).u16(65535).tag(505).f32(1); },
         Kind::incompleteItem, 505},
        {"line parameter cut off", [](auto& w) { w.tag(435).i16(0).tag(523).f32(1); }, Kind::incompleteItem, 523},
        {"byte list cut off", [](auto& w) { w.tag(106).i16(3).tag(186).u8(1); }, Kind::incompleteItem, 186},
        {"matrix cut off",
         [](auto& w) {
             w.tag(147).f32s({1, 2, 3});
         },
         Kind::incompleteItem, 147},
        {"a tag 0 without its value", [](auto& w) { w.tag(105).str("a").tag(0); }, Kind::incompleteItem, 0},
        {"value cut off after a record", [](auto& w) { w.tag(200).tag(201).f32(1).tag(181).u8(1); },
         Kind::incompleteItem, 181},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuorsetStreamWriter w;
        c.write(w);
        const testsupport::OutputCapture warnings;
        const auto error = dataErrorOf(w.bytes());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->tag(), c.tag);
        EXPECT_FALSE(error->description().isEmpty());
    }
}

// A kappa distribution whose kappa (item 130) is not above 1.5 weights every
// ion by no number: such a project is refused, naming the item. So is the kind
// alone (item 129 without a 130 after it), which has the kappa 0. A kappa the
// data replace by another distribution later is no fault.
TEST(QuorsetDamagedStream, AKappaOfNoShapeIsRefused) {
    const auto kappaItems = [](QuorsetStreamWriter& w, float kappa) {
        // The floats go in row by row, so i = 7 is row 1, column 3 (7 = 1 × 4 + 3). The
        // temperature is a valid 2, which leaves the kappa as the one possible reason for a
        // refusal.
        w.tag(129).i16(3).tag(130);
        for (int i = 0; i < 16; ++i)
            w.f32(i == 3 ? 2.0f : i == 7 ? kappa : 0.0f);  // P[0][3] the temperature, P[1][3] the kappa
    };
    const struct {
        const char* name;
        float kappa;
        const char* says;
    } refused[] = {
        {"at 1.5", 1.5f,
         "Quorset data item 130 holds an invalid value: kappa 1.5 (the kappa distribution takes a number above 1.5)."},
        {"below 1.5", 1.2f,
         "Quorset data item 130 holds an invalid value: kappa 1.2 (the kappa distribution takes a number above 1.5)."},
        {"negative", -3,
         "Quorset data item 130 holds an invalid value: kappa -3 (the kappa distribution takes a number above 1.5)."},
        {"not finite", std::numeric_limits<float>::quiet_NaN(),
         "Quorset data item 130 holds an invalid value: kappa nan (the kappa distribution takes a number above 1.5)."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        QuorsetStreamWriter w;
        kappaItems(w, c.kappa);
        w.tag(105).str("after");
        const auto error = dataErrorOf(w.bytes());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), Kind::invalidValue);
        EXPECT_EQ(error->tag(), 130);
        EXPECT_EQ(error->description(), QString::fromUtf8(c.says));
    }
    // Here the last word on the distribution is item 129, so the error names that item and not
    // 130. A kind item starts the distribution anew and drops parameters read before it, even
    // those of the same kind.
    const struct {
        const char* name;
        std::function<void(QuorsetStreamWriter&)> write;
    } kindAlone[] = {
        {"the kind alone", [](auto& w) { w.tag(129).i16(3).tag(105).str("after"); }},
        {"the kind after its parameters", [&](auto& w) { kappaItems(w, 3); w.tag(129).i16(3); }},
        {"the kind after another distribution's parameters",
         [](auto& w) {
             // All sixteen parameters are 2, which would pass as temperature and as kappa. The
             // refusal shows that the new kind does not take them over.
             w.tag(129).i16(2).tag(130);
             for (int i = 0; i < 16; ++i) w.f32(2);
             w.tag(129).i16(3);
         }},
    };
    for (const auto& c : kindAlone) {
        SCOPED_TRACE(c.name);
        QuorsetStreamWriter w;
        c.write(w);
        const auto error = dataErrorOf(w.bytes());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), Kind::invalidValue);
        EXPECT_EQ(error->tag(), 129);
        EXPECT_EQ(error->description(),
                  QStringLiteral("Quorset data item 129 holds an invalid value: the kappa distribution without its "
                                 "plasma temperature and kappa (item 130 gives them)."));
    }
    const struct {
        const char* name;
        std::function<void(QuorsetStreamWriter&)> write;
        EnergyDistribution expected;
    } taken[] = {
        {"just above 1.5", [&](auto& w) { kappaItems(w, 1.5001f); }, EnergyDistribution::kappa(2, 1.5001f)},
        {"replaced later",
         [&](auto& w) {
             // A kappa of 1.2 is a fault only if it is still in force at the end of the data, so
             // item 130 cannot be refused while it is being read. The expected temperature 0 shows
             // that the new kind took nothing from the old parameters.
             kappaItems(w, 1.2f);
             w.tag(129).i16(2);
         },
         EnergyDistribution::maxwellBoltzman(0)},
        {"the kind, then its parameters",
         [&](auto& w) {
             w.tag(129).i16(3);
             kappaItems(w, 4);
         },
         EnergyDistribution::kappa(2, 4)},
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(c.name);
        QuorsetStreamWriter w;
        c.write(w);
        EXPECT_TRUE(importStream(w)->energyDistribution() == c.expected);
    }
}

// A Maxwell-Boltzmann or kappa distribution whose plasma temperature (item
// 130) is not above 0 weights every ion by no number: such a project is
// refused, naming the item. The kind alone, which the format gives the
// temperature 0, and a beam or uniform distribution, which take no
// temperature from item 130, are no fault.
TEST(QuorsetDamagedStream, APlasmaTemperatureOfNoShapeIsRefused) {
    // P[0][2] the Maxwell-Boltzmann temperature, P[0][3] the kappa one, P[1][3] the kappa.
    const auto items = [](QuorsetStreamWriter& w, std::int16_t kind, float temperature) {
        // The temperature is put in both places, P[0][2] and P[0][3], so one helper serves both
        // kinds; the kappa is a valid 3 and cannot cause the refusal.
        w.tag(129).i16(kind).tag(130);
        for (int i = 0; i < 16; ++i)
            w.f32(i == 2 || i == 3 ? temperature : i == 7 ? 3.0f : 0.0f);
    };
    // Comparisons with NaN are false: a check that refuses values of 0 or less would let it pass,
    // while one that demands a value above 0 refuses it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::int16_t kind;
        float temperature;
        const char* says;
    } refused[] = {
        {"Maxwell-Boltzmann at 0", 2, 0,
         "Quorset data item 130 holds an invalid value: plasma temperature 0 (the Maxwell-Boltzmann distribution "
         "takes a number above 0)."},
        {"Maxwell-Boltzmann below 0", 2, -1.5f,
         "Quorset data item 130 holds an invalid value: plasma temperature -1.5 (the Maxwell-Boltzmann distribution "
         "takes a number above 0)."},
        {"kappa at 0", 3, 0,
         "Quorset data item 130 holds an invalid value: plasma temperature 0 (the kappa distribution takes a number "
         "above 0)."},
        {"kappa not finite", 3, nan,
         "Quorset data item 130 holds an invalid value: plasma temperature nan (the kappa distribution takes a "
         "number above 0)."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        QuorsetStreamWriter w;
        items(w, c.kind, c.temperature);
        w.tag(105).str("after");
        const auto error = dataErrorOf(w.bytes());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), Kind::invalidValue);
        EXPECT_EQ(error->tag(), 130);
        EXPECT_EQ(error->description(), QString::fromUtf8(c.says));
    }
    const struct {
        const char* name;
        std::function<void(QuorsetStreamWriter&)> write;
        EnergyDistribution expected;
    } taken[] = {
        {"Maxwell-Boltzmann just above 0", [&](auto& w) { items(w, 2, 0.001f); },
         EnergyDistribution::maxwellBoltzman(0.001f)},
        {"the kind alone", [](auto& w) { w.tag(129).i16(2); }, EnergyDistribution::maxwellBoltzman(0)},
        {"beam", [&](auto& w) { items(w, 1, 0); }, EnergyDistribution::beam(0)},
        {"uniform", [&](auto& w) { items(w, 0, -1); }, EnergyDistribution::uniform()},
        {"replaced later",
         [&](auto& w) {
             items(w, 2, 0);
             w.tag(129).i16(0);
         },
         EnergyDistribution::uniform()},
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(c.name);
        QuorsetStreamWriter w;
        c.write(w);
        EXPECT_TRUE(importStream(w)->energyDistribution() == c.expected);
    }
}

// Matrices of empty rows take no bytes of the data: a few bytes per item must not
// make rows without end. The rows an import makes that way are bounded in all,
// across records, above what any project holds.
TEST(QuorsetDamagedStream, EmptyRowsAreBounded) {
    // A data container whose matrix has 0 positions and 65,535 potentials.
    const auto emptyContainer = [](QuorsetStreamWriter& w, std::uint16_t tag, int matrices) {
        // Item 507 gives the number of rows and item 504 their length, so each item 509, two bytes
        // of tag alone, makes 65,535 rows.
        w.tag(tag).tag(504).u16(0).tag(507).u16(65535);
        for (int i = 0; i < matrices; ++i)
            w.tag(509);
    };
    struct Case {
        const char* name;
        std::function<void(QuorsetStreamWriter&)> write;
        std::optional<std::uint16_t> failingTag;  // none: the stream imports
    };
    const std::vector<Case> cases = {
        {"64 containers of 65,535 empty rows",
         [&](auto& w) {
             // 64 × 65,535 = 4,194,240 rows are made, which is within the bound. Each container
             // takes the place of the one before, so the project keeps just 65,535 of them.
             for (int i = 0; i < 64; ++i)
                 emptyContainer(w, 410, 1);
         },
         std::nullopt},
        {"many matrix items of 32,767 empty rows",
         [](auto& w) {
             w.tag(400).i16(0).tag(401).i16(32767);
             for (int i = 0; i < 200; ++i)
                 w.tag(404);
         },
         404},
        {"many empty matrices in one container", [&](auto& w) { emptyContainer(w, 411, 100); }, 509},
        {"empty matrices spread over containers",
         [&](auto& w) {
             // Neither container is too much alone: 40 × 65,535 = 2,621,400 rows, fewer than the
             // first case makes. Together they reach 5,242,800, and the refusal shows that the
             // count runs on across containers.
             emptyContainer(w, 410, 40);
             emptyContainer(w, 412, 40);
         },
         509},
        // Rows the project keeps cost its document a few hundred bytes each while it
        // is written: a 700-byte file of lab lines once took over a gigabyte.
        {"lab lines that keep their empty rows",
         [&](auto& w) {
             // The same 4,194,240 rows as in the first case, but each line stays in the project
             // along with its rows. A smaller bound on kept rows applies, and the error names the
             // line record, item 433, not the matrix.
             for (int i = 0; i < 64; ++i)
                 w.tag(433).i16(1).tag(504).u16(0).tag(507).u16(65535).tag(509);
         },
         433},
        {"measured tables that each keep their empty rows",
         [&](auto& w) {
             // Two tables keep 2 × 65,535 = 131,070 rows, where one table of 65,535 passes. In the
             // next case two matrices of 32,767 rows still fit, and the third, item 406, brings
             // the sum to 98,301 and is refused.
             emptyContainer(w, 410, 1);
             emptyContainer(w, 411, 1);
         },
         411},
        {"measured matrix items that each keep their empty rows",
         [](auto& w) { w.tag(400).i16(0).tag(401).i16(32767).tag(404).tag(405).tag(406); }, 406},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuorsetStreamWriter w;
        c.write(w);
        if (!c.failingTag) {
            // Written for the one importing case, whose containers of item 410 fill the mass
            // resolution. Another importing case may need its own check here.
            const auto p = importStream(w);
            ASSERT_TRUE(p->massResolution);
            EXPECT_EQ(p->massResolution->data.size(), 65535u);
            continue;
        }
        const auto error = dataErrorOf(w.bytes());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), Kind::invalidCount);
        EXPECT_EQ(error->tag(), *c.failingTag);
    }
}

// A simulation record takes two bytes of the data; the simulations an import
// makes are bounded, or a small file of bare records would take gigabytes and
// hours to import and save.
TEST(QuorsetDamagedStream, SimulationRecordsAreBounded) {
    struct Case {
        const char* name;
        std::size_t records;
        bool withIons;
        bool refused;
    };
    // The counts at the limit are built on the constant and move with it; the 400,000 stays a
    // refused case only while the limit is lower.
    const std::vector<Case> cases = {
        {"as many bare records as a project may hold", kMostQuorsetSimulations, false, false},
        {"one bare record more", kMostQuorsetSimulations + 1, false, true},
        {"400,000 bare records (800 kB)", 400000, false, true},
        {"records with an ion each, one more than a project may hold", kMostQuorsetSimulations + 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuorsetStreamWriter w;
        for (std::size_t i = 0; i < c.records; ++i) {
            w.tag(200);
            // Ions do not exempt a record: the bound is on the number of simulations, not on empty
            // ones.
            if (c.withIons) quorsettest::writeIonColumns(w, {.count = 1});
        }
        const testsupport::OutputCapture warnings;
        if (!c.refused) {
            EXPECT_EQ(importStream(w)->simulations().size(), c.records);
            continue;
        }
        const auto error = dataErrorOf(w.bytes());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), Kind::invalidCount);
        EXPECT_EQ(error->tag(), 200);
        EXPECT_TRUE(error->description().contains(QString::number(kMostQuorsetSimulations)));
    }
}

// Each list of lab lines is bounded the same way: an empty line record takes
// four bytes, its entry in the project and the document far more.
TEST(QuorsetDamagedStream, LabLinesAreBounded) {
    struct Case {
        const char* name;
        std::uint16_t tag;
        std::size_t records;
        bool refused;
    };
    // Items 433, 434 and 435 are counted apart. Two bytes of tag and two of number make 200,000
    // records 800 kB.
    const std::vector<Case> cases = {
        {"line data a project may hold", 433, kMostQuorsetLabLines, false},
        {"one line data record more", 433, kMostQuorsetLabLines + 1, true},
        {"200,000 line data records (800 kB)", 433, 200000, true},
        {"one line sigma record more", 434, kMostQuorsetLabLines + 1, true},
        {"line parameters a project may hold", 435, kMostQuorsetLabLines, false},
        {"200,000 line parameter records (800 kB)", 435, 200000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuorsetStreamWriter w;
        for (std::size_t i = 0; i < c.records; ++i)
            w.tag(c.tag).i16(1);
        const testsupport::OutputCapture warnings;
        if (!c.refused) {
            const auto p = importStream(w);
            ASSERT_TRUE(p->labData);
            // Tells apart only items 433 and 435, the two with an importing case. One for item 434
            // would need its own list here.
            EXPECT_EQ(c.tag == 433 ? p->labData->lineData.size() : p->labData->lineParameter.size(), c.records);
            continue;
        }
        const auto error = dataErrorOf(w.bytes());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), Kind::invalidCount);
        EXPECT_EQ(error->tag(), c.tag);
    }
}

TEST(QuorsetDamagedStream, ErrorTexts) {
    EXPECT_EQ(QuorsetDataError(Kind::incompleteItem, 131).description(), "Quorset data item 131 is incomplete.");
    EXPECT_EQ(QuorsetDataError(Kind::incompleteTag, 105).description(), "The Quorset data end inside an item's tag.");
    // The third argument is the detail the text puts in: the count itself for invalidCount, the
    // ions found and expected for incompleteIons.
    EXPECT_EQ(QuorsetDataError(Kind::invalidCount, 110, "-3").description(),
              "Quorset data item 110 has an invalid count: -3.");
    EXPECT_EQ(QuorsetDataError(Kind::incompleteIons, 309, "1 of 2").description(),
              "Quorset simulation column 309 holds too few ions (1 of 2).");
    EXPECT_STREQ(QuorsetDataError(Kind::incompleteItem, 131).what(), "Quorset data item 131 is incomplete.");

    QuorsetStreamWriter halfTag;
    // A tag takes two bytes. After the complete item 105, the single byte left over can only be
    // the start of one.
    halfTag.tag(105).str("a").u8(1);
    const auto error = dataErrorOf(halfTag.bytes());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::incompleteTag);
    EXPECT_EQ(error->description(), "The Quorset data end inside an item's tag.");
}

// Damage that the format itself allows for: the import goes on in step.
TEST(QuorsetDamagedStream, TolerableOddities) {
    {
        SCOPED_TRACE("overlong text");
        QuorsetStreamWriter w;
        // Text over 1024 bytes is dropped, not shortened, but its bytes are skipped, so the next
        // item is read from the right place.
        w.tag(105).str(std::string(2000, 'x')).tag(104).str("dropped");
        const testsupport::OutputCapture warnings;
        const auto p = importStream(w);
        // The exact text counts, spelling included, so a change to the message breaks this test.
        // The single line also shows that item 104 raised no warning of its own.
        EXPECT_EQ(warnings.text(), "buffer to small ---> !!!!\n");
        EXPECT_EQ(p->projectDescription, "");
        QuorsetStreamWriter after;
        after.tag(105).str(std::string(1025, 'x')).tag(105).str("after");
        EXPECT_EQ(importStream(after)->projectDescription, "after");
    }
    {
        SCOPED_TRACE("text of 1024 bytes");
        QuorsetStreamWriter w;
        w.tag(105).str(std::string(1024, 'y'));
        EXPECT_EQ(importStream(w)->projectDescription, QString(1024, 'y'));
    }
    {
        SCOPED_TRACE("text that is no UTF-8");
        QuorsetStreamWriter w;
        // The bytes make no valid text, so the description is empty, but the length before them is
        // right, and item 150 is still found.
        w.tag(105).str("\xff\xfe").tag(150).f32(0.5f);
        const auto p = importStream(w);
        EXPECT_EQ(p->projectDescription, "");
        EXPECT_EQ(p->accelerationRegion, 0.5f);
    }
    {
        SCOPED_TRACE("negative item count for byte lists");
        QuorsetStreamWriter w;
        // For byte lists a negative count means none: items 111, 136 and 186 take no bytes. Item
        // 110 refuses the same count.
        w.tag(106).i16(-3).tag(111).tag(136).tag(186).tag(105).str("after");
        EXPECT_EQ(importStream(w)->projectDescription, "after");
    }
    {
        SCOPED_TRACE("negative position count for a matrix");
        QuorsetStreamWriter w;
        // The potential count gives two rows, and the negative position count makes each of them
        // empty. Item 402 takes one number per position, so here none. A negative potential count,
        // by contrast, is refused at item 404.
        w.tag(400).i16(-2).tag(401).i16(2).tag(404).tag(402).tag(105).str("after");
        const auto p = importStream(w);
        EXPECT_EQ(p->massResolution->data, (std::vector<Floats>{{}, {}}));
        EXPECT_TRUE(p->efficiency->positionIDs.empty());
        EXPECT_EQ(p->projectDescription, "after");
    }
    {
        SCOPED_TRACE("empty launch-position list");
        QuorsetStreamWriter w;
        // With no count from item 160 the list has length 0. It must be present but empty, which
        // is not the same as no list.
        w.tag(451);
        const auto p = importStream(w);
        ASSERT_TRUE(p->launchPosition);
        EXPECT_TRUE(p->launchPosition->empty());
    }
}
