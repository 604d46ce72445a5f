#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace calcora {

// One worker thread that runs the work handed to it one item at a time, in
// the order it arrives: the executor of a serialised object. Work handed over
// from the executor's own thread runs at once (it already holds the object).
// Destroying the executor waits for the work already handed over.
class SerialExecutor {
public:
    SerialExecutor();
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Whether the calling thread is the executor's.
    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

    // Runs the work after everything handed over before it; the future gives
    // its result or its exception.
    template <class Work>
    auto async(Work&& work) -> std::future<std::invoke_result_t<Work&>> {
        using Result = std::invoke_result_t<Work&>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Work>(work));
        auto future = task->get_future();
        enqueue([task] { (*task)(); });
        return future;
    }

    // Runs the work on the executor and waits for it.
    template <class Work>
    auto sync(Work&& work) -> std::invoke_result_t<Work&> {
        if (isCurrent()) return work();
        return async(std::forward<Work>(work)).get();
    }

private:
    void enqueue(std::function<void()> item);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace calcora
