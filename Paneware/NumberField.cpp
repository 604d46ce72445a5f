#include "Paneware/NumberField.h"

namespace paneware {

NumberField::NumberField(NumberFormatter formatter, QWidget* parent) : QLineEdit(parent), formatter_(std::move(formatter)) {
    setText(formatter_.format(value_));
    connect(this, &QLineEdit::editingFinished, this, &NumberField::finishEditing);
}

void NumberField::setValue(double value) {
    value_ = value;
    setText(formatter_.format(value_));
    setModified(false);
}

void NumberField::setFormatter(NumberFormatter formatter) {
    formatter_ = std::move(formatter);
    setValue(value_);
}

void NumberField::finishEditing() {
    if (!isModified()) return;
    setModified(false);
    const auto parsed = formatter_.parse(text());
    if (parsed) value_ = *parsed;
    setText(formatter_.format(value_));
    if (parsed) emit valueEdited(value_);
}

}  // namespace paneware
