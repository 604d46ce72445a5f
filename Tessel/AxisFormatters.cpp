/*
 * Turns one number into the short label written at an axis tick. The formatter classes unwrap a
 * QVariant into an optional number, pass it to a free text function and convert the UTF-8 result
 * to QString, so a value that is not a number travels as an empty optional and ends as empty text.
 * Nothing is kept between calls.
 */
#include "Tessel/AxisFormatters.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "Tessel/AxisScale.h"
#include "Tessel/NumberText.h"

namespace tessel {
namespace {

// printf("%.<precision>f", value) in the C locale: to_chars in fixed form gives the same digits
// (and "inf", "-inf", "nan", "-nan").
std::string fixedText(double value, int precision) {
    char buffer[400];  // the largest double needs 309 digits before the point
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return std::string(buffer, result.ptr);
}

constexpr const char* kBulletOperator = "\u2219";
constexpr const char* kMicro = "\u00B5";

// Decides by the stored type, not by whether a conversion would work: QVariant can also turn the
// string "12" or a bool into a double, and those must not get a label.
std::optional<double> numberValue(const QVariant& object) {
    switch (object.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Double:
        case QMetaType::Float:
            return object.toDouble();
        default:
            return std::nullopt;
    }
}

// A float value goes through float, not through a double that may lie between two floats.
std::optional<float> floatValue(const QVariant& object) {
    if (!numberValue(object)) return std::nullopt;
    return object.toFloat();
}

// The pointer from a std::string is not null even when the text is empty, so the result is an
// empty QString and not a null one.
QString qText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::string powerFormatterText(std::optional<double> value) {
    if (!value) return {};
    const double x = *value;
    // NaN, zero and infinity must leave before the logarithm, whose result for them has no integer
    // exponent to cast.
    if (std::isnan(x)) return "NaN";
    if (x == 0) return "0";
    if (std::isinf(x)) return x > 0 ? "\u221E" : "-\u221E";
    if (std::fabs(x) >= 1 && std::fabs(x) < 100) return integerText(static_cast<std::int64_t>(std::trunc(x)));
    // For 2500 the logarithm is about 3.398, so e is 3 and m is 10^0.398, about 2.5; copysign
    // restores the sign that fabs removed.
    const double l = std::log10(std::fabs(x));
    const double e = std::floor(l);
    const double m = std::copysign(std::pow(10.0, l - e), x);
    std::string power = "10" + superscriptString(static_cast<std::int64_t>(e));
    if (std::fabs(m - 1) < 0.01) return power;
    // A fraction below 0.05 is not printed: 3020 gives "3∙10³", while 2500 keeps its decimal.
    return fixedText(m, m - std::floor(m) < 0.05 ? 0 : 1) + kBulletOperator + power;
}

std::string voltFormatterText(std::optional<float> value) {
    if (!value) return {};
    const float x = *value;
    if (x == 0 || std::isnan(x)) return {};
    if (x >= 1) return fixedText(x, 1) + "V";
    if (x >= 0.1f) return fixedText(x * 1000.0f, 0) + "mV";
    if (x >= 0.01f) return fixedText(x * 1000.0f, 1) + "mV";
    if (x >= 0.001f) return fixedText(x * 1000.0f, 2) + "mV";
    // Negative values end here too, because they fail each comparison above.
    return fixedText(x * 1000000.0f, 0) + kMicro + "V";
}

std::string timeFormatterText(std::optional<float> value) {
    if (!value) return {};
    const float x = *value;
    if (x == 0) return {};
    if (x >= 1) return fixedText(x, 1) + "V";
    if (x >= 0.1f) return fixedText(x * 1000.0f, 0) + "mV";
    if (x >= 0.01f) return fixedText(x * 1000.0f, 1) + "mV";
    // NaN fails the comparisons above and is printed with this unit.
    return fixedText(x * 1000000.0f, 0) + kMicro + "V";
}

QString EmptyFormatter::stringForObjectValue(const QVariant&) const {
    return QStringLiteral("");
}

QString PowerFormatter::stringForObjectValue(const QVariant& object) const {
    return qText(powerFormatterText(numberValue(object)));
}

QString VoltFormatter::stringForObjectValue(const QVariant& object) const {
    return qText(voltFormatterText(floatValue(object)));
}

QString TimeFormatter::stringForObjectValue(const QVariant& object) const {
    return qText(timeFormatterText(floatValue(object)));
}

}  // namespace tessel
