#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/detail/HugePages.h"

// Splitting one pass over a column into chunks that run on several threads.
namespace corvelian::analysis {

// Runs body(begin, end) over consecutive chunks covering [0, count), each chunk
// once, on the calling thread and on helpers of the analysis's own thread pool;
// returns when every chunk is done. A short range runs on the calling thread in
// one chunk. The chunks must be independent (disjoint writes). The caller takes
// chunks itself, so it never waits for a helper that has not started. The first
// exception of a chunk is thrown on after all chunks have ended.
void parallelFor(std::size_t count, const std::function<void(std::size_t begin, std::size_t end)>& body);
// The same with chunks of at least minimumChunk items (at least 1) instead of
// the default of 16384, for passes whose items are large (a pass over all ions
// per item).
void parallelFor(std::size_t count, std::size_t minimumChunk,
                 const std::function<void(std::size_t begin, std::size_t end)>& body);

// Has the kernel fault in the pages under [data, data + bytes) on the calling
// thread and the helpers, without changing what they hold: a fresh buffer of
// hundreds of megabytes then fills without stopping at every new page on one
// thread. An advice the kernel declines changes nothing.
void faultInPages(void* data, std::size_t bytes);

// A column of count copies of value, in huge pages where the kernel gives them
// (touching fresh 4 KiB pages one by one costs more than the writing) and
// faulted in on all cores first.
template <typename T>
std::vector<T> filledColumn(std::size_t count, T value) {
    std::vector<T> column;
    column.reserve(count);
    // Below two huge pages the kernel is not asked for any, and faulting in
    // small pages ahead only adds to the writing.
    constexpr std::size_t kHugePages = std::size_t{4} << 20;
    if (count * sizeof(T) >= kHugePages) {
        platform::detail::adviseHugePages(column.data(), count * sizeof(T));
        faultInPages(column.data(), count * sizeof(T));
    }
    column.assign(count, value);
    return column;
}

}  // namespace corvelian::analysis
