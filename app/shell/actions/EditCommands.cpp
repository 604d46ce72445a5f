#include "app/shell/actions/EditCommands.h"

#include "app/shell/actions/CommandHost.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QWidget>

namespace corvelian {

FocusEditCommand::FocusEditCommand(CommandHost& shell, const QString& text, QByteArray method,
                                   QKeySequence::StandardKey key, QObject* parent)
    : MenuCommand(shell, text, parent), method_(std::move(method)) {
    setKeys(key);
}

bool FocusEditCommand::canAct() const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(method_ + "()")) >= 0;
}

void FocusEditCommand::act() {
    QMetaObject::invokeMethod(QApplication::focusWidget(), method_.constData());
}

DeleteCommand::DeleteCommand(CommandHost& shell, QObject* parent)
    : MenuCommand(shell, QStringLiteral("Delete"), parent) {
    setKeys(QKeySequence::Delete);
}

bool DeleteCommand::canAct() const {
    return QApplication::focusWidget() != nullptr;
}

void DeleteCommand::act() {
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
