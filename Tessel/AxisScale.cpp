/*
 * Does the arithmetic behind axis ticks and units, and writes numbers in superscript or subscript
 * characters. The float and double entry points share templates that compute in the caller's type,
 * and most results start from a base-10 logarithm that is rounded to find a decade. Zero and NaN
 * are often left to flow through that logarithm, so the comparisons after it are arranged to give
 * a defined outcome. The text functions build UTF-8 from digit tables, and formatted values are
 * checked before they are printed in a temporary C locale.
 */
#include "Tessel/AxisScale.h"

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <vector>

namespace tessel {
namespace {

// Code points of the superscript and subscript digits 0 … 9.
constexpr char32_t kSuperscriptDigits[10] = {U'\u2070', U'\u00B9', U'\u00B2', U'\u00B3', U'\u2074',
                                             U'\u2075', U'\u2076', U'\u2077', U'\u2078', U'\u2079'};
// The index is the digit's value: writing looks a character up by index and subscriptDigitValue
// searches for it, so the order of the entries must not change.
constexpr char32_t kSubscriptDigits[10] = {U'\u2080', U'\u2081', U'\u2082', U'\u2083', U'\u2084',
                                           U'\u2085', U'\u2086', U'\u2087', U'\u2088', U'\u2089'};
constexpr char32_t kSuperscriptDot = U'\u22C5';    // DOT OPERATOR
constexpr char32_t kSuperscriptMinus = U'\u207B';  // SUPERSCRIPT MINUS

// Writes the shortest UTF-8 form, which differs within one digit table: U+00B9 takes the two bytes
// C2 B9 and U+2070 the three bytes E2 81 B0.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string digitText(const char32_t (&table)[10], std::int64_t digit) {
    if (digit < 0 || digit > 9) return "?";
    std::string out;
    appendUtf8(out, table[digit]);
    return out;
}

// The digits of n ≥ 1 from the most significant down, each taken off a double
// remainder as the algorithm of the platform's helper does it; rounding of very
// large values can give a "digit" outside 0 … 9, written as "?".
std::string scriptDigits(const char32_t (&table)[10], double magnitude) {
    std::string out;
    if (!(magnitude > 0)) return out;  // log10 0 is -inf: no digit at all
    double r = magnitude;
    // For 307, k starts at 2: 307 / 100 gives 3 and leaves 7, then 7 / 10 gives 0, then 7 / 1
    // gives 7. Zeros inside the number are therefore written.
    for (double k = std::floor(std::log10(r)); k >= 0; k -= 1) {
        const double p = std::pow(10.0, k);
        const double d = std::floor(r / p);
        // The range is tested on the double, before the cast, because casting a value that does
        // not fit the integer type is undefined.
        out += (d >= 0 && d <= 9) ? digitText(table, static_cast<std::int64_t>(d)) : std::string("?");
        r = r - d * p;
    }
    return out;
}

template <typename T>
std::pair<T, T> limits(std::span<const T> range) {
    const T a = range.empty() ? T(0) : range[0];
    return {a, range.size() < 2 ? a : range[1]};
}

template <typename T>
T tickIntervalIn(std::span<const T> range, T scale) {
    constexpr T half = std::is_same_v<T, float> ? 0.5f : 0.5;
    constexpr T fifth = std::is_same_v<T, float> ? 0.2f : 0.2;
    constexpr T threshold = std::is_same_v<T, float> ? 1.5f : 1.5;
    const auto [first, second] = limits(range);
    const T x = (second - first) * scale;
    const T a = std::log10(x);
    // Rounds towards zero, so p is at or below a span above 1 but at or above a span below 1. A
    // span of 30 gives p = 10, and 0.3 gives p = 1.
    const T t = a > 0 ? std::floor(a) : std::ceil(a);
    const T p = std::pow(T(10), t);
    const T q = x / p;
    // With q = x / p, a span of 7 gives 7 and the full step 1, and 30 gives 3 and the step 5.
    // Spans below 1 have q of at most about 1 and so take the fifth. For a zero span p is 0 and q
    // is NaN; both tests fail and the result is 0 · fifth = 0.
    if (q > T(4)) return p;
    if (q > threshold) return p * half;
    return p * fifth;
}

template <typename T>
T decadeScaleIn(std::span<const T> values) {
    T m = values.empty() ? T(0) : values[0];
    for (std::size_t i = 1; i < values.size(); ++i) {
        // A NaN after the first element loses this comparison and is skipped, but a NaN in first
        // place is never replaced and makes the result NaN.
        if (values[i] > m) m = values[i];
    }
    // The magnitude is taken only after the maximum is chosen: {-300, 20} selects 20, whose
    // logarithm 1.3 rounds up to 2, giving 10^1 = 10.
    return std::pow(T(10), std::ceil(std::log10(std::fabs(m))) - T(1));
}

struct PrefixRow {
    int exponent;  // the row's decade; the factor is 10^-exponent
    const char* prefix;
};

// Rows are tested from the top; a value passing none (NaN, -inf, very small) takes the last.
constexpr PrefixRow kPrefixRows[] = {{6, "M"},       {3, "k"},  {0, ""},    {-3, "m"},
                                     {-6, "\u00B5"}, {-9, "n"}, {-12, "p"}, {-15, "f"}};
// Lower bounds on log10, paired by index with the rows above. There is one fewer than there are
// rows because the last row is the fallback, so a new row needs its threshold at the same
// position.
constexpr int kPrefixThresholds[] = {5, 2, 0, -3, -6, -9, -12};

template <typename T>
const PrefixRow& prefixRow(T b) {
    for (std::size_t i = 0; i < std::size(kPrefixThresholds); ++i) {
        if (b >= T(kPrefixThresholds[i])) return kPrefixRows[i];
    }
    return kPrefixRows[std::size(kPrefixRows) - 1];
}

template <typename T>
T siPrefixIn(std::span<const T> values, std::string& prefix) {
    // A maximum of 250 has the decade scale 100, so b is 2 and the row is "k" with factor 0.001; a
    // maximum of 100 has scale 10, so b is 1 and the prefix is empty. Empty or all-zero input
    // gives minus infinity here and so takes the "f" row.
    const T b = std::log10(decadeScaleIn(values));
    const PrefixRow& row = prefixRow(b);
    prefix = row.prefix;
    return std::pow(T(10), T(-row.exponent));
}

template <typename T>
std::optional<ScientificComponents<T>> scientificComponentsIn(T x) {
    if (x == 0) return std::nullopt;
    const T l = std::log10(std::fabs(x));
    // Infinite and NaN inputs both show up as a logarithm that is not finite, and are stopped
    // before the exponent is cast to an integer.
    if (!std::isfinite(l)) return std::nullopt;
    const T e = std::floor(l);
    return ScientificComponents<T>{static_cast<std::int64_t>(e), std::copysign(std::pow(T(10), l - e), x),
                                   std::pow(T(10), -e)};
}

// Checks that a format is literal text with exactly one floating conversion of
// flags, width and precision: anything else given to snprintf with one double
// would be undefined.
bool isSingleFloatingFormat(std::string_view format) {
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // The format is later passed as a C string, which would end at an embedded NUL and so
        // differ from the text checked here.
        if (format[i] == '\0') return false;
        if (format[i] != '%') continue;
        // Steps past the percent sign; a format that ends right after it has an incomplete
        // conversion.
        if (++i == format.size()) return false;
        if (format[i] == '%') continue;
        while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
            ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
            ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9')
                ++i;
        }
        // Since only a conversion letter may follow, "%*f" and "%Lf" are rejected: the first would
        // read an extra int argument and the second a long double.
        if (i == format.size() || std::string_view("fFeEgGaA").find(format[i]) == std::string_view::npos) {
            return false;
        }
        ++conversions;
    }
    return conversions == 1;
}

// The C locale for this thread while it lives, whatever the process locale is.
class CLocaleScope {
public:
    // uselocale changes the calling thread only and returns the locale it replaces, which the
    // destructor puts back. Copying is deleted because a copy would restore it a second time.
    CLocaleScope() : previous_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(previous_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    static locale_t cLocale() {
        // Created on first use and then shared by all scopes; it is never freed, so it stays valid
        // for any thread that has it installed.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return c;
    }
    locale_t previous_;
};

// printf of one double with a checked format, in the C locale; "" when printing fails.
std::string printInCLocale(std::string_view format, double value) {
    // A string_view need not end in NUL, so the format is copied before it goes to snprintf.
    const std::string fmt(format);
    CLocaleScope scope;
    char small[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(small, sizeof small, fmt.c_str(), value);
    if (n < 0) return {};
    // snprintf returns the full length without the terminator, so n = 63 just fits, while n = 64
    // means the text was cut and is printed again into a buffer of n + 1 bytes.
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::vector<char> large(static_cast<std::size_t>(n) + 1);
    if (std::snprintf(large.data(), large.size(), fmt.c_str(), value) != n) return {};
#pragma GCC diagnostic pop
    return std::string(large.data(), static_cast<std::size_t>(n));
}

}  // namespace

float tickInterval(std::span<const float> range, float scale) {
    return tickIntervalIn(range, scale);
}
double tickInterval(std::span<const double> range, double scale) {
    return tickIntervalIn(range, scale);
}

float decadeScale(std::span<const float> values) {
    return decadeScaleIn(values);
}
double decadeScale(std::span<const double> values) {
    return decadeScaleIn(values);
}

float siPrefix(std::span<const float> values, std::string& prefix) {
    return siPrefixIn(values, prefix);
}
double siPrefix(std::span<const double> values, std::string& prefix) {
    return siPrefixIn(values, prefix);
}

std::pair<double, std::string> siPrefix(double value) {
    // Uses the logarithm of the value directly, so 100 gives b = 2 and "k", where the array form
    // steps down a decade first and gives no prefix.
    const PrefixRow& row = prefixRow(std::log10(value));
    return {std::pow(10.0, static_cast<double>(-row.exponent)), row.prefix};
}

std::pair<float, std::string> siPrefix(float value) {
    auto [factor, prefix] = siPrefix(static_cast<double>(value));
    return {static_cast<float>(factor), std::move(prefix)};
}

std::string superscriptString(std::int64_t n) {
    // |n| is taken in double, so the most negative integer needs no negation of its own.
    const double magnitude = std::fabs(static_cast<double>(n));
    std::string out;
    if (n < 0) appendUtf8(out, kSuperscriptMinus);
    return out + scriptDigits(kSuperscriptDigits, magnitude);
}

std::string superscriptString(Digit digit) {
    return digitText(kSuperscriptDigits, digit.value);
}

std::string superscriptString(char32_t character) {
    std::string out;
    if (character >= U'0' && character <= U'9') {
        appendUtf8(out, kSuperscriptDigits[character - U'0']);
    } else if (character == U'.') {
        appendUtf8(out, kSuperscriptDot);
    } else if (character == U'-') {
        appendUtf8(out, kSuperscriptMinus);
    } else {
        out = "?";
    }
    return out;
}

std::string superscriptString(std::string_view format, float value) {
    if (!isSingleFloatingFormat(format)) return {};
    const std::string printed = printInCLocale(format, static_cast<double>(value));
    std::string out;
    for (const char byte : printed) {
        const auto u = static_cast<unsigned char>(byte);
        if (u < 0x80) {
            // The cast selects the overload for one character, so signs, exponent letters and
            // "inf" also pass through it and become "?", except for the minus.
            out += superscriptString(static_cast<char32_t>(u));
        } else if ((u & 0xC0) != 0x80) {
            out += "?";  // the lead byte of a character from the format's literal text
        }
    }
    return out;
}

std::string subscriptString(std::int64_t n) {
    // There is no subscript minus in use here, so negative values are dropped along with zero.
    if (n < 1) return {};
    return scriptDigits(kSubscriptDigits, static_cast<double>(n));
}

std::string subscriptString(Digit digit) {
    return digitText(kSubscriptDigits, digit.value);
}

std::optional<int> superscriptDigitValue(char32_t character) {
    for (int d = 0; d < 10; ++d) {
        if (kSuperscriptDigits[d] == character) return d;
    }
    return std::nullopt;
}

std::optional<int> subscriptDigitValue(char32_t character) {
    for (int d = 0; d < 10; ++d) {
        if (kSubscriptDigits[d] == character) return d;
    }
    return std::nullopt;
}

std::optional<ScientificComponents<float>> scientificComponents(float x) {
    return scientificComponentsIn(x);
}
std::optional<ScientificComponents<double>> scientificComponents(double x) {
    return scientificComponentsIn(x);
}

std::string powerOfTenString(std::int64_t exponent) {
    if (exponent == 0) return {};
    if (exponent == 1) return "10";
    return "10" + superscriptString(exponent);
}

}  // namespace tessel
