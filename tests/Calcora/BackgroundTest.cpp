/*
 * Exercises the background model of a trace: evaluating and subtracting it, fitting it, editing
 * its user points, and storing it in two formats. Model codes 0 to 3 decide which of the stored
 * values take part, and most tests set a code together with its arrays and then compare exact
 * floats. Failures are checked twice over, by error code and by the state left behind, since a
 * refused call must not leave data half changed. The two storage formats differ in key names and
 * in how they treat absent arrays and bad values, so each has its own tests. Log checks go through
 * the shared background logger, which a scoped helper alters and restores.
 */
#include "Calcora/Background.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "Calcora/BackgroundCoding.h"
#include "Calcora/Filter/DenoisingFilter.h"
#include "Calcora/Lasso.h"
#include "platform/ArchivedObject.h"
#include "platform/BinaryPropertyListReader.h"
#include "platform/BinaryPropertyListWriter.h"
#include "platform/CocoaError.h"
#include "support/OutputCapture.h"

namespace calcora {
namespace {

using Code = Background::Error::Code;
using platform::Array;
using platform::Dictionary;
using platform::Value;

// The background logger's entries ("<level> <message>") while it lives, with
// debug entries admitted.
class BackgroundLog {
public:
    // The current level is read in the initialiser list, before set_level changes it, so the
    // destructor can put it back. The sink keeps the last 64 entries and drops older ones.
    BackgroundLog()
        : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)), level_(Background::logger().level()) {
        sink_->set_pattern("%l %v");
        Background::logger().sinks().push_back(sink_);
        Background::logger().set_level(spdlog::level::debug);
    }
    // Removes just this object's sink, leaving others in place. The logger's sink list is edited
    // without a lock, so nothing may log from another thread while one of these objects is created
    // or destroyed.
    ~BackgroundLog() {
        auto& sinks = Background::logger().sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
        Background::logger().set_level(level_);
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> out = sink_->last_formatted();
        for (auto& line : out) {
            // The formatter ends each entry with the platform's line ending; stripping it lets
            // tests compare against plain strings.
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
        }
        return out;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    spdlog::level::level_enum level_;
};

// Runs the call and returns the code of the Background::Error it throws. Other exception types
// pass through and fail the test by themselves. If nothing is thrown, the recorded failure is what
// counts: the returned code is a filler that could equal the expected one.
Code errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Background::Error& e) {
        return e.code();
    }
    ADD_FAILURE() << "no background error";
    return Code::undefinedUserModel;
}

TEST(Background, DefaultsAndTheFourModels) {
    const Background fresh;
    EXPECT_EQ(fresh.model(), 1);
    EXPECT_EQ(fresh.flatModel(), 0.0f);
    EXPECT_EQ(fresh.pellamTau(), 0.001f);
    EXPECT_EQ(fresh.pellamLambda(), 0.9995f);
    EXPECT_FALSE(fresh.userModelTime() || fresh.userModelAmplitude() || fresh.pellamModelAmplitude() ||
                 fresh.pellamModelKnots());

    const std::vector<double> times{1, 2, 3, 4};
    const std::vector<float> data{10, 20, 30, 40};
    struct Case {
        const char* what;
        std::function<void(Background&)> set;
        float valueAt3;
        std::vector<float> subtracted;
    };
    // Codes 0 and 7 ignore the flat value even though it is set. The user table maps each time to
    // itself, so time 3 is interpolated between the points at 2 and 4 and gives 3, and the data
    // loses 1, 2, 3 and 4. A fitted model has no value by time, hence 0, and is subtracted by
    // sample index.
    const std::vector<Case> cases{
        {"new", [](Background&) {}, 0.0f, data},
        {"flat", [](Background& b) { b.setFlatModel(2.5f); }, 2.5f, {7.5f, 17.5f, 27.5f, 37.5f}},
        {"none", [](Background& b) { b.setModel(0), b.setFlatModel(2.5f); }, 0.0f, data},
        {"code 7", [](Background& b) { b.setModel(7), b.setFlatModel(2.5f); }, 0.0f, data},
        {"user",
         [](Background& b) {
             b.setModel(Background::Model::user);
             b.setUserModelTime(std::vector<float>{1, 2, 4});
             b.setUserModelAmplitude(std::vector<float>{1, 2, 4});
         },
         3.0f, {9, 18, 27, 36}},
        {"fitted",
         [](Background& b) {
             b.setModel(Background::Model::pellam);
             // Five amplitudes for four samples: a longer fitted array is accepted and its tail
             // ignored, while a shorter one is refused in the next test.
             b.setPellamModelAmplitude(std::vector<float>{1, 2, 3, 4, 5});
         },
         0.0f, {9, 18, 27, 36}},
        {"fitted without its array", [](Background& b) { b.setModel(3); }, 0.0f, data},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Background b;
        c.set(b);
        EXPECT_EQ(b.valueAtTime(3.0), c.valueAt3);
        EXPECT_EQ(b.subtracted(times, data), c.subtracted);
        std::vector<float> inPlace = data;
        b.subtract(times, inPlace);
        EXPECT_EQ(inPlace, c.subtracted);
    }
}

TEST(Background, BrokenLimitsAreRefusedAndLeaveTheDataAlone) {
    const std::vector<float> data{10, 20, 30};
    struct Case {
        const char* what;
        std::function<void(Background&)> set;
        std::vector<double> times;
        Code code;
    };
    // A user model needs both tables, at least two points and equal lengths; anything less counts
    // as undefined. The last two cases have usable models but too few entries for three samples.
    // The fitted case passes no times at all, so its error can come from the amplitude array
    // alone.
    const std::vector<Case> cases{
        {"user amplitudes absent", [](Background& b) { b.setModel(2), b.setUserModelTime(std::vector<float>{1, 2}); },
         {1, 2, 3}, Code::undefinedUserModel},
        {"one user point",
         [](Background& b) {
             b.setModel(2), b.setUserModelTime(std::vector<float>{1}), b.setUserModelAmplitude(std::vector<float>{5});
         },
         {1, 2, 3}, Code::undefinedUserModel},
        {"user tables of unequal length",
         [](Background& b) {
             b.setModel(2), b.setUserModelTime(std::vector<float>{1, 2, 3});
             b.setUserModelAmplitude(std::vector<float>{5, 6});
         },
         {1, 2, 3}, Code::undefinedUserModel},
        {"fewer times than data",
         [](Background& b) {
             b.setModel(2), b.setUserModelTime(std::vector<float>{1, 2}), b.setUserModelAmplitude(std::vector<float>{5, 6});
         },
         {1, 2}, Code::indexOutOfBounds},
        {"fitted array shorter than the data",
         [](Background& b) { b.setModel(3), b.setPellamModelAmplitude(std::vector<float>{1, 2}); }, {}, Code::indexOutOfBounds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Background b;
        c.set(b);
        std::vector<float> inPlace = data;
        EXPECT_EQ(errorOf([&] { b.subtract(c.times, inPlace); }), c.code);
        // The data must be untouched after the throw, so lengths have to be checked before the
        // first sample is written.
        EXPECT_EQ(inPlace, data);
        EXPECT_EQ(errorOf([&] { b.subtracted(c.times, data); }), c.code);
        // Evaluating an undefined user model gives 0 where subtracting it throws.
        if (c.code == Code::undefinedUserModel) {
            EXPECT_EQ(b.valueAtTime(1.5), 0.0f);
        }
    }
}

TEST(Background, FitStoresTheSplineOfTheFilteredData) {
    struct Case {
        std::vector<float> data;
        bool filtered;
    };
    std::vector<float> longer(64);
    for (std::size_t i = 0; i < longer.size(); ++i)
        longer[i] = 1.0f + 0.01f * static_cast<float>(i) + (i % 7 == 0 ? 0.3f : 0.0f);
    // Lengths 3 and 4 sit on either side of the limit for wavelet filtering: three samples go to
    // the spline fit as they are, four are filtered first.
    for (const auto& c : {Case{{1.0f, 2.0f, 1.5f}, false}, Case{{1.0f, 2.0f, 1.5f, 1.2f}, true}, Case{longer, true}}) {
        SCOPED_TRACE(c.data.size());
        Background b;
        // Set beforehand to show that a fit leaves existing knots alone while it replaces the
        // model code, tau, lambda and amplitudes.
        b.setPellamModelKnots(std::vector<float>{0.25f, 0.5f});
        testsupport::captureOutput();
        b.fitPellamModel(c.data, WlWaveletType::symmlet, 8, WlThresholding::visu, 1, 1.0f, 0.05f, 0.25f);
        testsupport::capturedOutput();
        // Repeats the steps the fit is expected to take, with the same wavelet settings, so the
        // stored amplitudes can be compared exactly instead of within a tolerance.
        const std::vector<float> input =
            c.filtered ? waveletFilter(c.data, 1, WlThresholding::visu, WlWaveletType::symmlet, 8, 1.0f) : c.data;
        testsupport::captureOutput();
        const auto expected = splineLassoFit(input, 3, 40, 0.05f, 0.9995f);
        testsupport::capturedOutput();
        EXPECT_EQ(b.model(), 3);
        EXPECT_EQ(b.pellamTau(), 0.05f);
        EXPECT_EQ(b.pellamLambda(), 0.25f);
        EXPECT_EQ(b.pellamModelKnots(), (std::vector<float>{0.25f, 0.5f}));
        ASSERT_TRUE(b.pellamModelAmplitude());
        EXPECT_EQ(*b.pellamModelAmplitude(), expected);
        EXPECT_EQ(b.pellamModelAmplitude()->size(), c.data.size());
    }
}

TEST(Background, AFitWithoutAnySolutionChangesNothing) {
    // With NaN in every sample no candidate solution can be chosen. The fit must then report this
    // through one error entry and keep the previous model, here flat with value 4, rather than
    // switch to a fitted model without amplitudes.
    std::vector<float> data(3, std::nanf(""));
    Background b;
    b.setFlatModel(4.0f);
    const BackgroundLog log;
    testsupport::captureOutput();
    b.fitPellamModel(data, WlWaveletType::haar, 0, WlThresholding::visu, 1, 1.0f, 0.001f, 0.9995f);
    testsupport::capturedOutput();
    EXPECT_EQ(b.model(), 1);
    EXPECT_EQ(b.flatModel(), 4.0f);
    EXPECT_FALSE(b.pellamModelAmplitude());
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    // Tests for a prefix: rfind with position 0 matches only at the start. This fixes the level of
    // the entry and leaves its wording free.
    EXPECT_EQ(entries[0].rfind("error ", 0), 0u) << entries[0];
}

// A smooth baseline with Gaussian peaks and noise σ: the fitted background
// stays within 4σ of the baseline away from the peaks and passes under them.
// The wavelet filter treats the trace as periodic, so the baseline ends where
// it starts.
TEST(Background, FittedBackgroundFollowsTheBaselineAndPassesUnderThePeaks) {
    constexpr std::size_t n = 2048;
    constexpr double sigma = 0.02;
    // The fixed seed makes the noise repeatable on a given standard library. The generator's
    // sequence is standardised but the normal distribution's algorithm is not, so the samples can
    // differ between libraries, and the bounds below must leave room for that.
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, sigma);
    // Each entry is height, centre and width, with centre and width in units of the 0 to 1 time
    // axis.
    const std::vector<std::array<double, 3>> peaks{{3.0, 0.2, 0.004}, {5.0, 0.45, 0.006}, {2.0, 0.75, 0.003}};
    std::vector<float> data(n), baseline(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Dividing by n - 1 makes t reach exactly 1 at the last sample, where the baseline returns
        // to its starting value of 1.4.
        const double t = static_cast<double>(i) / (n - 1);
        baseline[i] = static_cast<float>(1.2 + 0.4 * std::sin(2.0 * M_PI * t) + 0.2 * std::cos(4.0 * M_PI * t));
        double y = baseline[i];
        for (const auto& [a, m, s] : peaks)
            y += a * std::exp(-0.5 * std::pow((t - m) / s, 2));
        data[i] = static_cast<float>(y + noise(rng));
    }
    Background b;
    testsupport::captureOutput();
    b.fitPellamModel(data, WlWaveletType::symmlet, 8, WlThresholding::levelVisu, 7, 1.0f, 0.001f, 0.9995f);
    testsupport::capturedOutput();
    ASSERT_TRUE(b.pellamModelAmplitude());
    const std::vector<float>& fitted = *b.pellamModelAmplitude();
    ASSERT_EQ(fitted.size(), n);
    double worst = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / (n - 1);
        // At six widths from its centre a peak has fallen to exp(-18) of its height, under 1e-7
        // even for the tallest, so the samples that remain hold baseline and noise alone.
        const bool nearPeak = std::any_of(peaks.begin(), peaks.end(),
                                          [t](const auto& p) { return std::abs(t - p[1]) < 6.0 * p[2]; });
        if (!nearPeak) worst = std::max(worst, std::abs(static_cast<double>(fitted[i]) - baseline[i]));
    }
    EXPECT_LT(worst, 4.0 * sigma);
    for (const auto& [a, m, s] : peaks) {
        // Turns the centre into the nearest sample: 0.2 * 2047 = 409.4 gives index 409. The check
        // is one-sided. It allows 0.08 above the baseline, far below the peak heights of 2 to 5,
        // so a fit that climbs into a peak fails.
        const auto i = static_cast<std::size_t>(std::lround(m * (n - 1)));
        EXPECT_LT(fitted[i], baseline[i] + 4.0 * sigma) << m;
    }
    // Empty times are fine here because a fitted model is subtracted by index.
    const auto subtracted = b.subtracted({}, data);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(subtracted[i], data[i] - fitted[i]);
}

TEST(Background, AddingUserPointsKeepsTimeOrder) {
    struct Case {
        double time;
        std::int64_t index;
        std::vector<float> times;
    };
    // Repeated times are kept, and their place depends on where they fall. A second 2 goes after
    // the existing one, at index 2, while a second 4 goes before the last point, also at index 2.
    // The time list looks the same either way, so the amplitude check at the returned index is
    // what tells the positions apart.
    for (const auto& c : {Case{0.5, 0, {0.5f, 1, 2, 4}}, Case{3, 2, {1, 2, 3, 4}}, Case{9, 3, {1, 2, 4, 9}},
                          Case{2, 2, {1, 2, 2, 4}}, Case{4, 2, {1, 2, 4, 4}}}) {
        SCOPED_TRACE(c.time);
        Background b({1, 2, 4}, {10, 20, 40});
        EXPECT_EQ(b.addUserPoint({c.time, 7}), c.index);
        EXPECT_EQ(b.userModelTime(), c.times);
        EXPECT_EQ((*b.userModelAmplitude())[static_cast<std::size_t>(c.index)], 7.0f);
        EXPECT_EQ(b.userPointCount(), 4);
    }

    // Present but empty tables form a valid user model that can receive its first point. Absent
    // tables, tested next, do not.
    Background empty({}, {});
    EXPECT_EQ(empty.addUserPoint({5e-6, 2}), 0);
    EXPECT_EQ(empty.userModelTime(), std::vector<float>{5e-6f});
    EXPECT_EQ(empty.userModelAmplitude(), std::vector<float>{2.0f});

    Background absent;
    {
        const BackgroundLog log;
        EXPECT_EQ(errorOf([&] { absent.addUserPoint({5e-6, 2}); }), Code::undefinedUserModel);
        EXPECT_EQ(log.entries(), std::vector<std::string>{"error User model undefined"});
    }
    EXPECT_EQ(absent.userPointCount(), 0);

    Background b({1, 2, 4}, {10, 20, 40});
    // The first refusal is for a point without an amplitude, the second for tables whose lengths
    // have drifted apart, three times against one amplitude. Neither may insert the time before
    // noticing, which the last check confirms.
    EXPECT_EQ(errorOf([&] { b.addUserPoint({3}); }), Code::indexOutOfBounds);
    b.setUserModelAmplitude(std::vector<float>{10});
    EXPECT_EQ(errorOf([&] { b.addUserPoint({3, 1}); }), Code::indexOutOfBounds);
    EXPECT_EQ(b.userModelTime(), (std::vector<float>{1, 2, 4}));
}

TEST(Background, NearestUserPointAndItsDebugLines) {
    struct Case {
        double time;
        std::int64_t index;
        const char* line;
    };
    // The line shows times multiplied by 1e6 and, in brackets, the two neighbouring points, or the
    // last two when the time lies past the end. Before the first point the line says -1 while the
    // method returns 0. At 3.0, midway between 2 and 4, the earlier index wins. The messages start
    // with one or two spaces of their own, so the spacing in these strings is significant.
    const std::vector<Case> cases{
        {0.5, 0, "debug   time: 500000.0 -> index: -1 [1000000.0, 2000000.0]"},
        {2.9, 1, "debug  time: 2900000.0 -> index: 1 [2000000.0, 4000000.0]"},
        {3.1, 2, "debug  time: 3100000.0 -> index: 2 [2000000.0, 4000000.0]"},
        {3.0, 1, "debug  time: 3000000.0 -> index: 1 [2000000.0, 4000000.0]"},
        {4.0, 2, "debug  time: 4000000.0 -> index: 2 [2000000.0, 4000000.0]"},
        {9.0, 2, "debug  time: 9000000.0 -> index: 2 [2000000.0, 4000000.0]"},
    };
    const Background b({1, 2, 4}, {10, 20, 40});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // A new log for each case starts empty, so comparing the whole list also proves that
        // exactly one line was written.
        const BackgroundLog log;
        EXPECT_EQ(b.nearestUserPointIndex(c.time), c.index);
        EXPECT_EQ(log.entries(), std::vector<std::string>{c.line});
    }
    // One point: lines A and B name it alone.
    const Background one({1}, {10});
    for (const auto& [time, line] : {std::pair{0.5, "debug   time: 500000.0 -> index: -1 [1000000.0]"},
                                     std::pair{2.0, "debug  time: 2000000.0 -> index: 0 [1000000.0]"}}) {
        const BackgroundLog log;
        EXPECT_EQ(one.nearestUserPointIndex(time), 0);
        EXPECT_EQ(log.entries(), std::vector<std::string>{line});
    }
    // An empty user model has no nearest point and returns nothing; an undefined one throws and
    // logs.
    EXPECT_FALSE(Background({}, {}).nearestUserPointIndex(1.0));
    const BackgroundLog log;
    EXPECT_EQ(errorOf([] { Background().nearestUserPointIndex(1.0); }), Code::undefinedUserModel);
    EXPECT_EQ(log.entries(), std::vector<std::string>{"error User model undefined"});
}

TEST(Background, RemovingAndUpdatingUserPoints) {
    Background b({1, 2, 4}, {10, 20, 40});
    // Removal takes the point nearest to the given time, not an exact match: 3.1 is closer to 4
    // than to 2, so the last point goes from both tables.
    b.removeUserPoint(3.1);
    EXPECT_EQ(b.userModelTime(), (std::vector<float>{1, 2}));
    EXPECT_EQ(b.userModelAmplitude(), (std::vector<float>{10, 20}));
    Background empty({}, {});
    empty.removeUserPoint(1.0);
    EXPECT_EQ(empty.userPointCount(), 0);
    EXPECT_EQ(errorOf([] { Background().removeUserPoint(1.0); }), Code::undefinedUserModel);

    b.updateUserPoint({1.5, 15}, 1);
    EXPECT_EQ(b.userModelTime(), (std::vector<float>{1, 1.5f}));
    EXPECT_EQ(b.userModelAmplitude(), (std::vector<float>{10, 15}));
    // Two points remain, so 2 is the first index past the end; -1 checks that a negative index is
    // caught before it is turned into an unsigned one.
    for (const std::int64_t k : {-1, 2, 100})
        EXPECT_EQ(errorOf([&] { b.updateUserPoint({3, 3}, k); }), Code::indexOutOfBounds) << k;
    EXPECT_EQ(errorOf([&] { b.updateUserPoint({3}, 0); }), Code::indexOutOfBounds);
    EXPECT_EQ(b.userModelTime(), (std::vector<float>{1, 1.5f}));
    // Times without amplitudes leave the model undefined, and that is reported even though index 0
    // exists in the time table.
    Background halfDefined;
    halfDefined.setUserModelTime(std::vector<float>{1});
    const BackgroundLog log;
    EXPECT_EQ(errorOf([&] { halfDefined.updateUserPoint({3, 3}, 0); }), Code::undefinedUserModel);
    EXPECT_EQ(log.entries(), std::vector<std::string>{"error User model undefined"});
}

// Compares the optional arrays themselves, so an absent array and an empty one count as different.
// Floats must match exactly. A new stored value has to be added here, or the copy and coding tests
// will not notice when it is lost.
void expectSameValues(const Background& a, const Background& b) {
    EXPECT_EQ(a.model(), b.model());
    EXPECT_EQ(a.flatModel(), b.flatModel());
    EXPECT_EQ(a.userModelTime(), b.userModelTime());
    EXPECT_EQ(a.userModelAmplitude(), b.userModelAmplitude());
    EXPECT_EQ(a.pellamModelAmplitude(), b.pellamModelAmplitude());
    EXPECT_EQ(a.pellamModelKnots(), b.pellamModelKnots());
    EXPECT_EQ(a.pellamTau(), b.pellamTau());
    EXPECT_EQ(a.pellamLambda(), b.pellamLambda());
}

// Every value set away from its default, arrays present (one of them empty).
std::unique_ptr<Background> fullySet() {
    auto b = std::make_unique<Background>(std::vector<float>{0.1f, 0.2f}, std::vector<float>{}, 0.25f, 0.5f);
    b->setModel(2);
    b->setFlatModel(-1.5f);
    b->setUserModelTime(std::vector<float>{1, 2, 4});
    // Values such as 1e-7f and 0.1f have no exact binary form, so a coding step that drops low
    // bits changes them and fails the exact comparison.
    b->setUserModelAmplitude(std::vector<float>{3, 2.5f, 1e-7f});
    return b;
}

TEST(Background, CopiesCarryEveryValue) {
    const auto original = fullySet();
    const auto copy = original->makeCopy();
    expectSameValues(*copy, *original);
    // Changing the copy must not reach the original, which shows that the two do not share their
    // state.
    copy->setFlatModel(9);
    EXPECT_EQ(original->flatModel(), -1.5f);
    Background target;
    target.setValues(*original);
    expectSameValues(target, *original);
}

// ---------------------------------------------------------------- secure archive

std::vector<std::uint8_t> archiveWith(const std::function<void(platform::KeyedArchiveWriter&, Dictionary&)>& fill) {
    platform::KeyedArchiveWriter writer;
    // Builds an archive around a hand-made object, so tests can store contents that the normal
    // writer would not produce. The root's number is reserved first, which lets fill add further
    // objects to the writer before the root's own dictionary is complete and set.
    const platform::Uid self = writer.reserve();
    Dictionary object;
    fill(writer, object);
    // The class entry comes after the keys from fill, the same order the regular archive shows in
    // the round-trip test.
    object.append("$class", Value::uid(writer.classDescription(BackgroundArchiving::kClassName,
                                                               {BackgroundArchiving::kClassName, "NSObject"})));
    writer.set(self, Value::dictionary(object));
    writer.setTop("root", self);
    return writer.bytes();
}

TEST(BackgroundArchive, RoundTripKeepsAbsentAndEmptyArrays) {
    const auto original = fullySet();
    const auto bytes = BackgroundArchiving::archivedData(*original);
    expectSameValues(*BackgroundArchiving::unarchived(bytes), *original);

    // Reads the raw object as well, because a round trip alone would still pass if writer and
    // reader both changed a key. Existing archives depend on these names, and the model code is
    // stored here as model1.
    const platform::KeyedArchiveReader reader(bytes);
    const Value object = reader.value(*reader.top("root"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : *object.asDictionary())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"model1", "flatModel", "userModelTime", "userModelAmplitude",
                                              "pellamModelAmplitude", "pellamModelKnots", "pellamTau",
                                              "pellamLambda", "$class"}));
    EXPECT_EQ(object.asDictionary()->find("flatModel")->kind(), platform::ValueKind::real);

    const Background fresh;
    const auto sparse = BackgroundArchiving::archivedData(fresh);
    const auto read = BackgroundArchiving::unarchived(sparse);
    expectSameValues(*read, fresh);
    const platform::KeyedArchiveReader sparseReader(sparse);
    // An absent array has no key at all in this format, whereas the keyed coding further down
    // writes a null marker for it.
    EXPECT_EQ(sparseReader.value(*sparseReader.top("root")).asDictionary()->find("userModelTime"), nullptr);
}

TEST(BackgroundArchive, TheReaderFallsBackWithTheOlderModelKey) {
    // Builds a filler that stores an out-of-range model1, which forces the reader to fall back,
    // and a separate data object under the older key.
    const auto data = [](std::vector<std::uint8_t> bytes) {
        return [bytes](platform::KeyedArchiveWriter& w, Dictionary& d) {
            d.append("model1", Value::integer(7));
            d.append("model", Value::uid(w.add(Value::data(bytes))));
        };
    };
    struct Case {
        const char* what;
        std::function<void(platform::KeyedArchiveWriter&, Dictionary&)> fill;
        std::int64_t model;
    };
    // A model1 from 0 to 3 is taken as it is, and a missing one reads as 0. Otherwise the first
    // byte of the data under model decides: {2, 9} gives 2 and empty data gives 0. If that byte is
    // no valid code, or model is missing or not data, the result is 1.
    const std::vector<Case> cases{
        {"no model1", [](auto&, auto&) {}, 0},
        {"model1 3", [](auto&, Dictionary& d) { d.append("model1", Value::integer(3)); }, 3},
        {"model1 7, data 2", data({2, 9}), 2},
        {"model1 7, empty data", data({}), 0},
        {"model1 7, data 9", data({9}), 1},
        {"model1 7, no model", [](auto&, Dictionary& d) { d.append("model1", Value::integer(7)); }, 1},
        {"model1 -1, inline data 3",
         [](auto&, Dictionary& d) {
             d.append("model1", Value::integer(-1));
             d.append("model", Value::data({3}));
         },
         3},
        {"model1 7, mutable data 2",
         [](platform::KeyedArchiveWriter& w, Dictionary& d) {
             // Mutable data is archived as a dictionary with its own class entry, not as a bare
             // data value, so the reader has to unwrap NS.data to find the byte.
             d.append("model1", Value::integer(7));
             d.append("model", Value::uid(w.add(Value::dictionary(Dictionary{
                                   {"NS.data", Value::data({2})},
                                   {"$class", Value::uid(w.classDescription("NSMutableData",
                                                                            {"NSMutableData", "NSData", "NSObject"}))},
                               }))));
         },
         2},
        {"model1 7, model a text",
         [](platform::KeyedArchiveWriter& w, Dictionary& d) {
             d.append("model1", Value::integer(7));
             d.append("model", Value::uid(w.add(Value::string("2"))));
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BackgroundArchiving::unarchived(archiveWith(c.fill))->model(), c.model);
    }
}

TEST(BackgroundArchive, MissingNumbersReadAsZeroAndDamagedArraysStayAbsent) {
    const auto read = BackgroundArchiving::unarchived(archiveWith([](platform::KeyedArchiveWriter& w, Dictionary& d) {
        d.append("model1", Value::integer(2));
        // One element that is not a number discards the whole array instead of shortening it,
        // which would shift later points against the other table. A text object and a reference to
        // a number that was never written are treated as absent too, while integers and doubles
        // are accepted and converted.
        d.append("userModelTime", Value::uid(platform::archiveArrayObject(w, {Value::float32(1), Value::string("x")})));
        d.append("userModelAmplitude", Value::uid(w.add(Value::string("x"))));
        d.append("pellamModelAmplitude", Value::uid({999}));
        d.append("pellamModelKnots", Value::uid(platform::archiveArrayObject(w, {Value::integer(3), Value::float64(0.5)})));
    }));
    EXPECT_EQ(read->model(), 2);
    // Missing numbers read as 0, not as the defaults of a new object, whose tau is 0.001.
    EXPECT_EQ(read->flatModel(), 0.0f);
    EXPECT_EQ(read->pellamTau(), 0.0f);
    EXPECT_EQ(read->pellamLambda(), 0.0f);
    EXPECT_FALSE(read->userModelTime());
    EXPECT_FALSE(read->userModelAmplitude());
    EXPECT_FALSE(read->pellamModelAmplitude());
    EXPECT_EQ(read->pellamModelKnots(), (std::vector<float>{3.0f, 0.5f}));

    // The first input stops after the format's opening letters; the second is a proper archive
    // whose root is something other than a background. Both must throw instead of returning an
    // object with default values.
    const std::vector<std::uint8_t> notAnArchive{'b', 'p', 'l', 'i', 's', 't'};
    EXPECT_THROW(BackgroundArchiving::unarchived(notAnArchive), platform::CocoaError);
    EXPECT_THROW(BackgroundArchiving::unarchived(platform::archiveRootData(std::vector<std::uint8_t>{1})),
                 platform::CocoaError);
}

// ---------------------------------------------------------------- keyed coding

TEST(BackgroundKeyed, WritesEveryKeyInOrderWithNullForAbsentArrays) {
    const Background fresh;
    const auto bytes = platform::PropertyListEncoder::encode(std::unique_ptr<Background>(fresh.makeCopy()));
    const Value tree = platform::readBinaryPropertyList(bytes);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *tree.asDictionary())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "flatModel", "userModelTime", "userModelAmplitude",
                                              "pellamModelAmplitude", "pellamModelKnots", "pellamTau",
                                              "pellamLambda"}));
    // Every key is written even when its array is absent, so the key list does not depend on the
    // contents.
    EXPECT_TRUE(tree.asDictionary()->find("userModelTime")->isNullMarker());
    EXPECT_EQ(tree.asDictionary()->find("model")->asInt64(), 1);
    const auto read = platform::PropertyListDecoder::decode<std::unique_ptr<Background>>(bytes);
    expectSameValues(*read, fresh);

    const auto full = fullySet();
    const auto fullBytes = platform::PropertyListEncoder::encode(full);
    expectSameValues(*platform::PropertyListDecoder::decode<std::unique_ptr<Background>>(fullBytes), *full);
}

TEST(BackgroundKeyed, ReadingAcceptsMissingArraysAndRefusesBadScalars) {
    // Covers both ways an array can be absent: the user times are an explicit null, while the user
    // and fitted amplitudes have no key. It also mixes 32-bit and 64-bit reals, which must both be
    // read as floats.
    const auto record = [](std::int64_t model) {
        return Dictionary{{"model", Value::integer(model)},
                          {"flatModel", Value::float32(0.5f)},
                          {"userModelTime", Value::nullMarker()},
                          {"pellamModelKnots", Value::array({Value::float32(1), Value::float64(2)})},
                          {"pellamTau", Value::float64(0.1)},
                          {"pellamLambda", Value::float32(2)}};
    };
    const auto decode = [](const Dictionary& d) {
        return platform::PropertyListDecoder::decode<std::unique_ptr<Background>>(
            platform::writeBinaryPropertyList(Value::dictionary(d)));
    };
    const auto read = decode(record(3));
    EXPECT_EQ(read->model(), 3);
    EXPECT_EQ(read->flatModel(), 0.5f);
    EXPECT_FALSE(read->userModelTime() || read->userModelAmplitude() || read->pellamModelAmplitude());
    EXPECT_EQ(read->pellamModelKnots(), (std::vector<float>{1, 2}));
    EXPECT_EQ(read->pellamTau(), 0.1f);

    // Written out with try and catch because the kind and the description are checked, not just
    // the exception type. Code 4 is an error here, while the archive reader above falls back to
    // another model for an unknown code.
    try {
        decode(record(4));
        ADD_FAILURE() << "model 4 was accepted";
    } catch (const platform::DecodingError& e) {
        EXPECT_EQ(e.kind(), platform::DecodingError::Kind::dataCorrupted);
        EXPECT_NE(e.debugDescription().find("BackgroundModel"), std::string::npos) << e.debugDescription();
    }
    // Drops one required key at a time from a record that is otherwise valid, model 1 included, so
    // the missing key is the only reason to throw.
    for (const char* key : {"model", "flatModel", "pellamTau", "pellamLambda"}) {
        Dictionary d = record(1);
        Dictionary without;
        for (const auto& [k, v] : d) {
            if (k != key) without.append(k, v);
        }
        EXPECT_THROW(decode(without), platform::DecodingError) << key;
    }
}

TEST(BackgroundKeyed, CodingKeys) {
    EXPECT_EQ(codingKeyName(BackgroundCodingKey::pellamModelKnots), "pellamModelKnots");
    EXPECT_EQ(backgroundCodingKeyFromName("flatModel"), BackgroundCodingKey::flatModel);
    // Key numbers run from 0 to 7 in the order in which the keys are written, so 7 is the last and
    // 8 is refused. The name model1 belongs to the archive format and is unknown here.
    EXPECT_EQ(backgroundCodingKeyFromInt(7), BackgroundCodingKey::pellamLambda);
    EXPECT_FALSE(backgroundCodingKeyFromInt(8));
    EXPECT_FALSE(backgroundCodingKeyFromName("model1"));
    EXPECT_EQ(Background::modelFromCode(3), Background::Model::pellam);
    EXPECT_FALSE(Background::modelFromCode(4));
}

}  // namespace
}  // namespace calcora
