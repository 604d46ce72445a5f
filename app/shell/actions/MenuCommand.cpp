/*
 * Holds the path that every menu item takes when chosen: the action's signal asks whyNot(), and
 * the answer decides between act() and a message in a status line. Subclasses supply those two
 * methods, and the checks here for a window, a session or a running save are the ones they build
 * on. State is read from the shell at each choice, so nothing has to be updated when documents
 * open or close.
 */
#include "app/shell/actions/MenuCommand.h"

#include "app/documents/DocumentController.h"
#include "app/shell/actions/CommandHost.h"

#include "app/shell/DocumentWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QStatusBar>

namespace corvelian {

MenuCommand::MenuCommand(CommandHost& shell, const QString& text, QObject* parent)
    : QObject(parent), shell_(shell), action_(new QAction(text, this)) {
    // act() may rely on what whyNot() checked, since both run in the same call.
    connect(action_, &QAction::triggered, this, [this] {
        const QString reason = whyNot();
        if (reason.isEmpty())
            act();
        else
            sayWhyNot(reason);
    });
}

QString MenuCommand::itemText() const {
    QString text = action_->text();
    text.remove(QLatin1Char('&'));
    return text;
}

void MenuCommand::sayWhyNot(const QString& reason) const {
    QMainWindow* window = nullptr;
    // Climbs from the parent to the nearest main window, so the message appears where the item was
    // chosen even if another document is current.
    for (QObject* owner = parent(); owner != nullptr && window == nullptr; owner = owner->parent())
        window = qobject_cast<QMainWindow*>(owner);
    if (window == nullptr && currentWindow() != nullptr) window = qobject_cast<QMainWindow*>(currentWindow()->window());
    // With no main window found either way, the reason is dropped.
    if (window != nullptr) window->statusBar()->showMessage(reason, kWhyNotMilliseconds);
}

namespace {

QString needsADocument(const QString& item) {
    return QCoreApplication::translate("corvelian::MenuCommand", "“%1” needs an open document.").arg(item);
}

}  // namespace

QString DocumentWindowCommand::whyNot() const {
    return currentWindow() != nullptr ? QString() : needsADocument(itemText());
}

DocumentWindow* MenuCommand::currentWindow() const {
    return shell_.currentDocumentWindow();
}

QString MenuCommand::whyNotWhileSaving() const {
    if (!shell_.documents().isBusy()) return {};
    return QCoreApplication::translate("corvelian::MenuCommand",
                                       "“%1” cannot act while a document is being saved: choose it again once the "
                                       "save has ended.")
        .arg(itemText());
}

QString DocumentCommand::whyNot() const {
    // A missing document is reported before a running save, and session() depends on this test.
    if (shell().documents().currentSession() == nullptr) return needsADocument(itemText());
    return whyNotWhileSaving();
}

DocumentSession& DocumentCommand::session() const {
    return *shell().documents().currentSession();
}

void MenuCommand::setKeys(QKeySequence::StandardKey key, const QKeySequence& fallback) {
    // Replaces the shortcuts with the platform's list, which may be empty; only then is the
    // fallback used.
    action_->setShortcuts(key);
    if (action_->shortcuts().isEmpty() && !fallback.isEmpty()) action_->setShortcut(fallback);
}

}  // namespace corvelian
