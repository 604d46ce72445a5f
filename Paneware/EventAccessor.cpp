/*
 * Copies presses, releases and hover moves into the Event's slots, one slot per kind, and signals
 * each store. The constructor sizes the overlay and queues the step that sets connected_, which
 * the handlers check before they publish. They also test the Event pointer at each use, since the
 * Event may be destroyed first.
 */
#include "Paneware/EventAccessor.h"

#include <QMetaObject>
#include <QMouseEvent>

namespace paneware {

namespace {

MouseEvent copyOf(const QMouseEvent& e) {
    return {e.type(), e.button(), e.buttons(), e.modifiers(), e.position(), e.globalPosition(), e.timestamp()};
}

}  // namespace

// Stored before the signal, so a slot that calls event(kind) already reads the new value.
void EventAccessorEvent::publish(Kind kind, const MouseEvent& event) {
    events_[static_cast<std::size_t>(kind)] = event;
    emit published(kind);
}

void EventAccessorEvent::connectView(QWidget* view, const QRect& frame) {
    view_ = view;
    frame_ = frame;
}

EventAccessor::EventAccessor(Event* event, bool isTracking, TrackingOptions trackingOptions, QWidget* parent)
    : QWidget(parent), event_(event), tracking_(isTracking), options_(trackingOptions) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setTracking(isTracking);
    if (parent != nullptr) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
        raise();
    }
    // Queued so that the code creating the widget can place it before the frame is measured; mapTo
    // turns the overlay's own origin into window coordinates.
    QMetaObject::invokeMethod(
        this,
        [this] {
            connected_ = true;
            if (event_) event_->connectView(this, QRect(mapTo(window(), QPoint(0, 0)), size()));
        },
        Qt::QueuedConnection);
}

void EventAccessor::setTracking(bool on) {
    tracking_ = on;
    // Without mouse tracking Qt delivers moves only while a button is held, and mouseMoveEvent
    // does not publish those.
    setMouseTracking(on && options_.testFlag(MouseMoved));
}

bool EventAccessor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void EventAccessor::publishButton(QMouseEvent* event, bool down) {
    if (connected_ && event_) {
        if (event->button() == Qt::LeftButton) {
            event_->publish(down ? Event::Kind::mouseDown : Event::Kind::mouseUp, copyOf(*event));
        } else if (event->button() == Qt::RightButton) {
            event_->publish(down ? Event::Kind::rightMouseDown : Event::Kind::rightMouseUp, copyOf(*event));
        }
    }
    event->ignore();
}

void EventAccessor::mousePressEvent(QMouseEvent* event) { publishButton(event, true); }
// Qt sends a double click in place of the second press, so publishing it as a press keeps downs
// and ups paired.
void EventAccessor::mouseDoubleClickEvent(QMouseEvent* event) { publishButton(event, true); }
void EventAccessor::mouseReleaseEvent(QMouseEvent* event) { publishButton(event, false); }

void EventAccessor::mouseMoveEvent(QMouseEvent* event) {
    const bool windowAllows = options_.testFlag(ActiveAlways) || window()->isActiveWindow();
    if (connected_ && event_ && tracking_ && options_.testFlag(MouseMoved) && event->buttons() == Qt::NoButton &&
        windowAllows) {
        event_->publish(Event::Kind::mouseMoved, copyOf(*event));
    }
    event->ignore();
}

}  // namespace paneware
