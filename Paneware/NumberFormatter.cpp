/*
 * Turns numbers into text with a unit and reads such text back, independent of the locale. The
 * constructor splits the pattern once into prefix, digit counts and suffix. format multiplies,
 * takes the shortest decimal digits of the result, rounds them as text and puts the literals
 * around them. scan goes the other way: it strips sign and literals, checks the grammar by hand,
 * converts, and divides by the multiplier. parse and beyondRange both rest on scan, so they agree
 * on what has the form of a number.
 */
#include "Paneware/NumberFormatter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

namespace paneware {

namespace {

bool isNumberChar(QChar c) { return c == QLatin1Char('#') || c == QLatin1Char('0') || c == QLatin1Char(',') || c == QLatin1Char('.'); }

// Literal text of a pattern: 'quoted' runs lose their quotes, '' is one quote.
QString unquote(const QString& text) {
    QString out;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\'')) {
            // The pair is tested before the single quote, so '' adds a quote without opening or
            // closing a run: 'it''s' gives it's.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                ++i;
            } else {
                quoted = !quoted;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

// |value| as decimal digits and the exponent of the first digit: value = 0.d1d2… × 10^(point).
struct Decimal {
    std::string digits;  // no leading zeros, empty for zero
    int point = 0;       // position of the decimal point relative to the first digit
};

// Takes a finite value that is not negative. to_chars without a precision writes the fewest digits
// that read back as the same double, so 12.5 becomes 1.25e+01 and then digits 125 with point 2,
// while 0.05 becomes digits 5 with point -1.
Decimal shortestDecimal(double magnitude) {
    Decimal d;
    if (magnitude == 0) return d;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string text(buffer, result.ptr);
    const auto e = text.find('e');
    std::string mantissa = text.substr(0, e);
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    d.digits = mantissa;
    // Scientific form has one digit before the point, but Decimal puts the point ahead of the
    // first digit, hence one more than the exponent.
    d.point = std::stoi(text.substr(e + 1)) + 1;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// Rounds half-to-even to `fraction` digits after the point; returns the integer and fraction digit strings.
std::pair<std::string, std::string> roundHalfEven(const Decimal& d, int fraction) {
    // All digits from the point on: integer part and fraction part, padded with zeros.
    const std::size_t size = d.digits.size();
    // Stands for values below 1 and for zero, whose digit string is empty.
    std::string integer(1, '0');
    std::string rest;  // every fraction digit
    if (d.point > 0) {
        const auto point = static_cast<std::size_t>(d.point);
        integer = d.digits.substr(0, std::min(size, point));
        // Fills the places between the last digit and the point: 1200 has digits 12 and point 4,
        // and needs two zeros.
        integer.append(point - integer.size(), '0');
        if (point < size) rest = d.digits.substr(point);
    } else {
        // Zeros between the point and the first digit: 0.05 has point -1, so rest becomes 05.
        rest.assign(static_cast<std::size_t>(-d.point), '0');
        rest += d.digits;
    }
    std::string frac = rest.substr(0, std::min<std::size_t>(rest.size(), static_cast<std::size_t>(fraction)));
    frac.resize(static_cast<std::size_t>(fraction), '0');
    const std::string dropped = rest.size() > static_cast<std::size_t>(fraction) ? rest.substr(static_cast<std::size_t>(fraction)) : "";
    bool up = false;
    if (!dropped.empty()) {
        if (dropped[0] > '5') {
            up = true;
        } else if (dropped[0] == '5') {
            // A 5 with anything after it lies above the half and goes up; an exact half goes to
            // the even neighbour. To two places, 0.125 gives 0.12, 0.135 gives 0.14 and 0.1251
            // gives 0.13.
            const bool beyond = dropped.find_first_not_of('0', 1) != std::string::npos;
            const char last = fraction > 0 ? frac.back() : integer.back();
            up = beyond || ((last - '0') % 2 == 1);
        }
    }
    if (up) {
        // The carry runs through both parts as one string. 9.99 to one place: 99 turns into 00, a
        // 1 goes in front, and 100 is split into 10 and 0. The fraction keeps its length, so the
        // split is counted from the end.
        std::string all = integer + frac;
        int i = static_cast<int>(all.size()) - 1;
        while (i >= 0 && all[static_cast<std::size_t>(i)] == '9') all[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) {
            all.insert(all.begin(), '1');
        } else {
            ++all[static_cast<std::size_t>(i)];
        }
        integer = all.substr(0, all.size() - frac.size());
        frac = all.substr(all.size() - frac.size());
    }
    return {integer, frac};
}

}  // namespace

// For example, "# mm" gives an empty prefix, one number character and the suffix " mm"; "00.0#"
// asks for two integer digits and one to two fraction digits.
NumberFormatter::NumberFormatter(const QString& pattern, double multiplier, int minimumFractionDigits, bool allowsFloats)
    : pattern_(pattern), multiplier_(multiplier), minimumFractionDigits_(std::max(0, minimumFractionDigits)),
      allowsFloats_(allowsFloats) {
    // Split the pattern into prefix, number part and suffix, outside quotes.
    int start = -1, end = -1;
    bool quoted = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) quoted = !quoted;
        // Number characters inside quotes are literal, and a quote after the number part ends it.
        // In '#'0 the quoted # goes to the prefix and the 0 is the number part.
        if (quoted || c == QLatin1Char('\'')) {
            if (start >= 0 && end < 0) end = i;
            continue;
        }
        if (isNumberChar(c)) {
            if (start < 0) start = i;
            else if (end >= 0) break;  // a second number part belongs to the suffix
        } else if (start >= 0 && end < 0) {
            end = i;
        }
    }
    // With no number part the whole pattern is the prefix, and the digit counts keep their
    // defaults.
    if (start < 0) {
        prefix_ = unquote(pattern);
        return;
    }
    if (end < 0) end = static_cast<int>(pattern.size());
    prefix_ = unquote(pattern.left(start));
    suffix_ = unquote(pattern.mid(end));
    const QString number = pattern.mid(start, end - start);
    const int dot = static_cast<int>(number.indexOf(QLatin1Char('.')));
    const QString integer = dot < 0 ? number : number.left(dot);
    const QString fraction = dot < 0 ? QString() : number.mid(dot + 1);
    // A pattern without a 0 before the point still shows one integer digit, so 0.5 has its leading
    // 0.
    minimumIntegerDigits_ = std::max<int>(1, static_cast<int>(integer.count(QLatin1Char('0'))));
    patternMinFraction_ = static_cast<int>(fraction.count(QLatin1Char('0')));
    patternMaxFraction_ = static_cast<int>(fraction.count(QLatin1Char('0')) + fraction.count(QLatin1Char('#')));
}

QString NumberFormatter::format(double value) const {
    const double scaled = value * multiplier_;
    if (!std::isfinite(scaled)) return {};
    // Rounding goes to the larger count, then zeros are dropped down to the smaller: with "#.##",
    // 1.5 is first 1.50 and then 1.5.
    const int maxFraction = std::max(patternMaxFraction_, minimumFractionDigits_);
    const int minFraction = std::max(patternMinFraction_, minimumFractionDigits_);
    auto [integer, fraction] = roundHalfEven(shortestDecimal(std::fabs(scaled)), maxFraction);
    while (static_cast<int>(fraction.size()) > minFraction && fraction.back() == '0') fraction.pop_back();
    while (static_cast<int>(integer.size()) < minimumIntegerDigits_) integer.insert(integer.begin(), '0');
    // Judged after rounding, so that -0.4 with the pattern "#" shows as 0 and not as -0.
    const bool zero = integer.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    std::string number = integer;
    if (!fraction.empty()) number += '.' + fraction;
    QString text;
    if (std::signbit(scaled) && !zero) text += QLatin1Char('-');
    text += prefix_ + QString::fromLatin1(number) + suffix_;
    return text;
}

NumberFormatter::Scan NumberFormatter::scan(const QString& text, double& value) const {
    QString t = text.trimmed();
    QString sign;
    // The sign is taken off first because format writes it ahead of the prefix; it is put back
    // before the digits below.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        sign = t.left(1);
        t = t.mid(1).trimmed();
    }
    const QString prefix = prefix_.trimmed();
    if (!prefix.isEmpty() && t.startsWith(prefix)) t = t.mid(prefix.size()).trimmed();
    const QString suffix = suffix_.trimmed();
    if (!suffix.isEmpty() && t.endsWith(suffix)) t.chop(suffix.size());
    t = sign + t.trimmed();

    // sign? (digits [. digits?] | . digits) ([eE] sign? digits)?
    const QByteArray bytes = t.toLatin1();
    // Characters outside Latin-1 do not survive the round trip, so such text is refused here
    // instead of being read as something else.
    if (QString::fromLatin1(bytes) != t || bytes.isEmpty()) return Scan::noNumber;
    const char* p = bytes.constData();
    const char* const last = p + bytes.size();
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    const bool negative = *p == '-';
    // The power of ten of the first digit that is not zero, before the exponent.
    std::int64_t order = 0;
    bool nonZero = false;
    const char* digits = q;
    while (q < last && std::isdigit(static_cast<unsigned char>(*q))) ++q;
    for (const char* d = digits; d < q && !nonZero; ++d)
        if (*d != '0') {
            nonZero = true;
            // The power of ten of that digit: 2 for 123, and 1 for 00045.
            order = q - d - 1;
        }
    bool any = q > digits;
    if (q < last && *q == '.') {
        ++q;
        const char* f = q;
        while (q < last && std::isdigit(static_cast<unsigned char>(*q))) ++q;
        for (const char* d = f; d < q && !nonZero; ++d)
            if (*d != '0') {
                nonZero = true;
                // Negative for a number below 1: in 0.005 the digit is two places after the first,
                // which gives -3.
                order = -(d - f) - 1;
            }
        any = any || q > f;
    }
    // 5. and .5 both pass; a lone point or a lone sign does not.
    if (!any) return Scan::noNumber;
    if (q < last && (*q == 'e' || *q == 'E')) {
        ++q;
        const bool negativeExponent = q < last && *q == '-';
        if (q < last && (*q == '+' || *q == '-')) ++q;
        const char* e = q;
        std::int64_t exponent = 0;
        // Capped at 2^40, so that a very long exponent cannot overflow the integer yet stays far
        // beyond any double.
        for (; q < last && std::isdigit(static_cast<unsigned char>(*q)); ++q)
            exponent = std::min<std::int64_t>(exponent * 10 + (*q - '0'), std::int64_t{1} << 40);
        if (q == e) return Scan::noNumber;
        order += negativeExponent ? -exponent : exponent;
    }
    if (q != last) return Scan::noNumber;
    // from_chars takes no '+'.
    const char* from = (*p == '+') ? p + 1 : p;
    const double infinity = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    value = 0;
    const auto result = std::from_chars(from, last, value);
    // from_chars reports too large and too small with the same error, so order decides: 1e400 has
    // 400 and is beyond the range, 1e-400 has -400 and reads as zero.
    if (result.ec == std::errc::result_out_of_range && result.ptr == last) {
        // Beyond the doubles on the large side; on the small side it is zero.
        if (nonZero && order >= 0) {
            value = infinity;
            return Scan::beyondRange;
        }
        value = negative ? -0.0 : 0.0;
    } else if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) {
        return Scan::noNumber;
    }
    value /= multiplier_;
    // Dividing by a multiplier below 1 can overflow although the typed number fits: 1e307 with
    // 0.001.
    if (std::isinf(value)) {
        value = infinity;
        return Scan::beyondRange;
    }
    // Catches NaN, as from 0 / 0 with a multiplier of 0.
    if (!std::isfinite(value)) return Scan::noNumber;
    return Scan::number;
}

std::optional<double> NumberFormatter::parse(const QString& text) const {
    double value = 0;
    if (scan(text, value) != Scan::number) return std::nullopt;
    // Looks at the value after the division: with a multiplier of 1000, 1500 is 1.5 and is
    // refused, while 2000 passes.
    if (!allowsFloats_ && value != std::trunc(value)) return std::nullopt;
    return value;
}

int NumberFormatter::beyondRange(const QString& text) const {
    double value = 0;
    if (scan(text, value) != Scan::beyondRange) return 0;
    return value > 0 ? 1 : -1;
}

}  // namespace paneware
