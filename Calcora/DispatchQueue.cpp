/*
 * Serialises blocks with one mutex per queue and a per-thread list of the queues being run. An
 * Entry lives as long as one sync() call, so both are released even when the block throws.
 */
#include "Calcora/DispatchQueue.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace calcora {
namespace {

// The queues whose blocks this thread is running, innermost last.
thread_local std::vector<const DispatchQueue*> tRunning;

std::atomic<bool> gSharedQueueMade{false};

}  // namespace

DispatchQueue::Entry::Entry(DispatchQueue& queue) : queue_(queue) {
    // Must precede the lock: locking a std::mutex that this thread already holds is undefined
    // behaviour.
    if (std::find(tRunning.begin(), tRunning.end(), &queue) != tRunning.end()) {
        std::fprintf(stderr, "%s:%d: fatal: synchronous access to the queue \"%s\" from a block on it\n", __FILE__,
                     __LINE__, queue.label().c_str());
        std::abort();
    }
    queue_.mutex_.lock();
    tRunning.push_back(&queue);
}

DispatchQueue::Entry::~Entry() {
    tRunning.pop_back();
    queue_.mutex_.unlock();
}

const std::shared_ptr<DispatchQueue>& synchronizedQueue() {
    static const std::shared_ptr<DispatchQueue> queue = [] {
        // Set before the queue is constructed, so the flag can turn true slightly early.
        gSharedQueueMade.store(true);
        return std::make_shared<DispatchQueue>("Calcora.synchronized.queue");
    }();
    return queue;
}

bool synchronizedQueueExists() {
    return gSharedQueueMade.load();
}

}  // namespace calcora
