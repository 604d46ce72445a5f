#include "app/common/Debouncer.h"

#include <utility>

namespace corvelian {

Debouncer::Debouncer(std::function<void()> action, int milliseconds, QObject* parent)
    : QObject(parent), action_(std::move(action)) {
    timer_.setSingleShot(true);
    timer_.setInterval(milliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (action_) action_();
    });
}

void Debouncer::request() {
    timer_.start();
}

void Debouncer::flush() {
    if (!timer_.isActive()) return;
    timer_.stop();
    if (action_) action_();
}

}  // namespace corvelian
