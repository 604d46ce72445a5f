#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace corvelian {

// Merges requests that come close together: each request (re)starts a
// single-shot timer, and the action runs once when the timer runs out, that
// is, `milliseconds` after the last request. flush() runs a waiting action
// at once (tests, and callers that must not wait). Main thread.
class Debouncer final : public QObject {
    Q_OBJECT
public:
    explicit Debouncer(std::function<void()> action, int milliseconds = 50, QObject* parent = nullptr);

    void request();
    // Runs the action now when a request waits; nothing otherwise.
    void flush();
    // Drops a waiting request.
    void cancel() { timer_.stop(); }
    bool isPending() const { return timer_.isActive(); }

private:
    std::function<void()> action_;
    QTimer timer_;
};

}  // namespace corvelian
