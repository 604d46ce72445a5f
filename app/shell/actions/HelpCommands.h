#pragma once

#include "app/shell/actions/MenuCommand.h"

class QWidget;

namespace corvelian {

// The Help menu's commands.

// "About Corvelian": the About panel with the compiled-in credits.
class AboutCommand final : public MenuCommand {
    Q_OBJECT
public:
    // window: the window the panel belongs to.
    AboutCommand(CommandHost& shell, QWidget* window, QObject* parent);

protected:
    void act() override;

private:
    QWidget* window_;
};

// "Check for Updates …".
class CheckForUpdatesCommand final : public MenuCommand {
    Q_OBJECT
public:
    CheckForUpdatesCommand(CommandHost& shell, QObject* parent);

protected:
    void act() override;
};

}  // namespace corvelian
