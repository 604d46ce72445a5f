#pragma once

#include "app/shell/actions/MenuCommand.h"

namespace corvelian {

// The Product menu's commands.

// "Project": the project dialog of the current document window.
class ProjectCommand final : public DocumentWindowCommand {
    Q_OBJECT
public:
    ProjectCommand(CommandHost& shell, QObject* parent);

protected:
    void act() override;
};

// "Simulation Editor": the simulation dialog of the current document
// window's selected simulation.
class SimulationEditorCommand final : public DocumentWindowCommand {
    Q_OBJECT
public:
    SimulationEditorCommand(CommandHost& shell, QObject* parent);
    QString whyNot() const override;

protected:
    void act() override;
};

}  // namespace corvelian
