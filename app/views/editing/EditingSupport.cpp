#include "app/views/editing/EditingSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "Paneware/Colors.h"
#include "Paneware/NumberField.h"
#include "Paneware/NumberFormatter.h"
#include "Paneware/PrimaryButton.h"
#include "Paneware/Symbols.h"
#include "Paneware/TabBarView.h"

namespace corvelian::editing {

namespace {

// The footnote font, wrapped; in the secondary colour or that of a refusal.
void lookOfFootnote(QLabel& label) {
    QFont font = label.font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label.setFont(font);
    label.setForegroundRole(QPalette::PlaceholderText);
    label.setWordWrap(true);
}

void lookOfRefusal(QLabel& label) {
    lookOfFootnote(label);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, QColor(0xe0, 0x44, 0x3e));
    label.setPalette(palette);
    label.setForegroundRole(QPalette::WindowText);
}

}  // namespace

QLabel* footnoteLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    lookOfFootnote(*label);
    return label;
}

FormSection makeSection(QWidget* parent, const QString& header, const QString& footer) {
    FormSection section;
    section.widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(section.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!header.isEmpty()) {
        section.header = footnoteLabel(header, section.widget);
        section.header->setContentsMargins(8, 0, 0, 0);
        layout->addWidget(section.header);
    }
    auto* box = new QFrame(section.widget);
    box->setObjectName(QStringLiteral("formSectionBox"));
    box->setFrameShape(QFrame::StyledPanel);
    box->setAutoFillBackground(true);
    box->setBackgroundRole(QPalette::AlternateBase);
    section.form = new QFormLayout(box);
    section.form->setContentsMargins(10, 8, 10, 8);
    section.form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    section.form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    section.form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    layout->addWidget(box);
    if (!footer.isEmpty()) {
        section.footer = footnoteLabel(footer, section.widget);
        section.footer->setContentsMargins(8, 0, 0, 0);
        layout->addWidget(section.footer);
    }
    return section;
}

namespace {

// The width a line edit needs to show `text` whole, with its frame and margins.
int textFieldWidth(const QLineEdit& field, const QString& text) {
    if (text.isEmpty()) return 0;
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.rect = field.contentsRect();
    option.lineWidth = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field);
    const QMargins margins = field.textMargins() + field.contentsMargins();
    // A line edit keeps two pixels of its own on each side of the text.
    const int textWidth = field.fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() + 4;
    return field.style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(textWidth, field.fontMetrics().height()), &field)
        .width();
}

}  // namespace

paneware::NumberField* numberField(const QString& pattern, int minimumFractionDigits, QWidget* parent, int width,
                                   const QString& widest) {
    auto* field = new paneware::NumberField(paneware::NumberFormatter(pattern, 1, minimumFractionDigits, true), parent);
    if (width > 0) field->setFixedWidth(std::max(width, textFieldWidth(*field, widest)));
    return field;
}

paneware::NumberField* plainNumberField(QWidget* parent, int width, bool integer) {
    auto* field = new paneware::NumberField(
        integer ? paneware::NumberFormatter(QStringLiteral("#"), 1, 0, false)
                : paneware::NumberFormatter(QStringLiteral("#.######"), 1, 0, true),
        parent);
    if (width > 0) field->setFixedWidth(width);
    return field;
}

namespace {

// A bound control: a plain row writes through the binding itself, an
// undoable one through an UndoProvider. `showing` is true while the row puts a
// value into the control, so that the control's change signals are not taken
// for edits.
template <class T>
class Row final : public BoundRow {
public:
    using Show = std::function<void(const T&)>;

    Row(QWidget* control, paneware::Binding<T> binding, const UndoAction& undo, Show show)
        : BoundRow(control), binding_(std::move(binding)), put_(guarded(std::move(show), showing_)) {
        if (undo) {
            provider_ = new paneware::UndoProvider<T>(control, binding_, *undo, put_);
        } else {
            refresh();
        }
    }

    bool showing() const { return *showing_; }

    void write(const T& value) {
        if (provider_ != nullptr) {
            provider_->write(value);
            return;
        }
        binding_.set(value);
        refresh();
    }

    void refresh() override {
        if (provider_ != nullptr) {
            provider_->refresh();
        } else if (const auto value = binding_.get()) {
            put_(*value);
        }
    }

private:
    // `show` with the flag raised while it runs; the provider, a sibling of
    // the row, holds its own copy.
    static Show guarded(Show show, const std::shared_ptr<bool>& flag) {
        return [show = std::move(show), flag](const T& value) {
            const bool was = std::exchange(*flag, true);
            show(value);
            *flag = was;
        };
    }

    paneware::Binding<T> binding_;
    std::shared_ptr<bool> showing_ = std::make_shared<bool>(false);
    Show put_;
    paneware::UndoProvider<T>* provider_ = nullptr;
};

}  // namespace

BoundRow* bindRow(QLineEdit* field, paneware::Binding<QString> binding, const UndoAction& undo) {
    auto* row = new Row<QString>(field, std::move(binding), undo, [field](const QString& text) {
        // A stored text longer than the field takes from the keyboard is shown
        // whole, so that an edit of it does not cut it to that length.
        if (text.size() > field->maxLength()) field->setMaxLength(static_cast<int>(text.size()));
        if (field->text() != text) field->setText(text);
    });
    QObject::connect(field, &QLineEdit::textEdited, row, [row](const QString& text) { row->write(text); });
    return row;
}

void fitWrapMode(QPlainTextEdit& field, QStringView text) {
    constexpr qsizetype longestWord = 1000;
    bool longRun = false;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    for (qsizetype from = 0; !longRun && from < text.size();) {
        const qsizetype to = breaks.toNextBoundary();
        if (to < 0) break;
        longRun = to - from > longestWord;
        from = to;
    }
    const auto mode = longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (field.wordWrapMode() != mode) field.setWordWrapMode(mode);
}

BoundRow* bindRow(QPlainTextEdit* field, paneware::Binding<QString> binding, const UndoAction& undo) {
    auto* row = new Row<QString>(field, std::move(binding), undo, [field](const QString& text) {
        if (field->toPlainText() == text) return;
        fitWrapMode(*field, text);
        field->setPlainText(text);
    });
    QObject::connect(field, &QPlainTextEdit::textChanged, row, [row, field] {
        if (!row->showing()) row->write(field->toPlainText());
    });
    return row;
}

BoundRow* bindRow(QDateTimeEdit* field, paneware::Binding<QDateTime> binding, const UndoAction& undo) {
    // Every year the field can show, not only those from 1752 on that it takes by default.
    field->setMinimumDate(QDate(100, 1, 1));
    auto* entry = new DateEntry(field);
    auto* row = new Row<QDateTime>(field, std::move(binding), undo, [field, entry](const QDateTime& value) {
        entry->dropEntry();
        field->setDateTime(value);
    });
    // Written once the edit is finished, and only when the user changed the date.
    auto edited = std::make_shared<bool>(false);
    QObject::connect(field, &QDateTimeEdit::dateTimeChanged, row, [row, edited] {
        if (!row->showing()) *edited = true;
    });
    QObject::connect(field, &QAbstractSpinBox::editingFinished, row, [row, field, edited] {
        if (std::exchange(*edited, false)) row->write(field->dateTime());
    });
    return row;
}

BoundRow* bindRow(QComboBox* picker, paneware::Binding<int> binding, const UndoAction& undo) {
    auto* row = new Row<int>(picker, std::move(binding), undo,
                             [picker](const int& value) { picker->setCurrentIndex(picker->findData(value)); });
    QObject::connect(picker, &QComboBox::activated, row,
                     [row, picker](int index) { row->write(picker->itemData(index).toInt()); });
    return row;
}

BoundRow* bindRow(paneware::NumberField* field, paneware::Binding<double> binding, const UndoAction& undo,
                  paneware::NumberRule rule) {
    if (!rule.allowed) rule = anyNumber(field);
    std::function<bool(double)> allows = [allows = std::move(rule.allows)](double value) {
        return fitsFloat(value) && (!allows || allows(value));
    };
    field->setRule({allows, std::move(rule.allowed)});
    // A stored value the field would refuse if typed (a document written
    // elsewhere, or before the rule) is shown with the same refusal.
    auto* row = new Row<double>(field, std::move(binding), undo, [field, allows](const double& value) {
        // The row is shown again after edits elsewhere (another field of the
        // same group, a choice that changes the rows): an entry the field
        // refused stays, text and reason, while the value it would replace is
        // still the one stored. A new value stored (a fill, an undo) replaces it.
        if (field->holdsRefusedEntry() && value == field->value()) return;
        field->setValue(value);
        if (!allows(value)) field->refuseShownValue();
    });
    QObject::connect(field, &paneware::NumberField::valueEdited, row, [row](double value) { row->write(value); });
    return row;
}

bool fitsFloat(double value) {
    return std::isfinite(value) && std::abs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

namespace {

// A number in the field's unit, as the pattern writes it ("0eV", "0 mm").
QString withUnit(const paneware::NumberField* field, double value) {
    return field->formatter().prefix() + QString::number(value, 'g', 2) + field->formatter().suffix();
}

QString tr(const char* text) {
    return QCoreApplication::translate("corvelian::editing", text);
}

}  // namespace

paneware::NumberRule anyNumber(const paneware::NumberField* field) {
    const double largest = std::numeric_limits<float>::max();
    return {{}, [field, largest] {
                return tr("Takes a number from %1 to %2.").arg(withUnit(field, -largest), withUnit(field, largest));
            }};
}

paneware::NumberRule above(const paneware::NumberField* field, double lowest) {
    const double largest = std::numeric_limits<float>::max();
    return {[lowest](double value) { return static_cast<float>(value) > static_cast<float>(lowest); },
            [field, lowest, largest] {
                return tr("Takes a number above %1, up to %2.").arg(withUnit(field, lowest), withUnit(field, largest));
            }};
}

paneware::NumberRule aboveZero(const paneware::NumberField* field) {
    return above(field, 0);
}

paneware::NumberRule wholeNumberFrom(double lowest, double highest) {
    return {[lowest, highest](double value) {
                return value == std::trunc(value) && value >= lowest && value <= highest;
            },
            [lowest, highest] {
                return tr("Takes a whole number from %1 to %2.")
                    .arg(QString::number(lowest, 'f', 0), QString::number(highest, 'f', 0));
            }};
}

paneware::NumberRule rangeStart(paneware::Binding<double> end, const paneware::NumberField* endField) {
    return {[end](double value) {
                const auto to = end.get();
                return !to || static_cast<float>(value) < static_cast<float>(*to);
            },
            [end, endField] {
                return tr("Takes a number below the end of the range, %1.").arg(endField->textFor(end.get().value_or(0)));
            }};
}

paneware::NumberRule rangeEnd(paneware::Binding<double> start, const paneware::NumberField* startField) {
    return {[start](double value) {
                const auto from = start.get();
                return !from || static_cast<float>(value) > static_cast<float>(*from);
            },
            [start, startField] {
                return tr("Takes a number above the start of the range, %1.")
                    .arg(startField->textFor(start.get().value_or(0)));
            }};
}

void pairRange(paneware::NumberField* start, paneware::NumberField* end) {
    QObject::connect(end, &paneware::NumberField::valueEdited, start, &paneware::NumberField::reconsider);
    QObject::connect(start, &paneware::NumberField::valueEdited, end, &paneware::NumberField::reconsider);
}

QLabel* refusalNoteLabel(const QString& text, QWidget* parent) {
    auto* note = new QLabel(text, parent);
    lookOfRefusal(*note);
    note->hide();
    return note;
}

RefusalNote::RefusalNote(QWidget* dialog) : QLabel(dialog) {
    setObjectName(QStringLiteral("refusalNote"));
    lookOfRefusal(*this);
    hide();
    setContentsMargins(16, 0, 16, 0);
    // The note has its room before it shows: a refusal appearing moves
    // nothing the user is about to click (two lines hold every refusal the
    // fields give at the dialogs' widths; a longer one takes more).
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setText(QStringLiteral("\n"));
    setMinimumHeight(sizeHint().height());
    clear();
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    const QList<paneware::NumberField*> fields = dialog->findChildren<paneware::NumberField*>();
    // Values refused as they were shown, before the note was made.
    for (paneware::NumberField* field : fields)
        if (!field->refusal().isEmpty()) refused_.append(field);
    showLast();
    for (paneware::NumberField* field : fields) {
        connect(field, &paneware::NumberField::refusalChanged, this,
                [this, field](const QString& refusal) { fieldRefusalChanged(field, refusal); });
    }
    for (DateEntry* entry : dialog->findChildren<DateEntry*>()) {
        connect(entry, &DateEntry::refusalChanged, this,
                [this, entry](const QString& refusal) { fieldRefusalChanged(entry, refusal); });
    }
}

DateEntry::DateEntry(QDateTimeEdit* field) : QObject(field) {
    setObjectName(QStringLiteral("dateEntry"));
    field->installEventFilter(this);
    // Qt puts the date back without telling its text's change: as the field
    // loses the focus (its edit then ends) and as the cursor moves to another
    // part of the field.
    connect(field, &QAbstractSpinBox::editingFinished, this, &DateEntry::checkPutBack);
    if (auto* line = field->findChild<QLineEdit*>()) {
        connect(line, &QLineEdit::textChanged, this, &DateEntry::textChanged);
        connect(line, &QLineEdit::cursorPositionChanged, this, &DateEntry::checkPutBack);
    }
}

QDateTimeEdit* DateEntry::field() const {
    return static_cast<QDateTimeEdit*>(parent());
}

void DateEntry::dropEntry() {
    entry_.clear();
    unseen_ = false;
    setRefusal({}, false);
}

bool DateEntry::eventFilter(QObject* watched, QEvent* event) {
    if (watched != parent()) return false;
    switch (event->type()) {
        case QEvent::FocusOut:
            leaving_ = true;
            return false;
        case QEvent::FocusIn:
            unseen_ = false;
            leaving_ = false;
            return false;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (field()->hasAcceptableInput()) return false;
                // Qt would put the date before it back and pass the key on to
                // the dialog's default button: the entry stays, refused.
                setRefusal(
                    tr("%1 is not a date.").arg(QStringLiteral("\u201C") + field()->text() + QStringLiteral("\u201D")) +
                        QLatin1Char(' ') + takes(),
                    true);
                return true;
            }
            typing_ = !key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab;
            return false;
        }
        case QEvent::KeyRelease:
            typing_ = false;
            return false;
        default:
            return false;
    }
}

QString DateEntry::takes() const {
    const QDateTimeEdit* edit = field();
    const QString format = edit->displayFormat();
    return tr("Takes a date from %1 to %2.")
        .arg(edit->minimumDateTime().toString(format), edit->maximumDateTime().toString(format));
}

void DateEntry::textChanged(const QString& text) {
    // Only the user's typing tells its changes.
    if (!field()->hasAcceptableInput()) {
        entry_ = text;  // an entry in the making
        return;
    }
    dropEntry();
}

void DateEntry::checkPutBack() {
    const bool leaving = std::exchange(leaving_, false);
    QDateTimeEdit* edit = field();
    if (entry_.isEmpty() || typing_ || !edit->hasAcceptableInput()) return;
    const QString before = std::exchange(entry_, QString());
    const QString text = edit->text();
    if (text == before) return;
    setRefusal(tr("%1 is not a date, so the date stays %2.")
                       .arg(QStringLiteral("\u201C") + before + QStringLiteral("\u201D"), text) +
                   QLatin1Char(' ') + takes(),
               false);
    // Put back as the user left the field, the note may have gone unseen.
    unseen_ = leaving;
}

void DateEntry::setRefusal(const QString& refusal, bool held) {
    QDateTimeEdit* edit = field();
    if (held != held_) {
        // An entry held is marked as a refused number is: a red frame, the
        // reason as the tooltip.
        if (held) {
            const int height = edit->sizeHint().height();
            edit->setStyleSheet(QStringLiteral("QDateTimeEdit { border: 2px solid #e0443e; }"));
            edit->setMinimumHeight(height);
        } else {
            edit->setStyleSheet(QString());
            edit->setMinimumHeight(0);
        }
        held_ = held;
    }
    edit->setToolTip(held ? refusal : QString());
    if (refusal == refusal_) return;
    refusal_ = refusal;
    emit refusalChanged(refusal_);
}

void RefusalNote::setDialogRefusal(const QString& text) {
    refused_.removeAll(nullptr);
    dialogRefusal_ = text;
    if (!text.isEmpty()) refused_.append(nullptr);
    showLast();
}

void RefusalNote::fieldRefusalChanged(QObject* field, const QString& refusal) {
    refused_.removeAll(field);
    if (!refusal.isEmpty()) refused_.append(field);
    showLast();
}

void RefusalNote::showLast() {
    if (refused_.isEmpty()) {
        hide();
        clear();
        return;
    }
    const QObject* last = refused_.back();
    if (const auto* field = qobject_cast<const paneware::NumberField*>(last)) {
        setText(field->accessibleName() + QStringLiteral(": ") + field->refusal());
    } else if (const auto* entry = qobject_cast<const DateEntry*>(last)) {
        setText(entry->field()->accessibleName() + QStringLiteral(": ") + entry->refusal());
    } else {
        setText(dialogRefusal_);
    }
    show();
}

RefusalNote* refusalNote(QWidget* dialog) {
    return new RefusalNote(dialog);
}

paneware::NumberField* refusedEntry(const QWidget* dialog) {
    const auto* note = dialog->findChild<QLabel*>(QStringLiteral("refusalNote"));
    paneware::NumberField* refused = nullptr;
    for (paneware::NumberField* field : dialog->findChildren<paneware::NumberField*>()) {
        if (!field->holdsRefusedEntry()) continue;
        if (refused == nullptr ||
            (note != nullptr && note->text() == field->accessibleName() + QStringLiteral(": ") + field->refusal()))
            refused = field;
    }
    return refused;
}

bool retypeRefusedEntry(QWidget* dialog) {
    QWidget* refused = refusedEntry(dialog);
    if (refused == nullptr) {
        // A date field's entry that is no date, where no number field holds one.
        for (DateEntry* entry : dialog->findChildren<DateEntry*>()) {
            if (!entry->holdsRefusedEntry()) continue;
            refused = entry->field();
            break;
        }
    }
    if (refused == nullptr) return false;
    for (QWidget* above = refused->parentWidget(); above != nullptr && above != dialog; above = above->parentWidget()) {
        auto* tabs = qobject_cast<paneware::TabBarView*>(above);
        if (tabs == nullptr) continue;
        for (int tab = 0; tab < tabs->tabNumber(); ++tab)
            if (tabs->page(tab)->isAncestorOf(refused)) tabs->setSelection(tab);
    }
    refused->setFocus(Qt::OtherFocusReason);
    if (auto* number = qobject_cast<paneware::NumberField*>(refused)) number->selectAll();
    return true;
}

namespace {

// A small borderless button for one of the stack's actions (made by the stack,
// so it follows the step's name and whether there is one).
QToolButton* stackButton(QAction* action, const QString& symbol, const char* name, QDialog* dialog) {
    auto* button = new QToolButton(dialog);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFixedSize(16 + 8, 18 + 6);
    button->setIconSize(QSize(16, 16));
    action->setIcon(QIcon(paneware::symbolPixmap(symbol, 16, paneware::colors::accent(*dialog),
                                                 dialog->devicePixelRatioF())));
    button->setDefaultAction(action);
    const auto nameAfterStep = [button, action] {
        QString text = action->text();
        text.remove(QLatin1Char('&'));
        button->setToolTip(text);
        button->setAccessibleName(text);
    };
    QObject::connect(action, &QAction::changed, button, nameAfterStep);
    nameAfterStep();
    return button;
}

}  // namespace

SheetUndo::SheetUndo(QDialog* dialog)
    : QObject(dialog),
      dialog_(dialog),
      stack_(new QUndoStack(dialog)),
      undoButton_(stackButton(stack_->createUndoAction(dialog, tr("Undo")), QStringLiteral("arrow.uturn.backward"),
                              "undoButton", dialog)),
      redoButton_(stackButton(stack_->createRedoAction(dialog, tr("Redo")), QStringLiteral("arrow.uturn.forward"),
                              "redoButton", dialog)) {
    qApp->installEventFilter(this);
}

SheetUndo::~SheetUndo() {
    qApp->removeEventFilter(this);
}

void SheetUndo::setHeld(bool held) {
    held_ = held;
    // The stack's actions follow canUndo and canRedo; nothing steps the stack while held.
    undoButton_->defaultAction()->setEnabled(!held && stack_->canUndo());
    redoButton_->defaultAction()->setEnabled(!held && stack_->canRedo());
}

namespace {

// Whether the widget still has typing of its own to undo (redo).
bool hasTypingStep(QObject* widget, bool undo) {
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return !line->isReadOnly() && (undo ? line->isUndoAvailable() : line->isRedoAvailable());
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
        return undo ? text->document()->isUndoAvailable() : text->document()->isRedoAvailable();
    return false;
}

}  // namespace

bool SheetUndo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || (widget != dialog_ && !dialog_->isAncestorOf(widget))) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool undo = key->matches(QKeySequence::Undo);
    const bool redo = key->matches(QKeySequence::Redo);
    if (!undo && !redo) return false;
    if (!held_ && hasTypingStep(widget, undo)) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (held_)
        return true;
    if (undo)
        stack_->undo();
    else
        stack_->redo();
    return true;
}

ButtonRow makeButtonRow(const QString& confirmText, const SheetUndo& undo, QWidget* parent, int margin) {
    ButtonRow row{new QHBoxLayout,
                  new paneware::PrimaryButton(confirmText, paneware::PrimaryButtonStyle::confirm(), parent),
                  new paneware::PrimaryButton(QCoreApplication::translate("corvelian::editing", "Cancel"),
                                              paneware::PrimaryButtonStyle::cancel(), parent)};
    row.layout->setContentsMargins(margin, margin, margin, margin);
    // The undo buttons at the leading end, as much room at the trailing one:
    // "OK" and "Cancel" stay centred.
    const int undoWidth =
        undo.undoButton()->width() + std::max(0, row.layout->spacing()) + undo.redoButton()->width();
    row.layout->addWidget(undo.undoButton());
    row.layout->addWidget(undo.redoButton());
    row.layout->addStretch(1);
    row.layout->addWidget(row.confirm);
    row.layout->addWidget(row.cancel);
    row.layout->addStretch(1);
    row.layout->addSpacing(undoWidth);
    return row;
}

QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QToolButton* symbolButton(const QString& symbol, const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(16 + 8, 18 + 6);
    button->setIconSize(QSize(16, 16));
    button->setIcon(
        QIcon(paneware::symbolPixmap(symbol, 16, paneware::colors::accent(*parent), parent->devicePixelRatioF())));
    button->setToolTip(toolTip);
    return button;
}

}  // namespace corvelian::editing
