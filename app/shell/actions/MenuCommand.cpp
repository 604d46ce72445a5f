#include "app/shell/actions/MenuCommand.h"

#include "app/documents/DocumentController.h"
#include "app/shell/actions/CommandHost.h"

#include <QAction>

namespace corvelian {

MenuCommand::MenuCommand(CommandHost& shell, const QString& text, QObject* parent)
    : QObject(parent), shell_(shell), action_(new QAction(text, this)) {
    connect(action_, &QAction::triggered, this, [this] {
        if (canAct()) act();
    });
}

DocumentWindow* MenuCommand::currentWindow() const {
    return shell_.currentDocumentWindow();
}

bool DocumentCommand::canAct() const {
    return shell().documents().currentSession() != nullptr;
}

DocumentSession& DocumentCommand::session() const {
    return *shell().documents().currentSession();
}

void MenuCommand::setKeys(QKeySequence::StandardKey key, const QKeySequence& fallback) {
    action_->setShortcuts(key);
    if (action_->shortcuts().isEmpty() && !fallback.isEmpty()) action_->setShortcut(fallback);
}

}  // namespace corvelian
