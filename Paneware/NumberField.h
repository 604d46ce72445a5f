#pragma once

#include "Paneware/NumberFormatter.h"

#include <QLineEdit>

namespace paneware {

// A text field for one number, shown and read through a NumberFormatter.
//
// setValue shows a value without signalling. When the user has changed the
// text and finishes (Return, or leaving the field), the text is parsed: a
// number becomes the value, is shown formatted and is reported by valueEdited,
// even when it equals the previous value; text that does not parse is replaced
// by the shown value again and nothing is reported. Finishing without a change
// reports nothing.
class NumberField : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberField(NumberFormatter formatter = NumberFormatter(), QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);

    const NumberFormatter& formatter() const { return formatter_; }
    void setFormatter(NumberFormatter formatter);

signals:
    void valueEdited(double value);

private:
    void finishEditing();

    NumberFormatter formatter_;
    double value_ = 0;
};

}  // namespace paneware
