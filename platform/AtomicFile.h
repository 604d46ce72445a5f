#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Every file the programs write goes through here, so that a write the system
// stops part way (a full disc, a limit on file sizes, a failing device) never
// passes for a success and never costs the file that was there before.
//
// The bytes go to a new file in the target's folder (created exclusively,
// named ".<name>.<random>.tmp"), every write checked, short writes continued
// and interrupted ones retried; the file is synced and closed, both checked,
// then renamed over the target, and the folder is synced so that the rename
// lasts too. Any failure before the rename removes the temporary file and
// leaves the target byte for byte as it was.
//
// The new file takes the permission bits of the file it replaces, and its
// group and owner where this user may give them, or those of any new file
// (0666 less the umask). A writer holds a lock on its temporary file while it
// lives; the temporary files of the same target that nobody holds (left by a
// writer killed part way) are removed when the next writer of the target starts. A symbolic link is followed: the file it
// names is replaced and the link stays. A target that exists but cannot be
// written by this user is refused ("Permission denied"), as is a folder. A
// target that exists and is no regular file (a pipe, a terminal, a device)
// cannot be replaced: the bytes are written straight into it, still checked.
namespace platform {

// A file that could not be written. what() reads
// "The file "PATH" cannot be written: REASON", REASON being the system's text
// for the error number ("No space left on device").
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(const std::filesystem::path& path, int errorNumber);

    const std::filesystem::path& path() const noexcept { return path_; }
    int errorNumber() const noexcept { return errorNumber_; }
    // The system's text for the error number.
    static std::string reasonOf(int errorNumber);

private:
    std::filesystem::path path_;
    int errorNumber_;
};

// Writes a file in pieces with the guarantees above: nothing is seen at the
// target until commit() has succeeded. Dropped without a commit (or after a
// failure), it removes its temporary file. All calls throw FileWriteError
// naming the target path; after a throw the object only discards.
// One thread at a time.
class AtomicFile {
public:
    // Creates the temporary file next to the target.
    explicit AtomicFile(const std::filesystem::path& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes; they are kept in a buffer of a few hundred kilobytes and
    // written when it fills, at the latest by commit().
    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view text);
    // Writes what is buffered, syncs and closes the file, renames it over the
    // target and syncs the folder. A failure to sync the folder is reported
    // although the new contents are then in place: the save may not last.
    void commit();
    // Removes the temporary file; the target stays as it was. Never throws.
    void discard() noexcept;

    // The file that is replaced (the symbolic link's file where the path was a link).
    const std::filesystem::path& target() const noexcept { return target_; }
    // The bytes given so far.
    std::uint64_t size() const noexcept { return written_ + buffer_.size(); }
    // Whether bytes given can be overwritten (patch): not where the target is a pipe or a device.
    bool canPatch() const noexcept { return replacing_; }
    // Overwrites bytes given earlier, from `at`, with as many others; the file's length stays.
    void patch(std::uint64_t at, std::span<const std::uint8_t> bytes);

private:
    void flush();
    void writeOut(const std::uint8_t* data, std::size_t size);
    [[noreturn]] void fail(int errorNumber);

    std::filesystem::path path_;    // as given, for messages
    std::filesystem::path target_;  // the file replaced
    std::filesystem::path temporary_;
    int fd_ = -1;
    bool replacing_ = true;  // false: the target is written into directly
    bool committed_ = false;
    std::uint64_t written_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// Why a file cannot be written in `folder` now, for a writer that does not
// report its own reason (Qt's settings): makes the folder where it is
// missing, writes `bytes` bytes to a new file there, syncs and closes it and
// removes it again. The error number of the first step that fails (ENOSPC
// for a full disc, ENOTDIR where a file stands in the folder's way), or none
// when every step succeeds.
std::optional<int> probeWrite(const std::filesystem::path& folder, std::size_t bytes);

// Writes the whole file in one go, with the guarantees above.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform
