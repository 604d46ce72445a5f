/*
 * Passes the Help menu's items on to the shell, which shows the About panel over the window given
 * at construction or starts the update check.
 */
#include "app/shell/actions/HelpCommands.h"

#include "app/shell/actions/CommandHost.h"

#include <QAction>

namespace corvelian {

AboutCommand::AboutCommand(CommandHost& shell, QWidget* window, QObject* parent)
    : MenuCommand(shell, QStringLiteral("About Corvelian"), parent), window_(window) {
    // On macOS this role moves the item into the application menu.
    action()->setMenuRole(QAction::AboutRole);
}

void AboutCommand::act() {
    shell().showAbout(window_);
}

CheckForUpdatesCommand::CheckForUpdatesCommand(CommandHost& shell, QObject* parent)
    : MenuCommand(shell, QStringLiteral("Check for Updates \u2026"), parent) {}

void CheckForUpdatesCommand::act() {
    shell().checkForUpdates();
}

}  // namespace corvelian
