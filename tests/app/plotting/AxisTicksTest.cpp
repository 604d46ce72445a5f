/*
 * Checks the arithmetic behind the axes, which works on plain numbers and needs no plot. A range
 * is first made showable and a step usable for it; the step then yields the tick positions and the
 * least number of decimals, and axisNumberText turns a tick into its label. Most expectations are
 * small tables, and the last test compares the rounding with printf over many random values.
 */
#include "app/plotting/AxisTicks.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using corvelian::axisNumberText;

// A zero span widens by a tenth of the magnitude, so -20 gives -22 to -18 with the ends still in
// order. One end that isn't finite is enough to replace both by 0 to 1.
TEST(AxisTicks, ShowableRangeWidensFlipsAndReplaces) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double lower, upper;
        std::array<double, 2> expected;
    };
    const Case cases[] = {
        {"ordinary", 2, 5, {2, 5}},
        {"zero span at 5", 5, 5, {4.5, 5.5}},
        {"zero span at -20", -20, -20, {-22, -18}},
        {"zero span at 0", 0, 0, {-1, 1}},
        {"reversed", 7, 3, {3, 7}},
        {"NaN", nan, 1, {0, 1}},
        {"infinite", 0, inf, {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(corvelian::showableRange(c.lower, c.upper), c.expected) << c.what;
}

// The step QCustomPlot gets is always positive and finite, whatever the interval rule gave.
TEST(AxisTicks, UsableTickStepFallsBackToTheRangesInterval) {
    struct Case {
        const char* what;
        double interval;
        std::array<double, 2> range;
        double expected;
    };
    // The fallback depends on the range: 0 to 10 gives 2 and 0 to 1 gives 0.2. A step of 1e-9 is
    // positive and finite, but over 0 to 1 it would mean a billion ticks.
    const Case cases[] = {
        {"given interval", 0.25, {0, 1}, 0.25},
        {"zero from a zero span", 0, {4.5, 5.5}, 0.2},
        {"NaN from a negative span", std::numeric_limits<double>::quiet_NaN(), {0, 1}, 0.2},
        {"negative", -1, {0, 10}, 2},
        {"too fine for the range", 1e-9, {0, 1}, 0.2},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(corvelian::usableTickStep(c.interval, c.range), c.expected) << c.what;
}

// These are minimum digits. On x they grow from one at 0.5 to three at 0.002 and stop there; on y
// an interval below 1 gives one digit however fine it is.
TEST(AxisTicks, FractionDigitsFollowTheInterval) {
    struct Case {
        double interval;
        int x, y;
    };
    const Case cases[] = {{0.0005, 3, 1}, {0.002, 3, 1}, {0.005, 2, 1}, {0.2, 2, 1},
                          {0.5, 1, 1},    {1, 0, 0},     {2, 0, 0},     {5, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(corvelian::xAxisFractionDigits(c.interval), c.x) << c.interval;
        EXPECT_EQ(corvelian::yAxisFractionDigits(c.interval), c.y) << c.interval;
    }
}

TEST(AxisTicks, NumberTextRoundsThenDropsZerosDownToTheMinimum) {
    struct Case {
        double value;
        int minimum, maximum;
        const char* expected;
    };
    // The value is rounded to the maximum first and zeros are cut afterwards: 4 becomes 4.000 and
    // then 4, while 0.30 keeps its zero because the minimum is 2.
    const Case cases[] = {
        {0.30000000000000004, 2, 3, "0.30"},  // 3 × 0.1
        {0.6000000000000001, 1, 3, "0.6"},
        {0.004, 3, 3, "0.004"},
        {4, 0, 3, "4"},
        {2.5, 0, 3, "2.5"},
        {1.23456, 0, 3, "1.235"},
        {0.0625, 0, 3, "0.062"},  // half to even, as the value is exactly halfway
        {-2.7e-17, 1, 3, "0.0"},  // no "-0.0"
        {-0.0, 0, 3, "0"},
        {-1.5, 1, 3, "-1.5"},
        {12000, 0, 3, "12000"},
        {std::numeric_limits<double>::quiet_NaN(), 0, 3, "NaN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(axisNumberText(c.value, c.minimum, c.maximum).toStdString(), c.expected) << c.value;
}

TEST(AxisTicks, MajorTicksAreMultiplesOfTheStepWithinTheRange) {
    // Written as 3 * 0.2 because the comparison is exact and that product differs from the literal
    // 0.6 in its last bit.
    EXPECT_EQ(corvelian::majorTicks(0, 1, 0.2), (std::vector<double>{0, 0.2, 0.4, 3 * 0.2, 0.8, 1}));
    EXPECT_EQ(corvelian::majorTicks(9.4, 10.9, 0.2).front(), 47 * 0.2);
    // The multiples 47 to 54 of 0.2 fit, from 9.4 to 10.8.
    EXPECT_EQ(corvelian::majorTicks(9.4, 10.9, 0.2).size(), 8u);
    // Ticks are counted from zero and not from the lower end, so -3 itself gets none.
    EXPECT_EQ(corvelian::majorTicks(-3, 3, 2), (std::vector<double>{-2, 0, 2}));
    EXPECT_TRUE(corvelian::majorTicks(0, 1, 0).empty());
    EXPECT_TRUE(corvelian::majorTicks(0, 1e9, 1e-9).empty());  // never millions of ticks
    // Four minor ticks between majors, also before the first and after the last.
    const auto minor = corvelian::minorTicks(0.1, 1, 0.5, 4);
    // The minor step is 0.5 / 5 = 0.1. That leaves 0.1 to 0.4 and 0.6 to 0.9, as 0.5 and 1 are
    // majors.
    ASSERT_EQ(minor.size(), 8u);
    EXPECT_DOUBLE_EQ(minor.front(), 0.1);
    EXPECT_DOUBLE_EQ(minor.back(), 0.9);
}

TEST(AxisTicks, DecadesOnALogarithmicAxis) {
    EXPECT_EQ(corvelian::decadeTicks(1, 1000), (std::vector<double>{1, 10, 100, 1000}));
    EXPECT_EQ(corvelian::decadeTicks(0.5, 50), (std::vector<double>{1, 10}));
    // Between 1 and 10 the minors are the multiples 2 to 9.
    EXPECT_EQ(corvelian::decadeMinorTicks(1, 10).size(), 8u);
    // A range below zero has no powers of ten in it.
    EXPECT_TRUE(corvelian::decadeTicks(-5, -1).empty());
}

}  // namespace

namespace {

// The rounding of the labels against the C library's printf in the C locale,
// on values of many magnitudes (ties included: multiples of 1/2048).
TEST(AxisTicks, NumberTextRoundsAsPrintfDoes) {
    // printf takes its decimal point from the locale, and some locales use a comma. uselocale
    // changes this thread alone.
    locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    locale_t previous = uselocale(c);
    // A fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-6, 6);
    std::uniform_int_distribution<int> ticks(-40000, 40000);
    for (int i = 0; i < 20000; ++i) {
        // Odd rounds take values of mixed size, even ones multiples of 1/2048. The latter are
        // exact in binary and include true ties, such as 128/2048 = 0.0625 at three digits.
        const double value = i % 2 ? mantissa(random) * std::pow(10.0, exponent(random)) : ticks(random) / 2048.0;
        for (int digits = 0; digits <= 3; ++digits) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", digits, value);
            std::string wanted = expected;
            // printf keeps the sign of a negative value that rounds to zero, as in -0.00, but
            // labels drop it.
            if (wanted.find_first_not_of("-0.") == std::string::npos && wanted[0] == '-') wanted.erase(0, 1);
            // Minimum and maximum are equal, so no zeros are cut and the rounding alone is
            // compared.
            ASSERT_EQ(axisNumberText(value, digits, digits).toStdString(), wanted) << value << " " << digits;
        }
    }
    // The old locale goes back first, since a locale still in use must not be freed.
    uselocale(previous);
    freelocale(c);
}

}  // namespace
