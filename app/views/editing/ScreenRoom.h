#pragma once

#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

// Windows that fit the screen: a window opens at its own size where the
// screen has room for it, and at most as large as the room where it has not,
// so a small screen or a large scale factor never leaves its edge, with the
// buttons and the status line there, out of reach.
namespace corvelian {

// The room a window has: the available geometry of its screen (the primary
// screen's for a window not yet placed), without the menu bars and docks of
// the desktop.
QRect screenRoom(const QWidget& window);

// `wanted` cut down, in each direction, to `room`; a size that fits stays as it is.
QSize sizeWithin(const QSize& wanted, const QSize& room);

// Fits a top-level window into `room`: a window that fits stays where and as
// large as it is; one that does not is made as large as the room allows (its
// frame counted, where the desktop has given it one) and moved into it.
void fitWindowInto(QWidget& window, const QRect& room);

// A frameless scroll area around `page` that shows the page whole where it has
// the room and scrolls it where the window around it is cut to the screen.
QScrollArea* scrollingPage(QWidget* page, QWidget* parent = nullptr);

}  // namespace corvelian
