/*
 * Delivers bytes forward only, from a regular file or from memory. The file stream moves from not
 * open to open, then to the end, closed or error, and its status decides what each read returns.
 * Small reads are copied out of a block read ahead and large ones bypass it. The position counts
 * the bytes delivered, not those read from the file, so the remaining count stays right while the
 * block still holds data.
 */
#include "platform/InputStream.h"

#include "platform/RegularFile.h"
#include "platform/SystemErrorText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

FileInputStream::FileInputStream(std::filesystem::path path) : path_(std::move(path)) {}

FileInputStream::~FileInputStream() { close(); }

void FileInputStream::open() {
    // Only the first call has an effect: a stream that was closed or has failed cannot be opened
    // again.
    if (status_ != Status::notOpen) return;
    const OpenedFile file = openRegularFile(path_);
    if (file.descriptor < 0) {
        const std::string prefix = "The file \"" + path_.filename().string() + "\" couldn't be opened: ";
        if (file.error != 0) {
            error_ = prefix + systemErrorText(file.error);
        } else if (file.kind == FileKind::folder) {
            error_ = prefix + "it is a folder";
        } else {
            error_ = prefix + "it is no regular file";
        }
        status_ = Status::error;
        return;
    }
    fd_ = file.descriptor;
    struct stat info {};
    // The size is taken once, here. If fstat fails the stream still works, but remainingBytes()
    // has no answer.
    if (::fstat(fd_, &info) == 0) size_ = static_cast<std::int64_t>(info.st_size);
    status_ = Status::open;
}

void FileInputStream::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (status_ != Status::error) status_ = Status::closed;
}

bool FileInputStream::hasBytesAvailable() const { return status_ == Status::open; }

std::int64_t FileInputStream::readFile(std::uint8_t* target, std::int64_t length) {
    while (true) {
        const ssize_t n = ::read(fd_, target, static_cast<std::size_t>(length));
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        error_ = std::string("read error: ") + systemErrorText(errno);
        status_ = Status::error;
        return -1;
    }
}

std::int64_t FileInputStream::read(std::uint8_t* buffer, std::int64_t maxLength) {
    if (status_ == Status::atEnd) return 0;
    if (status_ != Status::open) return -1;
    if (maxLength <= 0) return 0;
    std::int64_t total = 0;
    // A regular file delivers what it has; keep asking until the request is
    // met or the file ends, so a short count means the end of the data.
    while (total < maxLength) {
        if (blockStart_ < blockEnd_) {
            const std::int64_t take = std::min(blockEnd_ - blockStart_, maxLength - total);
            std::memcpy(buffer + total, block_.data() + blockStart_, static_cast<std::size_t>(take));
            blockStart_ += take;
            total += take;
            continue;
        }
        std::int64_t n = 0;
        // The block is empty at this point, so reading past it keeps the bytes in order. After an
        // 8-byte read has filled the block, 65528 bytes are left; a request for 100000 takes
        // those, and the remaining 34472 are fewer than a block, so the block is filled again.
        if (maxLength - total >= kBlockSize) {
            // Large requests go straight into the caller's buffer.
            n = readFile(buffer + total, maxLength - total);
            if (n > 0) total += n;
        } else {
            block_.resize(static_cast<std::size_t>(kBlockSize));
            n = readFile(block_.data(), kBlockSize);
            blockStart_ = 0;
            blockEnd_ = std::max<std::int64_t>(n, 0);
        }
        if (n < 0) return -1;
        if (n == 0) break;
    }
    position_ += total;
    // A short count leaves the stream open; only a read that delivers nothing marks the end.
    if (total == 0) status_ = Status::atEnd;
    return total;
}

std::optional<std::int64_t> FileInputStream::remainingBytes() const {
    if (!size_) return std::nullopt;
    return std::max<std::int64_t>(0, *size_ - position_);
}

std::int64_t DataInputStream::read(std::uint8_t* buffer, std::int64_t maxLength) {
    if (!open_) return -1;
    if (maxLength <= 0) return 0;
    // The position never passes the size, so the subtraction cannot wrap around.
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(maxLength), bytes_.size() - position_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return static_cast<std::int64_t>(n);
}

}  // namespace platform
