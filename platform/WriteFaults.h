#pragma once

#include <cstdint>

// For tests: makes the writes of platform::AtomicFile fail as a full disc or a
// failing device would, inside the process, without root and without touching
// the disc. Nothing outside a test reaches this (no environment variable, no
// option).
namespace platform::testing {

// The step of a file write that fails.
enum class WriteStep {
    write,       // the bytes: each file takes `afterBytes` bytes, then writes fail
    sync,        // syncing the file before the rename
    close,       // closing the file
    rename,      // renaming it over the target
    syncFolder,  // syncing the folder after the rename
};

// While it lives, every file written through AtomicFile fails at the step with
// the error number (ENOSPC, EFBIG, EIO ...). A write that would pass
// `afterBytes` is cut short at that many bytes (a short write), the next one
// fails. Faults apply to every thread; they do not nest.
class ScopedWriteFault {
public:
    ScopedWriteFault(int errorNumber, std::uint64_t afterBytes);
    ScopedWriteFault(int errorNumber, WriteStep step);
    ~ScopedWriteFault();
    ScopedWriteFault(const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
};

}  // namespace platform::testing
