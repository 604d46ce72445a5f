#include "app/common/BackgroundWork.h"

#include <algorithm>
#include <vector>

namespace corvelian {

namespace {

struct LeftPools {
    std::mutex lock;
    std::vector<std::unique_ptr<QThreadPool>> pools;

    // At the process's end, for whoever did not wait: no thread outlives the pools.
    ~LeftPools() {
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
    // Their threads may still be on their way out of the last task.
    for (auto& p : ended) p->waitForDone();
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
}

int leftWorkCount() {
    LeftPools& left = leftPools();
    const std::lock_guard hold(left.lock);
    return static_cast<int>(std::count_if(left.pools.begin(), left.pools.end(),
                                          [](const auto& p) { return p->activeThreadCount() > 0; }));
}

}  // namespace corvelian
