#include "app/common/BackgroundWork.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace corvelian {

namespace {

// Deletes the pools handed to it, one after the other, on a thread of its
// own: deleting a pool joins its idle threads, which takes a wake-up and an
// exit of each, and the GUI thread that left the pool does not wait for that.
// Lives as long as the process.
QThreadPool& reaper() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

struct LeftPools {
    std::mutex lock;
    std::vector<std::unique_ptr<QThreadPool>> pools;

    // At the process's end, for whoever did not wait: no thread outlives the pools.
    ~LeftPools() {
        reaper().waitForDone();
        for (auto& pool : pools) pool->waitForDone();
    }
};

LeftPools& leftPools() {
    static LeftPools left;
    return left;
}

}  // namespace

void leaveRunning(std::unique_ptr<QThreadPool> pool) {
    if (!pool) return;
    pool->clear();
    LeftPools& left = leftPools();
    std::vector<std::unique_ptr<QThreadPool>> ended;
    {
        const std::lock_guard hold(left.lock);
        const auto done = std::partition(left.pools.begin(), left.pools.end(),
                                         [](const auto& p) { return p->activeThreadCount() > 0; });
        std::move(done, left.pools.end(), std::back_inserter(ended));
        left.pools.erase(done, left.pools.end());
        left.pools.push_back(std::move(pool));
    }
    if (ended.empty()) return;
    // Their threads may still be on their way out of the last task: they are
    // waited for and joined off this thread.
    auto gone = std::make_shared<std::vector<std::unique_ptr<QThreadPool>>>(std::move(ended));
    reaper().start(handedOver([gone] { gone->clear(); }));
}

void waitForLeftWork() {
    LeftPools& left = leftPools();
    std::vector<std::unique_ptr<QThreadPool>> all;
    {
        const std::lock_guard hold(left.lock);
        all = std::move(left.pools);
        left.pools.clear();
    }
    for (auto& pool : all) pool->waitForDone();
    all.clear();
    // And those whose work ended earlier, handed over to be deleted.
    reaper().waitForDone();
}

int leftWorkCount() {
    LeftPools& left = leftPools();
    const std::lock_guard hold(left.lock);
    return static_cast<int>(std::count_if(left.pools.begin(), left.pools.end(),
                                          [](const auto& p) { return p->activeThreadCount() > 0; }));
}

}  // namespace corvelian
