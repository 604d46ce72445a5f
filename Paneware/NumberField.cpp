#include "Paneware/NumberField.h"

#include <cmath>
#include <limits>
#include <optional>

namespace paneware {

namespace {

bool fitsSingle(double value) {
    return std::isfinite(value) && std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

// Whether `shown` tells the value well enough: it reads back as the same
// single-precision number, or within 0.05 % of it.
bool tells(const std::optional<double>& shown, double value) {
    if (!shown) return false;
    if (static_cast<float>(*shown) == static_cast<float>(value)) return true;
    return std::fabs(*shown - value) <= 5e-4 * std::fabs(value);
}

// The entry as a refusal quotes it: whole while it is short; a long one (a
// paste of a whole page) by its start and its length, so that the reason
// stays a line or two in a tooltip and under a form, and never widens the
// dialog beyond the screen.
QString quoted(const QString& entry) {
    constexpr qsizetype kQuotedCharacters = 32;
    if (entry.size() <= kQuotedCharacters) return QStringLiteral("“%1”").arg(entry);
    return NumberField::tr("“%1…” (%2 characters)").arg(entry.left(kQuotedCharacters)).arg(entry.size());
}

}  // namespace

NumberField::NumberField(NumberFormatter formatter, QWidget* parent) : QLineEdit(parent), formatter_(std::move(formatter)) {
    setText(textFor(value_));
    connect(this, &QLineEdit::editingFinished, this, &NumberField::finishEditing);
}

QString NumberField::textFor(double value) const {
    QString text = formatter_.format(value);
    if (!fitsSingle(value) || !formatter_.allowsFloats()) return text;
    // More fraction digits, one at a time, while the text would show the value off.
    for (int digits = formatter_.minimumFractionDigits() + 1; !tells(formatter_.parse(text), value) && digits <= 45;
         ++digits)
        text = NumberFormatter(formatter_.pattern(), formatter_.multiplier(), digits, true).format(value);
    return text;
}

void NumberField::setValue(double value) {
    value_ = value;
    setText(textFor(value_));
    setModified(false);
    setRefusal({});
}

void NumberField::setFormatter(NumberFormatter formatter) {
    formatter_ = std::move(formatter);
    setValue(value_);
}

void NumberField::finishEditing() {
    if (!isModified()) return;
    setModified(false);
    judgeEntry();
}

void NumberField::reconsider() {
    if (!holdsRefusedEntry()) return;
    // Judged now, so not again when the user leaves the field.
    setModified(false);
    judgeEntry();
}

void NumberField::judgeEntry() {
    const QString typed = text().trimmed();
    const auto parsed = formatter_.parse(typed);
    QString reason;
    const int beyond = parsed ? 0 : formatter_.beyondRange(typed);
    if (beyond > 0) {
        reason = tr("%1 is too large.").arg(quoted(typed));
    } else if (beyond < 0) {
        reason = tr("%1 is too small.").arg(quoted(typed));
    } else if (!parsed && !formatter_.allowsFloats() &&
        NumberFormatter(formatter_.pattern(), formatter_.multiplier(), 0, true).parse(typed)) {
        reason = tr("%1 is not a whole number.").arg(quoted(typed));
    } else if (!parsed) {
        reason = tr("%1 is not a number.").arg(quoted(typed));
        if (typed.contains(QLatin1Char(','))) reason += tr(" Decimals take a point: 1.5, not 1,5.");
    } else if (rule_.allows && !rule_.allows(*parsed)) {
        reason = tr("%1 is refused.").arg(quoted(typed));
    }
    if (!reason.isEmpty()) {
        if (rule_.allowed) reason += QLatin1Char(' ') + rule_.allowed();
        setRefusal(reason);
        return;
    }
    value_ = *parsed;
    setText(textFor(value_));
    setRefusal({});
    emit valueEdited(value_);
}

void NumberField::refuseShownValue() {
    QString reason = tr("%1 is refused.").arg(quoted(text().trimmed()));
    if (rule_.allowed) reason += QLatin1Char(' ') + rule_.allowed();
    setRefusal(reason);
}

void NumberField::setRefusal(const QString& refusal) {
    if (refusal == refusal_) return;
    if (refusal_.isEmpty()) toolTip_ = toolTip();
    refusal_ = refusal;
    // A red frame and the reason as the tooltip while an entry is refused. The
    // frame keeps the field's height, so that the rows below stay where they are.
    if (refusal_.isEmpty()) {
        setStyleSheet(QString());
        setMinimumHeight(0);
    } else if (styleSheet().isEmpty()) {
        const int height = sizeHint().height();
        setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #e0443e; }"));
        setMinimumHeight(height);
    }
    setToolTip(refusal_.isEmpty() ? toolTip_ : refusal_);
    emit refusalChanged(refusal_);
}

}  // namespace paneware
