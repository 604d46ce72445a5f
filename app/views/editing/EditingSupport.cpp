#include "app/views/editing/EditingSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUndoStack>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "Paneware/Colors.h"
#include "Paneware/NumberField.h"
#include "Paneware/NumberFormatter.h"
#include "Paneware/PrimaryButton.h"

namespace corvelian::editing {

QLabel* footnoteLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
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

paneware::NumberField* numberField(const QString& pattern, int minimumFractionDigits, QWidget* parent, int width) {
    auto* field = new paneware::NumberField(paneware::NumberFormatter(pattern, 1, minimumFractionDigits, true), parent);
    if (width > 0) field->setFixedWidth(width);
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

paneware::UndoProvider<double>* makeNumberRow(paneware::NumberField* field, paneware::Binding<double> binding,
                                              const QString& action, std::function<bool(double)> accepts) {
    auto* provider = new paneware::UndoProvider<double>(field, std::move(binding), action,
                                                        [field](const double& value) { field->setValue(value); });
    QObject::connect(field, &paneware::NumberField::valueEdited, provider,
                     [provider, accepts = std::move(accepts)](double value) {
                         if (!fitsFloat(value) || (accepts && !accepts(value))) {
                             provider->refresh();
                             return;
                         }
                         provider->write(value);
                     });
    return provider;
}

void bindNumberField(paneware::NumberField* field, std::function<double()> get, std::function<void(double)> set) {
    field->setValue(get());
    QObject::connect(field, &paneware::NumberField::valueEdited, field,
                     [field, get = std::move(get), set = std::move(set)](double value) {
                         if (fitsFloat(value)) set(value);
                         field->setValue(get());
                     });
}

bool fitsFloat(double value) {
    return std::isfinite(value) && std::abs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

bool isValidGridStep(double value) {
    return fitsFloat(value) && static_cast<float>(value) > 0;
}

SheetUndo::SheetUndo(QDialog* dialog) : QObject(dialog), dialog_(dialog), stack_(new QUndoStack(dialog)) {
    qApp->installEventFilter(this);
}

SheetUndo::~SheetUndo() {
    qApp->removeEventFilter(this);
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
    if (hasTypingStep(widget, undo)) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (undo)
        stack_->undo();
    else
        stack_->redo();
    return true;
}

ButtonRow makeButtonRow(const QString& confirmText, QWidget* parent, int margin) {
    ButtonRow row{new QHBoxLayout, new paneware::PrimaryButton(confirmText, paneware::PrimaryButtonStyle::confirm(), parent),
                  new paneware::PrimaryButton(QStringLiteral("Cancel"), paneware::PrimaryButtonStyle::cancel(), parent)};
    row.layout->setContentsMargins(margin, margin, margin, margin);
    row.layout->addStretch(1);
    row.layout->addWidget(row.confirm);
    row.layout->addWidget(row.cancel);
    row.layout->addStretch(1);
    return row;
}

QString percentText(double fraction) {
    // std::round rounds halves away from zero; QString::number writes the C locale.
    return QString::number(std::round(fraction * 100), 'f', 0) + QLatin1Char('%');
}

QWidget* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace corvelian::editing
