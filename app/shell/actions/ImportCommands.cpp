/*
 * Starts the two imports: one is handed the application model, preferences and dialogs and needs
 * no open document, the other opens a sheet on the current document window.
 */
#include "app/shell/actions/ImportCommands.h"

#include "app/documents/QuorsetImportCommand.h"
#include "app/shell/DocumentWindow.h"
#include "app/shell/actions/CommandHost.h"

namespace corvelian {

ImportQuorsetCommand::ImportQuorsetCommand(CommandHost& shell, QWidget* window, QObject* parent)
    : MenuCommand(shell, QStringLiteral("Quorset Data..."), parent), window_(window) {}

void ImportQuorsetCommand::act() {
    importQuorsetCommand(shell().appModel(), shell().preferences(), shell().dialogs(), window_);
}

ImportFly2Command::ImportFly2Command(CommandHost& shell, QObject* parent)
    : DocumentWindowCommand(shell, QStringLiteral("SimIon Fly2 Data"), parent) {}

void ImportFly2Command::act() {
    // The inherited whyNot() has already ruled out a missing window.
    currentWindow()->showImportSheet();
}

}  // namespace corvelian
