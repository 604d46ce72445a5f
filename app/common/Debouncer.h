#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace corvelian {

// Merges requests that come close together: each request (re)starts a
// single-shot timer, and the action runs once when the timer runs out, that
// is, `milliseconds` after the last request. flush() runs a waiting action
// at once (tests, and callers that must not wait). Main thread.
//
// With FirstRequest::runsAtOnce a request that ends a quiet spell (no request
// in the last `milliseconds`) runs the action on the next turn of the event
// loop instead, together with the requests of the same turn: a single change
// is answered without delay, while a stream of requests (each within
// `milliseconds` of the one before) still waits until it has ended.
class Debouncer final : public QObject {
    Q_OBJECT
public:
    enum class FirstRequest { waits, runsAtOnce };

    explicit Debouncer(std::function<void()> action, int milliseconds = 50, QObject* parent = nullptr,
                       FirstRequest first = FirstRequest::waits);

    void request();
    // Runs the action now when a request waits; nothing otherwise.
    void flush();
    // Drops a waiting request.
    void cancel() { timer_.stop(); }
    bool isPending() const { return timer_.isActive(); }

private:
    std::function<void()> action_;
    QTimer timer_;
    int milliseconds_;
    FirstRequest first_;
    QElapsedTimer sinceRequest_;  // since the last request (invalid before the first)
};

}  // namespace corvelian
