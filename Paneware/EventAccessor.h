#pragma once

#include <QEvent>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <optional>

namespace paneware {

// A value copy of one mouse event, positions in the accessor's coordinates.
struct MouseEvent {
    QEvent::Type type = QEvent::None;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    QPointF position;
    QPointF globalPosition;
    quint64 timestamp = 0;

    bool operator==(const MouseEvent& other) const = default;
};

// Where an EventAccessor publishes: the last event of each kind, the widget
// that reports and its frame in window coordinates (taken once, when the
// accessor connects). Every publication emits `published`, also when an equal
// event is published again. Nothing clears an event.
// Two Events are equal when all five event pairs are equal.
class EventAccessorEvent : public QObject {
    Q_OBJECT
public:
    enum class Kind { rightMouseDown, rightMouseUp, mouseDown, mouseUp, mouseMoved };

    explicit EventAccessorEvent(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<MouseEvent>& event(Kind kind) const { return events_[static_cast<std::size_t>(kind)]; }
    const std::optional<MouseEvent>& rightMouseDown() const { return event(Kind::rightMouseDown); }
    const std::optional<MouseEvent>& rightMouseUp() const { return event(Kind::rightMouseUp); }
    const std::optional<MouseEvent>& mouseDown() const { return event(Kind::mouseDown); }
    const std::optional<MouseEvent>& mouseUp() const { return event(Kind::mouseUp); }
    const std::optional<MouseEvent>& mouseMoved() const { return event(Kind::mouseMoved); }

    void publish(Kind kind, const MouseEvent& event);

    QWidget* view() const { return view_; }
    QRect frame() const { return frame_; }
    void connectView(QWidget* view, const QRect& frame);

    bool operator==(const EventAccessorEvent& other) const { return events_ == other.events_; }

signals:
    void published(paneware::EventAccessorEvent::Kind kind);

private:
    std::array<std::optional<MouseEvent>, 5> events_;
    QPointer<QWidget> view_;
    QRect frame_;
};

// A transparent overlay over its parent (it follows the parent's size) that
// publishes the mouse events of that region into an Event, then ignores them
// so they travel on to the parent. Button presses and releases (left and
// right) are always published; pointer movement (with no button held) only
// while tracking is on and the options ask for it.
//
// The accessor connects one event-loop turn after it is made: only then does
// the Event learn the view and its frame, and only then are events published
// (earlier ones still travel on to the parent).
class EventAccessor : public QWidget {
    Q_OBJECT
public:
    using Event = EventAccessorEvent;

    enum TrackingOption {
        MouseMoved = 0x02,    // report movement
        ActiveAlways = 0x80,  // also while the window is not the active one
    };
    Q_DECLARE_FLAGS(TrackingOptions, TrackingOption)
    static constexpr TrackingOptions defaultTrackingOptions() { return TrackingOptions(MouseMoved | ActiveAlways); }

    // `event` must outlive the accessor or be guarded by it; the accessor only reads it through a QPointer.
    EventAccessor(Event* event, bool isTracking, TrackingOptions trackingOptions, QWidget* parent);

    bool isTracking() const { return tracking_; }
    void setTracking(bool on);
    TrackingOptions trackingOptions() const { return options_; }
    bool isConnected() const { return connected_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void publishButton(QMouseEvent* event, bool down);

    QPointer<Event> event_;
    bool tracking_;
    TrackingOptions options_;
    bool connected_ = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(EventAccessor::TrackingOptions)

}  // namespace paneware
