#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <utility>

#include "support/WaitUntil.h"

namespace testsupport {

// Every thread of a pool taken by a task that waits until the test lets it
// go, so work started on the pool waits in its queue. The threads go free
// however the test ends (a failed assertion included), before what the test
// shares with them goes.
class HeldPool {
public:
    explicit HeldPool(QThreadPool& pool) : pool_(pool) {}
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;
    ~HeldPool() {
        if (started_) release();
        pool_.waitForDone();
    }

    // Starts the holding tasks; `holdsAll` tells when each has its thread.
    void hold() {
        started_ = true;
        for (int i = 0; i < pool_.maxThreadCount(); ++i)
            pool_.start([this] {
                held_.release();
                release_.acquire();
            });
    }
    bool holdsAll() { return held_.tryAcquire(pool_.maxThreadCount(), kPatienceMilliseconds); }
    // Starts the holding tasks and waits until every thread is taken.
    [[nodiscard]] bool holdAll() {
        hold();
        return holdsAll();
    }
    // Lets every holding task go.
    void release() {
        if (!std::exchange(started_, false)) return;
        release_.release(pool_.maxThreadCount());
    }

private:
    QThreadPool& pool_;
    QSemaphore held_;
    QSemaphore release_;
    bool started_ = false;
};

}  // namespace testsupport
