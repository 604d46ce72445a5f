#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

#include "app/common/BackgroundWork.h"

namespace corvelian {
namespace {

// A pool that tells on which thread it was deleted.
class WatchedPool final : public QThreadPool {
public:
    explicit WatchedPool(std::atomic<QThread*>& deletedOn) : deletedOn_(deletedOn) {}
    ~WatchedPool() override {
        waitForDone();
        deletedOn_.store(QThread::currentThread());
    }

private:
    std::atomic<QThread*>& deletedOn_;
};

// A pool left after its work has ended is deleted, and its idle thread
// joined, when the next pool is left, but not by the thread that leaves it:
// leaving a pool (a sheet or a window closing) never waits for a thread.
TEST(LeftWork, PoolsWhoseWorkEndedAreDeletedOffTheThreadThatLeavesTheNext) {
    std::atomic<QThread*> deletedOn{nullptr};
    auto ended = std::make_unique<WatchedPool>(deletedOn);
    ended->start([] {});
    ASSERT_TRUE(ended->waitForDone(60000));
    leaveRunning(std::move(ended));
    leaveRunning(std::make_unique<QThreadPool>());
    waitForLeftWork();
    ASSERT_NE(deletedOn.load(), nullptr) << "the ended pool was not deleted";
    EXPECT_NE(deletedOn.load(), QThread::currentThread());
    EXPECT_EQ(leftWorkCount(), 0);
}

}  // namespace
}  // namespace corvelian
