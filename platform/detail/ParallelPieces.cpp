#include "platform/detail/ParallelPieces.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace platform::detail {

unsigned compressionThreads(unsigned requested) {
    if (requested != 0) return requested;
    return std::max(1u, std::thread::hardware_concurrency());
}

void forEachPiece(std::size_t count, unsigned threads, const std::function<void(std::size_t index)>& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto run = [&] {
        for (std::size_t i = next++; i < count && !failed.load(); i = next++) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure) failure = std::current_exception();
                failed.store(true);
            }
        }
    };
    const std::size_t helpers = std::min<std::size_t>(compressionThreads(threads), count) - (count > 0 ? 1 : 0);
    std::vector<std::jthread> pool;
    pool.reserve(helpers);
    try {
        for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(run);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running and this one do the work.
    }
    run();
    pool.clear();  // joins
    if (failure) std::rethrow_exception(failure);
}

void codePieces(
    std::span<const std::uint8_t> data, std::size_t pieceSize, unsigned threads, std::vector<std::uint8_t>& out,
    const std::function<std::vector<std::uint8_t>(std::size_t index, std::span<const std::uint8_t> piece)>& code) {
    const std::size_t count = data.empty() ? 0 : (data.size() + pieceSize - 1) / pieceSize;
    // Outputs done before an earlier one wait here; `joined` pieces are in `out`.
    std::vector<std::vector<std::uint8_t>> waiting(count);
    std::vector<char> done(count, 0);
    std::size_t joined = 0;
    std::mutex joinLock;
    forEachPiece(count, threads, [&](std::size_t i) {
        const std::size_t begin = i * pieceSize;
        std::vector<std::uint8_t> coded = code(i, data.subspan(begin, std::min(pieceSize, data.size() - begin)));
        const std::lock_guard lock(joinLock);
        waiting[i] = std::move(coded);
        done[i] = 1;
        for (; joined < count && done[joined]; ++joined) {
            out.insert(out.end(), waiting[joined].begin(), waiting[joined].end());
            waiting[joined] = {};
        }
    });
}

}  // namespace platform::detail
