/*
 * Switches every document window, not just the current one, to the category fixed at construction.
 */
#include "app/shell/actions/ViewCommands.h"

#include "app/shell/DocumentWindow.h"
#include "app/shell/actions/CommandHost.h"

namespace corvelian {

ShowCategoryCommand::ShowCategoryCommand(CommandHost& shell, Category category, QObject* parent)
    : MenuCommand(shell, QString::fromLatin1(title(category).data()), parent), category_(category) {}

void ShowCategoryCommand::act() {
    // With no document windows the loop simply does nothing; the item gives no reason.
    for (DocumentWindow* window : shell().documentWindows()) window->showCategory(category_);
}

}  // namespace corvelian
