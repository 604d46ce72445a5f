#include "app/views/editing/ScreenRoom.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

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

QSize withScrollBarRoom(QSize wanted, const QSize& room, int bar) {
    if (wanted.height() > room.height()) wanted.rwidth() += bar;
    if (wanted.width() > room.width()) wanted.rheight() += bar;
    return wanted;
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

ScrollingPage::ScrollingPage(QWidget* page, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // Tab and the focus go to the page's own controls, as without the area.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page draws on the window's background, as it would without the area.
    viewport()->setAutoFillBackground(false);
    setWidget(page);
    page->setAutoFillBackground(false);  // which setWidget turned on
    // A control reached by Tab, a click or a shortcut is shown, not left below the edge.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && widget() && widget()->isAncestorOf(now)) ensureWidgetVisible(now);
    });
}

void ScrollingPage::setWhole(bool whole) {
    if (whole == whole_) return;
    whole_ = whole;
    // A whole page never scrolls: the window around it has made room for it.
    const Qt::ScrollBarPolicy bars = whole ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(bars);
    setVerticalScrollBarPolicy(bars);
    updateGeometry();
}

QSize ScrollingPage::sizeHint() const {
    const QWidget* page = widget();
    if (!page) return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return page->sizeHint().expandedTo(page->minimumSizeHint()) + QSize(frame, frame);
}

QSize ScrollingPage::minimumSizeHint() const {
    const QWidget* page = widget();
    if (!whole_ || !page) return QScrollArea::minimumSizeHint();
    const int frame = 2 * frameWidth();
    return page->minimumSizeHint().expandedTo(page->minimumSize()) + QSize(frame, frame);
}

void ScrollingPage::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    squeezeWholePage();
}

bool ScrollingPage::eventFilter(QObject* watched, QEvent* event) {
    if (squeezing_ && watched == widget()) return false;  // not laid out again by the area
    const bool done = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::Resize) squeezeWholePage();
    return done;
}

void ScrollingPage::squeezeWholePage() {
    // A whole page takes the room it is given, squeezed as a layout squeezes it.
    if (!whole_ || !widget() || squeezing_ || widget()->geometry() == viewport()->rect()) return;
    squeezing_ = true;
    widget()->setGeometry(viewport()->rect());
    squeezing_ = false;
}

bool ScrollingPage::viewportEvent(QEvent* event) {
    // The page asks for another size (a row shown, a text wrapped): the window
    // around the area lays out again, as it would around the page itself.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::viewportEvent(event);
}

QScrollArea* scrollingPage(QWidget* page, QWidget* parent) {
    return new ScrollingPage(page, parent);
}

ScrollingPage* wholePage(QWidget* page, QWidget* parent) {
    auto* area = new ScrollingPage(page, parent);
    area->setSizePolicy(page->sizePolicy());
    area->setWhole(true);
    return area;
}

void fitDialogInto(QWidget& dialog, const QRect& room) {
    if (room.isEmpty()) return;
    const QSize frame = dialog.frameGeometry().size() - dialog.size();
    const QSize inner = room.size() - frame;
    QSize wanted = dialog.size();
    if (wanted.width() > inner.width() || wanted.height() > inner.height()) {
        const QList<ScrollingPage*> pages = dialog.findChildren<ScrollingPage*>();
        for (ScrollingPage* page : pages) page->setWhole(false);
        if (QLayout* layout = dialog.layout()) {
            layout->invalidate();
            layout->activate();
        }
        const int bar = dialog.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pages.value(0));
        dialog.resize(sizeWithin(withScrollBarRoom(wanted, inner, bar), inner));
    }
    // Within the room, as near as can be to where the dialog was placed: one
    // that grew below the screen's edge moves up.
    const QRect placed = dialog.frameGeometry();
    const int x = std::clamp(placed.x(), room.left(), std::max(room.left(), room.right() + 1 - placed.width()));
    const int y = std::clamp(placed.y(), room.top(), std::max(room.top(), room.bottom() + 1 - placed.height()));
    if (QPoint(x, y) != placed.topLeft()) dialog.move(x, y);
}

namespace {

// Fits its dialog into the screen's room on show, and again when the dialog
// grows (a note shown at its foot) beyond it.
class ScreenKeeper final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            fitDialogInto(*dialog, screenRoom(*dialog));
        } else if (event->type() == QEvent::Resize && dialog->isVisible() && !pending_) {
            // Not from within the resize itself: once the layout has settled.
            pending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this, dialog] {
                    pending_ = false;
                    fitDialogInto(*dialog, screenRoom(*dialog));
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool pending_ = false;
};

}  // namespace

void keepWithinScreen(QWidget& dialog) {
    dialog.installEventFilter(new ScreenKeeper(&dialog));
}

}  // namespace corvelian
