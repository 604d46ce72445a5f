#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Fly2BothReaders.h"
#include "Fly2Generator.h"
#include "Tessel/StreamReader.h"
#include "app/analysis/Fly2Lines.h"
#include "app/analysis/Fly2Reader.h"
#include "app/model/Simulation.h"
#include "support/AppLogCapture.h"
#include "support/TestSupport.h"

namespace corvelian {
namespace {

using fly2both::importBoth;
using testsupport::TempDir;
using testsupport::writeFile;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Marsaglia's 32-bit xorshift: the same pseudo-random sequence on every run.
struct XorShift32 {
    // Must not be zero: shifting and xoring zero gives zero, so the sequence would stand still.
    // The tests seed it with fixed non-zero numbers.
    std::uint32_t state;
    // Each step works on the result of the one before, so their order is part of the sequence.
    // From state 1, the first shift gives 8193, the second leaves it, and the third gives 8193 ^
    // 262176 = 270369, which is both the result and the next state.
    std::uint32_t operator()() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// One record line; the fields the test does not name are small distinct numbers.
struct R {
    // The defaults describe a launch: event 1 starts an ion, the mass is finite, and energy 1 with
    // velocity (1, 0, 0) lets an ion after ion 1 supply the normal directions. A test that changes
    // a default may therefore change more than the one field it names.
    double id = 1, event = 1, time = 0, mass = 100;
    double x = 0, y = 0, z = 0, azimuth = 0, elevation = 90, vx = 1, vy = 0, vz = 0, energy = 1;

    // The order of the list is the order in which parseFly2Record takes its numbers. The literal 1
    // in fifth place fills the slot between mass and x. R{.id = 1} gives
    // "1,1,0,100,1,0,0,0,0,90,1,0,0,1", the 14 numbers a record needs and 30 characters in all.
    std::string text() const {
        std::vector<double> numbers{id, event, time, mass, 1, x, y, z, azimuth, elevation, vx, vy, vz, energy};
        std::string out;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (i > 0) out += ",";
            char buffer[32];
            // Without a format or precision, to_chars writes the shortest text that reads back as
            // the same double. That fits in 32 bytes, so the error code is not looked at. It adds
            // no terminating zero, hence the append up to the returned end.
            out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, numbers[i]).ptr);
        }
        return out;
    }
};

// The count does not have to match the records: several tests read one or two ions under the
// default count of 3. Element i of the list ends up on line i + 3 of the file, and the line
// numbers in the expected errors are counted that way.
std::string recording(const std::vector<std::string>& records, const std::string& count = "Number of Ions to Fly = 3") {
    std::string text = "Fly2 recording\n" + count + "\n";
    for (const auto& r : records)
        text += r + "\n";
    return text;
}

// GoogleTest builds a new fixture object for each test, so every test works in its own TempDir and
// may write run.dat again as often as it likes.
class Fly2ReaderTest : public ::testing::Test {
protected:
    // For texts that are expected to read. An import error is not caught here; it leaves as an
    // exception and GoogleTest reports the test as failed.
    std::unique_ptr<Simulation> read(const std::string& text, std::vector<double>* progress = nullptr) {
        writeFile(path(), text);
        auto simulation = std::make_unique<Simulation>();
        importBoth(*simulation, path(), progress);
        return simulation;
    }

    // The error of reading the text; fails the test when it reads.
    Fly2ImportError failure(const std::string& text, Simulation* into = nullptr) {
        // A test that wants to see what a failed import left behind passes its own simulation as
        // the second argument; otherwise a local one is used and dropped.
        writeFile(path(), text);
        Simulation own;
        try {
            importBoth(into ? *into : own, path());
        } catch (const Fly2ImportError& error) {
            return error;
        }
        // ADD_FAILURE records the failure but does not leave the function, so an error still has
        // to be returned. The noIons below is a filler: a case that expects noIons passes its
        // comparison with it, yet the test is already marked as failed.
        ADD_FAILURE() << "the recording was read";
        return Fly2ImportError::noIons();
    }

    std::filesystem::path path() const { return dir_ / "run.dat"; }

    TempDir dir_;
};

// A field counts as a number only when the whole of it is one literal. Blanks on either side, a
// second sign, a missing exponent digit or a stray zero byte give no value, whereas numbers too
// large or too small for a float still read, as an infinity or as zero.
TEST(Fly2NumberTest, ReadsExactlyTheLiteralsOfTheCLocale) {
    struct Case {
        std::string field;
        std::optional<float> value;
    };
    // 16777217 is 2^24 + 1 and lies halfway between two floats, so it goes to the even one,
    // 16777216. The hexadecimal 0xA.8p0 is 10 + 8/16 = 10.5. In the case with a leading zero byte
    // the literal is split, since "\01" would be a single character, and the explicit length 2
    // keeps the zero byte from ending the string.
    const Case cases[] = {
        {"1", 1.0f},
        {"+1.5", 1.5f},
        {"-2e3", -2000.0f},
        {"1E-5", 1e-5f},
        {"2.5e+02", 250.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"007", 7.0f},
        {"0.1", 0.1f},
        {"16777216", 16777216.0f},
        {"16777217", 16777216.0f},  // rounded to Float
        {"0.000000000001", 1e-12f},
        {"1e10", 1e10f},
        {"12345678901234567890123", 1.2345679e22f},
        {"0x1.8p1", 3.0f},
        {"-0X1P-2", -0.25f},
        {"+0x10", 16.0f},
        {"0x.8", 0.5f},
        {"0xA.8p0", 10.5f},
        {"inf", kInf},
        {"-Infinity", -kInf},
        {"+INF", kInf},
        {"1e40", kInf},
        {"-1e40", -kInf},
        {"0x1p200", kInf},
        {"1e-50", 0.0f},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"\t1", std::nullopt},
        {"\n1", std::nullopt},
        {std::string("\0"
                     "1",
                     2),
         std::nullopt},
        {std::string("1\0", 2), std::nullopt},
        {"1 ", std::nullopt},
        {"1e", std::nullopt},
        {"1.5e+", std::nullopt},
        {".", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"++1", std::nullopt},
        {"0x", std::nullopt},
        {"0x1p", std::nullopt},
        {"0xinf", std::nullopt},
        {"0x-1", std::nullopt},
        {"1d5", std::nullopt},
        {"1,5", std::nullopt},
        {"infinit", std::nullopt},
        {"nan(", std::nullopt},
        {"Ion N", std::nullopt},
        {"TOF", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("field \"" + c.field + "\"");
        const auto value = parseFly2Number(c.field);
        // Has to be an ASSERT: if only one side held a value, the comparison below would
        // dereference an empty optional.
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (c.value) {
            EXPECT_EQ(*value, *c.value);
            // -0 and 0 compare equal, so the sign needs a check of its own, for instance where
            // 1e-50 becomes zero.
            EXPECT_EQ(std::signbit(*value), std::signbit(*c.value));
        }
    }
    // NaN is unequal to itself and would fail the EXPECT_EQ of the table above, so these spellings
    // have their own loop. The text in brackets may hold letters, digits and underscores, but the
    // bracket must be closed: "nan(" is among the rejected fields.
    for (const char* nan : {"nan", "NaN", "-nan", "nan(0x1f)", "NAN(abc_1)"}) {
        SCOPED_TRACE(nan);
        const auto value = parseFly2Number(nan);
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(std::isnan(*value));
    }
}

TEST(Fly2NumberTest, ShortDecimalsRoundLikeTheGeneralReading) {
    // Decimal literals of up to 10 digits with a point and an exponent here and
    // there, read against std::from_chars (correct rounding to Float).
    XorShift32 next{2463534242u};
    // The numbers drawn cannot leave the range of a float. The largest stay below 10^10 * 10^12 =
    // 10^22 and the smallest other than zero is 10^-10 * 10^-12 = 10^-22, so from_chars reports no
    // range error and its result can serve as the expected value unchecked.
    for (int i = 0; i < 200000; ++i) {
        std::string text = next() % 4 == 0 ? "-" : "";
        const int digits = 1 + static_cast<int>(next() % 10);
        // Draws 0 to digits + 1, while the loop below compares only with 0 to digits - 1, so the
        // two highest draws leave the point out. With 3 digits, 0 gives ".123", 2 gives "12.3",
        // and 3 or 4 give "123".
        const int point = static_cast<int>(next() % (digits + 2));
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + next() % 10);
        }
        // One literal in three gets an exponent, from -12 to 12. The cast comes before the
        // subtraction because an unsigned result would wrap below zero.
        if (next() % 3 == 0) text += "e" + std::to_string(static_cast<int>(next() % 25) - 12);
        float expected = 0;
        // from_chars does not accept a leading plus sign, which is why the text is built with a
        // minus sign or none.
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const auto value = parseFly2Number(text);
        ASSERT_TRUE(value.has_value()) << text;
        ASSERT_EQ(*value, expected) << text;
        // Literals such as "-0" or "-.00" do come up, and there only the sign bit tells the
        // results apart.
        ASSERT_EQ(std::signbit(*value), std::signbit(expected)) << text;
        // The same literal inside a record, with more text after it.
        const auto record = parseFly2Record("1,1," + text + ",100,1,2,3,4,5,6,7,8,9,10,11,12");
        ASSERT_TRUE(record.has_value()) << text;
        ASSERT_EQ(record->time, expected) << text;
        // The mass is the field after the literal. If reading the literal stopped too early or ran
        // past its comma, the mass would no longer be 100.
        ASSERT_EQ(record->mass, 100.0f) << text;
    }
}

TEST(Fly2NumberTest, RecordFieldsAtTheEdgesOfTheShortFormReadAsAlone) {
    // A record reads its common fields (sign, digits, a point) in one go and
    // leaves the others to the general reading; at the edges of that form a
    // field must read as the same number as alone, or as no number.
    const char* const fields[] = {
        "16777216",  "16777217",  "-16777216",  "1677721.6",  "1677721.7",   "0.16777216",  "0.16777217",
        "1.0000000000", "1.00000000000", "0.0000000001", "0.00000000001", "12345.6789012", "1234567890123456789",
        "12345678901234567890", "0000000000000000001", "00000000000000000001", "0", "-0", "+0", "-0.0", "+.5",
        "-.5", "5.", "-5.", "0.1", "0.7", "3.4028235e38", "1e10", "1.5E-3", "0x10", "-0x1p-2", "inf", "-nan",
        ".", "-", "+", "", "-.", "1.2.3", "1..2", "1-2", "1+", "1e", "--1", "+-1", " 1", "1 ", "1e+", "12a",
    };
    // The list gathers around two limits. 16777216 = 2^24 is the last point up to which a float
    // holds every whole number, and literals of 19 and 20 digits sit at the edge of what a 64-bit
    // integer can collect. The rest are signs, points and exponents that are incomplete or out of
    // place.
    for (const char* field : fields) {
        SCOPED_TRACE(std::string("field \"") + field + "\"");
        const auto alone = parseFly2Number(field);
        // With the field there are 17 numbers and without it 16, both more than the 14 a record
        // needs. A rejected field therefore shows up as shifted values and not as a failed record.
        const auto record = parseFly2Record(std::string("1,1,") + field + ",7,100,1,2,3,4,5,6,7,8,9,10,11,12");
        ASSERT_TRUE(record.has_value());
        if (alone) {
            // Comparing the bits also covers what == cannot: -0 against 0, and NaN, which equals
            // nothing.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(record->time), std::bit_cast<std::uint32_t>(*alone));
            EXPECT_EQ(record->mass, 7.0f);
        } else {
            // The field is dropped and the later numbers move up.
            EXPECT_EQ(record->time, 7.0f);
            EXPECT_EQ(record->mass, 100.0f);
        }
    }
}

TEST(Fly2RecordTest, DroppedFieldsMoveLaterNumbersLeftAndTitleRowsGiveNoRecord) {
    // A line without a single number gives no record and no error, which is how title rows and
    // empty lines are passed over. A line with at least one number but fewer than 14 throws
    // instead, as the test of failing records shows with "1".
    EXPECT_FALSE(parseFly2Record("\"Ion N\",\"Events\",\"TOF\",\"Mass\",\"Charge\",\"X\",\"Y\",\"Z\"").has_value());
    EXPECT_FALSE(parseFly2Record("").has_value());
    EXPECT_FALSE(parseFly2Record("\r").has_value());

    // The numbers are taken by position: ion number, event, time, mass, one number that is not
    // compared here, three for the position, azimuth, elevation, three for the velocity, and the
    // energy as the 14th. Here 99 is the 14th, and 123 and 456 are left over.
    const auto plain = parseFly2Record("7,4,2.5,40,1,10,11,12,30,45,-1,-2,-3,99,123,456");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->id, 7);
    EXPECT_EQ(plain->event, 4);
    EXPECT_EQ(plain->time, 2.5f);
    EXPECT_EQ(plain->mass, 40.0f);
    EXPECT_EQ(plain->position, (std::array<float, 3>{10, 11, 12}));
    EXPECT_EQ(plain->azimuth, 30.0f);
    EXPECT_EQ(plain->elevation, 45.0f);
    EXPECT_EQ(plain->velocity, (std::array<float, 3>{-1, -2, -3}));
    EXPECT_EQ(plain->energy, 99.0f);  // numbers after the 14th are ignored

    // A leading blank before 10 and a trailing one after 12 drop both fields.
    const auto shifted = parseFly2Record("7,4,2.5,40,1, 10,11,12 ,30,45,-1,-2,-3,99,123,456");
    // Two of the 16 fields are lost, which leaves exactly the 14 needed: 7, 4, 2.5, 40, 1, 11, 30,
    // 45, -1, -2, -3, 99, 123, 456. The record still reads, with everything after the fifth number
    // in another place; one more dropped field would make it fail.
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->position, (std::array<float, 3>{11, 30, 45}));
    EXPECT_EQ(shifted->azimuth, -1.0f);
    EXPECT_EQ(shifted->velocity, (std::array<float, 3>{-3, 99, 123}));
    EXPECT_EQ(shifted->energy, 456.0f);

    // Ion numbers and event codes are truncated toward zero.
    const auto truncated = parseFly2Record("7.9,4.99,0,0,0,0,0,0,0,0,0,0,0,0");
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->id, 7);
    EXPECT_EQ(truncated->event, 4);
}

TEST(Fly2RecordTest, RecordsThatCannotBeReadIntoIonsFail) {
    using Kind = Fly2ImportError::Kind;
    // The ion number must fit in 32 unsigned bits, at most 4294967295, and the event code in a
    // signed 64-bit integer, at most about 9.22e18. That is why 5e9 and 1e19 fail, each with its
    // own kind.
    const std::pair<const char*, Kind> lines[] = {
        {"1,1,0,100,1,0,0,0,0,90,1,0,0", Kind::malformedRecord},       // 13 numbers
        {"1", Kind::malformedRecord},                                  // 1 number
        {"nan,1,0,100,1,0,0,0,0,90,1,0,0,1", Kind::malformedRecord},   // no ion number
        {"-1,1,0,100,1,0,0,0,0,90,1,0,0,1", Kind::negativeIonNumber},  // negative ion number
        {"5e9,1,0,100,1,0,0,0,0,90,1,0,0,1", Kind::ionNumberTooLarge}, // beyond the stored ion numbers
        {"1,inf,0,100,1,0,0,0,0,90,1,0,0,1", Kind::malformedRecord},   // no event code
        {"1,1e19,0,100,1,0,0,0,0,90,1,0,0,1", Kind::malformedRecord},  // beyond the 64-bit integers
    };
    for (const auto& [line, kind] : lines) {
        SCOPED_TRACE(line);
        try {
            // The second argument is the line number the error is to carry. The 12 has no tie to
            // the text and is only checked to come back from number().
            parseFly2Record(line, 12);
            ADD_FAILURE() << "read";
        } catch (const Fly2ImportError& error) {
            EXPECT_EQ(error.kind(), kind);
            EXPECT_EQ(error.number(), 12);
        }
    }
}

TEST_F(Fly2ReaderTest, QuotesAndCarriageReturnsReadLikeBareFields) {
    fly2gen::Grid grid;
    fly2gen::Setup plain;
    plain.xPlane = 150;
    fly2gen::Setup quoted = plain;
    quoted.quotes = true;
    quoted.crlf = true;
    fly2gen::write(dir_ / "plain.dat", grid, plain);
    fly2gen::write(dir_ / "quoted.dat", grid, quoted);
    // Makes sure the comparison means something: if the generator ignored quotes and crlf, both
    // files would be the same and the rest would pass without testing anything.
    ASSERT_NE(testsupport::readFile(dir_ / "plain.dat"), testsupport::readFile(dir_ / "quoted.dat"));

    Simulation a, b;
    importBoth(a, dir_ / "plain.dat");
    importBoth(b, dir_ / "quoted.dat");
    const IonArray ia = a.ions(), ib = b.ions();
    // The grid gives 4 * 4 ions for each energy and one more ion. The later test with 6 energies
    // expects 6 * 16 + 1 = 97 by the same rule.
    ASSERT_EQ(ia.size(), grid.energies * 4 * 4 + 1u);
    ASSERT_EQ(ia.size(), ib.size());
    const IonColumns &ca = ia.columns(), &cb = ib.columns();
    EXPECT_EQ(ca.id, cb.id);
    EXPECT_EQ(ca.launchEnergy, cb.launchEnergy);
    EXPECT_EQ(ca.timeOfFlight, cb.timeOfFlight);
    EXPECT_EQ(ca.impactVelocity.component, cb.impactVelocity.component);
    EXPECT_EQ(ca.xPlaneCrossingPoint.component, cb.xPlaneCrossingPoint.component);
    EXPECT_EQ(ca.timeAtXPlaneCrossing.value, cb.timeAtXPlaneCrossing.value);
    EXPECT_EQ(a.mass, b.mass);
    EXPECT_EQ(a.launchPosition, b.launchPosition);
    EXPECT_EQ(a.normalSensorDirection, b.normalSensorDirection);
    EXPECT_EQ(a.xPlanePosition, b.xPlanePosition);
}

TEST_F(Fly2ReaderTest, ReadsTheGeneratedFlights) {
    fly2gen::Grid grid;
    fly2gen::Setup setup;
    setup.xPlane = 150;
    setup.timeLimit = 8.5;  // the slowest flights stop
    // The generator returns what it simulated, so the file and the expected values come from one
    // run and a change to the grid needs no new numbers here.
    const auto expected = fly2gen::write(path(), grid, setup);
    Simulation simulation;
    importBoth(simulation, path());
    const IonArray ions = simulation.ions();
    ASSERT_EQ(ions.size(), expected.ions.size());
    int stopped = 0;
    for (std::size_t i = 0; i < ions.size(); ++i) {
        const auto& e = expected.ions[i];
        const Ion ion = ions[i];
        SCOPED_TRACE("ion " + std::to_string(e.id));
        EXPECT_EQ(ion.id, e.id);
        EXPECT_EQ(ion.launchEnergy, static_cast<float>(e.energy));
        EXPECT_EQ(ion.endOfLife, e.stopped ? EndOfLife::exceededTimeLimit : EndOfLife::hitElectrode);
        // The tolerance is relative, one part in 100000 of the time. The impact position below
        // gets an absolute one, which also works where the coordinate is zero.
        EXPECT_NEAR(ion.timeOfFlight, e.time, 1e-5 * e.time);
        EXPECT_NEAR(ion.impactPosition[1], e.impact[1], 1e-4);
        // Stops the test before the next line dereferences the crossing time.
        ASSERT_TRUE(ion.timeAtXPlaneCrossing.has_value());
        EXPECT_NEAR(*ion.timeAtXPlaneCrossing, *e.crossingTime, 1e-5 * *e.crossingTime);
        // From here to the launch speed, the checks cover what the import leaves at its starting
        // value: no impact site, weight and Jacobian of 1, and a launch speed of 0. Code that
        // needs these has to fill them in after the import.
        EXPECT_EQ(ion.impactSite, ImpactSite::unidentified);
        EXPECT_FALSE(ion.isHittingSensor());
        EXPECT_EQ(ion.weight(), 1.0f);
        EXPECT_EQ(ion.jacobian(), 1.0f);
        EXPECT_EQ(ion.launchSpeed(), 0.0f);
        stopped += e.stopped;
    }
    // Both kinds of ending have to occur, or the time limit of 8.5 would test only one of the two
    // branches above. If the generator's flights change, the limit may have to move with them.
    EXPECT_GT(stopped, 0);
    EXPECT_LT(stopped, static_cast<int>(ions.size()));
    EXPECT_EQ(simulation.xPlanePosition, 150.0f);
    EXPECT_FALSE(simulation.yPlanePosition.has_value());
    // Ion 2 flies along the axis: the recorded directions are exact.
    EXPECT_EQ(simulation.normalLaunchDirection, (std::vector<float>{1, 0, 0}));
    // The sensor direction is the reversed direction of the impact velocity, so a flight along +x
    // gives -x. The minus signs on the zeros show where they come from but are not tested, since
    // -0 equals 0 in this comparison.
    EXPECT_EQ(simulation.normalSensorDirection, (std::vector<float>{-1, -0.0f, -0.0f}));
    EXPECT_EQ(simulation.normalSensorPosition, (std::vector<float>{300, 0, 0}));
}

// The second launch differs in mass and in all three coordinates, so an import that took the last
// launch, or mixed the two, would show.
TEST_F(Fly2ReaderTest, TheFirstLaunchGivesMassAndLaunchPosition) {
    const auto simulation = read(recording({
        R{.id = 1, .mass = 40, .x = 1, .y = 2, .z = 3}.text(),
        R{.id = 2, .mass = 41, .x = 4, .y = 5, .z = 6}.text(),
    }));
    EXPECT_EQ(simulation->mass, 40.0f);
    EXPECT_EQ(simulation->launchPosition, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(simulation->numberOfIons(), 2);
}

// Each ion in turn lacks one condition or comes too late, and the end records have different x
// values (9, 8, 7, 0), so the sensor position tells which ion was chosen.
TEST_F(Fly2ReaderTest, NormalDirectionsComeFromTheFirstIonAfterIonOneWithEnergy) {
    const auto simulation = read(recording({
        R{.id = 1, .vx = 0, .vy = 1}.text(),  // ion 1: never
        R{.id = 1, .event = 4, .x = 9, .vx = 0, .vy = 1}.text(),
        R{.id = 2, .vx = 0, .vz = 2, .energy = 0}.text(),  // no energy
        R{.id = 2, .event = 4, .x = 8, .vx = 0, .vz = 2}.text(),
        R{.id = 3, .vx = 3, .vy = 4, .energy = 2}.text(),  // this one
        R{.id = 3, .event = 4, .x = 7, .y = 1, .vx = 0, .vy = 0, .vz = -5}.text(),
        R{.id = 4, .vx = 0, .vy = 1, .energy = 2}.text(),  // later ones leave it
        R{.id = 4, .event = 4, .vx = 1}.text(),
    }));
    // The launch velocity (3, 4, 0) has length 5, hence (0.6, 0.8, 0). The end record of the same
    // ion has velocity (0, 0, -5), which is scaled to length 1 and reversed into (0, 0, 1), and
    // its position (7, 1, 0) becomes the sensor position.
    EXPECT_EQ(simulation->normalLaunchDirection, (std::vector<float>{0.6f, 0.8f, 0}));
    EXPECT_EQ(simulation->normalSensorDirection, (std::vector<float>{-0.0f, -0.0f, 1}));
    EXPECT_EQ(simulation->normalSensorPosition, (std::vector<float>{7, 1, 0}));
}

TEST_F(Fly2ReaderTest, EndEventsCompleteTheLastIon) {
    struct Case {
        int event;
        EndOfLife endOfLife;
    };
    // Event 256 is accepted as an end although its reason is unknown: the time, position, velocity
    // and energy checked below are stored for it as for the others. Codes outside the supported
    // set, such as 8, fail the import instead.
    const Case cases[] = {{4, EndOfLife::hitElectrode},
                          {16, EndOfLife::exceededTimeLimit},
                          {32, EndOfLife::killedByExternalProgram},
                          {256, EndOfLife::unknown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // The int in the case must be cast, because R's fields are doubles and braces do not allow
        // that narrowing. The launch has energy 3 and the end 2503, so a mix-up of the two would
        // be seen.
        const auto simulation = read(recording({
            R{.id = 1, .energy = 3}.text(),
            R{.id = 1,
              .event = static_cast<double>(c.event),
              .time = 5.5,
              .x = 1,
              .y = 2,
              .z = 3,
              .vx = 4,
              .vy = 5,
              .vz = 6,
              .energy = 2503}
                .text(),
        }));
        const Ion ion = simulation->ions()[0];
        EXPECT_EQ(ion.endOfLife, c.endOfLife);
        EXPECT_EQ(ion.timeOfFlight, 5.5f);
        EXPECT_EQ(ion.impactPosition, (Vec3{1, 2, 3}));
        EXPECT_EQ(ion.impactVelocity, (Vec3{4, 5, 6}));
        EXPECT_EQ(ion.impactEnergy, 2503.0f);
        EXPECT_EQ(ion.launchEnergy, 3.0f);
    }
}

// An ion exists from its launch record on, so a recording may stop before its end event. Its
// endOfLife is then unknown, the same value that event 256 gives; the time of flight of 0 is what
// differs between the two in these tests.
TEST_F(Fly2ReaderTest, AnIonWithoutAnEndHasZeroImpactAndStillPacks) {
    const auto simulation = read(recording({R{.id = 1, .elevation = 45, .vx = 2, .vy = 3, .vz = 4}.text()}));
    const Ion ion = simulation->ions()[0];
    EXPECT_EQ(ion.launchVelocity, (Vec3{2, 3, 4}));
    EXPECT_EQ(ion.elevation, 45.0f);
    EXPECT_EQ(ion.endOfLife, EndOfLife::unknown);
    EXPECT_EQ(ion.timeOfFlight, 0.0f);
    EXPECT_EQ(ion.impactPosition, (Vec3{0, 0, 0}));
    EXPECT_EQ(ion.impactVelocity, (Vec3{0, 0, 0}));
    EXPECT_FALSE(ion.timeAtTurn.has_value());
    EXPECT_TRUE(ion.positionAtTurn.empty());
    EXPECT_TRUE(ion.xPlaneCrossingPoint.empty());
    // Packing has to cope with ions whose turn and plane crossings were left empty.
    EXPECT_NO_THROW(simulation->compressIons());
}

TEST_F(Fly2ReaderTest, TurningPointsBelowATenthOfAMicrosecondChangeNothing) {
    // A turn at 0.05 is dropped entirely: neither the time nor the position is stored, and
    // hasTurningData stays false.
    const auto early = read(recording({R{.id = 1}.text(), R{.id = 1, .event = 512, .time = 0.05, .x = 5}.text()}));
    EXPECT_FALSE(early->hasTurningData);
    EXPECT_FALSE(early->ions()[0].timeAtTurn.has_value());
    EXPECT_TRUE(early->ions()[0].positionAtTurn.empty());

    // The limit itself counts, as 0.1 is kept. The turn belongs to the middle one of three ions,
    // so a value stored in the wrong row would turn up at a neighbour, and the neighbours must
    // stay empty.
    const auto turning = read(recording({
        R{.id = 1}.text(),
        R{.id = 2}.text(),
        R{.id = 2, .event = 512, .time = 0.1, .x = 5, .y = 6, .z = 7}.text(),
        R{.id = 3}.text(),
    }));
    EXPECT_TRUE(turning->hasTurningData);
    const IonArray ions = turning->ions();
    EXPECT_FALSE(ions[0].timeAtTurn.has_value());
    EXPECT_EQ(ions[1].timeAtTurn, 0.1f);
    EXPECT_EQ(ions[1].positionAtTurn, (Vec3{5, 6, 7}));
    EXPECT_FALSE(ions[2].timeAtTurn.has_value());
    EXPECT_TRUE(ions[2].positionAtTurn.empty());
    // An early turning record of another ion is still checked.
    EXPECT_EQ(failure(recording({R{.id = 1}.text(), R{.id = 2, .event = 512, .time = 0.01}.text()})).kind(),
              Fly2ImportError::Kind::wrongIonID);
}

TEST_F(Fly2ReaderTest, TheFirstCrossingOfAPlaneGivesItsPosition) {
    // Events 1024, 2048 and 4096 are crossings of the x, y and z plane. The record's coordinate
    // along that axis gives the plane's position the first time: ion 1 sets x to 150, and the 151
    // of ion 2 does not replace it.
    const auto simulation = read(recording({
        R{.id = 1}.text(),
        R{.id = 1, .event = 1024, .time = 1, .x = 150, .y = 2, .z = 3}.text(),
        R{.id = 1, .event = 2048, .time = 2, .x = 4, .y = 60, .z = 5}.text(),
        R{.id = 2}.text(),
        R{.id = 2, .event = 1024, .time = 1.5, .x = 151, .y = 7, .z = 8}.text(),
        R{.id = 2, .event = 4096, .time = 3, .x = 9, .y = 10, .z = -20}.text(),
    }));
    EXPECT_EQ(simulation->xPlanePosition, 150.0f);
    EXPECT_EQ(simulation->yPlanePosition, 60.0f);
    EXPECT_EQ(simulation->zPlanePosition, -20.0f);
    const IonArray ions = simulation->ions();
    EXPECT_EQ(ions[0].timeAtXPlaneCrossing, 1.0f);
    // A crossing point keeps the two coordinates that lie in the plane, in their usual order: y
    // and z for the x plane, x and z for the y plane, x and y for the z plane. The third is lost,
    // so the 151 of ion 2 is not found in its point.
    EXPECT_EQ(ions[0].xPlaneCrossingPoint, (Vec2{2, 3}));
    EXPECT_EQ(ions[0].timeAtYPlaneCrossing, 2.0f);
    EXPECT_EQ(ions[0].yPlaneCrossingPoint, (Vec2{4, 5}));
    EXPECT_FALSE(ions[0].timeAtZPlaneCrossing.has_value());
    EXPECT_TRUE(ions[0].zPlaneCrossingPoint.empty());
    EXPECT_EQ(ions[1].xPlaneCrossingPoint, (Vec2{7, 8}));
    EXPECT_FALSE(ions[1].timeAtYPlaneCrossing.has_value());
    EXPECT_EQ(ions[1].timeAtZPlaneCrossing, 3.0f);
    EXPECT_EQ(ions[1].zPlaneCrossingPoint, (Vec2{9, 10}));
}

TEST_F(Fly2ReaderTest, ProgressGoesOutAfterTheHeaderAndBeforeEveryFiftiethLaunch) {
    std::vector<std::string> records;
    for (int id = 1; id <= 120; ++id) {
        records.push_back(R{.id = static_cast<double>(id)}.text());
        records.push_back(R{.id = static_cast<double>(id), .event = 4}.text());
    }
    std::vector<double> progress;
    const auto simulation = read(recording(records, "\"Number of Ions to Fly = 120\""), &progress);
    EXPECT_EQ(simulation->numberOfIons(), 120);
    // The first 0 follows the header, and the others come before the launches with 0, 50 and 100
    // ions already read, each divided by the count in the header. The next would be due at 150, so
    // 120 ions end without a call that reports 1.
    EXPECT_EQ(progress, (std::vector<double>{0, 0, 50.0 / 120, 100.0 / 120}));
}

TEST_F(Fly2ReaderTest, AProgressCallThatStopsTheReadingKeepsTheIonsBeforeIt) {
    // A cancelled import: the progress call throws. Pieces of 4096 bytes hold
    // whole runs of ions, which go in at once after their progress calls.
    std::vector<std::string> records;
    // Ion number, launch energy and time of flight all have the value id, so the columns compared
    // at the end reveal ions that are missing, doubled or out of order.
    for (int id = 1; id <= 1000; ++id) {
        records.push_back(R{.id = static_cast<double>(id), .energy = static_cast<double>(id)}.text());
        records.push_back(R{.id = static_cast<double>(id), .event = 4, .time = static_cast<double>(id)}.text());
    }
    writeFile(path(), recording(records, "Number of Ions to Fly = 1000"));
    struct Stop {};
    // A stop at call 1 or 2 leaves no ion, at call 3 it leaves 50, at call 9 it leaves (9 - 2) *
    // 50 = 350 and at call 20 it leaves 900 of the 1000. The later stops thus fall several pieces
    // into the file.
    for (const std::size_t stopAt : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{9}, std::size_t{20}}) {
        SCOPED_TRACE("stopped at progress call " + std::to_string(stopAt));
        // Takes either reader as a callable and returns the ions left in the simulation once the
        // exception has gone through. EXPECT_THROW asks for Stop itself, so a reader that
        // swallowed the exception or turned it into an import error would fail here.
        const auto readUntilStopped = [&](const auto& read) {
            Simulation simulation;
            std::size_t calls = 0;
            EXPECT_THROW(read(simulation,
                              [&](double) {
                                  if (++calls == stopAt) throw Stop{};
                              }),
                         Stop);
            return simulation.ions();
        };
        const IonArray front = readUntilStopped(
            [&](Simulation& s, const Fly2Progress& p) { importFly2Sequentially(s, path(), p); });
        const IonArray pieces =
            readUntilStopped([&](Simulation& s, const Fly2Progress& p) { importFly2(s, path(), p, {4096, 3}); });
        // Progress goes out before ions 0, 0, 50, 100, …: the calls before the stop let 50 ions each in.
        EXPECT_EQ(front.size(), stopAt <= 2 ? 0 : (stopAt - 2) * 50);
        // The two sizes must agree before the columns are compared; the reading in pieces may not
        // keep ions that the front-to-back reading had not reached at the same progress call.
        ASSERT_EQ(pieces.size(), front.size());
        EXPECT_EQ(pieces.columns().id, front.columns().id);
        EXPECT_EQ(pieces.columns().launchEnergy, front.columns().launchEnergy);
        EXPECT_EQ(pieces.columns().timeOfFlight, front.columns().timeOfFlight);
    }
}

TEST_F(Fly2ReaderTest, TheCountLineIsTheFirstThatNamesIt) {
    struct Case {
        std::string header;
        std::optional<std::int64_t> count;
    };
    // The line is cut at each " = " with both blanks, and the last piece must be a whole number.
    // So "= x = -3" gives -3, "=12" is not cut at all, and "= = = 12" leaves "12" as the last
    // piece. The first line that names the count decides even when it holds no valid number; a
    // good line after it is not used.
    const Case cases[] = {
        {"Number of Ions to Fly = 12\n", 12},
        {"\"Number of Ions to Fly = +12\"\r\n", 12},
        {"a = b\nNumber of Ions to Fly = x = -3\n", -3},
        {"Number of Ions to Fly = 12\nNumber of Ions to Fly = 13\n", 12},
        {"Number of Ions to Fly = 1 2\nNumber of Ions to Fly = 13\n", std::nullopt},
        {"Number of Ions to Fly = 1.5\n", std::nullopt},
        {"Number of Ions to Fly =12\n", std::nullopt},
        {"Number of Ions to Fly = = 12\n", std::nullopt},  // pieces "...Fly" and "= 12"
        {"Number of Ions to Fly = = = 12\n", 12},
        {"Number of Ions to Fly = \n", std::nullopt},
        {"Number of ions to fly = 12\n", std::nullopt},
        {"Number of Ions to Fly = 99999999999999999999\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        writeFile(path(), c.header + "1,1,0,100,1,0,0,0,0,90,1,0,0,1\n");
        auto reader = tessel::StreamReader::open(path(), "\n", tessel::TextEncoding::ascii, 4096);
        ASSERT_TRUE(reader);
        // A negative number passes at this level, as the -3 shows; it is the import that rejects
        // it, with negativeIonCount.
        EXPECT_EQ(readFly2IonCount(*reader), c.count);
    }
}

TEST_F(Fly2ReaderTest, AnAbsurdCountReservesOnlyWhatTheFileCanHold) {
    // The count is the largest signed 64-bit integer. Reserving room for that many ions would
    // fail, so the import must bound the count from the header by something smaller before it
    // allocates.
    const auto simulation = read(recording({R{.id = 1}.text()}, "Number of Ions to Fly = 9223372036854775807"));
    EXPECT_EQ(simulation->numberOfIons(), 1);
}

// These texts are compared in full, including line numbers and the rejected value, so a change of
// wording in Fly2ImportError has to be made here as well.
TEST_F(Fly2ReaderTest, EveryFailureHasItsText) {
    const std::string launch = R{.id = 1}.text();
    struct Case {
        std::string name;
        // The whole content of the file. In the case with a header that is not ASCII the literal
        // is split before "cording", because c is a hexadecimal digit and would otherwise become
        // part of the \xA9 escape.
        std::string text;
        Fly2ImportError::Kind kind;
        std::string description;
    };
    // Several cases fix which fault is named when a record has more than one: a missing number or
    // event code comes before a bad ion number. The 60000 digits stay under the 65536 characters a
    // line may have, so that line fails as a bad count, quoted with its first 64 characters.
    // 5000000000 is 2^9 * 9765625 and fits a float exactly, so the message can show it unchanged.
    const Case cases[] = {
        {"unsupported event", recording({launch, R{.id = 1, .event = 8}.text()}),
         Fly2ImportError::Kind::unsuportedEvent, "Found unsupported message code: 8 (line 4)"},
        {"event of another ion", recording({launch, R{.id = 2, .event = 4}.text()}), Fly2ImportError::Kind::wrongIonID,
         "Extracted event for wrong ion ID. (line 4)"},
        {"event before the first launch", recording({R{.id = 1, .event = 1024}.text(), launch}),
         Fly2ImportError::Kind::wrongIonID, "Extracted event for wrong ion ID. (line 3)"},
        {"no count line", "Fly2 recording\n" + launch + "\n", Fly2ImportError::Kind::missingIonCount,
         "Found no ion count (\"Number of Ions to Fly = n\") in simulation file"},
        {"negative count", recording({launch}, "Number of Ions to Fly = -3"), Fly2ImportError::Kind::negativeIonCount,
         "Found a negative ion count in simulation file: \"-3\" (the count of ions to fly must be 0 or more)"},
        {"count is no integer", recording({launch}, "Number of Ions to Fly = many"),
         Fly2ImportError::Kind::invalidIonCount, "Found no valid ion count in simulation file: \"many\""},
        {"count is a long text", recording({launch}, "Number of Ions to Fly = " + std::string(60000, '7') + "x"),
         Fly2ImportError::Kind::invalidIonCount,
         "Found no valid ion count in simulation file: \"" + std::string(64, '7') + "\u2026\""},
        {"no records", recording({}), Fly2ImportError::Kind::noIons, "Found no ions in simulation file"},
        {"only other events", recording({"\"Ion N\",\"TOF\""}), Fly2ImportError::Kind::noIons,
         "Found no ions in simulation file"},
        {"header not ASCII",
         "Fly2 r\xC3\xA9"
         "cording\nNumber of Ions to Fly = 1\n" +
             launch + "\n",
         Fly2ImportError::Kind::undecodableLine, "Found text that is not ASCII in line 1 of simulation file"},
        {"record not ASCII", recording({launch, launch + "\xB5"}), Fly2ImportError::Kind::undecodableLine,
         "Found text that is not ASCII in line 4 of simulation file"},
        {"short record", recording({launch, "1,4,0,100,1,0,0,0,0,90,1,0,0"}), Fly2ImportError::Kind::malformedRecord,
         "Found incomplete record in line 4 of simulation file (it needs 14 numbers, the first two whole numbers)"},
        {"negative ion number", recording({launch, "-1,4,0,100,1,0,0,0,0,90,1,0,0,1"}),
         Fly2ImportError::Kind::negativeIonNumber,
         "Found the negative ion number -1 in line 4 of simulation file (ion numbers must be 0 or more)"},
        {"negative ion number cut toward zero", recording({"-2.5,1,0,100,1,0,0,0,0,90,1,0,0,1"}),
         Fly2ImportError::Kind::negativeIonNumber,
         "Found the negative ion number -2 in line 3 of simulation file (ion numbers must be 0 or more)"},
        {"ion number beyond 32 bits", recording({launch, "5000000000,4,0,100,1,0,0,0,0,90,1,0,0,1"}),
         Fly2ImportError::Kind::ionNumberTooLarge,
         "Found the ion number 5000000000 in line 4 of simulation file (ion numbers must be 4294967295 or less)"},
        {"ion number beyond 32 bits without an event code",
         recording({launch, "5000000000,inf,0,100,1,0,0,0,0,90,1,0,0,1"}),
         Fly2ImportError::Kind::malformedRecord,
         "Found incomplete record in line 4 of simulation file (it needs 14 numbers, the first two whole numbers)"},
        {"negative ion number of a short record", recording({launch, "-1,4,0,100,1,0,0,0,0,90,1,0,0"}),
         Fly2ImportError::Kind::malformedRecord,
         "Found incomplete record in line 4 of simulation file (it needs 14 numbers, the first two whole numbers)"},
        // The simulation takes the first launch's mass; a document holding one
        // that is no finite number could not be opened again.
        {"first mass NaN", recording({"1,1,0,nan,1,0,0,0,0,90,1,0,0,1", R{.id = 2}.text()}),
         Fly2ImportError::Kind::invalidMass,
         "Found the ion mass nan in the first launch record of simulation file; the mass must be a finite number"},
        {"first mass beyond a float", recording({"1,1,0,1e39,1,0,0,0,0,90,1,0,0,1"}), Fly2ImportError::Kind::invalidMass,
         "Found the ion mass inf in the first launch record of simulation file; the mass must be a finite number"},
        {"first mass of endless digits", recording({"1,1,0," + std::string(400, '9') + ",1,0,0,0,0,90,1,0,0,1"}),
         Fly2ImportError::Kind::invalidMass,
         "Found the ion mass inf in the first launch record of simulation file; the mass must be a finite number"},
        {"first mass negative infinite", recording({"1,1,0,-inf,1,0,0,0,0,90,1,0,0,1"}),
         Fly2ImportError::Kind::invalidMass,
         "Found the ion mass -inf in the first launch record of simulation file; the mass must be a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fly2ImportError error = failure(c.text);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.description().toStdString(), c.description);
        // what() must carry the same text as description(), for callers that catch it as a plain
        // std::exception.
        EXPECT_EQ(std::string(error.what()), c.description);
    }

    // The mass is set beforehand to show that an import which cannot open its file leaves the
    // simulation as it was.
    Simulation untouched;
    untouched.mass = 7;
    try {
        importBoth(untouched, dir_ / "missing.dat");
        ADD_FAILURE() << "read";
    } catch (const Fly2ImportError& error) {
        EXPECT_EQ(error.kind(), Fly2ImportError::Kind::fileAccessError);
        EXPECT_EQ(error.description().toStdString(), "Failed to open simulation file");
    }
    EXPECT_EQ(untouched.mass, 7.0f);
    // An empty file opens without trouble, so it fails for its missing count line and not as an
    // access error.
    EXPECT_EQ(failure("", nullptr).kind(), Fly2ImportError::Kind::missingIonCount);
    // A directory is reported as fileAccessError, whereas the device and the pipe in the next test
    // give notRegularFile.
    std::filesystem::create_directory(dir_ / "folder.dat");
    try {
        importBoth(untouched, dir_ / "folder.dat");
        ADD_FAILURE() << "read";
    } catch (const Fly2ImportError& error) {
        EXPECT_EQ(error.kind(), Fly2ImportError::Kind::fileAccessError);
    }
}

// Input that misled the reader or never ended: each fails at once, naming the
// line at fault where there is one.
TEST_F(Fly2ReaderTest, RecordingsThatMisleadOrNeverEndFailNamingTheirLine) {
    const std::string launch = R{.id = 1}.text();
    const std::string hit = R{.id = 1, .event = 4}.text();
    std::string crOnlyLong = "Fly2 recording\rNumber of Ions to Fly = 3000\r";
    for (int id = 1; id <= 3000; ++id)
        crOnlyLong += R{.id = static_cast<double>(id)}.text() + "\r";
    // To a reader that splits at line feeds, this whole text is one line. It has to be longer than
    // the limit, because the case is about which error wins: the carriage returns must be named,
    // not the length.
    ASSERT_GT(crOnlyLong.size(), fly2MaximumLineLength);
    std::string endless = R{.id = 2}.text();
    // Each pass doubles the text and adds a comma, so the length n becomes 2n + 1. From 30
    // characters, 12 passes lead to 126975, the first length above 65536.
    while (endless.size() <= fly2MaximumLineLength)
        endless += "," + endless;
    const std::string crOnly =
        "Found a carriage return that ends a line without a line feed in line 1 of simulation file; the recording's "
        "lines must end in LF or CR LF";
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so a reader that opened the path without regard to its type would hang the test.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.dat").c_str(), 0600), 0);

    struct Case {
        std::string name;
        std::string text;           // written to run.dat ...
        std::filesystem::path path;  // ... unless another path is given
        Fly2ImportError::Kind kind;
        // 0 stands for an error that belongs to no line, as with files that are refused before a
        // line is read.
        std::int64_t line;
        std::string description;
    };
    const Case cases[] = {
        {"an event of another ion", recording({launch, launch, R{.id = 2, .event = 4}.text()}), {},
         Fly2ImportError::Kind::wrongIonID, 5, "Extracted event for wrong ion ID. (line 5)"},
        {"line ends of carriage returns alone", "Fly2 recording\rNumber of Ions to Fly = 1\r" + launch + "\r", {},
         Fly2ImportError::Kind::carriageReturnLineEnds, 1, crOnly},
        {"line ends of carriage returns alone, longer than a line may be", crOnlyLong, {},
         Fly2ImportError::Kind::carriageReturnLineEnds, 1, crOnly},
        {"a carriage return inside a record", recording({launch, "1,4\r" + hit.substr(3)}), {},
         Fly2ImportError::Kind::carriageReturnLineEnds, 4,
         "Found a carriage return that ends a line without a line feed in line 4 of simulation file; the "
         "recording's lines must end in LF or CR LF"},
        {"a line that does not end", recording({launch, endless}), {}, Fly2ImportError::Kind::lineTooLong, 4,
         "Found more than 65536 characters in line 4 of simulation file"},
        {"/dev/zero", "", "/dev/zero", Fly2ImportError::Kind::notRegularFile, 0,
         "Failed to open simulation file: it is no regular file"},
        {"a pipe without a writer", "", dir_ / "pipe.dat", Fly2ImportError::Kind::notRegularFile, 0,
         "Failed to open simulation file: it is no regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path(), c.text);
        Simulation simulation;
        try {
            // An empty path selects run.dat. For the device and the pipe, run.dat is still
            // written, with empty text, but not read.
            importBoth(simulation, c.path.empty() ? path() : c.path);
            ADD_FAILURE() << "the recording was read";
        } catch (const Fly2ImportError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.lineNumber(), c.line);
            EXPECT_EQ(error.description().toStdString(), c.description);
        }
    }

    // The longest line there may be, and carriage returns that all end a line
    // (doubled before a line feed, or last in the file), read.
    const auto simulation = read("Fly2 recording " + std::string(fly2MaximumLineLength - 15, 'x') +
                                 "\nNumber of Ions to Fly = 1\r\r\n" + launch + "\r\n" + hit + "\r");
    // "Fly2 recording " has 15 characters, so the filler brings the first line to exactly the
    // permitted length; one more would be too long.
    EXPECT_EQ(simulation->numberOfIons(), 1);
    EXPECT_EQ(simulation->ions()[0].endOfLife, EndOfLife::hitElectrode);
}

// A recording that another program cuts short or writes on between the reading
// of its header and the reading of its records fails, on either reader, saying
// that it changed, even where what is left reads as a recording of fewer ions;
// once the other program is done, the same file reads.
TEST_F(Fly2ReaderTest, ARecordingThatChangesWhileItIsReadFailsSayingSo) {
    fly2gen::Grid grid;
    // 6 * 4 * 4 + 1 = 97 ions, which gives the file records on both sides of its middle, where
    // most of the changes take place.
    grid.energies = 6;
    fly2gen::write(path(), grid, fly2gen::Setup());
    const std::vector<std::uint8_t> whole = testsupport::readFile(path());
    // Gives the offset just after the first line feed at or behind the given place. Cutting there
    // leaves whole lines, and the byte at that offset is the first of the next line. It relies on
    // there being a line feed to find; without one the result would lie past the end of the file.
    const auto lineEndAfter = [&](std::size_t at) {
        return static_cast<std::uintmax_t>(std::find(whole.begin() + static_cast<std::ptrdiff_t>(at), whole.end(),
                                                     std::uint8_t('\n')) -
                                           whole.begin() + 1);
    };
    struct Change {
        const char* name;
        std::function<void()> change;
    };
    // Growing a file with resize_file fills it with zero bytes. The last change keeps the size, so
    // only the content and the modification time can give it away.
    const Change changes[] = {
        {"cut short inside a record", [&] { std::filesystem::resize_file(path(), whole.size() / 2); }},
        {"cut short after a record", [&] { std::filesystem::resize_file(path(), lineEndAfter(whole.size() / 2)); }},
        {"emptied", [&] { std::filesystem::resize_file(path(), 0); }},
        {"written on", [&] { std::filesystem::resize_file(path(), whole.size() + 4096); }},
        {"written over with as many bytes",
         [&] {
             std::vector<std::uint8_t> other = whole;
             other[lineEndAfter(whole.size() / 2)] = '9';
             const auto before = std::filesystem::last_write_time(path());
             writeFile(path(), other);
             // The time is moved on by hand, because two writes in quick succession may get the
             // same time stamp on a file system with a coarse clock, and the outcome would then
             // depend on the machine.
             std::filesystem::last_write_time(path(), before + std::chrono::seconds(1));
         }},
    };
    struct Reader {
        const char* name;
        std::function<void(Simulation&)> import;
    };
    // The same changes go through the front-to-back reader, through pieces of 61 bytes, whose
    // borders fall all over the file, and through the default piece size.
    const Reader readers[] = {
        {"front to back", [&](Simulation& s) { importFly2Sequentially(s, path()); }},
        {"in pieces", [&](Simulation& s) { importFly2(s, path(), {}, {61, 4}); }},
        {"in large pieces", [&](Simulation& s) { importFly2(s, path()); }},
    };
    for (const Reader& reader : readers) {
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(reader.name) + ", " + c.name);
            writeFile(path(), whole);
            // The file is written before the hook is set, and the hook makes the change in the
            // middle of the import. As a scoped object it ends with this pass of the loop, so it
            // does not touch the next file or the undisturbed reading at the end.
            ScopedBeforeFly2Read hook([&](const std::filesystem::path&) { c.change(); });
            Simulation simulation;
            try {
                reader.import(simulation);
                ADD_FAILURE() << "read " << simulation.numberOfIons() << " ions";
            } catch (const Fly2ImportError& error) {
                EXPECT_EQ(error.kind(), Fly2ImportError::Kind::changedWhileRead);
                EXPECT_EQ(error.description().toStdString(),
                          "Failed to read simulation file: it changed while it was being read. Try again once the "
                          "program that writes it is done.");
            }
        }
        // Taken away while it is read: the reading says so, not that it changed.
        for (const auto& [name, takeAway] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
                 {"deleted", [&] { std::filesystem::remove(path()); }},
                 {"moved away", [&] { std::filesystem::rename(path(), path().string() + ".moved"); }}}) {
            SCOPED_TRACE(std::string(reader.name) + ", " + name);
            writeFile(path(), whole);
            // Removing or renaming the file needs its own kind of error, removedWhileRead, since
            // trying again later would not help as it does after a change.
            ScopedBeforeFly2Read hook([&](const std::filesystem::path&) { takeAway(); });
            Simulation simulation;
            try {
                reader.import(simulation);
                ADD_FAILURE() << "read " << simulation.numberOfIons() << " ions";
            } catch (const Fly2ImportError& error) {
                EXPECT_EQ(error.kind(), Fly2ImportError::Kind::removedWhileRead);
                EXPECT_EQ(error.description().toStdString(),
                          "Failed to read simulation file: it was deleted or moved away while it was being read.");
            }
        }
        // The last pass above moved the file away, so it has to be written again. With no hook in
        // place, the same reader must now deliver all 97 ions.
        writeFile(path(), whole);
        Simulation simulation;
        reader.import(simulation);
        EXPECT_EQ(simulation.numberOfIons(), static_cast<std::int64_t>(grid.energies * 4 * 4 + 1));
    }
}

// A piece keeps no more lines than records of the shortest kind would give; the
// lines of a few bytes past that are read in order after the piece's others.
TEST_F(Fly2ReaderTest, RunsOfShortLinesReadAsFrontToBack) {
    const auto run = [](const std::string& line) {
        std::string text;
        for (int k = 0; k < 600; ++k) text += line + "\n";
        return text;
    };
    const std::string launch1 = R{.id = 1}.text() + "\n", hit1 = R{.id = 1, .event = 4, .x = 300}.text() + "\n";
    const std::string launch2 = R{.id = 2, .energy = 3}.text() + "\n";
    const std::string head = "Fly2 recording\nNumber of Ions to Fly = 2\n";

    // "-", "x", blanks and empty lines hold no number, so they give no record and may stand
    // between a launch and its end event without disturbing either.
    const auto simulation = read(head + launch1 + run("-") + hit1 + run("x") + run("") + launch2 + run("  "));
    ASSERT_EQ(simulation->numberOfIons(), 2);
    EXPECT_EQ(simulation->ions()[0].impactPosition[0], 300.0f);
    EXPECT_EQ(simulation->ions()[1].launchEnergy, 3.0f);

    struct Case {
        std::string name;
        std::string text;
        Fly2ImportError::Kind kind;
        std::int64_t line;
    };
    const Case cases[] = {
        {"lines of one number", head + launch1 + run("1"), Fly2ImportError::Kind::malformedRecord, 4},
        {"a short record after short lines", head + launch1 + run("-") + "1,4\n" + hit1,
         Fly2ImportError::Kind::malformedRecord, 604},
        {"a carriage return after short lines", head + launch1 + run("-") + "1,4\r" + hit1,
         Fly2ImportError::Kind::carriageReturnLineEnds, 604},
        {"an event of another ion after short lines", head + launch1 + run("") + R{.id = 2, .event = 4}.text(),
         Fly2ImportError::Kind::wrongIonID, 604},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fly2ImportError error = failure(c.text);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.lineNumber(), c.line);
    }
}

TEST_F(Fly2ReaderTest, WhatWasReadBeforeAFailingRecordStays) {
    // The import adds to the simulation as it goes and does not roll back. Ion 2 stays although
    // the failing record is its own, while ion 3 comes after it and is not read, hence two ions.
    Simulation simulation;
    failure(recording({
                R{.id = 1, .mass = 40}.text(),
                R{.id = 1, .event = 1024, .x = 150}.text(),
                R{.id = 2}.text(),
                R{.id = 2, .event = 64}.text(),
                R{.id = 3}.text(),
            }),
            &simulation);
    EXPECT_EQ(simulation.numberOfIons(), 2);
    EXPECT_EQ(simulation.mass, 40.0f);
    EXPECT_EQ(simulation.xPlanePosition, 150.0f);
    EXPECT_EQ(simulation.ions()[0].xPlaneCrossingPoint.size(), 2u);
}

TEST_F(Fly2ReaderTest, DamagedRecordingsReadOrFailWithAnImportError) {
    fly2gen::Grid grid;
    grid.energies = 1;
    fly2gen::Setup setup;
    setup.xPlane = 150;
    setup.timeLimit = 8.5;
    fly2gen::write(path(), grid, setup);
    const std::vector<std::uint8_t> original = testsupport::readFile(path());
    // Mostly characters that mean something to the reader, such as separators, quotes, line ends
    // and parts of numbers, along with a zero byte and a byte outside ASCII. They hit the edge
    // cases far more often than random bytes would.
    const char inserts[] = {',', '"', '\r', '\n', ' ', '-', 'e', '.', 'x', '9', '\0', '\xB5'};
    XorShift32 next{88172645u};
    int failures = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> bytes = original;
        // The bound is drawn again on every pass. The first change takes place in any case, the
        // second follows with a chance of 3 in 4, the third then with 1 in 2 and the fourth with 1
        // in 4, so each recording gets one to four changes.
        for (int k = 0; k < 1 + static_cast<int>(next() % 4); ++k) {
            const std::size_t at = next() % bytes.size();
            switch (next() % 4) {
                case 0:
                    bytes[at] = static_cast<std::uint8_t>(next());
                    break;
                case 1:
                    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), inserts[next() % sizeof inserts]);
                    break;
                case 2:
                    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                default:
                    bytes.resize(at);
                    break;
            }
            // Keeps the file from becoming empty after a cut at 0, because the next change takes a
            // remainder by bytes.size().
            if (bytes.empty()) bytes.push_back('1');
        }
        testsupport::writeFile(path(), bytes);
        Simulation simulation;
        try {
            importBoth(simulation, path());
            // A recording that reads must have given at least one ion, since one without ions has
            // to fail with noIons.
            EXPECT_GT(simulation.numberOfIons(), 0);
        } catch (const Fly2ImportError&) {
            // Only import errors are counted. Any other exception leaves the loop and fails the
            // test, and the check at the end makes sure that the damage did lead to some failures.
            ++failures;
        }
    }
    EXPECT_GT(failures, 0);
}

TEST_F(Fly2ReaderTest, TheRecordedDirectionsAreLoggedAtDebugLevel) {
    // Has to be in place before the import so that the entries are collected.
    testsupport::AppLogCapture log;
    Simulation simulation;
    writeFile(path(), recording({
        R{.id = 1}.text(),
        R{.id = 2, .vx = 2, .energy = 1}.text(),
        R{.id = 2, .event = 4, .vx = 0, .vy = 4}.text(),
    }));
    // Calls one reader directly, as the test expects exactly two entries, one for each direction,
    // from a single import.
    importFly2(simulation, path());
    const std::vector<logging::LogEntry> entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, "default");
    EXPECT_NE(entries[0].text.find("importFly2(from:progress:):"), std::string::npos);
    EXPECT_NE(entries[0].text.find(" normal launch direction is (hopefully) [1.0, 0.0, 0.0]"), std::string::npos);
    // The impact velocity (0, 4, 0) becomes (0, 1, 0) and is then reversed. Unlike the float
    // comparisons in the other tests, the text shows the sign of the zeros, so "-0.0" is part of
    // what is expected.
    EXPECT_NE(entries[1].text.find(" normal sensor direction is (hopefully) [-0.0, -1.0, -0.0]"), std::string::npos);
}

}  // namespace
}  // namespace corvelian
