/*
 * Checks the arithmetic behind axis scales and their labels: tick spacing, padded ranges, decades,
 * SI prefixes, raised and lowered digits, and the split of a number into mantissa and exponent.
 * The numeric tests run their tables in double and again in float, with expectClose choosing the
 * comparison that suits the type. The script tests compare UTF-8 texts exactly, and also pin what
 * is returned for input that has no raised or lowered form.
 */
#include "Tessel/AxisScale.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tessel::Digit;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Both precisions agree to within a few units in the last place of their own type.
template <typename T>
void expectClose(T actual, double expected, const std::string& what) {
    // NaN is unequal even to itself, so it needs a branch of its own.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << " gave " << actual;
    } else if (expected == 0) {
        // An expected zero must be met exactly; these results come from empty, zero or equal-ended
        // input, not from rounding.
        EXPECT_EQ(actual, T(0)) << what;
    } else if constexpr (std::is_same_v<T, float>) {
        EXPECT_FLOAT_EQ(actual, static_cast<float>(expected)) << what;
    } else {
        EXPECT_DOUBLE_EQ(actual, expected) << what;
    }
}

// A std::span does not own its elements, so callers keep the returned vector in a named variable
// for as long as the span is used.
template <typename T>
std::vector<T> asType(const std::vector<double>& values) {
    return std::vector<T>(values.begin(), values.end());
}

TEST(AxisScale, TickIntervalIsOneTwoOrFiveTimesADecade) {
    struct Case {
        double low, high, scale, interval;
    };
    // The span is multiplied by the scale first: 3 to 5 at 1000 is 2000 long and gets a tick every
    // 500. Steps below one are not a scaled copy of those above, as 3 gets 0.5 but 0.3 gets 0.2.
    // Equal ends give 0 and a reversed range gives NaN, so a caller must be ready for both before
    // stepping by the result.
    const Case cases[] = {
        {0, 7, 1, 1},     {0, 3, 1, 0.5},    {0, 1.2, 1, 0.2},   {0, 45, 1, 10},     {0, 25, 1, 5},
        {0, 100, 1, 20},  {0, 0.3, 1, 0.2},  {0, 0.05, 1, 0.02}, {0, 1, 1, 0.2},     {5, 5, 1, 0},
        {0, -1, 1, kNaN}, {3, 5, 1000, 500}, {-2, 2, 1, 0.5},    {0, 7, 0.01, 0.02},
    };
    for (const Case& c : cases) {
        const std::string what = "span " + std::to_string(c.high - c.low) + " x " + std::to_string(c.scale);
        const std::vector<double> range{c.low, c.high};
        expectClose(tessel::tickInterval(std::span<const double>(range), c.scale), c.interval, what + " (double)");
        const auto rangeF = asType<float>(range);
        expectClose(tessel::tickInterval(std::span<const float>(rangeF), static_cast<float>(c.scale)), c.interval,
                    what + " (float)");
    }
}

TEST(AxisScale, TickIntervalOfShortRangesIsZero) {
    // With fewer than two elements there is no span to divide, and the result is 0 as for equal
    // ends.
    const std::vector<double> one{4}, none;
    EXPECT_EQ(tessel::tickInterval(std::span<const double>(one), 1.0), 0);
    EXPECT_EQ(tessel::tickInterval(std::span<const double>(none), 1.0), 0);
}

TEST(AxisScale, PaddedRangeWidensBySpanOrByFixedFactors) {
    struct Case {
        std::vector<double> range;
        double low, high;
    };
    // Different ends move out by a twentieth of the span: 0 to 20 becomes -1 to 21, and the
    // reversed 20 to 0 becomes 21 to -1, still reversed. Equal ends or a single element have no
    // span, so the value is multiplied by 0.9 and 1.4 instead: 10 gives 9 and 14. For -10 the same
    // factors put the first result above the second, and zero stays a range of no width.
    const Case cases[] = {
        {{0, 0}, 0, 0}, {{10, 10}, 9, 14}, {{-10, -10}, -9, -14}, {{0, 20}, -1, 21},
        {{5}, 4.5, 7},  {{}, 0, 0},        {{20, 0}, 21, -1},
    };
    for (const Case& c : cases) {
        const auto d = tessel::paddedAxisRange(std::span<const double>(c.range));
        const auto rangeF = asType<float>(c.range);
        const auto f = tessel::paddedAxisRange(std::span<const float>(rangeF));
        const std::string what = "range of " + std::to_string(c.range.size()) + " starting " +
                                 (c.range.empty() ? std::string("-") : std::to_string(c.range[0]));
        expectClose(d[0], c.low, what);
        expectClose(d[1], c.high, what);
        expectClose(f[0], c.low, what);
        expectClose(f[1], c.high, what);
    }
}

TEST(AxisScale, DecadeScaleFollowsTheGreatestElement) {
    struct Case {
        std::vector<double> values;
        double scale;
    };
    // The scale is the power of ten strictly below the size of the chosen element, so 250 gives
    // 100 but 100 itself gives 10. In the mixed row 5 is chosen over -1000, which gives 1. Zero
    // and an empty list give 0, so the result cannot be used as a divisor unchecked.
    const Case cases[] = {
        {{250}, 100},  {{100}, 10}, {{0.05}, 0.01},
        {{-250}, 100}, {{0}, 0},    {{-1000, 5, 3}, 1},  // the greatest element decides, not the largest magnitude
        {{}, 0},
    };
    for (const Case& c : cases) {
        const auto valuesF = asType<float>(c.values);
        const std::string what = c.values.empty() ? "[]" : std::to_string(c.values[0]);
        expectClose(tessel::decadeScale(std::span<const double>(c.values)), c.scale, what);
        expectClose(tessel::decadeScale(std::span<const float>(valuesF)), c.scale, what);
    }
}

TEST(AxisScale, SiPrefixOfAnArrayUsesTheDecadeBelowTheGreatestValue) {
    struct Case {
        std::vector<double> values;
        const char* prefix;
        double factor;
    };
    // The decade, not the value, picks the prefix: 100 has the decade 10 below it and stays plain,
    // while 500 has 100 and already becomes 0.5 k. Multiplying a value by the factor expresses it
    // in the prefixed unit. Zero and an empty list end at the smallest prefix, f.
    const Case cases[] = {
        {{100}, "", 1},        {{500}, "k", 1e-3},        {{0.5}, "m", 1e3},
        {{200000}, "M", 1e-6}, {{0.0005}, "\u00B5", 1e6}, {{3e-8}, "n", 1e9},
        {{3e-11}, "p", 1e12},  {{3e-14}, "f", 1e15},      {{0}, "f", 1e15},
        {{}, "f", 1e15},       {{2e7, 1}, "M", 1e-6},
    };
    for (const Case& c : cases) {
        const std::string what = c.values.empty() ? "[]" : std::to_string(c.values[0]);
        // The old content shows that the call overwrites the string even when the right prefix is
        // empty. It is set again before the float call, since the first call has already replaced
        // it.
        std::string prefix = "stale";
        expectClose(tessel::siPrefix(std::span<const double>(c.values), prefix), c.factor, what);
        EXPECT_EQ(prefix, c.prefix) << what;
        const auto valuesF = asType<float>(c.values);
        prefix = "stale";
        expectClose(tessel::siPrefix(std::span<const float>(valuesF), prefix), c.factor, what);
        EXPECT_EQ(prefix, c.prefix) << what << " (float)";
    }
}

TEST(AxisScale, SiPrefixOfAValueUsesItsOwnLogarithm) {
    struct Case {
        double value;
        const char* prefix;
        double factor;
    };
    // Here 100 gets k, though the array form leaves it plain, because its own logarithm of 2
    // counts rather than the decade below. 99.9 is still under that limit. Zero, negative numbers
    // and NaN have no usable logarithm and fall to f.
    const Case cases[] = {
        {100, "k", 1e-3}, {500, "k", 1e-3}, {0.5, "m", 1e3}, {200000, "M", 1e-6}, {0.0005, "\u00B5", 1e6},
        {1, "", 1},       {0, "f", 1e15},   {-5, "f", 1e15}, {kNaN, "f", 1e15},   {99.9, "", 1},
    };
    for (const Case& c : cases) {
        const auto [factor, prefix] = tessel::siPrefix(c.value);
        expectClose(factor, c.factor, std::to_string(c.value));
        EXPECT_EQ(prefix, c.prefix) << c.value;
        const auto [factorF, prefixF] = tessel::siPrefix(static_cast<float>(c.value));
        expectClose(factorF, c.factor, std::to_string(c.value) + " (float)");
        EXPECT_EQ(prefixF, c.prefix) << c.value << " (float)";
    }
}

TEST(AxisScale, IntegerScripts) {
    struct Case {
        std::int64_t n;
        const char* superscript;
        const char* subscript;
    };
    // Zero gives no text at all, as an exponent of zero would not be written, but zeros inside a
    // number are kept, as in 10. Negative numbers have a superscript form only; their subscript is
    // empty.
    const Case cases[] = {
        {0, "", ""},
        {3, "³", "₃"},
        {12, "¹²", "₁₂"},
        {10, "¹⁰", "₁₀"},
        {-3, "⁻³", ""},
        {-5, "⁻⁵", ""},
        {-10, "⁻¹⁰", ""},
        {1234567890, "¹²³⁴⁵⁶⁷⁸⁹⁰", "₁₂₃₄₅₆₇₈₉₀"},
        {-100000000000000, "⁻¹⁰⁰⁰⁰⁰⁰⁰⁰⁰⁰⁰⁰⁰⁰", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tessel::superscriptString(c.n), c.superscript) << c.n;
        EXPECT_EQ(tessel::subscriptString(c.n), c.subscript) << c.n;
    }
    EXPECT_EQ(tessel::superscriptString(-7), "⁻⁷");  // an int takes the integer form
}

// The most negative integer has no positive counterpart: its digits come from
// the double 2^63 and may include "?", but there are 19 of them after the sign.
TEST(AxisScale, ExtremeIntegersStillGiveOneSymbolPerDecimalPlace) {
    // Counts characters rather than bytes: in UTF-8 each byte after the first of a character has
    // the form 10xxxxxx and is skipped. The raised minus takes three bytes but counts once.
    const auto countCodePoints = [](const std::string& s) {
        int n = 0;
        for (const char byte : s)
            n += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        return n;
    };
    const std::string lowest = tessel::superscriptString(std::numeric_limits<std::int64_t>::min());
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(lowest.rfind("⁻", 0), 0u) << lowest;
    // One sign and the 19 digits of 9223372036854775808.
    EXPECT_EQ(countCodePoints(lowest), 20) << lowest;
    EXPECT_EQ(countCodePoints(tessel::superscriptString(std::numeric_limits<std::int64_t>::max())), 19);
    EXPECT_EQ(countCodePoints(tessel::subscriptString(std::numeric_limits<std::int64_t>::max())), 19);
}

TEST(AxisScale, DigitAndCharacterScripts) {
    const char* superscripts[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    const char* subscripts[] = {"₀", "₁", "₂", "₃", "₄", "₅", "₆", "₇", "₈", "₉"};
    // Unicode keeps ¹, ² and ³ apart from the other raised digits, so their codes are not one run
    // and each digit is checked by itself.
    const char32_t superscriptCodes[] = {U'⁰', U'¹', U'²', U'³', U'⁴', U'⁵', U'⁶', U'⁷', U'⁸', U'⁹'};
    const char32_t subscriptCodes[] = {U'₀', U'₁', U'₂', U'₃', U'₄', U'₅', U'₆', U'₇', U'₈', U'₉'};
    for (int d = 0; d < 10; ++d) {
        // As a Digit, 0 has a visible form, whereas the integer 0 gives an empty text.
        EXPECT_EQ(tessel::superscriptString(Digit{d}), superscripts[d]) << d;
        EXPECT_EQ(tessel::subscriptString(Digit{d}), subscripts[d]) << d;
        // Adding an int to a char32_t gives a plain unsigned integer, so the cast is needed to
        // reach the character overload.
        EXPECT_EQ(tessel::superscriptString(static_cast<char32_t>(U'0' + d)), superscripts[d]) << d;
        EXPECT_EQ(tessel::superscriptDigitValue(superscriptCodes[d]), d) << d;
        EXPECT_EQ(tessel::subscriptDigitValue(subscriptCodes[d]), d) << d;
        // The two alphabets are not mixed: a lowered digit has no value as a raised one, nor the
        // other way round.
        EXPECT_EQ(tessel::superscriptDigitValue(subscriptCodes[d]), std::nullopt) << d;
        EXPECT_EQ(tessel::subscriptDigitValue(superscriptCodes[d]), std::nullopt) << d;
    }
    for (const std::int64_t outside : {10, -1, 100}) {
        EXPECT_EQ(tessel::superscriptString(Digit{outside}), "?") << outside;
        EXPECT_EQ(tessel::subscriptString(Digit{outside}), "?") << outside;
    }
    EXPECT_EQ(tessel::superscriptString(U'.'), "⋅");
    EXPECT_EQ(tessel::superscriptString(U'-'), "⁻");
    // A character that is already raised, such as ⁵, counts as unknown too.
    for (const char32_t c : {U'+', U'e', U' ', U'⁵', U'\0'}) {
        EXPECT_EQ(tessel::superscriptString(c), "?") << static_cast<std::uint32_t>(c);
    }
    for (const char32_t c : {U'1', U'x', U'⁻'}) {
        EXPECT_EQ(tessel::superscriptDigitValue(c), std::nullopt);
        EXPECT_EQ(tessel::subscriptDigitValue(c), std::nullopt);
    }
}

TEST(AxisScale, FormattedSuperscriptRunsOneFloatingConversion) {
    struct Case {
        const char* format;
        float value;
        const char* text;
    };
    // The number is printed as printf would, then the result is raised character by character,
    // with "?" for a character that has no raised form. So 1500 with %.1e becomes 1.5e+03, and
    // both the e and the plus turn into "?".
    const Case cases[] = {
        {"%.1f", 2.5f, "²⋅⁵"},
        {"%.1f", -0.5f, "⁻⁰⋅⁵"},
        {"%.2f", 0.1f, "⁰⋅¹⁰"},  // widened to double first: 0.100000001…
        {"%.9f", 0.1f, "⁰⋅¹⁰⁰⁰⁰⁰⁰⁰¹"},
        {"%+05.0f", 7, "?⁰⁰⁰⁷"},
        {"%.0f%%", 50, "⁵⁰?"},
        {"x=%g", 0.25f, "??⁰⋅²⁵"},
        {"%.1e", 1500, "¹⋅⁵??⁰³"},
        {"%f", std::numeric_limits<float>::infinity(), "???"},
        {"µ%.0f", 3, "?³"},  // a multi-byte character is one "?"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tessel::superscriptString(std::string_view(c.format), c.value), c.text) << c.format;
    }
}

TEST(AxisScale, FormattedSuperscriptRefusesFormatsThatNeedOtherArguments) {
    // The format must hold exactly one floating conversion that takes a single double. A star
    // would read an extra int, %Lf a long double and %s a pointer, none of which is passed. A
    // refused format gives an empty text; %% is accepted beside a conversion, but not alone.
    for (const char* format : {"", "abc", "%d", "%s", "%n", "%p", "%.1f %f", "%*f", "%.*f", "%Lf", "%lf", "%1$f",
                               "%.1f%", "%", "%%", "%'f", "%hf", "%.1"}) {
        EXPECT_EQ(tessel::superscriptString(std::string_view(format), 2.5f), "") << format;
    }
    using namespace std::string_view_literals;
    // The sv literal keeps the NUL and what follows it; a view made from a plain C string, as in
    // the loop above, would end before it.
    EXPECT_EQ(tessel::superscriptString("%.1f\0%s"sv, 2.5f), "");  // text after a NUL would never reach printf
}

TEST(AxisScale, ScientificComponents) {
    struct Case {
        double x;
        std::int64_t exponent;
        double mantissa, factor;
    };
    // The factor is ten to the minus exponent, and x times the factor is the mantissa: 2500 times
    // 1e-3 is 2.5. The exponent comes from the magnitude and the sign stays with the mantissa.
    const Case cases[] = {
        {-2500, 3, -2.5, 1e-3}, {2500, 3, 2.5, 1e-3}, {0.00123, -3, 1.23, 1e3}, {1, 0, 1, 1}, {7e12, 12, 7, 1e-12},
    };
    for (const Case& c : cases) {
        const auto d = tessel::scientificComponents(c.x);
        ASSERT_TRUE(d.has_value()) << c.x;
        EXPECT_EQ(d->exponent, c.exponent) << c.x;
        expectClose(d->mantissa, c.mantissa, std::to_string(c.x));
        expectClose(d->factor, c.factor, std::to_string(c.x));
        const auto f = tessel::scientificComponents(static_cast<float>(c.x));
        ASSERT_TRUE(f.has_value()) << c.x;
        EXPECT_EQ(f->exponent, c.exponent) << c.x;
        // log10f keeps about seven digits of the logarithm, so the float mantissa is as close as that.
        EXPECT_NEAR(f->mantissa, c.mantissa, 1e-5 * std::fabs(c.mantissa)) << c.x;
        expectClose(f->factor, c.factor, std::to_string(c.x) + " (float)");
    }
    // Zero, the infinities and NaN have no finite exponent, so callers get nullopt and must test
    // for it.
    for (const double absent : {0.0, -0.0, kInf, -kInf, kNaN}) {
        EXPECT_EQ(tessel::scientificComponents(absent), std::nullopt) << absent;
        EXPECT_EQ(tessel::scientificComponents(static_cast<float>(absent)), std::nullopt) << absent;
    }
}

TEST(AxisScale, PowerOfTenString) {
    // Exponent 1 is written as a bare 10, and 0 gives an empty text rather than "1".
    const std::pair<std::int64_t, const char*> cases[] = {{0, ""},      {1, "10"},    {2, "10²"},
                                                          {-1, "10⁻¹"}, {-3, "10⁻³"}, {12, "10¹²"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(tessel::powerOfTenString(n), text) << n;
}

}  // namespace
