#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace corvelian {

// Thins out a stream of progress values for a receiver on another thread: a
// value is passed on when at least the interval has passed since the last one
// that was (the first always is); the others are kept, and flush passes on the
// last kept one. Used from one thread at a time.
class ProgressThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressThrottle(std::function<void(double)> deliver,
                              Clock::duration interval = std::chrono::milliseconds(40))
        : deliver_(std::move(deliver)), interval_(interval) {}

    void send(double value) {
        const Clock::time_point now = Clock::now();
        if (last_ && now - *last_ < interval_) {
            kept_ = value;
            return;
        }
        last_ = now;
        kept_.reset();
        deliver_(value);
    }

    void flush() {
        if (!kept_) return;
        const double value = *kept_;
        kept_.reset();
        last_ = Clock::now();
        deliver_(value);
    }

private:
    std::function<void(double)> deliver_;
    Clock::duration interval_;
    std::optional<Clock::time_point> last_;
    std::optional<double> kept_;
};

}  // namespace corvelian
