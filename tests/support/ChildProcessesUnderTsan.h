#pragma once

// Included once by each test main: in ThreadSanitizer builds, child processes
// that Qt starts (QProcess) are forked instead of cloned vfork-like.
//
// Qt 6.4's QProcess starts a child with clone(CLONE_VM | CLONE_VFORK) on a stack
// inside the calling thread's own. ThreadSanitizer does not intercept clone: the
// child runs the sanitizer's interceptors on the parent thread's state and
// memory until it executes the program, and afterwards the parent's accesses are
// no longer ordered with those of the threads it hands work to. Every later
// hand-over from that thread then shows as a "data race" on its stack or on
// memory it handed over, with an earlier access whose stack cannot be restored,
// in whatever code runs next (packing a document's ions on the parallel
// helpers, say). A fork is what the sanitizer follows; the child still only
// executes the program or reports why it could not, through Qt's pipe.

#if defined(__SANITIZE_THREAD__)

#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstdarg>

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...) {
    va_list rest;
    va_start(rest, argument);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto real = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    constexpr int vforkLike = CLONE_VM | CLONE_VFORK;
    if ((flags & vforkLike) != vforkLike || (flags & CLONE_THREAD) != 0)
        return real(function, stack, flags, argument, parentTid, tls, childTid);
    const pid_t pid = fork();
    if (pid == 0) _exit(function(argument));
    // Qt waits for the child through the descriptor clone would have given it.
    if (pid > 0 && (flags & CLONE_PIDFD) != 0)
        *reinterpret_cast<int*>(parentTid) = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    return pid;
}

#endif
