/*
 * Checks how a curve is thinned out for display and how the same selection is then applied to
 * other y data. The constructor derives a stride from the number of points, the number on show and
 * the visible x range; simplify picks points by the chosen method and records the selection, and
 * apply reads it back for another y array. That order matters, because apply without an earlier
 * selection logs an error and returns its input. The remaining tests cover arrays shorter than
 * announced, methods that leave the curve unchanged, the asynchronous form and the stored form of
 * the method enum.
 */
#include "Calcora/Interpolation/SimplifyPolyline.h"
#include "Calcora/Interpolation/SimplifyPolylineCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "Calcora/LogCapture.h"
#include "platform/CocoaError.h"

using calcora::SimplifyPolyline;
using Method = SimplifyPolyline::Method;

namespace {

std::vector<double> ramp(std::size_t n) {
    std::vector<double> x(n);
    std::iota(x.begin(), x.end(), 0.0);
    return x;
}

// The amplitude grows with the index, so later peaks differ in height from earlier ones, and the
// values are the same on each call.
std::vector<float> wave(std::size_t n) {
    std::vector<float> y(n);
    for (std::size_t i = 0; i < n; ++i)
        y[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) * (1.0 + 0.01 * static_cast<double>(i)));
    return y;
}

std::vector<std::size_t> positions(std::size_t from, std::size_t step, std::size_t count) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(from + i * step);
    return out;
}

}  // namespace

// The wanted count is nShow, multiplied by xLength / xShowLength when a show length is given, then
// rounded. The stride is nPoints divided by that count, truncated and at least 1, and nCulled is
// nPoints divided by the stride. For 1000 points, 100 on show and half the range visible, 200 are
// wanted, so the stride is 5 and nCulled is 200. With 300 wanted, 3.33 truncates to 3 and nCulled
// becomes 333, more than was asked for.
TEST(SimplifyPolyline, InitialiserArithmetic) {
    struct Case {
        const char* name;
        std::int64_t nPoints, nShow;
        double xLength, xShowLength;
        std::int64_t pointsPerInterval, nCulled;
    };
    const Case cases[] = {
        {"whole range on show", 1000, 100, 10, 0, 10, 100},
        {"half the range on show doubles the points", 1000, 100, 10, 5, 5, 200},
        {"stride truncates", 1000, 300, 10, 0, 3, 333},
        {"fewer points than the display shows", 50, 100, 10, 0, 1, 50},
        {"show length equal to the x length changes nothing", 1000, 100, 10, 10, 10, 100},
        {"2.5 wanted points round up to 3", 30, 1, 5, 2, 10, 3},
        {"2.4999 wanted points round down to 2", 30, 1, 2.4999, 1, 15, 2},
        {"no points to show keeps one interval", 30, 0, 10, 0, 30, 1},
        {"a zoom that wants no point keeps one interval", 30, 1, 1, 10, 30, 1},
    };
    for (const Case& c : cases) {
        const SimplifyPolyline s(c.nPoints, c.nShow, c.xLength, c.xShowLength, 2.0f);
        EXPECT_EQ(s.pointsPerInterval(), c.pointsPerInterval) << c.name;
        EXPECT_EQ(s.nCulled(), c.nCulled) << c.name;
        EXPECT_EQ(s.method(), Method::nthPoint) << c.name;
        // Construction alone makes no selection, so there is nothing to apply yet.
        EXPECT_FALSE(s.canApply()) << c.name;
    }
    // The scale turns y differences into x units of the range on show.
    EXPECT_FLOAT_EQ(SimplifyPolyline(1000, 100, 10, 0, 2.0f).scale(), 5.0f);
    // With a show length of 4 the scale is 4 / 2 = 2; without one the whole x length counts and it
    // is 10 / 2 = 5.
    EXPECT_FLOAT_EQ(SimplifyPolyline(1000, 100, 10, 4, 2.0f).scale(), 2.0f);
}

TEST(SimplifyPolyline, NthPointKeepsEveryStrideAndApplyFollows) {
    // 1000 points with 100 on show give a stride of 10, so the kept positions are 0, 10, 20 up to
    // 990.
    SimplifyPolyline s(1000, 100, 999, 0, 2.0f);
    const auto x = ramp(1000);
    const auto y = wave(1000);
    const auto out = s.simplify(Method::nthPoint, x, y);
    ASSERT_EQ(out.x.size(), 100u);
    ASSERT_EQ(out.y.size(), 100u);
    for (std::size_t i = 0; i < 100; ++i) {
        EXPECT_EQ(out.x[i], static_cast<double>(10 * i));
        EXPECT_EQ(out.y[i], y[10 * i]);
    }
    EXPECT_TRUE(s.canApply());
    // Applying the recorded selection to the same y must reproduce what simplify returned.
    EXPECT_EQ(s.apply(y), out.y);
}

TEST(SimplifyPolyline, RadialDistanceKeepsPointsAtTheTolerance) {
    const std::vector<double> x = {1, 2, 2.5, 3, 4, 7, 9, 11, 13, 14};
    const std::vector<float> y = {1, 1, 1, 3, 4, 7, 8, 12, 13, 13};
    // x length 15 over 10 points on show: tolerance 1.5; y length 15: scale 1.
    SimplifyPolyline s(10, 10, 15, 0, 15.0f);
    // Distance is measured from the last kept point, not from the previous one. Point 1 is 1 away
    // from point 0 and goes; point 2 is exactly 1.5 away and stays. Point 4 is about 1.41 from
    // point 3 and goes. Point 9 is only 1 from point 8 but stays because it ends the curve.
    const auto out = s.simplify(Method::radialDistance, x, y);
    EXPECT_FLOAT_EQ(s.tolerance(), 1.5f);
    const std::vector<std::size_t> kept = {0, 2, 3, 5, 6, 7, 8, 9};
    EXPECT_EQ(s.keys(), kept);
    EXPECT_EQ(out.x, (std::vector<double>{1, 2.5, 3, 7, 9, 11, 13, 14}));
    EXPECT_EQ(out.y, (std::vector<float>{1, 1, 3, 7, 8, 12, 13, 13}));
    ASSERT_TRUE(s.canApply());
    // These values equal their index plus 10, so the result shows directly which positions were
    // read.
    const std::vector<float> other = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    EXPECT_EQ(s.apply(other), (std::vector<float>{10, 12, 13, 15, 16, 17, 18, 19}));
}

TEST(SimplifyPolyline, RadialDistanceKeepsTheLastPointOnce) {
    struct Case {
        const char* name;
        std::vector<double> x;
        std::vector<std::size_t> keys;
    };
    const Case cases[] = {
        {"last point kept in the walk", {0, 5, 10}, {0, 1, 2}},
        {"last point too close: appended", {0, 5, 5.5}, {0, 1, 2}},
        {"everything too close: first and last", {0, 0.1, 0.2, 0.3}, {0, 3}},
        {"one point", {0}, {0}},
    };
    for (const Case& c : cases) {
        SimplifyPolyline s(static_cast<std::int64_t>(c.x.size()), 1, 1, 0, 1.0f);
        // With y at 0 throughout, only the x differences count towards the distance.
        const std::vector<float> y(c.x.size(), 0.0f);
        const auto out = s.radialDistance(c.x, y, 1.0f, 1.0f);
        EXPECT_EQ(s.keys(), c.keys) << c.name;
        EXPECT_EQ(out.x.size(), c.keys.size()) << c.name;
    }
}

TEST(SimplifyPolyline, WindowMethodsPickEachWindowsExtreme) {
    // 10 points, 3 on show: windows of 3, the last one running to the end.
    const auto x = ramp(10);
    // The windows cover positions 0 to 2, 3 to 5 and 6 to 9. The second holds -7, 2 and 0, so the
    // plain maximum is 2 at position 4 and the largest magnitude is -7 at position 3.
    const std::vector<float> y = {1, 4, 4, -7, 2, 0, 3, 1, -2, 5};
    struct Case {
        Method method;
        std::vector<std::size_t> keys;
    };
    const Case cases[] = {
        {Method::maxInWindow, {1, 4, 9}},          // the first of equal maxima
        {Method::absoluteMaxInWindow, {1, 3, 9}},  // magnitude: -7 wins
    };
    for (const Case& c : cases) {
        SimplifyPolyline s(10, 3, 9, 0, 12.0f);
        ASSERT_EQ(s.pointsPerInterval(), 3);
        const auto out = s.simplify(c.method, x, y);
        EXPECT_EQ(s.keys(), c.keys);
        // The x values are the starts of the windows, not the places where the extremes were
        // found, so both methods give the same x.
        EXPECT_EQ(out.x, (std::vector<double>{0, 3, 6}));
        std::vector<float> expected;
        // The expected y are the original signed values: the absolute method returns -7, not 7.
        for (std::size_t k : c.keys)
            expected.push_back(y[k]);
        EXPECT_EQ(out.y, expected);
        EXPECT_EQ(s.apply(y), expected);
    }
}

TEST(SimplifyPolyline, WindowMethodsWithStrideOneReturnTheCurve) {
    const auto x = ramp(50);
    const auto y = wave(50);
    for (const Method method : {Method::maxInWindow, Method::absoluteMaxInWindow}) {
        SimplifyPolyline s(50, 100, 49, 0, 2.0f);
        // 50 points are fewer than the 100 on show, so the stride falls back to 1 and there is
        // nothing to thin out.
        ASSERT_EQ(s.pointsPerInterval(), 1);
        const auto out = s.simplify(method, x, y);
        EXPECT_EQ(out.x, x);
        EXPECT_EQ(out.y, y);
        EXPECT_EQ(s.apply(y), y) << "apply after a window method of stride 1 returns the data";
    }
    // maxInWindow cuts a longer y to x's length; the absolute form does not.
    auto longer = y;
    // y now has 51 values against 50 in x.
    longer.push_back(9.0f);
    SimplifyPolyline s(50, 100, 49, 0, 2.0f);
    EXPECT_EQ(s.simplify(Method::maxInWindow, x, longer).y.size(), 50u);
    EXPECT_EQ(s.simplify(Method::absoluteMaxInWindow, x, longer).y.size(), 51u);
}

TEST(SimplifyPolyline, ShortArraysAreNeverReadPastTheirEnd) {
    // The curve was announced with 100 points but only 25 come.
    const auto x = ramp(25);
    const auto y = wave(25);
    for (const Method method : {Method::nthPoint, Method::maxInWindow, Method::absoluteMaxInWindow}) {
        // The stride of 10 comes from the announced 100 points, so in 25 values only positions 0,
        // 10 and 20 exist as window starts.
        SimplifyPolyline s(100, 10, 99, 0, 2.0f);
        const auto out = s.simplify(method, x, y);
        EXPECT_EQ(out.x, (std::vector<double>{0, 10, 20}));
        EXPECT_EQ(out.y.size(), 3u);
        EXPECT_EQ(s.apply(y), out.y);
        // Only the first selected position can lie within four values: nthPoint selects 0, while
        // both window methods select 4, the peak of the first window, which is already outside.
        // Positions beyond the array are left out of the result.
        EXPECT_LE(s.apply(std::vector<float>(4, 1.0f)).size(), 1u);
    }
    SimplifyPolyline s(100, 10, 99, 0, 2.0f);
    // Only the first 3 points have both an x and a y. The tolerance is 99 / 10 = 9.9, so they are
    // all too close together and just the first and last remain.
    EXPECT_EQ(s.simplify(Method::radialDistance, x, std::vector<float>(3, 0.0f)).x.size(), 2u);
    EXPECT_TRUE(s.simplify(Method::radialDistance, {}, {}).x.empty());
}

TEST(SimplifyPolyline, ApplyBeforeSimplifyLogsAndReturnsItsInput) {
    // The capture has to exist before the calls whose messages it is to collect.
    calcoratest::LogCapture log;
    SimplifyPolyline s(1000, 100, 10, 0, 2.0f);
    const auto y = wave(20);
    EXPECT_EQ(s.apply(y), y);
    EXPECT_EQ(s.apply(y), y);
    const auto errors = log.withFlag(calcora::log::Error);
    // Two calls give two messages, so the error is reported on each call and not just the first.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].message, "SimplifyPolyline.apply: You need to simplify the polyline first!");
}

TEST(SimplifyPolyline, MethodsWithoutAWorkerLeaveTheCurveAndTheSelection) {
    const auto x = ramp(1000);
    const auto y = wave(1000);
    // For these methods simplify hands back its input and makes no selection of its own.
    for (const Method method : {Method::douglasPeucker, Method::lang, Method::opheim, Method::reumannWitkam}) {
        calcoratest::LogCapture log;
        SimplifyPolyline s(1000, 100, 999, 0, 2.0f);
        const auto out = s.simplify(method, x, y);
        EXPECT_EQ(out.x, x);
        EXPECT_EQ(out.y, y);
        EXPECT_EQ(s.apply(y), y);
        EXPECT_EQ(log.withFlag(calcora::log::Error).size(), 1u) << "no earlier method made a selection";

        // After a selection the unchanged data still comes back, without a message.
        SimplifyPolyline t(1000, 100, 999, 0, 2.0f);
        // This selection must not leak into the later apply: after the second simplify, the full
        // 1000 values come back rather than the 100 window maxima.
        t.simplify(Method::maxInWindow, x, y);
        t.simplify(method, x, y);
        EXPECT_EQ(t.apply(y), y);
        // The one error is still that of the first object above, since both objects write to the
        // same capture.
        EXPECT_EQ(log.withFlag(calcora::log::Error).size(), 1u);
    }
}

TEST(SimplifyPolyline, AsyncFormGivesTheSameSelection) {
    const auto x = ramp(1000);
    const auto y = wave(1000);
    // Two separate objects are needed because simplify records its selection in the object; with a
    // single one, the second run would overwrite the keys being compared.
    SimplifyPolyline a(1000, 100, 999, 0, 2.0f), b(1000, 100, 999, 0, 2.0f);
    const auto direct = a.simplify(Method::absoluteMaxInWindow, x, y);
    // get waits for the work to finish, so the keys of b are read only after they have been
    // written.
    const auto later = b.simplifyAsync(Method::absoluteMaxInWindow, x, y).get();
    EXPECT_EQ(later.x, direct.x);
    EXPECT_EQ(later.y, direct.y);
    EXPECT_EQ(b.keys(), a.keys());
}

TEST(SimplifyPolyline, MethodRawValuesDescriptionsAndStoredForm) {
    // A raw value outside the enum, on either side, gives an empty optional instead of an invalid
    // method.
    EXPECT_FALSE(SimplifyPolyline::methodFromRawValue(8));
    EXPECT_FALSE(SimplifyPolyline::methodFromRawValue(-1));
    EXPECT_EQ(SimplifyPolyline::methodFromRawValue(5), Method::nthPoint);
    EXPECT_STREQ(SimplifyPolyline::description(Method::lang), "Lang's method");
    EXPECT_STREQ(SimplifyPolyline::description(Method::absoluteMaxInWindow), "Absolute max. in window");

    const std::vector<Method> stored = {Method::radialDistance, Method::absoluteMaxInWindow};
    const auto bytes = platform::PropertyListEncoder::encode(stored);
    EXPECT_EQ(platform::PropertyListDecoder::decode<std::vector<Method>>(bytes), stored);
    // A method is stored as its integer raw value, so a list holding the Int64 value 8 has the
    // right shape and decoding fails on the value alone.
    const auto invalid = platform::PropertyListEncoder::encode(std::vector<std::int64_t>{8});
    try {
        platform::PropertyListDecoder::decode<std::vector<Method>>(invalid);
        // Reached only if decoding accepts the value.
        FAIL() << "8 is no method";
    } catch (const platform::DecodingError& e) {
        EXPECT_EQ(e.kind(), platform::DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(e.debugDescription(), "Cannot initialize SimplifyPolyline.Method from invalid Int64 value 8");
    }
}
