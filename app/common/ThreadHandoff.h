#pragma once

#include <functional>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace corvelian {

// Work and results handed between threads through Qt (a thread pool's queue,
// a queued call, a future's end) are ordered by Qt's own locks, which
// ThreadSanitizer does not see: Qt is not built with it. In its builds these
// mark the hand-over, so what the sender wrote before it is seen as written
// before what the receiver reads after it; in other builds they do nothing.
namespace handoff {

#if defined(__SANITIZE_THREAD__)
inline char mark;
// The sender, after writing what it hands over and before handing it.
inline void sent() { __tsan_release(&mark); }
// The receiver, before reading what it was handed.
inline void received() { __tsan_acquire(&mark); }
#else
inline void sent() {}
inline void received() {}
#endif

}  // namespace handoff

// A task for a thread pool, marked as handed over when it is made; what it
// wrote is marked as handed back when it ends (to whoever waits for the pool).
inline std::function<void()> handedOver(std::function<void()> task) {
#if defined(__SANITIZE_THREAD__)
    std::function<void()> marked = [task = std::move(task)] {
        handoff::received();
        task();
        handoff::sent();
    };
    handoff::sent();
    return marked;
#else
    return task;
#endif
}

}  // namespace corvelian
