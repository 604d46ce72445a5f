/*
 * A path's mode bits are sorted into a kind by one helper, for the plain query and the opening
 * alike. The opening looks twice, by path and then by descriptor, and the second answer decides.
 * The descriptor stays -1 on each early return, with kind and error telling why.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

FileKind kindOf(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return FileKind::regular;
    if (S_ISDIR(info.st_mode)) return FileKind::folder;
    return FileKind::other;
}

}  // namespace

FileKind fileKind(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return FileKind::missing;
    return kindOf(info);
}

OpenedFile openRegularFile(const std::filesystem::path& path) {
    OpenedFile file;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        file.error = errno;
        return file;
    }
    file.kind = kindOf(info);
    if (file.kind != FileKind::regular) return file;
    int fd = -1;
    // A signal can interrupt the open before it finishes, so EINTR means try again, not failure.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        // Saved before the close, which may overwrite errno.
        file.error = errno;
        ::close(fd);
        return file;
    }
    file.kind = kindOf(opened);
    if (file.kind != FileKind::regular) {
        ::close(fd);
        return file;
    }
    // Reads of a regular file never wait; the flag goes all the same, so the
    // descriptor behaves as any other.
    const int flags = ::fcntl(fd, F_GETFL);
    // F_SETFL replaces the status flags as a whole, so the current ones are passed back with just
    // O_NONBLOCK cleared.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.descriptor = fd;
    return file;
}

}  // namespace platform
