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

bool SimulationEditorCommand::canAct() const {
    return DocumentWindowCommand::canAct() && currentWindow()->canEditSimulation();
}

void SimulationEditorCommand::act() {
    currentWindow()->showSimulationDialog();
}

}  // namespace corvelian
