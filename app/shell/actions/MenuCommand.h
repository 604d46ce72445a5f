#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

class QAction;

namespace corvelian {

class DocumentSession;
class DocumentWindow;
class CommandHost;

// One item of the menu bar: its action, whether it can act now, and what it
// does. Every item stays enabled; choosing one that cannot act now does
// nothing but say why, for a while, in the status line of the window whose
// menu bar it stands in (of the current document's window for a command
// outside a menu bar). A command belongs to the menu it stands in. Main thread.
class MenuCommand : public QObject {
    Q_OBJECT
public:
    // How long the status line says why an item could not act.
    static constexpr int kWhyNotMilliseconds = 10000;

    MenuCommand(CommandHost& shell, const QString& text, QObject* parent);

    QAction* action() const { return action_; }
    // Whether choosing the item does something now.
    bool canAct() const { return whyNot().isEmpty(); }
    // Why choosing the item does nothing now, as the status line says it;
    // empty while it can act.
    virtual QString whyNot() const { return {}; }

protected:
    // What the item does; called only when it can act.
    virtual void act() = 0;

    CommandHost& shell() const { return shell_; }
    // The window of the current document; none without one.
    DocumentWindow* currentWindow() const;
    // The platform's keys for a standard item, or the usual one where it names none.
    void setKeys(QKeySequence::StandardKey key, const QKeySequence& fallback = {});
    // The item's text as a user reads it, without mnemonic marks.
    QString itemText() const;
    // Why the item cannot act while a save is running (the open, save and
    // close commands wait for none); empty when none runs.
    QString whyNotWhileSaving() const;

private:
    void sayWhyNot(const QString& reason) const;

    CommandHost& shell_;
    QAction* action_;
};

// A command on the current document: it can act while there is one and no
// save is running.
class DocumentCommand : public MenuCommand {
    Q_OBJECT
public:
    using MenuCommand::MenuCommand;
    QString whyNot() const override;

protected:
    DocumentSession& session() const;
};

// A command on the current document's window: it can act while there is one.
class DocumentWindowCommand : public MenuCommand {
    Q_OBJECT
public:
    using MenuCommand::MenuCommand;
    QString whyNot() const override;
};

}  // namespace corvelian
