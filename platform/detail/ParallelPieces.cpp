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

std::vector<std::vector<std::uint8_t>> codePieces(
    std::span<const std::uint8_t> data, std::size_t pieceSize, unsigned threads,
    const std::function<std::vector<std::uint8_t>(std::size_t index, std::span<const std::uint8_t> piece)>& code) {
    const std::size_t count = data.empty() ? 0 : (data.size() + pieceSize - 1) / pieceSize;
    std::vector<std::vector<std::uint8_t>> outputs(count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&] {
        for (std::size_t i = next++; i < count && !failed.load(); i = next++) {
            try {
                const std::size_t begin = i * pieceSize;
                outputs[i] = code(i, data.subspan(begin, std::min(pieceSize, data.size() - begin)));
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
        for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running and this one do the work.
    }
    work();
    pool.clear();  // joins
    if (failure) std::rethrow_exception(failure);
    return outputs;
}

void appendPieces(std::vector<std::uint8_t>& out, std::vector<std::vector<std::uint8_t>>& pieces) {
    std::size_t total = out.size();
    for (const auto& piece : pieces) total += piece.size();
    out.reserve(total);
    for (auto& piece : pieces) {
        out.insert(out.end(), piece.begin(), piece.end());
        piece = {};
    }
}

}  // namespace platform::detail
