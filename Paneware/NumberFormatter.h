#pragma once

#include <QString>

#include <optional>

namespace paneware {

// Number text for form rows: a pattern that carries the unit ("#V", "# mm",
// "#.# µs", "#°"), a multiplier, a minimum number of fraction digits and
// whether fractional values are accepted.
//
// Pattern: optional literal prefix, a number part of '#', '0', ',' and one '.',
// then the literal suffix (the unit, with its space if any). Zeros after the
// point are fraction digits always shown, '#'s after it digits shown when not
// zero; grouping commas are ignored (numbers are never grouped).
//
// Formatting (C locale, whatever the process locale): value × multiplier,
// rounded half-to-even on its shortest decimal form to
// max(pattern's fraction digits, minimumFractionDigits) digits; trailing zeros
// are dropped down to that minimum. At least one integer digit. A value that
// is not finite gives the empty text.
//
// Parsing takes the number with or without its unit (and prefix), with blanks
// around it: an optional sign, digits with an optional '.', an optional
// exponent. Anything else, and a fraction when fractions are not allowed,
// does not parse; nor does a number beyond the doubles (1e400), which
// `beyondRange` tells apart. A number too close to zero for a double reads as 0.
class NumberFormatter {
public:
    NumberFormatter() : NumberFormatter(QStringLiteral("#")) {}
    explicit NumberFormatter(const QString& pattern, double multiplier = 1, int minimumFractionDigits = 0,
                             bool allowsFloats = true);

    const QString& pattern() const { return pattern_; }
    double multiplier() const { return multiplier_; }
    int minimumFractionDigits() const { return minimumFractionDigits_; }
    bool allowsFloats() const { return allowsFloats_; }
    // The literal text before the number, mostly none.
    const QString& prefix() const { return prefix_; }
    // The literal text after the number, e.g. " mm".
    const QString& suffix() const { return suffix_; }

    QString format(double value) const;
    std::optional<double> parse(const QString& text) const;
    // For a text that has the form of a number but whose value (after the
    // multiplier) lies beyond the doubles: +1 when it is too large, -1 when too
    // far below zero. 0 for every other text.
    int beyondRange(const QString& text) const;

private:
    enum class Scan { number, noNumber, beyondRange };
    // Reads the text into value (as parse does, without the whole-number check);
    // for beyondRange, value is the infinity of its sign.
    Scan scan(const QString& text, double& value) const;

    QString pattern_;
    double multiplier_;
    int minimumFractionDigits_;
    bool allowsFloats_;
    QString prefix_;
    QString suffix_;
    int minimumIntegerDigits_ = 1;
    int patternMinFraction_ = 0;
    int patternMaxFraction_ = 0;
};

}  // namespace paneware
