#include "Calcora/RootFinding.h"
#include "support/OutputCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace calcora {
namespace {

// scipy.optimize.brentq(lambda x: x*x - 2, 0, 2, xtol=1e-12) = 1.4142135623730951
TEST(RootFinding, ZbrentFindsTheRootToTheTolerance) {
    int calls = 0;
    const auto root = zbrent(
        [&](double x) {
            ++calls;
            return x * x - 2.0;
        },
        0.0, 2.0, 1e-12);
    ASSERT_TRUE(root.has_value());
    EXPECT_NEAR(*root, 1.4142135623730951, 1e-12);
    EXPECT_LT(calls, 20);

    // A cubic with a root at 0.25 inside a wide, lopsided interval.
    const auto cubic = zbrent([](double x) { return (x - 0.25) * (x * x + 1.0); }, -10.0, 1.0, 1e-14);
    ASSERT_TRUE(cubic.has_value());
    EXPECT_NEAR(*cubic, 0.25, 1e-14);
}

TEST(RootFinding, ZbrentReturnsAnEndThatIsARootWithoutFurtherEvaluations) {
    struct Case {
        double x1, x2, expected;
    };
    for (const Case c : {Case{1.0, 3.0, 1.0}, Case{-3.0, 1.0, 1.0}}) {
        int calls = 0;
        testsupport::captureOutput();
        const auto root = zbrent(
            [&](double x) {
                ++calls;
                return x - 1.0;
            },
            c.x1, c.x2, 1e-9);
        EXPECT_EQ(testsupport::capturedOutput(), "");
        ASSERT_TRUE(root.has_value());
        EXPECT_EQ(*root, c.expected);
        EXPECT_EQ(calls, 2);
    }
}

TEST(RootFinding, ZbrentFailuresPrintTheirLine) {
    testsupport::captureOutput();
    EXPECT_FALSE(zbrent([](double x) { return x * x + 1.0; }, -1.0, 1.0, 1e-9).has_value());
    EXPECT_EQ(testsupport::capturedOutput(), "Root must be bracketed in zbrent\n");

    // A jump at 0 with no tolerance: bisection towards 0 cannot meet a relative
    // tolerance there within 101 iterations.
    int calls = 0;
    testsupport::captureOutput();
    const auto root = zbrent(
        [&](double x) {
            ++calls;
            return x < 0.0 ? -1.0 : 1.0;
        },
        -1.0, 1.0, 0.0);
    EXPECT_EQ(testsupport::capturedOutput(), "Maximum number of iterations exceeded in zbrent\n");
    EXPECT_FALSE(root.has_value());
    EXPECT_EQ(calls, 2 + 101);
}

TEST(RootFinding, BracketRootExpandsTheEndWithTheSmallerValue) {
    const auto identity = [](double x) { return x; };
    const auto bracket = bracketRoot(identity, {1.0, 2.0}, 2, false, false);
    ASSERT_TRUE(bracket.has_value());
    EXPECT_NEAR((*bracket)[0], -0.6, 1e-15);
    EXPECT_EQ((*bracket)[1], 2.0);

    // Forced to the upper end, f(x) = x - 10 is bracketed after two expansions: 3.6, 6.16 ... 10.256.
    const auto upper = bracketRoot([](double x) { return x - 10.0; }, {1.0, 2.0}, 10, false, true);
    ASSERT_TRUE(upper.has_value());
    EXPECT_EQ((*upper)[0], 1.0);
    EXPECT_GT((*upper)[1], 10.0);
    // Forced to the lower end it never gets there.
    EXPECT_FALSE(bracketRoot([](double x) { return x - 10.0; }, {1.0, 2.0}, 10, true, false).has_value());
}

TEST(RootFinding, BracketRootRejectsBadRangesWithoutCallingTheFunction) {
    struct Case {
        std::vector<double> range;
        bool lowerOnly, upperOnly;
        long tries;
    };
    const Case cases[] = {
        {{1, 2, 3}, false, false, 5}, {{2, 1}, false, false, 5}, {{1, 1}, false, false, 5},
        {{1, 2}, true, true, 5},      {{}, false, false, 5},     {{NAN, 1}, false, false, 5},
    };
    for (const auto& c : cases) {
        int calls = 0;
        EXPECT_FALSE(bracketRoot(
            [&](double x) {
                ++calls;
                return x;
            },
            c.range, c.tries, c.lowerOnly, c.upperOnly));
        EXPECT_EQ(calls, 0);
    }
}

TEST(RootFinding, BracketRootTestsOnlyTheIntervalsBeforeEachExpansion) {
    // With one try only the given interval is tested; the expansion it makes would bracket.
    int calls = 0;
    EXPECT_FALSE(bracketRoot(
                     [&](double x) {
                         ++calls;
                         return x;
                     },
                     {1.0, 2.0}, 1, false, false)
                     .has_value());
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(bracketRoot([](double x) { return x; }, {1.0, 2.0}, 0, false, false).has_value());
    // A root exactly at an end is not a strict sign change: the interval keeps growing.
    EXPECT_FALSE(bracketRoot([](double x) { return x * x; }, {0.0, 1.0}, 5, false, false).has_value());
}

}  // namespace
}  // namespace calcora
