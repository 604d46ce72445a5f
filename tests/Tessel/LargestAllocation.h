/*
 * Construction clears one process-wide maximum and raises a process-wide flag; while the flag is
 * up, the malloc hook lifts the maximum, and destruction lowers the flag. Both values are static,
 * so objects whose lifetimes overlap share them and the one destroyed first stops the watch for
 * the other.
 */
#pragma once

// The largest single allocation made while a LargestAllocation lives, seen
// through the sanitizer's allocation hooks: only sanitized builds can watch.

#include <atomic>
#include <cstddef>

#if defined(CORVELIAN_SANITIZED)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace testsupport {

class LargestAllocation {
public:
    static constexpr bool available() {
#if defined(CORVELIAN_SANITIZED)
        return true;
#else
        return false;
#endif
    }

    LargestAllocation() {
#if defined(CORVELIAN_SANITIZED)
        // The static initializer installs the hooks once per process, and they stay in place, so
        // the flag decides what counts.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        (void)installed;
#endif
        largest().store(0);
        watching().store(true);
    }
    ~LargestAllocation() { watching().store(false); }
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    std::size_t bytes() const { return largest().load(); }

private:
    static std::atomic<std::size_t>& largest() {
        static std::atomic<std::size_t> value{0};
        return value;
    }
    static std::atomic<bool>& watching() {
        static std::atomic<bool> value{false};
        return value;
    }
    static void onMalloc(const volatile void*, std::size_t size) {
        if (!watching().load(std::memory_order_relaxed)) return;
        std::size_t seen = largest().load(std::memory_order_relaxed);
        // A failed exchange reloads seen, so the loop ends once size is stored or another thread
        // has stored at least as much.
        while (size > seen && !largest().compare_exchange_weak(seen, size)) {
        }
    }
    static void onFree(const volatile void*) {}
};

}  // namespace testsupport
