#pragma once

#include <QString>

class QMenuBar;
class QMainWindow;

namespace corvelian {

class ShellApplication;

// Builds a window's menu bar: File, Edit, View, Import, Product, Window and
// Help. The application's own items have no shortcut and are always enabled;
// they never act on a document themselves but raise a request or send a
// category on the application model. The standard items keep the platform's
// keys. Building it also schedules the updater's start-up step.
void buildMainMenu(QMainWindow& window, ShellApplication& shell);

// The menu bar as text: one line per menu and item, indented by depth, with
// the shortcut and whether the item is enabled; "---" for a separator.
QString menuTreeText(const QMenuBar& menuBar);

}  // namespace corvelian
