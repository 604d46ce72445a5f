#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "Paneware/Binding.h"
#include "Paneware/UndoProvider.h"

class QDialog;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QUndoStack;
class QWidget;

namespace paneware {
class NumberField;
class PrimaryButton;
}  // namespace paneware

// Pieces the editing sheets share: grouped form sections, number rows, the
// sheet's own undo stack and its keys, the confirm and cancel buttons.
namespace corvelian::editing {

// A text in the footnote font and the secondary colour (section headers and footers).
QLabel* footnoteLabel(const QString& text, QWidget* parent);

// One grouped section of a form: an optional header above a rounded box that
// holds the rows (label beside field), an optional footer below it.
struct FormSection {
    QWidget* widget = nullptr;  // header, box and footer
    QFormLayout* form = nullptr;
    QLabel* header = nullptr;
    QLabel* footer = nullptr;
};
FormSection makeSection(QWidget* parent, const QString& header = {}, const QString& footer = {});

// A number field with its own formatter (pattern carrying the unit, multiplier 1,
// the minimum fraction digits, fractions allowed); width 0 leaves it free.
paneware::NumberField* numberField(const QString& pattern, int minimumFractionDigits, QWidget* parent, int width = 0);
// Plain numbers in the C locale: up to six decimals, or whole numbers only.
paneware::NumberField* plainNumberField(QWidget* parent, int width = 0, bool integer = false);

// A number row whose every accepted edit is one undo step named `action`. A
// value `accepts` refuses, or one outside single precision, is dropped: the
// field shows the held value again and no step is recorded.
paneware::UndoProvider<double>* makeNumberRow(paneware::NumberField* field, paneware::Binding<double> binding,
                                              const QString& action,
                                              std::function<bool(double)> accepts = {});
// A number field bound without undo: each edit within single precision goes
// through `set`, and the field then shows the value held.
void bindNumberField(paneware::NumberField* field, std::function<double()> get, std::function<void(double)> set);

// Finite and within single precision (the models keep Float values).
bool fitsFloat(double value);
// A grid step: within single precision and above zero there too.
bool isValidGridStep(double value);

// The sheet's own undo stack: the undoable rows inside the dialog record
// there (it is the dialog's direct child), and Ctrl+Z / Ctrl+Shift+Z inside
// the dialog undo and redo it, except in a text field that still has typing
// to undo, which keeps its own. The stack, and every step on it, ends with
// the dialog.
class SheetUndo final : public QObject {
    Q_OBJECT
public:
    explicit SheetUndo(QDialog* dialog);
    ~SheetUndo() override;

    QUndoStack* stack() const { return stack_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog* dialog_;
    QUndoStack* stack_;
};

// The dialogs' buttons, centred side by side: the confirming one ("OK" or
// "Import", green) and "Cancel" (gray), in a row with the given margins.
struct ButtonRow {
    QHBoxLayout* layout;
    paneware::PrimaryButton* confirm;
    paneware::PrimaryButton* cancel;
};
ButtonRow makeButtonRow(const QString& confirmText, QWidget* parent, int margin = 0);

// "13%" for 0.125: the fraction × 100 rounded half away from zero.
QString percentText(double fraction);

// A horizontal divider line.
QWidget* divider(QWidget* parent);

}  // namespace corvelian::editing
