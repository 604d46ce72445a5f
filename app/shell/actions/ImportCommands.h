#pragma once

#include "app/shell/actions/MenuCommand.h"

class QWidget;

namespace corvelian {

// The Import menu's commands.

// "Quorset Data...": a file chosen in the open panel, read into a new
// document (the application's alert says why when it cannot be read).
class ImportQuorsetCommand final : public MenuCommand {
    Q_OBJECT
public:
    // window: the window the panel belongs to.
    ImportQuorsetCommand(CommandHost& shell, QWidget* window, QObject* parent);

protected:
    void act() override;

private:
    QWidget* window_;
};

// "SimIon Fly2 Data": the Fly2 import sheet of the current document window.
class ImportFly2Command final : public DocumentWindowCommand {
    Q_OBJECT
public:
    ImportFly2Command(CommandHost& shell, QObject* parent);

protected:
    void act() override;
};

}  // namespace corvelian
