/*
 * Opens the project and simulation dialogs of the current document window. Both items need that
 * window, and the simulation editor also needs the window to report a simulation it can edit.
 */
#include "app/shell/actions/ProductCommands.h"

#include "app/shell/DocumentWindow.h"

namespace corvelian {

ProjectCommand::ProjectCommand(CommandHost& shell, QObject* parent)
    : DocumentWindowCommand(shell, QStringLiteral("Project"), parent) {}

void ProjectCommand::act() {
    currentWindow()->showProjectDialog();
}

SimulationEditorCommand::SimulationEditorCommand(CommandHost& shell, QObject* parent)
    : DocumentWindowCommand(shell, QStringLiteral("Simulation Editor"), parent) {}

QString SimulationEditorCommand::whyNot() const {
    // An empty reason here guarantees the window that the next statement dereferences.
    if (QString reason = DocumentWindowCommand::whyNot(); !reason.isEmpty()) return reason;
    return currentWindow()->canEditSimulation()
               ? QString()
               : tr("“%1” edits the selected simulation: select one in the list.").arg(itemText());
}

void SimulationEditorCommand::act() {
    currentWindow()->showSimulationDialog();
}

}  // namespace corvelian
