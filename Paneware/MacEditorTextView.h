#pragma once

#include "Paneware/Binding.h"

#include <QFont>
#include <QPlainTextEdit>

#include <functional>
#include <optional>

namespace paneware {

// A multi-line, scrolling plain-text editor over a string held by the caller.
// Lines wrap at the editor's width; a vertical scroll bar appears when needed.
//
// Each change the user makes is written through the binding, then
// onTextChange is called with the new text. The first change after the editor
// gets the focus begins an edit: the text is written through the binding and
// onEditingChanged is called, before the change itself is reported. Losing the
// focus after such an edit ends it: the text is written, then onCommit is
// called.
//
// refresh() takes the caller's text (call it when the caller changed it): it
// shows that text and puts back the selection the user had at the last text
// change, clamped to the text. A read-only editor shows and selects text but
// takes no typing.
class MacEditorTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    MacEditorTextView(Binding<QString> text, bool isEditable, std::optional<QFont> font,
                      std::function<void()> onEditingChanged, std::function<void()> onCommit,
                      std::function<void(const QString&)> onTextChange, QWidget* parent = nullptr);

    bool isEditable() const { return !isReadOnly(); }
    void refresh();

    // The selection (anchor, position) kept at the last user change of the text.
    std::optional<std::pair<int, int>> keptSelection() const { return keptSelection_; }

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void userChangedText();
    void writeBack();

    Binding<QString> text_;
    std::function<void()> onEditingChanged_;
    std::function<void()> onCommit_;
    std::function<void(const QString&)> onTextChange_;
    std::optional<std::pair<int, int>> keptSelection_;
    bool editing_ = false;
    bool settingText_ = false;
};

}  // namespace paneware
