#include "FileText.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include "platform/RegularFile.h"
#include "platform/SystemErrorText.h"

namespace tool {

std::optional<std::string> readFilePrefix(const std::string& path, std::size_t limit, std::string* reason) {
    const platform::OpenedFile file = platform::openRegularFile(path);
    if (file.descriptor < 0) {
        if (reason != nullptr) {
            if (file.error != 0) *reason = platform::systemErrorText(file.error);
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
            if (reason != nullptr) *reason = platform::systemErrorText(errno);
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

void createFolders(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw std::runtime_error("cannot make the folder \"" + folder + "\": " +
                                 platform::systemErrorText(error));
    }
}

}  // namespace tool
