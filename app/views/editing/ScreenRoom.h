#pragma once

#include <QRect>
#include <QScrollArea>
#include <QSize>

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

// `wanted` with room for the scroll bars (`bar` thick) that a window's pages
// show once it is cut to `room`: a scroll bar takes room beside the page, not
// out of it, where there is room for both. Where the window is too tall, it
// grows by a vertical bar's width; where it is then too wide, by a horizontal
// bar's height. A size that fits stays as it is.
QSize withScrollBarRoom(QSize wanted, const QSize& room, int bar);

// Fits a top-level window into `room`: a window that fits stays where and as
// large as it is; one that does not is made as large as the room allows (its
// frame counted, where the desktop has given it one) and moved into it.
void fitWindowInto(QWidget& window, const QRect& room);

// A frameless scroll area around a page that shows the page whole where it has
// the room and scrolls it where the window around it is cut to the screen. It
// takes no focus; a control of the page that takes the focus is scrolled into
// view. It asks for the page's whole size, not a few lines of it.
class ScrollingPage final : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollingPage(QWidget* page, QWidget* parent = nullptr);

    // While whole, the area asks for at least the page's minimum size, so the
    // window around it lays out as it would without the area; otherwise it can
    // be made smaller than the page, which then scrolls.
    void setWhole(bool whole);
    bool isWhole() const { return whole_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void squeezeWholePage();

    bool whole_ = false;
    bool squeezing_ = false;
};

// A scrolling page around `page` that can be cut, for a window that sizes itself.
QScrollArea* scrollingPage(QWidget* page, QWidget* parent = nullptr);

// A scrolling page around `page` that is whole, with the page's size policy, for
// a dialog that keepWithinScreen fits: the dialog looks as it would without it.
ScrollingPage* wholePage(QWidget* page, QWidget* parent = nullptr);

// Keeps a dialog within its screen's room whenever it shows or grows: where the
// dialog fits it stays as it is; where it does not, its whole pages (wholePage)
// are let scroll and the dialog takes at most the room, the rest of it (the
// button row) on the screen.
void keepWithinScreen(QWidget& dialog);

// Fits a dialog with whole pages into `room` as keepWithinScreen does.
void fitDialogInto(QWidget& dialog, const QRect& room);

}  // namespace corvelian
