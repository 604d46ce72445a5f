#pragma once

#include "Paneware/NumberFormatter.h"

#include <QLineEdit>

#include <functional>

namespace paneware {

// What a number field takes beyond a number: `allows` decides (empty: every
// number), `allowed` says in words what is taken ("Takes a number above 0 eV."),
// read when an entry is refused, so it may name values that change.
struct NumberRule {
    std::function<bool(double)> allows;
    std::function<QString()> allowed;
};

// A text field for one number, shown and read through a NumberFormatter.
//
// setValue shows a value without signalling. A value is shown with the
// formatter's digits, and with more where those would show it off by more
// than 0.05 % of its single-precision value (0.0001 shows as "0.0001eV",
// never "0.00eV"; 100.4 with the pattern "#u" as "100.4u").
// When the user has changed the text and finishes (Return, or leaving the
// field), the text is parsed: a number the rule allows becomes the value, is
// shown formatted and is reported by valueEdited, even when it equals the
// previous value. Text that is no number, or a number the rule refuses, is
// refused: the typed text stays, the field is marked and its tooltip says why
// and what the field takes, until an entry is taken or setValue shows a value
// again; the value stays and nothing is reported but refusalChanged.
// Finishing without a change reports nothing. A rule may read values that
// change elsewhere (the other end of a range): reconsider judges a refused
// entry again under the rule as it reads now.
class NumberField : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberField(NumberFormatter formatter = NumberFormatter(), QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);

    const NumberFormatter& formatter() const { return formatter_; }
    void setFormatter(NumberFormatter formatter);
    void setRule(NumberRule rule) { rule_ = std::move(rule); }

    // The text a value is shown with.
    QString textFor(double value) const;
    // Marks the value on show (one put there by setValue) refused, as an entry
    // of it would be, until an entry is taken or setValue shows a value again.
    void refuseShownValue();
    // Why the entry on show was refused, and what the field takes; empty while none is.
    const QString& refusal() const { return refusal_; }
    // Whether the field shows an entry of the user's that it refused (the text
    // is not its value's): a refused stored value is no such entry.
    bool holdsRefusedEntry() const { return !refusal_.isEmpty() && text() != textFor(value_); }
    // Judges the entry the field refused again, as if the user finished it
    // now: taken (and reported by valueEdited) when the rule allows it now,
    // else refused with the reason as it reads now. Nothing without such an entry.
    void reconsider();

signals:
    void valueEdited(double value);
    // An entry was refused, or a refusal ended (the text is then empty).
    void refusalChanged(const QString& refusal);

private:
    void finishEditing();
    void judgeEntry();
    void setRefusal(const QString& refusal);

    NumberFormatter formatter_;
    NumberRule rule_;
    double value_ = 0;
    QString refusal_;
    QString toolTip_;  // the tooltip of the field while no entry is refused
};

}  // namespace paneware
