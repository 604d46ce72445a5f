#pragma once

// A point in the code where a test may put a step of its own, run once the
// next time the code passes there: the moment another program or thread may
// come between two steps, made certain instead of left to timing.

#include <functional>
#include <mutex>
#include <utility>

namespace tessel {

template <typename... Args>
class OneShotStep {
public:
    // The code passing the point: runs the step put there, if any, and takes it
    // away, so it runs once.
    void pass(Args... args) {
        std::function<void(Args...)> step;
        {
            const std::lock_guard hold(lock_);
            step = std::exchange(step_, {});
        }
        if (step) step(args...);
    }

    // While it lives, the next pass through `point` runs `step`.
    class Scoped {
    public:
        Scoped(OneShotStep& point, std::function<void(Args...)> step) : point_(point) { point_.put(std::move(step)); }
        ~Scoped() { point_.put({}); }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

    private:
        OneShotStep& point_;
    };

private:
    void put(std::function<void(Args...)> step) {
        const std::lock_guard hold(lock_);
        step_ = std::move(step);
    }

    std::mutex lock_;
    std::function<void(Args...)> step_;
};

}  // namespace tessel
