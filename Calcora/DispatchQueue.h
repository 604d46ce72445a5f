#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace calcora {

// A labelled serial queue for synchronous work: sync() runs a block on the
// calling thread once every block that other threads handed to the same queue
// before it has finished, so the blocks of one queue never overlap. Handing a
// block to a queue from inside a block of that same queue can never run; it
// stops the process with a message instead of waiting forever.
class DispatchQueue {
public:
    explicit DispatchQueue(std::string label) : label_(std::move(label)) {}
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const { return label_; }

    template <typename Block>
    auto sync(Block&& block) -> std::invoke_result_t<Block&> {
        Entry entry(*this);
        return std::forward<Block>(block)();
    }

private:
    // Marks this thread as running on the queue while a block runs.
    class Entry {
    public:
        explicit Entry(DispatchQueue& queue);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        DispatchQueue& queue_;
    };

    std::string label_;
    std::mutex mutex_;
};

// The library's one shared queue, labelled "Calcora.synchronized.queue": made on
// first use (safe under concurrent first use) and kept for the life of the process.
const std::shared_ptr<DispatchQueue>& synchronizedQueue();
// Whether synchronizedQueue() has been made yet.
bool synchronizedQueueExists();

}  // namespace calcora
