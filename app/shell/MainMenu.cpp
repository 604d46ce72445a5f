/*
 * Fills a window's menu bar and can write it out as text. Most items are command objects created
 * with their menu as parent, and the order of the add calls is the order on screen. Undo and Redo
 * are the exception: the shell's undo group makes their actions. The shell is told that the bar is
 * built as the last step, once the commands exist. For the text, menuTreeText walks the bar and
 * describe calls itself for submenus.
 */
#include "app/shell/MainMenu.h"

#include "app/shell/actions/CommandHost.h"
#include "app/shell/TabContainer.h"
#include "app/shell/actions/EditCommands.h"
#include "app/shell/actions/FileCommands.h"
#include "app/shell/actions/HelpCommands.h"
#include "app/shell/actions/ImportCommands.h"
#include "app/shell/actions/ProductCommands.h"
#include "app/shell/actions/ViewCommands.h"
#include "app/shell/actions/WindowCommands.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUndoGroup>

namespace corvelian {

namespace {

// Puts the command's item into the menu; the command lives as long as the menu.
void add(QMenu* menu, MenuCommand* command) {
    menu->addAction(command->action());
}

}  // namespace

void buildMainMenu(QMainWindow& window, CommandHost& shell) {
    // Appends to the bar the window has, or to the one menuBar() creates when there is none; a
    // second call on the same bar would add all seven menus again.
    QMenuBar* bar = window.menuBar();
    // Null when the window is no TabContainer; the four tab commands below are built with that
    // null all the same.
    auto* container = qobject_cast<TabContainer*>(&window);

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    add(file, new NewDocumentCommand(shell, file));
    add(file, new OpenDocumentCommand(shell, file));
    add(file, new OpenRecentCommand(shell, file));
    file->addSeparator();
    add(file, new CloseDocumentCommand(shell, file));
    add(file, new SaveDocumentCommand(shell, file));
    add(file, new SaveDocumentAsCommand(shell, file));
    file->addSeparator();
    add(file, new ExportPdfCommand(shell, file));
    file->addSeparator();
    add(file, new QuitCommand(shell, file));

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    // Qt keeps this action in step with the group's active stack: it is disabled while there is
    // nothing to undo, and the step's name follows the prefix, so a step called "Map" reads "Undo
    // Map".
    QAction* undo = shell.undoGroup().createUndoAction(edit, QStringLiteral("Undo"));
    undo->setShortcuts(QKeySequence::Undo);
    edit->addAction(undo);
    QAction* redo = shell.undoGroup().createRedoAction(edit, QStringLiteral("Redo"));
    redo->setShortcuts(QKeySequence::Redo);
    edit->addAction(redo);
    edit->addSeparator();
    add(edit, new FocusEditCommand(shell, QStringLiteral("Cut"), "cut", QKeySequence::Cut, edit));
    add(edit, new FocusEditCommand(shell, QStringLiteral("Copy"), "copy", QKeySequence::Copy, edit));
    add(edit, new FocusEditCommand(shell, QStringLiteral("Paste"), "paste", QKeySequence::Paste, edit));
    add(edit, new DeleteCommand(shell, edit));
    add(edit, new FocusEditCommand(shell, QStringLiteral("Select All"), "selectAll", QKeySequence::SelectAll, edit));
    edit->addSeparator();
    add(edit, new SettingsCommand(shell, edit));

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    QMenu* categories = view->addMenu(QStringLiteral("Categories"));
    for (Category category : allCategories) add(categories, new ShowCategoryCommand(shell, category, categories));
    // Qt hides a separator at the end of a menu, yet menuTreeText still reports it as "---".
    view->addSeparator();

    QMenu* import = bar->addMenu(QStringLiteral("&Import"));
    add(import, new ImportQuorsetCommand(shell, &window, import));
    add(import, new ImportFly2Command(shell, import));
    import->addSeparator();

    QMenu* product = bar->addMenu(QStringLiteral("&Product"));
    add(product, new ProjectCommand(shell, product));
    add(product, new SimulationEditorCommand(shell, product));

    QMenu* windows = bar->addMenu(QStringLiteral("&Window"));
    add(windows, new MinimizeCommand(shell, &window, windows));
    windows->addSeparator();
    add(windows, new PreviousTabCommand(shell, container, windows));
    add(windows, new NextTabCommand(shell, container, windows));
    add(windows, new MoveTabToNewWindowCommand(shell, container, windows));
    add(windows, new MergeAllWindowsCommand(shell, container, windows));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    add(help, new AboutCommand(shell, &window, help));
    add(help, new CheckForUpdatesCommand(shell, help));

    // A new menu bar: the update commands are made again.
    shell.menuBarBuilt();
}

namespace {

void describe(const QMenu& menu, int depth, QString& out) {
    // Two spaces per level: items directly in a menu come at depth 1, those of a submenu at depth
    // 2 with four spaces.
    const QString indent(qsizetype{depth} * 2, QLatin1Char(' '));
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            out += indent + QStringLiteral("---\n");
            continue;
        }
        QString text = action->text();
        text.remove(QLatin1Char('&'));
        // PortableText spells the keys the same way on every platform, and several bindings are
        // joined with "; ". At depth 1 an enabled item Copy with Ctrl+C alone becomes "  Copy |
        // Ctrl+C | enabled".
        const QString keys = action->shortcuts().isEmpty()
                                 ? QStringLiteral("-")
                                 : QKeySequence::listToString(action->shortcuts(), QKeySequence::PortableText);
        if (action->menu()) {
            out += indent + text + QStringLiteral(" >\n");
            describe(*action->menu(), depth + 1, out);
            continue;
        }
        out += indent + text + QStringLiteral(" | ") + keys + QStringLiteral(" | ") +
               (action->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled")) + QLatin1Char('\n');
    }
}

}  // namespace

QString menuTreeText(const QMenuBar& menuBar) {
    QString out;
    for (const QAction* action : menuBar.actions()) {
        // An action placed straight on the bar without a menu is left out of the text.
        if (!action->menu()) continue;
        QString text = action->text();
        text.remove(QLatin1Char('&'));
        out += text + QLatin1Char('\n');
        describe(*action->menu(), 1, out);
    }
    return out;
}

}  // namespace corvelian
