#include "app/common/ParallelFor.h"

#include "app/common/ThreadHandoff.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace corvelian {

namespace {

constexpr std::size_t kMinimumChunk = 16384;

QThreadPool& helpers() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;  // lives as long as the process
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 7));
        return p;
    }();
    return *pool;
}

struct Pass {
    const std::function<void(std::size_t, std::size_t)>* body;
    std::size_t count = 0;
    std::size_t chunk = 0;
    std::size_t chunks = 0;
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable finished;
    std::size_t done = 0;  // under lock
    std::exception_ptr error;

    // Takes and runs chunks until none is left.
    void work() {
        for (;;) {
            const std::size_t k = next.fetch_add(1);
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

}  // namespace

void parallelFor(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body) {
    parallelFor(count, kMinimumChunk, body);
}

void parallelFor(std::size_t count, std::size_t minimumChunk,
                 const std::function<void(std::size_t, std::size_t)>& body) {
    minimumChunk = std::max<std::size_t>(minimumChunk, 1);
    const auto threads = static_cast<std::size_t>(helpers().maxThreadCount()) + 1;
    if (count < 2 * minimumChunk || threads < 2) {
        if (count > 0) body(0, count);
        return;
    }
    auto pass = std::make_shared<Pass>();
    pass->body = &body;
    pass->count = count;
    pass->chunk = std::max(minimumChunk, (count + 4 * threads - 1) / (4 * threads));
    pass->chunks = (count + pass->chunk - 1) / pass->chunk;
    // A helper that starts after the last chunk was taken finds nothing to do and
    // touches only the pass it shares.
    const std::size_t wanted = std::min(threads - 1, pass->chunks - 1);
    for (std::size_t i = 0; i < wanted; ++i)
        helpers().start(handedOver([pass] { pass->work(); }));
    pass->work();
    std::unique_lock guard(pass->lock);
    pass->finished.wait(guard, [&] { return pass->done == pass->chunks; });
    if (pass->error) std::rethrow_exception(pass->error);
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
