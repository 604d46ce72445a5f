/*
 * Minimizes a window, steps through its tabs and moves tabs between windows. Except for
 * minimizing, the commands are bound to one tab container, given at construction, rather than to
 * the current document. Each whyNot() first runs the shared test that the container exists and
 * then its own condition on the tabs. Stepping is done by the container itself, while moving and
 * merging go through the shell because they involve other windows.
 */
#include "app/shell/actions/WindowCommands.h"

#include "app/shell/actions/CommandHost.h"
#include "app/shell/TabContainer.h"

#include <algorithm>
#include <vector>

namespace corvelian {

MinimizeCommand::MinimizeCommand(CommandHost& shell, QWidget* window, QObject* parent)
    : MenuCommand(shell, QStringLiteral("Minimize"), parent), window_(window) {}

// Acts on the window given at construction, whichever document is current.
void MinimizeCommand::act() {
    window_->showMinimized();
}

TabContainerCommand::TabContainerCommand(CommandHost& shell, const QString& text, TabContainer* container,
                                         QObject* parent)
    : MenuCommand(shell, text, parent), container_(container) {}

QString TabContainerCommand::whyNot() const {
    // Tested at each choice, because container() may be used only after this has returned an empty
    // reason.
    return container_.isNull() ? tr("“%1” acts on the tabs of a document window.").arg(itemText()) : QString();
}

namespace {

// Why stepping through the tabs does nothing: the window shows one tab only.
QString whyNotStepping(const TabContainer& container, const QString& item) {
    // One tab gives the reason, two or more give an empty string and let the step happen.
    return container.documentWindows().size() < 2
               ? TabContainerCommand::tr("“%1” needs another tab in this window: it shows one document only.")
                     .arg(item)
               : QString();
}

}  // namespace

PreviousTabCommand::PreviousTabCommand(CommandHost& shell, TabContainer* container, QObject* parent)
    : TabContainerCommand(shell, QStringLiteral("Show Previous Tab"), container, parent) {
    // Shown as users know it; the platform's own keys stay (a Shift+Tab arrives as Backtab).
    action()->setShortcuts(QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)} +
                           QKeySequence::keyBindings(QKeySequence::PreviousChild));
}

QString PreviousTabCommand::whyNot() const {
    // The base test must come first: container() in the next line needs a container that is there.
    if (QString reason = TabContainerCommand::whyNot(); !reason.isEmpty()) return reason;
    return whyNotStepping(container(), itemText());
}

void PreviousTabCommand::act() {
    container().showPreviousTab();
}

NextTabCommand::NextTabCommand(CommandHost& shell, TabContainer* container, QObject* parent)
    : TabContainerCommand(shell, QStringLiteral("Show Next Tab"), container, parent) {
    // No fallback is passed, so the item has no shortcut where the platform names none.
    setKeys(QKeySequence::NextChild);
}

QString NextTabCommand::whyNot() const {
    if (QString reason = TabContainerCommand::whyNot(); !reason.isEmpty()) return reason;
    return whyNotStepping(container(), itemText());
}

void NextTabCommand::act() {
    container().showNextTab();
}

MoveTabToNewWindowCommand::MoveTabToNewWindowCommand(CommandHost& shell, TabContainer* container,
                                                     QObject* parent)
    : TabContainerCommand(shell, QStringLiteral("Move Tab to New Window"), container, parent) {}

QString MoveTabToNewWindowCommand::whyNot() const {
    if (QString reason = TabContainerCommand::whyNot(); !reason.isEmpty()) return reason;
    // A window with one tab is refused; with two, one can leave and the other still fills the
    // window.
    return container().documentWindows().size() < 2
               ? tr("“%1” needs another tab in this window: a window's only tab stays where it is.").arg(itemText())
               : QString();
}

void MoveTabToNewWindowCommand::act() {
    shell().moveTabToNewWindow(container());
}

MergeAllWindowsCommand::MergeAllWindowsCommand(CommandHost& shell, TabContainer* container, QObject* parent)
    : TabContainerCommand(shell, QStringLiteral("Merge All Windows"), container, parent) {}

QString MergeAllWindowsCommand::whyNot() const {
    if (QString reason = TabContainerCommand::whyNot(); !reason.isEmpty()) return reason;
    const std::vector<DocumentWindow*> here = container().documentWindows();
    // Looks for a document window that is not among this container's tabs. If this one holds A and
    // B and the shell lists A, B and C, C is not found here and the merge can act; if the shell
    // lists only A and B, the loop ends and the reason is given.
    for (DocumentWindow* window : shell().documentWindows())
        if (std::find(here.begin(), here.end(), window) == here.end()) return QString();
    return tr("“%1” needs another window: every tab is in this one already.").arg(itemText());
}

void MergeAllWindowsCommand::act() {
    // The container passed is the one whose menu item was chosen, the same one whyNot() compared
    // against the shell's list.
    shell().mergeAllWindows(container());
}

}  // namespace corvelian
