#pragma once

#include <QString>

class QMenuBar;
class QMainWindow;

namespace corvelian {

class CommandHost;

// Builds a window's menu bar: File, Edit, View, Import, Product, Window and
// Help, one command object per item (app/shell/actions). The application's
// own items have no shortcut; every item is always enabled and does nothing
// when it cannot act now. The standard items keep the platform's keys.
// Building it also schedules the updater's start-up step.
void buildMainMenu(QMainWindow& window, CommandHost& shell);

// The menu bar as text: one line per menu and item, indented by depth, with
// the shortcut and whether the item is enabled; "---" for a separator.
QString menuTreeText(const QMenuBar& menuBar);

}  // namespace corvelian
