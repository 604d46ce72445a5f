#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

namespace platform::detail {

// Asks the kernel to back a large, not yet touched buffer with huge pages:
// filling hundreds of megabytes page by page costs more in page faults than
// the writing itself. Only the part aligned to huge pages is advised; small
// buffers are left alone. An advice the kernel declines changes nothing.
inline void adviseHugePages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    if (data == nullptr || bytes < 2 * hugePage) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(hugePage - 1);
    // The address is rounded inside the buffer it came from.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace platform::detail
