#pragma once

#include <cstddef>
#include <functional>

// Splitting one pass over a column into chunks that run on several threads.
namespace corvelian {

// Runs body(begin, end) over consecutive chunks covering [0, count), each chunk
// once, on the calling thread and on helper threads that are started once and
// wait between passes; returns when every chunk is done. A short range runs on the calling thread in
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

}  // namespace corvelian
