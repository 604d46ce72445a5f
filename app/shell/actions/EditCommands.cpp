/*
 * Lets the Edit menu act on whatever widget has the keyboard focus, and opens the settings.
 * Nothing about the target is stored: whyNot() looks up the focus widget when the item is chosen,
 * and act() looks it up again directly afterwards. The base class calls act() only on an empty
 * whyNot(), which is why act() uses the focus widget without a null test.
 */
#include "app/shell/actions/EditCommands.h"

#include "app/shell/actions/CommandHost.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QScopedValueRollback>
#include <QWidget>

namespace corvelian {

FocusEditCommand::FocusEditCommand(CommandHost& shell, const QString& text, QByteArray method,
                                   QKeySequence::StandardKey key, QObject* parent)
    : MenuCommand(shell, text, parent), method_(std::move(method)) {
    setKeys(key);
}

QString FocusEditCommand::whyNot() const {
    const QWidget* focus = QApplication::focusWidget();
    // With "()" appended, a name such as "copy" becomes the signature "copy()" that the
    // meta-object is searched for; a widget without such a parameterless method yields -1.
    if (focus && focus->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(method_ + "()")) >= 0)
        return {};
    return tr("“%1” acts on the text field with the keyboard focus: click into one first.").arg(itemText());
}

void FocusEditCommand::act() {
    QMetaObject::invokeMethod(QApplication::focusWidget(), method_.constData());
}

DeleteCommand::DeleteCommand(CommandHost& shell, QObject* parent)
    : MenuCommand(shell, QStringLiteral("Delete"), parent) {
    setKeys(QKeySequence::Delete);
}

QString DeleteCommand::whyNot() const {
    if (QApplication::focusWidget() != nullptr) return {};
    return tr("“%1” acts on the field with the keyboard focus: click into one first.").arg(itemText());
}

void DeleteCommand::act() {
    // The key, sent, first asks for a shortcut: a control that does not take
    // Delete itself leaves it to this item again, which then does nothing.
    if (delivering_) return;
    // Restores the flag when act() returns, so the next choice sends the key again.
    const QScopedValueRollback<bool> delivering(delivering_, true);
    // The event can live on the stack because sendEvent() delivers it before returning and takes
    // no ownership.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
}

SettingsCommand::SettingsCommand(CommandHost& shell, QObject* parent)
    : MenuCommand(shell, QStringLiteral("Settings..."), parent) {
    setKeys(QKeySequence::Preferences, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    action()->setMenuRole(QAction::PreferencesRole);
}

void SettingsCommand::act() {
    shell().showSettings();
}

}  // namespace corvelian
