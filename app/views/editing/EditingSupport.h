#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>

#include "Paneware/Binding.h"
#include "Paneware/NumberField.h"
#include "Paneware/UndoProvider.h"

class QComboBox;
class QDateTimeEdit;
class QDialog;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QUndoStack;
class QWidget;

namespace paneware {
class PrimaryButton;
}  // namespace paneware

// Pieces the editing sheets share: grouped form sections, number fields, the
// binding of form rows, the sheet's own undo stack and its keys, the confirm
// and cancel buttons.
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
// A field `width` points wide, or wider where this platform's font needs more to show `widest` whole.
paneware::NumberField* numberField(const QString& pattern, int minimumFractionDigits, QWidget* parent, int width = 0,
                                   const QString& widest = {});
// Plain numbers in the C locale: up to six decimals, or whole numbers only.
paneware::NumberField* plainNumberField(QWidget* parent, int width = 0, bool integer = false);

// Finite and within single precision (the models keep Float values).
bool fitsFloat(double value);

// What a bound number row takes besides a number within single precision
// (every row takes no more than that). The texts name values in the field's
// unit and say what is taken, for the refusal that the field shows.
paneware::NumberRule anyNumber(const paneware::NumberField* field);
// Above `lowest`; aboveZero for masses, grid steps, temperatures.
paneware::NumberRule above(const paneware::NumberField* field, double lowest);
paneware::NumberRule aboveZero(const paneware::NumberField* field);
// A whole number from `lowest` to `highest`, both taken.
paneware::NumberRule wholeNumberFrom(double lowest, double highest);
// The start of a range, below its end as the end's binding reads it now; the
// end, above its start. The range's other field shows the end it is held to.
paneware::NumberRule rangeStart(paneware::Binding<double> end, const paneware::NumberField* endField);
paneware::NumberRule rangeEnd(paneware::Binding<double> start, const paneware::NumberField* startField);
// The two fields of a range, each bound with its rule above: when one end
// takes a value, an entry the other refused is judged again, taken if the new
// end allows it, else refused with the reason naming the new end.
void pairRange(paneware::NumberField* start, paneware::NumberField* end);

// How a bound row records the user's edits: each one as a step of the sheet's
// undo stack named `action` (undoAs), or not at all (notUndoable).
using UndoAction = std::optional<QString>;
inline UndoAction undoAs(const QString& action) {
    return action;
}
inline const UndoAction notUndoable = std::nullopt;

// A control bound to a value that lives elsewhere (see bindRow): it shows the
// value when it is bound, after each edit and on refresh() (an undoable row
// also whenever the control is shown), and writes each edit through the binding.
class BoundRow : public QObject {
public:
    // Shows the binding's value again; call it when the value changed elsewhere.
    virtual void refresh() = 0;

protected:
    explicit BoundRow(QObject* control) : QObject(control) {}
};

// The one way a form row is bound; the row is a child of the control. A text
// field writes at each change of its text; a date field and a number field when
// the user finishes an edit that changed them; a picker writes the data of the
// item the user chooses. A number field refuses text that is no number, a
// number outside single precision and one its `rule` does not allow (the rule
// also says what it takes: anyNumber when not given): nothing is written or
// recorded, and the field is marked with the reason until the user enters a
// value it takes or the row shows the value again. A value the row shows that
// the field would refuse if typed (a stored one) is marked the same way. A
// one-line field shows a stored text longer than it takes from the keyboard
// whole, and an edit of it keeps the rest.
BoundRow* bindRow(QLineEdit* field, paneware::Binding<QString> binding, const UndoAction& undo);
BoundRow* bindRow(QPlainTextEdit* field, paneware::Binding<QString> binding, const UndoAction& undo);

// Sets the wrap of a multi-line field for `text`: at word boundaries, as
// usual, unless a run of the text has no place to break for more than a
// thousand characters. Qt lays out such a run line by line from its start
// again, a time that grows with the square of its length (seconds for a
// pasted 100 000-character word), so the field then breaks anywhere. The
// binding sets it for each text it shows.
void fitWrapMode(QPlainTextEdit& field, QStringView text);
// A date field takes every date it can show (from the year 100 on). Of an
// entry that is no date (a year cut short) the field's DateEntry tells: Return
// keeps it in the field, marked, instead of taking it for the dialog's
// confirmation; leaving the field or moving to another part of it puts the
// date before it back, as Qt does, and says so. Nothing is written.
BoundRow* bindRow(QDateTimeEdit* field, paneware::Binding<QDateTime> binding, const UndoAction& undo);
BoundRow* bindRow(QComboBox* picker, paneware::Binding<int> binding, const UndoAction& undo);
BoundRow* bindRow(paneware::NumberField* field, paneware::Binding<double> binding, const UndoAction& undo,
                  paneware::NumberRule rule = {});

using paneware::propertyBinding;

// The member that the member pointers lead to, one after the other.
template <class Value>
Value& memberOf(Value& value) {
    return value;
}
template <class Value, class Member, class... Members>
auto& memberOf(Value& value, Member member, Members... members) {
    return memberOf(value.*member, members...);
}

// A binding, guarded by `object`, on one field of a group value that the
// object holds: the group is read by `get`, and a copy with the field
// changed is written by `set`. The fields lead from the group to the value,
// one member after the other (&Ranges::xCrossingRange, &Boundary::x0).
template <class Shown, class Object, class Group, class... Members>
paneware::Binding<Shown> groupBinding(Object* object, const Group& (Object::*get)() const,
                                      void (Object::*set)(const Group&), Members... members) {
    const auto field = [members...](auto& group) -> auto& {
        return memberOf(group, members...);
    };
    return paneware::Binding<Shown>([object, get, field] { return static_cast<Shown>(field((object->*get)())); },
                                    [object, get, set, field](const Shown& value) {
                                        Group group = (object->*get)();
                                        auto& target = field(group);
                                        target = static_cast<std::remove_reference_t<decltype(target)>>(value);
                                        (object->*set)(group);
                                    },
                                    object);
}

// An undoable number row as the sheets list them: the label (in English, also
// the field's object name), the format pattern, the fraction digits, the
// binding on the model's value, and whether it takes only values above zero
// (a mass, a grid step).
template <class Model>
struct NumberRow {
    const char* label;
    const char* pattern;
    int fractionDigits;
    paneware::Binding<double> (*binding)(Model*);
    bool positive;
};

// A NumberRow's binding: the model's value read by `get`, written by `set`.
template <auto get, auto set, class Model>
paneware::Binding<double> modelNumber(Model* model) {
    return propertyBinding<double>(model, get, set);
}

// The row's field, bound to the model so that each edit is an undo step named
// `action` (the label as the user reads it, also the field's accessible name).
template <class Model>
paneware::NumberField* undoableNumberRow(const NumberRow<Model>& row, Model* model, const QString& action,
                                         QWidget* parent) {
    auto* field = numberField(QString::fromUtf8(row.pattern), row.fractionDigits, parent);
    field->setObjectName(QString::fromUtf8(row.label));
    field->setAccessibleName(action);
    bindRow(field, row.binding(model), undoAs(action), row.positive ? aboveZero(field) : anyNumber(field));
    return field;
}

// A footnote at the foot of a dialog that repeats the refusal of the number
// field last refused, "NAME: REASON" (NAME the field's accessible name),
// while that or another refusal among the dialog's number fields stands (one
// standing when the note is made included); hidden while none does, its room
// kept, so that nothing below it moves when it shows. Its object name is "refusalNote".
//
// The dialog's own refusal of an edit no single field holds (the project
// dialog's of an orientation of no direction) stands among the fields'
// refusals as the one refused last, until the dialog withdraws it: the fields'
// refusals coming and going meanwhile leave it shown, and once it goes the
// note repeats the field refused last again.
class RefusalNote final : public QLabel {
    Q_OBJECT
public:
    explicit RefusalNote(QWidget* dialog);

    // Puts up the dialog's own refusal; an empty text withdraws it.
    void setDialogRefusal(const QString& text);

private:
    void fieldRefusalChanged(QObject* field, const QString& refusal);
    void showLast();

    // The standing refusals, the last at the back: the number fields', the
    // date fields' (their DateEntry), and null for the dialog's own.
    QList<QObject*> refused_;
    QString dialogRefusal_;
};
RefusalNote* refusalNote(QWidget* dialog);

// The number field of the dialog that holds an entry it refused (the one the
// refusal note names, where it names one); null when no field holds one.
paneware::NumberField* refusedEntry(const QWidget* dialog);
// What a dialog's confirming button does before it acts: where a field holds
// an entry it refused (refusedEntry, else a date field's DateEntry), the
// button stays on that field rather than close the dialog and drop what the
// user typed. The field's page comes up (in each tab bar it lies in) and the
// field takes the keyboard focus (a number field's text selected), to be
// typed again. True when a field holds one: the
// button then does nothing more.
bool retypeRefusedEntry(QWidget* dialog);

// What a date field says of an entry that is no date (see bindRow); a child of
// the field, found by the dialog's refusal note and its confirming button.
class DateEntry final : public QObject {
    Q_OBJECT
public:
    explicit DateEntry(QDateTimeEdit* field);

    QDateTimeEdit* field() const;
    // Why the entry was refused, and what the field takes; empty while none is.
    const QString& refusal() const { return refusal_; }
    // Whether the dialog's confirming button comes back to the field rather
    // than close: the field holds the entry it refused at Return, or put the
    // date back over one as the user left it, and the user has not been back.
    bool holdsRefusedEntry() const { return held_ || unseen_; }
    // The row is about to show a date of its own: no entry is in the making,
    // and what was said of one ends.
    void dropEntry();

signals:
    void refusalChanged(const QString& refusal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChanged(const QString& text);
    // Tells of a date Qt put back over the entry in the making.
    void checkPutBack();
    QString takes() const;
    void setRefusal(const QString& refusal, bool held);

    QString refusal_;
    bool held_ = false;
    bool unseen_ = false;
    QString entry_;         // the last text that was no date, while it is in the making
    bool typing_ = false;   // a key that types is being handled
    bool leaving_ = false;  // the field is losing the focus
};

// A footnote in the colour of a refusal, hidden until shown.
QLabel* refusalNoteLabel(const QString& text, QWidget* parent);

// The sheet's own undo stack: the undoable rows inside the dialog record
// there (it is the dialog's direct child), and Ctrl+Z / Ctrl+Shift+Z inside
// the dialog undo and redo it, except in a text field that still has typing
// to undo, which keeps its own. Two buttons of the dialog (placed by
// makeButtonRow) undo and redo it by mouse; each is named after the step it
// takes back or again ("Undo Ion Mass") in its tooltip and accessible name,
// and is disabled while there is no such step. Their object names are
// "undoButton" and "redoButton". The stack, and every step on it, ends with
// the dialog.
class SheetUndo final : public QObject {
    Q_OBJECT
public:
    explicit SheetUndo(QDialog* dialog);
    ~SheetUndo() override;

    QUndoStack* stack() const { return stack_; }
    QToolButton* undoButton() const { return undoButton_; }
    QToolButton* redoButton() const { return redoButton_; }
    // While held (an import runs on the sheet's values), Undo and Redo are
    // off, their buttons and their keys alike.
    void setHeld(bool held);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog* dialog_;
    QUndoStack* stack_;
    QToolButton* undoButton_;
    QToolButton* redoButton_;
    bool held_ = false;
};

// The dialogs' buttons, centred side by side: the confirming one ("OK" or
// "Import", green) and "Cancel" (gray), in a row with the given margins; the
// sheet's undo and redo buttons at its leading end.
struct ButtonRow {
    QHBoxLayout* layout;
    paneware::PrimaryButton* confirm;
    paneware::PrimaryButton* cancel;
};
ButtonRow makeButtonRow(const QString& confirmText, const SheetUndo& undo, QWidget* parent, int margin = 0);

// A horizontal divider line.
QWidget* divider(QWidget* parent);

// A borderless button beside a field showing the 16-point symbol in the
// accent colour, with its tooltip (the import sheet's file chooser, the
// electrodes' fill).
QToolButton* symbolButton(const QString& symbol, const QString& toolTip, QWidget* parent);

}  // namespace corvelian::editing
