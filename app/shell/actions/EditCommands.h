#pragma once

#include "app/shell/actions/MenuCommand.h"

#include <QByteArray>

namespace corvelian {

// The Edit menu's commands besides "Undo" and "Redo" (the actions of the
// shell's undo group, which follow the current document's stack).

// "Cut", "Copy", "Paste", "Select All": the method of that name of the
// widget with the keyboard focus, when it has one.
class FocusEditCommand final : public MenuCommand {
    Q_OBJECT
public:
    FocusEditCommand(CommandHost& shell, const QString& text, QByteArray method, QKeySequence::StandardKey key,
                     QObject* parent);
    QString whyNot() const override;

protected:
    void act() override;

private:
    QByteArray method_;
};

// "Delete": the Delete key, sent to the widget with the keyboard focus (text
// fields delete their selection on the key).
class DeleteCommand final : public MenuCommand {
    Q_OBJECT
public:
    DeleteCommand(CommandHost& shell, QObject* parent);
    QString whyNot() const override;

protected:
    void act() override;

private:
    // While the item hands its key to the focused control: a control that
    // takes no Delete of its own sends the key back to this item's shortcut.
    bool delivering_ = false;
};

// "Settings...": the settings window.
class SettingsCommand final : public MenuCommand {
    Q_OBJECT
public:
    SettingsCommand(CommandHost& shell, QObject* parent);

protected:
    void act() override;
};

}  // namespace corvelian
