#pragma once

// Label texts for the values at plot-axis ticks. Each formatter is a pure
// function from a number to UTF-8 text, with "" where it has nothing to write;
// the LabelFormatter classes wrap them for values carried in a QVariant.
// Numbers print with "." whatever the process locale or QLocale default is.

#include <optional>
#include <string>

#include <QString>
#include <QVariant>

namespace tessel {

// A plain integer for 1 ≤ |x| < 100 (truncated: 99.99 gives "99"), otherwise a
// mantissa and a power of ten with a superscript exponent: "2.5∙10³" (U+2219),
// "10³" when the mantissa is within 0.01 of 1, "-1∙10³". "0" for zero, "NaN"
// for NaN, "∞" and "-∞" for infinities, "" without a value.
std::string powerFormatterText(std::optional<double> value);

// A voltage in V, mV or µV: "2.5V", "250mV", "25.0mV", "2.50mV", "250µV".
// Negative values always print in µV ("-500000µV"). Zero, NaN and no value give "".
std::string voltFormatterText(std::optional<float> value);

// The same units without the "%.2fmV" step (0.0025 gives "2500µV"); only zero
// and no value give "", NaN prints in µV.
std::string timeFormatterText(std::optional<float> value);

// An axis label formatter: the text for a value at a tick, never null.
// Integer and floating-point values count as numbers; strings, dates, bools and
// invalid variants give "".
class LabelFormatter {
public:
    virtual ~LabelFormatter() = default;
    virtual QString stringForObjectValue(const QVariant& object) const = 0;
};

// Writes nothing: the formatter of axes whose tick labels stay blank.
class EmptyFormatter final : public LabelFormatter {
public:
    QString stringForObjectValue(const QVariant& object) const override;
};

class PowerFormatter final : public LabelFormatter {
public:
    QString stringForObjectValue(const QVariant& object) const override;
};

class VoltFormatter final : public LabelFormatter {
public:
    QString stringForObjectValue(const QVariant& object) const override;
};

class TimeFormatter final : public LabelFormatter {
public:
    QString stringForObjectValue(const QVariant& object) const override;
};

}  // namespace tessel
