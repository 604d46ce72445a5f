#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <utility>

#include "support/WaitUntil.h"

namespace testsupport {

// Every thread of a pool taken by a task that waits until the test lets it
// go, so work started on the pool waits in its queue. The threads go free
// however the test ends (a failed assertion included), before what the test
// shares with them goes. With a time to give up after, a holding task that
// was not let go by then frees its thread by itself and is counted: a test of
// code that must never wait for the pool fails instead of hanging.
class HeldPool {
public:
    explicit HeldPool(QThreadPool& pool, int giveUpAfterMilliseconds = -1)
        : pool_(pool), giveUpAfter_(giveUpAfterMilliseconds) {}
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
                if (!release_.tryAcquire(1, giveUpAfter_)) ++gaveUp_;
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
    // Lets every holding task go, waits until they have ended and tells how
    // many had given up waiting first.
    int releaseAndCountGivenUp() {
        release();
        pool_.waitForDone();
        return gaveUp_.load();
    }

private:
    QThreadPool& pool_;
    QSemaphore held_;
    QSemaphore release_;
    const int giveUpAfter_;
    std::atomic<int> gaveUp_ = 0;
    bool started_ = false;
};

}  // namespace testsupport
