/*
 * Runs queued work on one thread in order of arrival; destruction sets a flag, and the loop
 * empties the queue before it returns and is joined.
 */
#include "Calcora/Fit/SerialExecutor.h"

namespace calcora {

// The thread starts using the mutex, condition and queue at once, so worker_ must stay the last
// member declared.
SerialExecutor::SerialExecutor() : worker_([this] { loop(); }) {}

SerialExecutor::~SerialExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void SerialExecutor::enqueue(std::function<void()> item) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(item));
    }
    wake_.notify_one();
}

void SerialExecutor::loop() {
    for (;;) {
        std::function<void()> item;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing is left
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        // The lock is released by now, so the item may enqueue more work.
        item();
    }
}

}  // namespace calcora
