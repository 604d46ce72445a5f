/*
 * Keeps a plain-text editor and a caller-held string in step, both ways. Typing arrives in
 * userChangedText through the textChanged signal and goes out by the binding and the callbacks.
 * refresh brings the caller's string in, with settingText_ raised so that the change is not taken
 * for typing. editing_ spans the first change up to the next loss of focus, and so ties one commit
 * to one edit.
 */
#include "Paneware/MacEditorTextView.h"

#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>

namespace paneware {

MacEditorTextView::MacEditorTextView(Binding<QString> text, bool isEditable, std::optional<QFont> font,
                                     std::function<void()> onEditingChanged, std::function<void()> onCommit,
                                     std::function<void(const QString&)> onTextChange, QWidget* parent)
    : QPlainTextEdit(parent), text_(std::move(text)), onEditingChanged_(std::move(onEditingChanged)),
      onCommit_(std::move(onCommit)), onTextChange_(std::move(onTextChange)) {
    setReadOnly(!isEditable);
    if (!isEditable) setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (font) setFont(*font);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setBackgroundRole(QPalette::Base);
    setUndoRedoEnabled(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!settingText_) userChangedText();
    });
    refresh();
}

void MacEditorTextView::writeBack() { text_.set(toPlainText()); }

void MacEditorTextView::userChangedText() {
    if (!editing_) {
        editing_ = true;
        writeBack();
        if (onEditingChanged_) onEditingChanged_();
    }
    writeBack();
    const QTextCursor cursor = textCursor();
    keptSelection_ = std::make_pair(cursor.anchor(), cursor.position());
    if (onTextChange_) onTextChange_(toPlainText());
}

void MacEditorTextView::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (!editing_) return;
    // Cleared before the callback, so that a focus loss set off inside onCommit finds no edit open
    // and does not commit twice.
    editing_ = false;
    writeBack();
    if (onCommit_) onCommit_();
}

void MacEditorTextView::refresh() {
    const std::optional<QString> text = text_.get();
    // Equal text is left alone, since setPlainText would reset the cursor and the undo history.
    // Without a value from the binding the shown text stays.
    if (text && *text != toPlainText()) {
        settingText_ = true;
        setPlainText(*text);
        settingText_ = false;
    }
    if (keptSelection_) {
        const int end = static_cast<int>(toPlainText().size());
        QTextCursor cursor(document());
        // Anchor first, then position, which keeps the selection's direction. A kept (3, 10) over
        // a text of 6 characters becomes (3, 6).
        cursor.setPosition(std::clamp(keptSelection_->first, 0, end));
        cursor.setPosition(std::clamp(keptSelection_->second, 0, end), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
}

}  // namespace paneware
