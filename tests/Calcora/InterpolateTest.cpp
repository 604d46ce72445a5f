/*
 * Checks table lookup and polynomial interpolation on small tables whose answers can be worked out
 * by hand. locate turns a value into the index of a table interval, interpolate evaluates a curve
 * through the y and x tables at one value or many, and polint runs one polynomial through the
 * first n points and adds an error estimate. Tables go in as y before x for interpolate but x
 * before y for polint. Unusable tables give NaN from interpolate, while polint throws a
 * NumericsError with a code.
 */
#include "Calcora/Interpolate.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Calcora/NumericsError.h"

namespace calcora {
namespace {

// The result is the lower index of the enclosing interval, -1 before the first entry and the last
// index beyond the end. In {1, 2, 3, 4}, 2.5 gives 1 and 5 gives 3, but 4 itself gives 2 because
// the last entry still belongs to the last interval. Descending tables mirror this, so 5 lies
// before {4, 3, 2, 1} and gives -1.
TEST(Locate, AscendingDescendingAndDegenerateTables) {
    struct Case {
        std::vector<double> table;
        double value;
        std::int64_t expected;
    };
    const Case cases[] = {
        {{}, 1, -1},           {{1, 2, 3, 4}, 1, 0}, {{1, 2, 3, 4}, 2.5, 1}, {{1, 2, 3, 4}, 4, 2},
        {{1, 2, 3, 4}, 0, -1}, {{1, 2, 3, 4}, 5, 3}, {{1, 2, 3, 4}, 3, 2},   {{4, 3, 2, 1}, 3.5, 0},
        {{4, 3, 2, 1}, 4, 0},  {{4, 3, 2, 1}, 1, 2}, {{4, 3, 2, 1}, 0.5, 3}, {{4, 3, 2, 1}, 5, -1},
        {{7}, 7, 0},           {{7}, 8, 0},          {{7}, 6, -1},           {{2, 2, 2}, 2, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(locate(c.table, c.value), c.expected) << c.value;
        const std::vector<float> f(c.table.begin(), c.table.end());
        // The table entries and values are exactly representable as float, so the same indices
        // must come back.
        EXPECT_EQ(locate(f, static_cast<float>(c.value)), c.expected) << c.value;
    }
}

TEST(Interpolate, StraightLineAndParabola) {
    // The line is y = 1 + 2x, giving 2 at 0.5 and, outside the table, 5 at 2.
    EXPECT_EQ(interpolate(std::vector<double>{1, 3}, std::vector<double>{0, 1}, 0.5), 2.0);
    EXPECT_EQ(interpolate(std::vector<double>{1, 3}, std::vector<double>{0, 1}, 2.0), 5.0);
    // y = x² is reproduced exactly inside and outside the table, ascending or descending.
    const std::vector<double> x{0, 1, 2, 3}, y{0, 1, 4, 9};
    const std::vector<double> xd{3, 2, 1, 0}, yd{9, 4, 1, 0};
    for (double v : {2.5, -1.0, 0.0, 3.0, 0.3, 1.0, 7.0}) {
        EXPECT_DOUBLE_EQ(interpolate(y, x, v), v * v) << v;
        EXPECT_DOUBLE_EQ(interpolate(yd, xd, v), v * v) << v;
    }
    EXPECT_FLOAT_EQ(interpolate(std::vector<float>{0, 1, 4, 9}, std::vector<float>{0, 1, 2, 3}, 2.5f), 6.25f);
}

TEST(Interpolate, ManyValuesFollowTheOneValueForm) {
    const std::vector<double> x{0, 1, 2, 3}, y{1, -1, 4, 2};
    const std::vector<double> values{-0.5, 0.5, 2.2, 3.0, 10};
    const auto many = interpolate(y, x, values);
    ASSERT_EQ(many.size(), values.size());
    // Exact equality holds the vector form to the same arithmetic as the single form, including at
    // -0.5 and 10 outside the table.
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(many[i], interpolate(y, x, values[i]));
    EXPECT_EQ(interpolate(std::vector<float>{1, 3}, std::vector<float>{0, 1}, std::vector<float>{0.5f, 2.0f}),
              (std::vector<float>{2.0f, 5.0f}));
    // No values: empty at once, whatever the tables hold.
    EXPECT_TRUE(interpolate(std::vector<double>{}, std::vector<double>{1}, std::vector<double>{}).empty());

    // Units take no part: 0.5 "m" is used as plain 0.5 against x values in mm and cm, so 1 + 2 *
    // 0.5 = 2.
    const std::vector<Measurement> mx{{0, "mm"}, {1, "cm"}}, my{{1, "V"}, {3, "kV"}}, mv{{0.5, "m"}};
    EXPECT_EQ(interpolate(my, mx, mv), (std::vector<double>{2.0}));
}

TEST(Interpolate, TablesTooShortGiveNaNInsteadOfReadingPastThem) {
    struct Case {
        std::vector<double> y, x;
    };
    // One point, no points, and two y values against three x values.
    for (const auto& c : {Case{{1}, {1}}, Case{{}, {}}, Case{{1, 2}, {0, 1, 2}}}) {
        EXPECT_TRUE(std::isnan(interpolate(c.y, c.x, 0.5)));
        const auto many = interpolate(c.y, c.x, std::vector<double>{0.5, 1});
        ASSERT_EQ(many.size(), 2u);
        EXPECT_TRUE(std::isnan(many[0]) && std::isnan(many[1]));
    }
}

TEST(Polint, NevilleThroughNPoints) {
    EXPECT_EQ(polint({2.0}, {5.0}, 1, 7.0), (std::pair<double, double>{5.0, 0.0}));
    // Three points of 2x² − 3x + 1 give the parabola anywhere.
    const std::vector<double> xa{-1, 0.5, 2}, ya{6, 0, 3};
    for (double x : {-3.0, 0.0, 0.7, 5.0})
        EXPECT_NEAR(polint(xa, ya, 3, x).first, 2 * x * x - 3 * x + 1, 1e-12) << x;
    // Only the first n points are used.
    EXPECT_NEAR(polint({0, 1, 5}, {0, 1, 100}, 2, 3.0).first, 3.0, 1e-15);
    // The error estimate is the last correction: through 1, x, x² at 0, 1, 2 for x³ ...
    const auto [y, dy] = polint({0, 1, 2, 3}, {0, 1, 8, 27}, 4, 1.5);
    // Four points fix a cubic, so y is 1.5³ = 3.375 up to rounding, although dy is not zero.
    EXPECT_NEAR(y, 3.375, 1e-12);
    EXPECT_NE(dy, 0.0);
}

TEST(Polint, EqualAbscissaeAndShortArraysThrow) {
    try {
        polint({0, 1, 1}, {0, 1, 2}, 3, 0.5);
        // Reached only when nothing was thrown; without it a silent return would pass.
        ADD_FAILURE();
    } catch (const NumericsError& e) {
        EXPECT_EQ(e.code(), NumericsError::Code::polyInterpolationError);
    }
    EXPECT_NO_THROW(polint({0, 1, 1}, {0, 1, 2}, 2, 0.5));  // the repeat lies beyond n
    // n must lie between 1 and the array length, here 3.
    for (std::int64_t n : {0, -1, 4}) {
        try {
            polint({0, 1, 2}, {0, 1, 2}, n, 0.5);
            ADD_FAILURE() << n;
        } catch (const NumericsError& e) {
            EXPECT_EQ(e.code(), NumericsError::Code::invalidArgument);
        }
    }
}

}  // namespace
}  // namespace calcora
