#include "app/common/ParallelFor.h"

#include <sys/mman.h>
#include <unistd.h>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace corvelian {

namespace {

constexpr std::size_t kMinimumChunk = 16384;

// One call's chunks, shared by the caller and the helpers that join it.
struct Pass {
    const std::function<void(std::size_t, std::size_t)>* body = nullptr;
    std::size_t count = 0;
    std::size_t chunk = 0;
    std::size_t chunks = 0;
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable finished;
    std::size_t done = 0;      // under lock
    std::size_t wanted = 0;    // helpers still to join, under the pool's lock
    std::exception_ptr error;  // under lock

    // Takes and runs chunks until none is left.
    void work() {
        for (;;) {
            const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= chunks) return;
            std::exception_ptr failure;
            try {
                (*body)(k * chunk, std::min(count, (k + 1) * chunk));
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard guard(lock);
            if (failure && !error) error = failure;
            if (++done == chunks) finished.notify_all();
        }
    }
};

// Helper threads started once, at the first split pass, and parked between
// passes: an edit's passes do not pay for starting threads. A pass is offered
// to as many helpers as it wants; the caller takes chunks itself, so a pass
// ends even when every helper is busy (a pass started inside a chunk among
// them). The helpers are joined at the process's exit; the pool itself stays,
// so a pass that comes after (from a static's destructor) runs on its caller.
class Helpers {
public:
    Helpers() {
        const int helpers = std::clamp(QThread::idealThreadCount() - 1, 1, 7);
        threads_.reserve(static_cast<std::size_t>(helpers));
        for (int i = 0; i < helpers; ++i)
            threads_.emplace_back([this] { run(); });
    }

    // Wakes the helpers for good and waits for them.
    void stop() {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_)
            if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    }

    std::size_t count() const { return threads_.size(); }

    void offer(const std::shared_ptr<Pass>& pass, std::size_t helpers) {
        {
            std::lock_guard guard(lock_);
            if (stopping_) return;
            pass->wanted = helpers;
            waiting_.push_back(pass);
        }
        if (helpers == 1)
            wake_.notify_one();
        else
            wake_.notify_all();
    }

    // Takes back what no helper joined yet: the caller has taken the last chunk.
    void withdraw(const std::shared_ptr<Pass>& pass) {
        std::lock_guard guard(lock_);
        if (pass->wanted == 0) return;
        pass->wanted = 0;
        std::erase(waiting_, pass);
    }

private:
    void run() {
        for (;;) {
            std::shared_ptr<Pass> pass;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
                if (stopping_) return;
                pass = waiting_.front();
                if (--pass->wanted == 0) waiting_.pop_front();
            }
            pass->work();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Pass>> waiting_;  // under lock_
    bool stopping_ = false;                      // under lock_
    std::vector<std::thread> threads_;
};

Helpers& helpers() {
    static Helpers* pool = [] {
        auto* made = new Helpers;  // lives as long as the process
        std::atexit([] { helpers().stop(); });
        return made;
    }();
    return *pool;
}

}  // namespace

void parallelFor(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body) {
    parallelFor(count, kMinimumChunk, body);
}

void parallelFor(std::size_t count, std::size_t minimumChunk,
                 const std::function<void(std::size_t, std::size_t)>& body) {
    minimumChunk = std::max<std::size_t>(minimumChunk, 1);
    if (count < 2 * minimumChunk) {
        if (count > 0) body(0, count);
        return;
    }
    Helpers& pool = helpers();
    const std::size_t threads = pool.count() + 1;
    auto pass = std::make_shared<Pass>();
    pass->body = &body;
    pass->count = count;
    pass->chunk = std::max(minimumChunk, (count + 4 * threads - 1) / (4 * threads));
    pass->chunks = (count + pass->chunk - 1) / pass->chunk;
    pool.offer(pass, std::min(threads - 1, pass->chunks - 1));
    pass->work();
    pool.withdraw(pass);
    std::unique_lock guard(pass->lock);
    pass->finished.wait(guard, [&] { return pass->done == pass->chunks; });
    // Taken out of the pass, which a helper may be the last to let go: the
    // exception is then only the caller's.
    if (std::exception_ptr error = std::exchange(pass->error, nullptr)) std::rethrow_exception(error);
}

void faultInPages(void* data, std::size_t bytes) {
    if (data == nullptr || bytes == 0) return;
    const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = start & ~(pageSize - 1);
    const std::size_t pages = (start + bytes - first + pageSize - 1) / pageSize;
    // Chunks of 512 pages (2 MiB, a huge page where the kernel gives them).
    constexpr std::size_t kPagesPerChunk = 512;
    parallelFor((pages + kPagesPerChunk - 1) / kPagesPerChunk, 1, [&](std::size_t begin, std::size_t end) {
        const std::uintptr_t from = first + begin * kPagesPerChunk * pageSize;
        const std::uintptr_t to = std::min(first + end * kPagesPerChunk * pageSize, first + pages * pageSize);
        // The pages lie inside the buffer's own mapping.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    });
}

}  // namespace corvelian
