#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "platform/SystemErrorText.h"
#include "platform/WriteFaults.h"

namespace platform {

namespace {

// Bytes kept before they are written: few system calls for a stream of short lines.
constexpr std::size_t kBufferSize = std::size_t{256} * 1024;
// The most bytes handed to one write (Linux moves at most about 2 GiB per call anyway).
constexpr std::size_t kLargestWrite = std::size_t{1} << 30;
// Symbolic links followed to the file, as the system's own limit.
constexpr int kMostLinks = 40;
// Attempts at a free temporary name before giving up.
constexpr int kNameAttempts = 100;
// Random letters in a temporary name, and its ending.
constexpr std::size_t kRandomLength = 8;
constexpr std::string_view kTemporarySuffix = ".tmp";
// Bytes of the target's name kept in the temporary name, so that it stays below the system's limit.
constexpr std::size_t kLongestNamePart = 200;

// ---- the fault seam of the tests -------------------------------------------------------------------------------

struct Fault {
    int errorNumber = 0;
    testing::WriteStep step = testing::WriteStep::write;
    std::uint64_t afterBytes = 0;
};

std::atomic<bool> faultArmed{false};

std::mutex& faultLock() {
    static std::mutex lock;
    return lock;
}

std::optional<Fault>& currentFault() {
    static std::optional<Fault> fault;
    return fault;
}

std::optional<Fault> activeFault() {
    if (!faultArmed.load(std::memory_order_acquire)) return std::nullopt;
    const std::lock_guard lock(faultLock());
    return currentFault();
}

// The error number a test asks the step to fail with; 0 for none.
int injectedError(testing::WriteStep step) {
    const std::optional<Fault> fault = activeFault();
    return fault && fault->step == step ? fault->errorNumber : 0;
}

std::function<void()>& beforeRename() {
    static std::function<void()> step;
    return step;
}

// The step a test put before the rename, taken so that it runs once.
std::function<void()> takeBeforeRename() {
    if (!faultArmed.load(std::memory_order_acquire)) return {};
    const std::lock_guard lock(faultLock());
    return std::exchange(beforeRename(), {});
}

void arm(const Fault& fault) {
    const std::lock_guard lock(faultLock());
    currentFault() = fault;
    faultArmed.store(true, std::memory_order_release);
}

// ---- helpers ---------------------------------------------------------------------------------------------------

std::string randomPart() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string part(kRandomLength, ' ');
    for (char& c : part) c = kLetters[pick(generator)];
    return part;
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}


// Whether `entry` is a temporary name this writer gives for the file named `name`:
// "." + name + "." + eight letters or digits + ".tmp".
bool isTemporaryNameOf(std::string_view entry, std::string_view name) {
    if (entry.size() != 1 + name.size() + 1 + kRandomLength + kTemporarySuffix.size()) return false;
    if (entry.front() != '.' || entry.substr(1, name.size()) != name || entry[1 + name.size()] != '.') return false;
    if (entry.substr(entry.size() - kTemporarySuffix.size()) != kTemporarySuffix) return false;
    const std::string_view random = entry.substr(2 + name.size(), kRandomLength);
    return std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Removes the temporary files of `name` that a writer killed part way left in
// the folder. A writer holds a lock on its temporary file while it lives (the
// system lets go of it when the process ends), so only files nobody holds,
// that this user owns and that are plain files, are taken; `own` is skipped.
void removeLeftTemporaries(const std::filesystem::path& folder, std::string_view name, const std::filesystem::path& own) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return;
    const int folderFd = ::dirfd(listing);
    const std::string ownName = own.filename().string();
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view entryName(entry->d_name);
        if (entryName == ownName || !isTemporaryNameOf(entryName, name)) continue;
        const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            ::unlinkat(folderFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(listing);
}

}  // namespace

// ---- FileWriteError --------------------------------------------------------------------------------------------

FileWriteError::FileWriteError(const std::filesystem::path& path, int errorNumber)
    : std::runtime_error("The file \"" + path.string() + "\" cannot be written: " + reasonOf(errorNumber)),
      path_(path),
      errorNumber_(errorNumber) {}

std::string FileWriteError::reasonOf(int errorNumber) {
    return systemErrorText(errorNumber);
}

// ---- AtomicFile ------------------------------------------------------------------------------------------------

AtomicFile::AtomicFile(const std::filesystem::path& path) : path_(path), target_(path) {
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    mode_t mode = 0666;
    if (exists) {
        if (S_ISDIR(status.st_mode)) fail(EISDIR);
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
        if (!S_ISREG(status.st_mode)) {
            // A pipe or a device cannot be replaced: write into it.
            replacing_ = false;
            fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd_ < 0) fail(errno);
            return;
        }
        // The file itself, where the path goes through symbolic links: it is replaced, the links stay.
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) fail(errno);
        target_ = real;
        std::free(real);
        mode = status.st_mode & 07777;
    } else {
        if (errno != ENOENT) fail(errno);
        // A symbolic link to a file not made yet names the file to make.
        for (int links = 0; ::lstat(target_.c_str(), &status) == 0 && S_ISLNK(status.st_mode); ++links) {
            if (links == kMostLinks) fail(ELOOP);
            std::error_code error;
            const std::filesystem::path link = std::filesystem::read_symlink(target_, error);
            if (error) fail(error.value());
            target_ = link.is_absolute() ? link : folderOf(target_) / link;
        }
    }

    std::string name = target_.filename().string();
    if (name.size() > kLongestNamePart) name.resize(kLongestNamePart);
    for (int attempt = 0; fd_ < 0; ++attempt) {
        std::filesystem::path candidate =
            folderOf(target_) / ("." + name + "." + randomPart() + std::string(kTemporarySuffix));
        // Created with at most the old file's bits (the umask may take more), so its bytes are never
        // readable by more people than before; then given exactly the old bits.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
        if (fd < 0) {
            if (errno == EEXIST && attempt + 1 < kNameAttempts) continue;
            fail(errno);
        }
        // Held while this writer lives, so that another writer's clean-up
        // below never takes the file; one taken before the lock is seen gone.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && opened.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        temporary_ = std::move(candidate);
        if (locked) removeLeftTemporaries(folderOf(target_), name, temporary_);
    }
    if (exists) {
        // The owner and group of the old file where this user may give them
        // (a shared file stays its group's), then its bits: changing the owner
        // clears the set-id bits, so they come after. A file system without
        // owners or permission bits refuses; the bits from open() are never wider.
        if (::fchown(fd_, status.st_uid, status.st_gid) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), status.st_gid);
        (void)::fchmod(fd_, mode);
    }
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::write(std::string_view text) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void AtomicFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) throw std::logic_error("AtomicFile: written after a failure or a commit");
    if (buffer_.size() + bytes.size() > kBufferSize) flush();
    if (bytes.size() >= kBufferSize) {
        writeOut(bytes.data(), bytes.size());
    } else {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
}

void AtomicFile::flush() {
    writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void AtomicFile::writeOut(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        std::size_t piece = std::min(size, kLargestWrite);
        if (const std::optional<Fault> fault = activeFault(); fault && fault->step == testing::WriteStep::write) {
            if (written_ >= fault->afterBytes) fail(fault->errorNumber);
            piece = static_cast<std::size_t>(std::min<std::uint64_t>(piece, fault->afterBytes - written_));
        }
        const ssize_t done = ::write(fd_, data, piece);
        if (done < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        // No progress on a file that takes bytes: nothing more fits.
        if (done == 0) fail(ENOSPC);
        data += done;
        size -= static_cast<std::size_t>(done);
        written_ += static_cast<std::uint64_t>(done);
    }
}

void AtomicFile::patch(std::uint64_t at, std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) throw std::logic_error("AtomicFile: patched after a failure or a commit");
    if (!replacing_ || at + bytes.size() > size()) throw std::logic_error("AtomicFile: a patch past the bytes given");
    // What is still buffered is changed there; the rest in the file.
    while (!bytes.empty() && at < written_) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), written_ - at));
        const ssize_t done = ::pwrite(fd_, bytes.data(), piece, static_cast<off_t>(at));
        if (done < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (done == 0) fail(ENOSPC);
        bytes = bytes.subspan(static_cast<std::size_t>(done));
        at += static_cast<std::uint64_t>(done);
    }
    if (!bytes.empty()) std::memcpy(buffer_.data() + (at - written_), bytes.data(), bytes.size());
}

void AtomicFile::commit() {
    if (fd_ < 0) throw std::logic_error("AtomicFile: committed after a failure or a commit");
    flush();
    if (replacing_) {
        if (const int injected = injectedError(testing::WriteStep::sync)) fail(injected);
        while (::fsync(fd_) != 0) {
            if (errno != EINTR) fail(errno);
        }
    }
    // The lock on the temporary file stays held until it has its final name
    // (a copy of the descriptor shares it): another save of the same file
    // would otherwise take it for a leftover between the close and the rename.
    const int lockHolder = replacing_ ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
    // The descriptor is gone whatever close() says; EINTR leaves the synced bytes written.
    int closeError = injectedError(testing::WriteStep::close);
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR && closeError == 0) closeError = errno;
    if (!replacing_) {
        if (closeError != 0) fail(closeError);
        committed_ = true;
        return;
    }

    int renameError = closeError != 0 ? closeError : injectedError(testing::WriteStep::rename);
    if (renameError == 0) {
        if (const std::function<void()> step = takeBeforeRename()) step();
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) renameError = errno;
    }
    if (lockHolder >= 0) ::close(lockHolder);
    if (renameError != 0) fail(renameError);
    committed_ = true;

    const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) throw FileWriteError(path_, errno);
    int syncError = injectedError(testing::WriteStep::syncFolder);
    while (syncError == 0 && ::fsync(folder) != 0) {
        if (errno == EINTR) continue;
        // EINVAL: a file system that cannot sync folders; there is nothing more to do.
        if (errno != EINVAL) syncError = errno;
        break;
    }
    ::close(folder);
    if (syncError != 0) throw FileWriteError(path_, syncError);
}

void AtomicFile::discard() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty() && !committed_) ::unlink(temporary_.c_str());
    temporary_.clear();
    buffer_.clear();
}

void AtomicFile::fail(int errorNumber) {
    discard();
    throw FileWriteError(path_, errorNumber);
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<int> probeWrite(const std::filesystem::path& folder, std::size_t bytes) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) return made.value();
    const std::filesystem::path probe = folder / (".write-probe." + randomPart() + ".tmp");
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    std::optional<int> failure;
    const std::vector<char> zeros(std::min<std::size_t>(bytes, 64 * 1024), 0);
    for (std::size_t left = bytes; left > 0 && !failure;) {
        const ssize_t wrote = ::write(fd, zeros.data(), std::min(left, zeros.size()));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) failure = errno;
        if (wrote == 0) failure = ENOSPC;  // nothing taken: no room
        if (wrote > 0) left -= static_cast<std::size_t>(wrote);
    }
    if (!failure && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && !failure) failure = errno;
    ::unlink(probe.c_str());
    return failure;
}

// ---- ScopedWriteFault ------------------------------------------------------------------------------------------

namespace testing {

ScopedWriteFault::ScopedWriteFault(int errorNumber, std::uint64_t afterBytes) {
    arm(Fault{errorNumber, WriteStep::write, afterBytes});
}

ScopedWriteFault::ScopedWriteFault(int errorNumber, WriteStep step) {
    arm(Fault{errorNumber, step, 0});
}

ScopedBeforeRename::ScopedBeforeRename(std::function<void()> step) {
    const std::lock_guard lock(faultLock());
    beforeRename() = std::move(step);
    faultArmed.store(true, std::memory_order_release);
}

ScopedBeforeRename::~ScopedBeforeRename() {
    const std::lock_guard lock(faultLock());
    beforeRename() = {};
    faultArmed.store(currentFault().has_value(), std::memory_order_release);
}

ScopedWriteFault::~ScopedWriteFault() {
    const std::lock_guard lock(faultLock());
    currentFault().reset();
    faultArmed.store(static_cast<bool>(beforeRename()), std::memory_order_release);
}

}  // namespace testing

}  // namespace platform
