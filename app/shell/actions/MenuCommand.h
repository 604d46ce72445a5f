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
// does. Choosing an item that cannot act now does nothing; every item stays
// enabled. A command belongs to the menu it stands in. Main thread.
class MenuCommand : public QObject {
    Q_OBJECT
public:
    MenuCommand(CommandHost& shell, const QString& text, QObject* parent);

    QAction* action() const { return action_; }
    // Whether choosing the item does something now.
    virtual bool canAct() const { return true; }

protected:
    // What the item does; called only when it can act.
    virtual void act() = 0;

    CommandHost& shell() const { return shell_; }
    // The window of the current document; none without one.
    DocumentWindow* currentWindow() const;
    // The platform's keys for a standard item, or the usual one where it names none.
    void setKeys(QKeySequence::StandardKey key, const QKeySequence& fallback = {});

private:
    CommandHost& shell_;
    QAction* action_;
};

// A command on the current document: it can act while there is one.
class DocumentCommand : public MenuCommand {
    Q_OBJECT
public:
    using MenuCommand::MenuCommand;
    bool canAct() const override;

protected:
    DocumentSession& session() const;
};

// A command on the current document's window: it can act while there is one.
class DocumentWindowCommand : public MenuCommand {
    Q_OBJECT
public:
    using MenuCommand::MenuCommand;
    bool canAct() const override { return currentWindow() != nullptr; }
};

}  // namespace corvelian
