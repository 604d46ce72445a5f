/*
 * Checks the text that shortestText and arrayText give for numbers: the fewest digits that still
 * identify a value, the switch to exponent form, and the list form in brackets. Doubles run
 * through a parameterised table, while floats, the locale and integer arrays have tests of their
 * own. The locale test changes state of the whole process and puts it back before it ends.
 */
#include "Tessel/NumberText.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct DoubleCase {
    double value;
    const char* text;
};

// gtest finds this by argument-dependent lookup and labels a case with its expected text instead
// of dumping its bytes.
void PrintTo(const DoubleCase& c, std::ostream* os) { *os << c.text; }

class ShortestDouble : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(ShortestDouble, MatchesPlatformForm) {
    EXPECT_EQ(tessel::shortestText(GetParam().value), GetParam().text);
}

// The pairs sit on both sides of each change of form: 0.0001 stays positional while 1e-05 takes an
// exponent, and 2^54 is written out while 2^55 is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortestDouble,
    ::testing::Values(DoubleCase{2.0, "2.0"}, DoubleCase{0.1, "0.1"}, DoubleCase{1e-05, "1e-05"},
                      DoubleCase{0.0001, "0.0001"}, DoubleCase{-0.0, "-0.0"}, DoubleCase{0.0, "0.0"},
                      DoubleCase{12.0, "12.0"}, DoubleCase{-2500.0, "-2500.0"}, DoubleCase{1.5e-7, "1.5e-07"},
                      DoubleCase{123456.789, "123456.789"}, DoubleCase{1e300, "1e+300"},
                      DoubleCase{0x1.0p54, "18014398509481984.0"}, DoubleCase{0x1.0p55, "3.602879701896397e+16"},
                      DoubleCase{std::numeric_limits<double>::infinity(), "inf"},
                      DoubleCase{-std::numeric_limits<double>::infinity(), "-inf"},
                      DoubleCase{std::nan(""), "nan"}, DoubleCase{1.0 / 3.0, "0.3333333333333333"}));

// Widened to double, 0.1f would read 0.10000000149011612, so these results need digits chosen for
// float.
TEST(ShortestFloat, UsesSinglePrecisionDigits) {
    EXPECT_EQ(tessel::shortestText(0.1f), "0.1");
    EXPECT_EQ(tessel::shortestText(30.1f), "30.1");
    EXPECT_EQ(tessel::shortestText(1e-05f), "1e-05");
    EXPECT_EQ(tessel::shortestText(1.0f / 3.0f), "0.33333334");
    EXPECT_EQ(tessel::shortestText(-0.0f), "-0.0");
    EXPECT_EQ(tessel::shortestText(16777216.0f), "16777216.0");
}

TEST(ShortestText, IgnoresTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string that the pointer refers to.
    std::string saved = previous ? previous : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(tessel::shortestText(2.5), "2.5");
    EXPECT_EQ(tessel::arrayText(std::vector<double>{1.0, 2.5}), "[1.0, 2.5]");
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(ArrayText, IntegersAndEmpty) {
    EXPECT_EQ(tessel::arrayText(std::vector<int>{12, 10, 9}), "[12, 10, 9]");
    EXPECT_EQ(tessel::arrayText(std::vector<int>{}), "[]");
    // The largest 64-bit unsigned value would come out as -1 if it passed through a signed type.
    EXPECT_EQ(tessel::arrayText(std::vector<std::uint64_t>{18446744073709551615ULL}), "[18446744073709551615]");
}

}  // namespace
