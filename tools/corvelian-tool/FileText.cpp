#include "FileText.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/RegularFile.h"

namespace tool {

std::optional<std::string> readFilePrefix(const std::string& path, std::size_t limit, std::string* reason) {
    const platform::OpenedFile file = platform::openRegularFile(path);
    if (file.descriptor < 0) {
        if (reason != nullptr) {
            if (file.error != 0) *reason = std::strerror(file.error);
            else if (file.kind == platform::FileKind::folder) *reason = "it is a folder";
            else *reason = "it is no regular file";
        }
        return std::nullopt;
    }
    std::string text;
    char chunk[1 << 16];
    while (text.size() <= limit) {
        const ssize_t got = ::read(file.descriptor, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            if (reason != nullptr) *reason = std::strerror(errno);
            ::close(file.descriptor);
            return std::nullopt;
        }
        if (got == 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(file.descriptor);
    if (text.size() > limit + 1) text.resize(limit + 1);
    return text;
}

}  // namespace tool
