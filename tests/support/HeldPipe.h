#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testsupport {

// A named pipe that a reader holds open and that never blocks its writer: a
// save into it takes up to a megabyte and returns. What was written can be
// taken out with take(). Without such a reader, a writer that wrongly opens
// the pipe would wait for ever and the test would hang instead of failing.
class HeldPipe {
public:
    explicit HeldPipe(const std::filesystem::path& path) {
        if (::mkfifo(path.c_str(), 0600) != 0) return;
        fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) (void)::fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
    }
    ~HeldPipe() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // The bytes written into the pipe so far.
    std::string take() {
        std::string bytes;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
        return bytes;
    }

private:
    int fd_ = -1;
};

}  // namespace testsupport
