#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

namespace testsupport {

// The item of a menu bar's menu, found by the texts a user reads (mnemonic
// marks left out); an item whose text goes on after a space (an undo command's
// name, an ellipsis) counts too. Null when there is none.
inline QAction* menuItem(QMenuBar* bar, const QString& menu, const QString& text) {
    for (QAction* top : bar->actions()) {
        if (!top->menu() || top->text().remove('&') != menu) continue;
        for (QAction* action : top->menu()->actions()) {
            const QString shown = action->text().remove('&');
            if (shown == text || shown.startsWith(text + ' ')) return action;
        }
    }
    return nullptr;
}

}  // namespace testsupport
