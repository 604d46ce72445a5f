/*
 * Checks how the Fly2 import treats rows of column titles and recordings laid out in ways it
 * refuses. The tests build small recordings as text, or take fixture files, and send them through
 * importBoth, which reads them front to back and in pieces and then throws the error of the
 * reading front to back. Accepted recordings are compared field by field with the same records
 * under no titles. Refused ones are checked against the error's kind, line or wording, so a
 * reworded alert or a shifted line in a recording has to be followed here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Fly2BothReaders.h"
#include "app/analysis/Fly2Reader.h"
#include "app/model/Ion.h"
#include "app/model/Simulation.h"
#include "support/TestSupport.h"

// Recordings in other layouts than the one the reader reads by position: rows of
// column titles, records that do not fit them, time-step records and recordings
// in other delimiters.
namespace corvelian {
namespace {

using fly2both::importBoth;
using testsupport::TempDir;
using testsupport::writeFile;

// The end of every wrong-columns message, from the parenthesis that closes the list of found
// columns. An expectation is the opening words, then the list, then this.
const std::string kExpected =
    ") are not the ones the import reads: Ion N, Events, TOF, Mass, Charge, X, Y, Z, Azm, Elv, Vx, Vy, Vz, KE. "
    "Record these columns in SIMION's Data Recording.";

// The tests make other layouts from this list by index (0 is Ion N, 1 Events, 4 Charge, 10 Vx), so
// its order must stay.
const std::vector<std::string> kReadTitles = {"Ion N", "Events", "TOF", "Mass", "Charge", "X",  "Y",
                                              "Z",     "Azm",    "Elv", "Vx",   "Vy",     "Vz", "KE"};

// Gives no line end, so callers add their own. The titles X and Y become "X","Y" with the quotes;
// a quote inside a title would not be escaped.
std::string quotedRow(const std::vector<std::string>& titles) {
    std::string row;
    // The row is empty before the first title alone, even if that title is empty, because its
    // quotes are already added. This is what keeps a comma from leading the row.
    for (const std::string& title : titles)
        row += (row.empty() ? "\"" : ",\"") + title + "\"";
    return row;
}

// Two ions with a launch, an x-plane crossing and a hit each, in the layout read.
const std::vector<std::string> kRun1 = {
    "1,1,0,100,1,0,0,0,0,90,1,0,0,1",
    "1,1024,6.5,100,1,150,0.5,0.25,0,90,20,0,0,2000",
    "1,4,12.5,100,1,300,1,0.5,0,90,24,0.5,0,2501",
};
// This ion has a launch and a hit but no crossing, so the comparisons also cover an ion without
// crossing values.
const std::vector<std::string> kRun2 = {
    "2,1,0,100,1,0,0,0,10,80,1.5,0.25,0,2",
    "2,4,12.25,100,1,300,2,1,10,80,24,1,0.5,2502",
};

// A record of n fields: ion number, event code, then small numbers.
std::string recordOfFields(std::size_t n, int id, int event) {
    std::string record = std::to_string(id) + "," + std::to_string(event);
    // Two fields are there already, so n = 4 with ion 1 and event 4 gives 1,4,2.5,3.5. An n below
    // 2 would still give two fields.
    for (std::size_t i = 2; i < n; ++i)
        record += "," + std::to_string(i) + ".5";
    return record;
}

class Fly2LayoutTest : public ::testing::Test {
protected:
    // Every call uses the same path, so a recording must be imported before the next one is
    // written.
    std::filesystem::path write(const std::string& text) {
        writeFile(dir_ / "run.dat", text);
        return dir_ / "run.dat";
    }

    // Returns the error of the reading front to back, or nothing if the recording was read.
    // Differences between the readers are reported inside importBoth, and exceptions of other
    // types pass through.
    static std::optional<Fly2ImportError> failureOf(const std::filesystem::path& path) {
        Simulation simulation;
        try {
            importBoth(simulation, path);
        } catch (const Fly2ImportError& error) {
            return error;
        }
        return std::nullopt;
    }

    TempDir dir_;
};

// The column's type picks the overload: this one takes plain vectors, the two below the columns
// that hold more than one array.
template <typename T>
bool sameColumn(const std::vector<T>& a, const std::vector<T>& b) {
    return a == b;
}
// Presence is compared as well as value, so an absent value does not pass for a present one that
// happens to be equal.
bool sameColumn(const OptionalFloatColumn& a, const OptionalFloatColumn& b) {
    return a.value == b.value && a.present == b.present;
}
template <std::size_t N>
bool sameColumn(const VecColumn<N>& a, const VecColumn<N>& b) {
    return a.component == b.component && a.size == b.size;
}

// Every field of every ion and the fields the records give the simulation.
void expectSameImport(const Simulation& a, const Simulation& b) {
    const IonArray ia = a.ions(), ib = b.ions();
    // Stops before the columns are compared if the numbers of ions differ. The assertion leaves
    // this function but not the test that called it.
    ASSERT_EQ(ia.size(), ib.size());
    forEachIonField([&](auto field) {
        using F = decltype(field);
        // Fields marked as results are left out of the comparison.
        if constexpr (!F::isResult) {
            EXPECT_TRUE(sameColumn(ia.columns().*F::column, ib.columns().*F::column)) << F::name;
        }
    });
    // Plain equality, unlike the bitwise check in expectSameSimulation: a mass that is not a
    // number would fail here even against itself.
    EXPECT_EQ(a.mass, b.mass);
    EXPECT_EQ(a.launchPosition, b.launchPosition);
    EXPECT_EQ(a.normalLaunchDirection, b.normalLaunchDirection);
    EXPECT_EQ(a.normalSensorDirection, b.normalSensorDirection);
    EXPECT_EQ(a.normalSensorPosition, b.normalSensorPosition);
    EXPECT_EQ(a.xPlanePosition, b.xPlanePosition);
}

// Each case writes the same records twice, once bare and once under titles, and expects equal
// simulations. Letter case, blanks around a title, the wording of the fifth title and the two
// columns after KE must make no difference.
TEST_F(Fly2LayoutTest, TitleRowsOfTheReadColumnsImportExactlyAsNone) {
    std::vector<std::string> otherFifth = kReadTitles;
    otherFifth[4] = "Q";
    std::vector<std::string> withErrorColumns = kReadTitles;
    // These two titles come after the 14 read, so the case also appends two values to each record
    // to keep titles and fields equal in number.
    withErrorColumns.insert(withErrorColumns.end(), {"KE Error", "CWF"});
    struct Case {
        std::string name;
        std::string titles;
        std::string recordEnd;     // appended to every record
        bool titlesAgain = false;  // an appended run repeats the count line and the titles
    };
    const Case cases[] = {
        {"quoted titles", quotedRow(kReadTitles), ""},
        {"another case and extra blanks", "ion n ,  EVENTS,tof,\"  Mass \",Charge,x,y,z,AZM,elv,vX,Vy,vz,\tke", ""},
        {"any fifth title", quotedRow(otherFifth), ""},
        {"KE Error and CWF after KE", quotedRow(withErrorColumns), ",0.0844789,1"},
        {"an appended run with the same columns", quotedRow(kReadTitles), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string plain = "\"Number of Ions to Fly = 2\"\n";
        // The titled text also has CR LF line ends and an empty line after the titles, so these
        // are shown to be harmless too.
        std::string titled = plain + c.titles + "\r\n\r\n";
        for (const std::string& r : kRun1) {
            plain += r + "\n";
            titled += r + c.recordEnd + "\r\n";
        }
        // The second run announces one ion, but its record carries number 2, following on from the
        // first run. Both texts must therefore still give two ions.
        if (c.titlesAgain)
            titled += "------ Begin Next Fly'm ------\r\n\"Number of Ions to Fly = 1\"\r\n" + c.titles + "\r\n";
        for (const std::string& r : kRun2) {
            plain += r + "\n";
            titled += r + c.recordEnd + "\r\n";
        }
        Simulation withTitles, without;
        importBoth(without, write(plain));
        importBoth(withTitles, write(titled));
        // Without this, two imports that both gave no ions would compare as equal.
        ASSERT_EQ(withTitles.numberOfIons(), 2);
        expectSameImport(withTitles, without);
    }
}

// Other columns must be refused with a message that lists the columns found, as well as those the
// import reads.
TEST_F(Fly2LayoutTest, OtherColumnsFailBeforeAnyIonWithBothLists) {
    std::vector<std::string> vt = {"Ion N", "Events", "TOF", "Mass", "Charge", "X", "Y", "Z", "Vt", "Azm", "Elv", "KE"};
    std::vector<std::string> noCharge = kReadTitles;
    noCharge.erase(noCharge.begin() + 4);
    std::vector<std::string> instances = kReadTitles;
    instances.insert(instances.begin() + 5, {"E Instance", "M Instance"});
    std::vector<std::string> evefts = kReadTitles;
    evefts[1] = "Evefts";
    std::vector<std::string> ionM = kReadTitles;
    // The row must still be taken for titles although one of them is a number; the message lists
    // it as 2.
    ionM[0] = "Ion M";
    ionM[4] = "2";
    std::vector<std::string> wide = kReadTitles;
    // Covers both cuts of the message: a title of 40 characters is shown as 32 and an ellipsis,
    // and of the 44 titles 24 are listed, the 14 of the usual row and C0 to C9.
    wide[10] = std::string(40, 'v');
    for (int i = 0; i < 30; ++i)
        wide.push_back("C" + std::to_string(i));

    struct Case {
        std::string name;
        std::string text;
        std::string columns;  // as the message lists them
    };
    auto run = [](const std::vector<std::string>& titles, int firstId = 1) {
        std::string text = quotedRow(titles) + "\n";
        for (int id = firstId; id < firstId + 2; ++id)
            text += recordOfFields(titles.size(), id, 1) + "\n" + recordOfFields(titles.size(), id, 4) + "\n";
        return text;
    };
    const std::string count = "Number of Ions to Fly = 2\n";
    const Case cases[] = {
        {"Vt instead of Vx, Vy, Vz", count + run(vt), "Ion N, Events, TOF, Mass, Charge, X, Y, Z, Vt, Azm, Elv, KE"},
        {"no Charge column", count + run(noCharge), "Ion N, Events, TOF, Mass, X, Y, Z, Azm, Elv, Vx, Vy, Vz, KE"},
        {"an appended run with other columns", count + run(kReadTitles) + count + run(instances, 3),
         "from line 8: Ion N, Events, TOF, Mass, Charge, E Instance, M Instance, X, Y, Z, Azm, Elv, Vx, Vy, Vz, KE"},
        {"two other layouts, each named once", count + run(vt) + run(noCharge, 3) + run(vt, 5),
         "Ion N, Events, TOF, Mass, Charge, X, Y, Z, Vt, Azm, Elv, KE; from line 7: Ion N, Events, TOF, Mass, X, Y, Z, "
         "Azm, Elv, Vx, Vy, Vz, KE"},
        {"the read titles with one misspelt", count + run(evefts),
         "Ion N, Evefts, TOF, Mass, Charge, X, Y, Z, Azm, Elv, Vx, Vy, Vz, KE"},
        {"the read titles with one misspelt and a number", count + run(ionM),
         "Ion M, Events, TOF, Mass, 2, X, Y, Z, Azm, Elv, Vx, Vy, Vz, KE"},
        {"control characters of a title are not passed on", count + run({"Ion N", "Events", "T\x01\x7F"}),
         "Ion N, Events, T??"},
        {"many and long titles are cut", count + run(wide),
         "Ion N, Events, TOF, Mass, Charge, X, Y, Z, Azm, Elv, " + std::string(32, 'v') +
             "\u2026, Vy, Vz, KE, C0, C1, C2, C3, C4, C5, C6, C7, C8, C9, \u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = failureOf(write(c.text));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Fly2ImportError::Kind::wrongColumns);
        EXPECT_EQ(error->description().toStdString(), "The recording's columns (" + c.columns + kExpected);
    }

    // Five layouts: the alert lists three.
    std::string many = count;
    // Appending "B" zero to four times gives rows of 12 to 16 titles, so no two layouts are the
    // same and two are left over after the three listed.
    for (std::size_t extra = 0; extra < 5; ++extra) {
        std::vector<std::string> titles = vt;
        titles.resize(titles.size() + extra, "B");
        many += run(titles);
    }
    const auto error = failureOf(write(many));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description().contains("; and 2 more column layouts) are not"));
}

// A record that does not fit must be reported with its own line, and for a bad number also with
// the column's position and title.
TEST_F(Fly2LayoutTest, RecordsThatDoNotFitTheirTitlesFailWithTheirLine) {
    const std::string titles = "Number of Ions to Fly = 1\n" + quotedRow(kReadTitles) + "\n";
    const std::string launch = kRun1[0];
    std::vector<std::string> vt = {"Ion N", "Events", "TOF", "Mass", "Charge", "X", "Y", "Z", "Vt", "Azm", "Elv", "KE"};
    const std::string vtRun = "Number of Ions to Fly = 1\n" + quotedRow(vt) + "\n" + recordOfFields(12, 1, 1) + "\n";
    struct Case {
        std::string name;
        std::string text;
        Fly2ImportError::Kind kind;
        std::int64_t line;
        std::string description;
    };
    // A wrong number of fields is reported even where a field is also no number, as in the record
    // with x among 16 fields. Empty fields count: after the launch's 14, the ending ,7,x,,"y",
    // adds five, the last being the empty one behind the final comma, which makes 19.
    const Case cases[] = {
        {"one field too few", titles + launch + "\n1,4,12.5,100,1,300,1,0.5,0,90,24,0.5,2501\n",
         Fly2ImportError::Kind::fieldCount, 4,
         "Found a record of 13 fields in line 4 of simulation file, where the column titles in line 2 name 14 columns"},
        {"one field too many", titles + launch + ",7\n", Fly2ImportError::Kind::fieldCount, 3,
         "Found a record of 15 fields in line 3 of simulation file, where the column titles in line 2 name 14 columns"},
        {"text and empty fields after the last number read", titles + launch + ",7,x,,\"y\",\n",
         Fly2ImportError::Kind::fieldCount, 3,
         "Found a record of 19 fields in line 3 of simulation file, where the column titles in line 2 name 14 columns"},
        {"a text field among the numbers and a field after them", titles + "1,1,x,0,100,1,0,0,0,0,90,1,0,0,1,2\n",
         Fly2ImportError::Kind::fieldCount, 3,
         "Found a record of 16 fields in line 3 of simulation file, where the column titles in line 2 name 14 columns"},
        {"too few under other columns", vtRun + "1,4,5\n", Fly2ImportError::Kind::fieldCount, 4,
         "Found a record of 3 fields in line 4 of simulation file, where the column titles in line 2 name 12 columns"},
        {"a number with a leading blank", titles + "1,1,0,100,1, 0,0,0,0,90,1,0,0,1\n",
         Fly2ImportError::Kind::fieldNotANumber, 3, "Found no number in column 6 (\"X\") of line 3 of simulation file"},
        {"an empty field", titles + "1,1,,100,1,0,0,0,0,90,1,0,0,1\n", Fly2ImportError::Kind::fieldNotANumber, 3,
         "Found no number in column 3 (\"TOF\") of line 3 of simulation file"},
        {"an infinity the C library spelled its own way", titles + "1,1,0,100,1,0,0,0,0,90,1,0,0,1.#INF\n",
         Fly2ImportError::Kind::fieldNotANumber, 3,
         "Found no number in column 14 (\"KE\") of line 3 of simulation file"},
        {"an unsupported code", titles + launch + "\n1,8,0,100,1,0,0,0,0,90,1,0,0,1\n",
         Fly2ImportError::Kind::unsuportedEvent, 4, "Found unsupported message code: 8 (line 4)"},
        {"time steps without titles", "Number of Ions to Fly = 1\n" + recordOfFields(14, 1, 3) + "\n",
         Fly2ImportError::Kind::unsuportedEvent, 2,
         "Found unsupported message code: 3 (line 2). The recording holds time-step records; record only ion start, "
         "splat and plane-crossing events."},
        {"time steps under other columns come before them", vtRun + recordOfFields(12, 1, 2) + "\n",
         Fly2ImportError::Kind::unsuportedEvent, 4,
         "Found unsupported message code: 2 (line 4). The recording holds time-step records; record only ion start, "
         "splat and plane-crossing events."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = failureOf(write(c.text));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->lineNumber(), c.line);
        EXPECT_EQ(error->description().toStdString(), c.description);
    }
}

// The fixtures: small recordings in the layouts of real ones.
struct FixtureCase {
    std::string file;
    Fly2ImportError::Kind kind;
    // 0 where the error belongs to no single line, as for wrong columns or a missing ion count.
    std::int64_t line;
    std::string description;
};

template <std::size_t N>
void expectFailures(const std::filesystem::path& dir, const FixtureCase (&cases)[N]) {
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        Simulation simulation;
        try {
            importBoth(simulation, dir / c.file);
            // Reached when importBoth throws nothing. The failure is not fatal, so the remaining
            // files are still checked.
            ADD_FAILURE() << "the recording was read";
        } catch (const Fly2ImportError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.lineNumber(), c.line);
            EXPECT_EQ(error.description().toStdString(), c.description);
        }
    }
}

const std::string kNoCount = "Found no ion count (\"Number of Ions to Fly = n\") in simulation file";

// Two appended runs in SIMION's electron layouts, the second with the field instances.
std::string appendedRunsMessage(int secondTitles) {
    // The number is the line of the second run's titles, the one part that differs between the
    // fixture (29) and the real recording (5094).
    return "The recording's columns (Ion N, Events, TOF, Mass, Charge, X, Y, Z, Vt, Azm, Elv, E, B, Bx, By, Bz; from "
           "line " +
           std::to_string(secondTitles) +
           ": Ion N, Events, TOF, Mass, Charge, E Instance, M Instance, X, Y, Z, Vt, Azm, Elv, E, B, Bx, By, Bz" +
           kExpected;
}

const std::string kTimeSteps =
    "Found unsupported message code: 3 (line 13). The recording holds time-step records; record only ion start, "
    "splat and plane-crossing events.";

TEST_F(Fly2LayoutTest, RecordingsInOtherFormsFailWithWhatToChange) {
    // Stops before the line number, which each case adds together with the start of the quoted
    // line. That number must agree with the case's line.
    const std::string noComma = "The recording holds no comma-separated records after its count line (line ";
    const FixtureCase cases[] = {
        {"appended-runs-other-columns.dat", Fly2ImportError::Kind::wrongColumns, 0, appendedRunsMessage(29)},
        {"time-steps.dat", Fly2ImportError::Kind::unsuportedEvent, 13, kTimeSteps},
        {"final-positions.csv", Fly2ImportError::Kind::missingIonCount, 0, kNoCount},
        {"tab-separated.dat", Fly2ImportError::Kind::noCommaRecords, 13,
         noComma + "13 looks like: 1\t1\t0\t100\t1\t0\t0\t0\t0\t90\t1\t0\t0\t1)"},
        {"semicolon-separated.dat", Fly2ImportError::Kind::noCommaRecords, 13,
         noComma + "13 looks like: 1;1;0;100;1;0;0;0;0;90;1;0;0;1)"},
        {"verbose-form.dat", Fly2ImportError::Kind::noCommaRecords, 11,
         noComma + "11 looks like: Ion(1) Event(Ion Created) TOF(0 usec) Mass(100 amu) Charge(1 e) \u2026)"},
    };
    expectFailures(testsupport::fixturesDir() / "fly2-layouts", cases);

    // A control character of the quoted line is not passed on to the alert.
    const auto error = failureOf(write("Number of Ions to Fly = 1\n1\x01;2\n"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description().toStdString(), noComma + "2 looks like: 1?;2)");
}

// The real recordings beside the project (never copied into it).
std::optional<std::filesystem::path> realRecordings() {
    // Tries the source directory first, then each parent. The loop ends at the root, which has no
    // relative part and is not tried itself: from /a/b it looks in /a/b and /a.
    for (auto dir = std::filesystem::path(CORVELIAN_SOURCE_DIR); dir.has_relative_path(); dir = dir.parent_path()) {
        const auto candidate = dir / "shared" / "data" / "fly2-real";
        // The README has to be there too, so a directory of that name without it is passed over.
        if (std::filesystem::exists(candidate / "README.md")) return candidate;
    }
    return std::nullopt;
}

// Expects of real recordings the same messages as of the fixtures, to show that the small files
// stand for them. Where the recordings are absent the test is skipped, not failed.
TEST_F(Fly2LayoutTest, RealRecordingsOfOtherLayoutsAreRefused) {
    const auto dir = realRecordings();
    if (!dir) GTEST_SKIP() << "the real SIMION recordings (shared/data/fly2-real) are not here";
    const FixtureCase cases[] = {
        {"VitalyRS-ion_optics--etof_small--test.txt", Fly2ImportError::Kind::wrongColumns, 0,
         appendedRunsMessage(5094)},
        {"cdbaird-pysimion--files--test_df.txt", Fly2ImportError::Kind::unsuportedEvent, 13, kTimeSteps},
        {"c1-94-MPA--SIMION-Matlab--maxwellian_400e3_5_5e6_8e4.csv", Fly2ImportError::Kind::missingIonCount, 0,
         kNoCount},
    };
    expectFailures(*dir, cases);
}

}  // namespace
}  // namespace corvelian
