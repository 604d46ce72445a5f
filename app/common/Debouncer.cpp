/*
 * Restarts one single-shot timer for each request, so that a burst of them ends in one action.
 */
#include "app/common/Debouncer.h"

#include <utility>

namespace corvelian {

Debouncer::Debouncer(std::function<void()> action, int milliseconds, QObject* parent, FirstRequest first)
    : QObject(parent), action_(std::move(action)), milliseconds_(milliseconds), first_(first) {
    timer_.setSingleShot(true);
    timer_.setInterval(milliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (action_) action_();
    });
}

void Debouncer::request() {
    // Read before the clock restarts: at 50 ms, a gap of 60 is quiet, a gap of 20 is not.
    const bool quiet = !sinceRequest_.isValid() || sinceRequest_.elapsed() >= milliseconds_;
    sinceRequest_.start();
    if (first_ == FirstRequest::runsAtOnce) {
        if (timer_.isActive() && timer_.interval() == 0) return;  // joins the run of this turn
        if (quiet && !timer_.isActive()) {
            // The zero interval also marks this run for the check above.
            timer_.start(0);
            return;
        }
    }
    timer_.start(milliseconds_);
}

void Debouncer::flush() {
    if (!timer_.isActive()) return;
    // Stopped first, so the timeout cannot run the action again.
    timer_.stop();
    if (action_) action_();
}

}  // namespace corvelian
