/*
 * Turns axis limits and a wanted interval into tick positions and label texts, for linear and
 * logarithmic axes. The axis builders of DataPlot make the limits showable first, then take the
 * step from the range the axis ended up with, and that step decides the least fraction digits of
 * the labels. The functions keep no state between calls, and the tick functions answer unusable
 * input with an empty list.
 */
#include "app/plotting/AxisTicks.h"

#include "Tessel/AxisScale.h"

#include <QLocale>

#include <charconv>

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvelian {

std::array<double, 2> showableRange(double lower, double upper) {
    if (!std::isfinite(lower) || !std::isfinite(upper)) return {0, 1};
    if (upper < lower) std::swap(lower, upper);
    if (upper == lower) {
        const double half = lower == 0 ? 1 : std::abs(lower) / 10;
        return {lower - half, upper + half};
    }
    return {lower, upper};
}

double usableTickStep(double interval, const std::array<double, 2>& range) {
    const double span = range[1] - range[0];
    // Over [0, 100] an interval of 0.001 would mean 100,000 ticks, so it is refused here.
    if (std::isfinite(interval) && interval > 0 && span / interval <= double(maxTicksPerAxis)) return interval;
    const double step = tessel::tickInterval(std::span<const double>(range), 1.0);
    if (std::isfinite(step) && step > 0) return step;
    // The whole span serves as one step when no interval could be found, so the result stays
    // positive.
    return span > 0 && std::isfinite(span) ? span : 1;
}

int xAxisFractionDigits(double interval) {
    // These are minimums: a step of 0.25 asks for one digit, yet its label stays "0.25" because
    // the builders allow three.
    if (interval <= 0.002) return 3;
    if (interval <= 0.2) return 2;
    if (interval < 1) return 1;
    return 0;
}

int yAxisFractionDigits(double interval) {
    return interval < 1 ? 1 : 0;
}

QString axisNumberText(double value, int minimumFractionDigits, int maximumFractionDigits) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
    maximumFractionDigits = std::clamp(maximumFractionDigits, 0, 20);
    // Clamped after the maximum, which is its upper bound; std::clamp needs low <= high.
    minimumFractionDigits = std::clamp(minimumFractionDigits, 0, maximumFractionDigits);
    // Correctly rounded from the binary value, ties to even (0.0625 gives 0.062), C locale.
    char digits[400];
    // The longest result has a sign, 309 integer digits, a point and 20 fraction digits: 331
    // characters, within the buffer.
    const auto written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, maximumFractionDigits);
    if (written.ec != std::errc()) return QLocale::c().toString(value, 'g', 6);
    QString text = QString::fromLatin1(digits, written.ptr - digits);
    // Without a point the trimming would eat integer zeros and turn "100" into "1".
    if (maximumFractionDigits > 0) {
        const qsizetype point = text.indexOf(u'.');
        qsizetype end = text.size();
        // With a minimum of 1, "2.500" is cut to "2.5"; with 0, "2.000" leaves "2." for the next
        // step.
        while (end > point + 1 + minimumFractionDigits && text[end - 1] == u'0')
            --end;
        if (end == point + 1) end = point;  // no fraction digits left: drop the point
        text.truncate(end);
    }
    // A small negative value can round to "-0.0": if all but the sign is zeros and the point, the
    // sign goes.
    if (text.startsWith(u'-') && text.count(u'0') + text.count(u'.') == text.size() - 1) text.remove(0, 1);
    return text;
}

std::vector<double> majorTicks(double lower, double upper, double step) {
    std::vector<double> ticks;
    // The negated comparisons also reject NaN.
    if (!(step > 0) || !std::isfinite(step) || !(lower <= upper)) return ticks;
    // The slack absorbs division error: 0.3 / 0.1 falls just below 3 and would lose the tick at
    // 0.3.
    const double first = std::ceil(lower / step - 1e-6);
    const double last = std::floor(upper / step + 1e-6);
    if (!std::isfinite(first) || !std::isfinite(last) || last - first > double(maxTicksPerAxis)) return ticks;
    for (double k = first; k <= last; k += 1)
        ticks.push_back(k * step);
    return ticks;
}

std::vector<double> minorTicks(double lower, double upper, double step, int count) {
    std::vector<double> ticks;
    if (count <= 0 || !(step > 0) || !std::isfinite(step) || !(lower <= upper)) return ticks;
    // Rounded outward, unlike majorTicks, so that partly visible intervals at both ends get their
    // minor ticks; the range test below drops the rest.
    const double first = std::floor(lower / step);
    const double last = std::ceil(upper / step);
    if (!std::isfinite(first) || !std::isfinite(last) || last - first > double(maxTicksPerAxis)) return ticks;
    const double tolerance = step * 1e-6;
    for (double k = first; k < last; k += 1) {
        for (int j = 1; j <= count; ++j) {
            const double tick = (k + double(j) / (count + 1)) * step;
            if (tick >= lower - tolerance && tick <= upper + tolerance) ticks.push_back(tick);
        }
    }
    return ticks;
}

namespace {

// The exponents of the decades that touch the positive part of [lower, upper].
std::pair<int, int> decadeSpan(double lower, double upper) {
    // First above last makes the callers' loops run zero times.
    if (!(upper > 0) || !std::isfinite(upper)) return {1, 0};
    // A lower limit without a logarithm is replaced by one six decades under the upper: 2000 gives
    // 0.002, hence exponents -3 to 4.
    const double low = lower > 0 && std::isfinite(lower) ? lower : upper / 1e6;
    int first = static_cast<int>(std::floor(std::log10(low)));
    int last = static_cast<int>(std::ceil(std::log10(upper)));
    // Within ±300 the powers of ten, and nine times them, stay finite and nonzero.
    first = std::max(first, -300);
    last = std::min(last, 300);
    return {first, last};
}

// The tolerance is relative because tick sizes differ by decades.
bool within(double value, double lower, double upper) {
    return value >= lower * (1 - 1e-9) && value <= upper * (1 + 1e-9);
}

}  // namespace

std::vector<double> decadeTicks(double lower, double upper) {
    std::vector<double> ticks;
    const auto [first, last] = decadeSpan(lower, upper);
    for (int e = first; e <= last; ++e) {
        const double tick = std::pow(10.0, e);
        if (within(tick, lower, upper)) ticks.push_back(tick);
    }
    return ticks;
}

std::vector<double> decadeMinorTicks(double lower, double upper) {
    std::vector<double> ticks;
    const auto [first, last] = decadeSpan(lower, upper);
    for (int e = first; e <= last; ++e) {
        for (int m = 2; m <= 9; ++m) {
            // For [3, 50] this keeps 3 to 9 and 20 to 50 by tens.
            const double tick = m * std::pow(10.0, e);
            if (within(tick, lower, upper)) ticks.push_back(tick);
        }
    }
    return ticks;
}

}  // namespace corvelian
