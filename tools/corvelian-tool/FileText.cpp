/*
 * Reads a whole regular file into memory under a byte limit, and makes folders. The two report
 * failure differently: readFileUpTo returns nothing and can explain why through reason, while
 * createFolders throws. Once the file is open, each return from readFileUpTo closes its descriptor
 * first.
 */
#include "FileText.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/RegularFile.h"
#include "platform/SystemErrorText.h"

namespace tool {

namespace {

std::string sizeText(std::size_t bytes) {
    // Only whole multiples are shortened: 1048576 gives "1 MiB", 1572864 stays "1572864 bytes".
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

// A file of exactly limit bytes is accepted. reason may be null and is left alone on success.
std::optional<std::string> readFileUpTo(const std::string& path, std::size_t limit, std::string* reason) {
    const platform::OpenedFile file = platform::openRegularFile(path);
    if (file.descriptor < 0) {
        if (reason != nullptr) {
            if (file.error != 0) *reason = platform::systemErrorText(file.error);
            else if (file.kind == platform::FileKind::folder) *reason = "it is a folder";
            else *reason = "it is no regular file";
        }
        return std::nullopt;
    }
    const auto tooLarge = [&] {
        if (reason != nullptr) *reason = "it is larger than " + sizeText(limit);
        ::close(file.descriptor);
        return std::nullopt;
    };
    struct stat status {};
    std::size_t expected = 0;
    // The size is just an early refusal and a hint for reserve; the loop below decides, as the
    // file may grow meanwhile.
    if (::fstat(file.descriptor, &status) == 0 && status.st_size > 0) {
        if (static_cast<std::uintmax_t>(status.st_size) > limit) return tooLarge();
        expected = static_cast<std::size_t>(status.st_size);
    }
    std::string text;
    text.reserve(expected + 1);  // the byte that tells the end, or growth
    char chunk[1 << 16];
    // With limit 10 and 10 bytes read, one more read runs: it finds the end, or a byte too many.
    while (text.size() <= limit) {
        const ssize_t got = ::read(file.descriptor, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // errno is used before close, which could overwrite it.
            if (reason != nullptr) *reason = platform::systemErrorText(errno);
            ::close(file.descriptor);
            return std::nullopt;
        }
        if (got == 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    if (text.size() > limit) return tooLarge();
    ::close(file.descriptor);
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
