#pragma once

#include <cstdint>
#include <functional>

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

// While it lives, the next commit of an AtomicFile that replaces a file calls
// `step` once, after the temporary file is closed and before it is renamed over
// the target: the moment another save of the same file may come between.
class ScopedBeforeRename {
public:
    explicit ScopedBeforeRename(std::function<void()> step);
    ~ScopedBeforeRename();
    ScopedBeforeRename(const ScopedBeforeRename&) = delete;
    ScopedBeforeRename& operator=(const ScopedBeforeRename&) = delete;
};

}  // namespace platform::testing
