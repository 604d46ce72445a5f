#include "app/views/editing/ScreenRoom.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

namespace corvelian {

QRect screenRoom(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize sizeWithin(const QSize& wanted, const QSize& room) {
    if (room.isEmpty()) return wanted;
    return wanted.boundedTo(room);
}

void fitWindowInto(QWidget& window, const QRect& room) {
    if (room.isEmpty()) return;
    // The frame the desktop draws around the window; none is known before it shows.
    const QSize frame = window.frameGeometry().size() - window.size();
    const QSize inner = room.size() - frame;
    if (window.width() <= inner.width() && window.height() <= inner.height()) return;
    window.resize(sizeWithin(window.size(), inner).expandedTo(window.minimumSize()));
    window.move(room.topLeft());
}

QScrollArea* scrollingPage(QWidget* page, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // Tab and the focus go to the page's own controls, as without the area.
    area->setFocusPolicy(Qt::NoFocus);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page draws on the window's background, as it would without the area.
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(page);
    page->setAutoFillBackground(false);  // which setWidget turned on
    return area;
}

}  // namespace corvelian
