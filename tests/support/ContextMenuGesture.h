#pragma once

#include "support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace testsupport {

// The texts of a menu's items as a user reads them: "-" for a divider.
inline QStringList itemTexts(const QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// A popup menu as it stood open: its items, its submenus' items and the
// checked items (by text, submenus included), and where it opened.
struct OpenedMenu {
    QString name;
    QStringList items;
    QMap<QString, QStringList> submenus;
    QStringList checked;
    QPoint at;
    QStringList disabled;  // items of the menu itself that cannot be chosen
};

// Runs `then` on the popup menu once one opens during `gesture` (inside the
// menu's own event loop when it blocks) or stays open after it; never when
// none opens.
inline void onPopup(const std::function<void()>& gesture, const std::function<void(QMenu&)>& then) {
    bool handled = false;
    QTimer poll;
    poll.setInterval(5);
    const auto look = [&] {
        if (handled) return;
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            handled = true;
            poll.stop();
            then(*menu);
        }
    };
    QObject::connect(&poll, &QTimer::timeout, look);
    poll.start();
    gesture();
    poll.stop();
    look();
}

// Runs `gesture` and reads the popup menu it opened, then closes it; no value
// when nothing opened.
inline std::optional<OpenedMenu> menuOpenedBy(const std::function<void()>& gesture) {
    std::optional<OpenedMenu> opened;
    onPopup(gesture, [&opened](QMenu& menu) {
        OpenedMenu seen{menu.objectName(), itemTexts(menu), {}, {}, menu.pos(), {}};
        for (QAction* action : menu.actions()) {
            if (action->isChecked()) seen.checked << action->text();
            if (!action->isSeparator() && !action->isEnabled()) seen.disabled << action->text();
            if (QMenu* sub = action->menu()) {
                seen.submenus[action->text()] = itemTexts(*sub);
                for (QAction* row : sub->actions())
                    if (row->isChecked()) seen.checked << row->text();
            }
        }
        opened = seen;
        menu.close();
    });
    return opened;
}

// Runs `gesture` and clicks through the popup menu it opens: each text of
// `path` but the last opens a submenu, the last is the item chosen. False
// when no menu opens or an item is missing.
inline bool chooseFromMenuOpenedBy(const std::function<void()>& gesture, const QStringList& path) {
    bool chosen = false;
    onPopup(gesture, [&chosen, path](QMenu& first) {
        QPointer<QMenu> menu = &first;
        for (qsizetype i = 0; i < path.size() && menu; ++i) {
            QAction* item = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == path[i]) item = action;
            if (item == nullptr) break;
            QTest::mouseMove(menu, menu->actionGeometry(item).center());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            if (i + 1 == path.size()) {
                chosen = true;
                break;
            }
            QMenu* sub = item->menu();
            if (sub == nullptr || !waitUntil([sub] { return sub->isVisible(); })) break;
            menu = sub;
        }
        if (!chosen && QApplication::activePopupWidget()) first.close();
    });
    return chosen;
}

// A right click on `view` at `point` (view coordinates), delivered to the
// widget under the pointer: the button press and release, then the context
// menu request a window system sends after them.
inline void rightClick(QWidget& view, QPoint point) {
    QWidget* under = view.childAt(point);
    if (under == nullptr) under = &view;
    const QPoint local = under->mapFrom(&view, point);
    QTest::mousePress(under, Qt::RightButton, {}, local);
    QTest::mouseRelease(under, Qt::RightButton, {}, local);
    QContextMenuEvent request(QContextMenuEvent::Mouse, local, under->mapToGlobal(local));
    QApplication::sendEvent(under, &request);
}

}  // namespace testsupport
