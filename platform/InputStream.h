#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A forward-only byte source with the platform's input-stream conventions:
// read() returns the number of bytes delivered, 0 at the end and -1 on an
// error; hasBytesAvailable() is true while the stream may still deliver bytes.
class InputStream {
public:
    virtual ~InputStream() = default;

    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool hasBytesAvailable() const = 0;
    virtual std::int64_t read(std::uint8_t* buffer, std::int64_t maxLength) = 0;
    // The error that opening or reading met, if any.
    virtual std::optional<std::string> streamError() const = 0;
    // Bytes still to come when the stream knows it (a regular file, bytes in memory).
    virtual std::optional<std::int64_t> remainingBytes() const = 0;
};

// A regular file read from its start. Like the platform's file streams, it
// reports bytes available until a read has met the end of the file. Small reads
// are served from a block read ahead, so reading a file value by value costs no
// system call per value. Opening anything but a regular file (a pipe, a device)
// fails at once with a stream error that says so.
class FileInputStream final : public InputStream {
public:
    explicit FileInputStream(std::filesystem::path path);
    ~FileInputStream() override;

    void open() override;
    void close() override;
    bool hasBytesAvailable() const override;
    std::int64_t read(std::uint8_t* buffer, std::int64_t maxLength) override;
    std::optional<std::string> streamError() const override { return error_; }
    std::optional<std::int64_t> remainingBytes() const override;

private:
    enum class Status { notOpen, open, atEnd, closed, error };
    static constexpr std::int64_t kBlockSize = std::int64_t{64} * 1024;
    // Reads from the file into target; -1 (and the error) on failure.
    std::int64_t readFile(std::uint8_t* target, std::int64_t length);

    std::filesystem::path path_;
    std::vector<std::uint8_t> block_;  // read ahead; [blockStart_, blockEnd_) not yet delivered
    std::int64_t blockStart_ = 0;
    std::int64_t blockEnd_ = 0;
    int fd_ = -1;
    Status status_ = Status::notOpen;
    std::optional<std::string> error_;
    std::optional<std::int64_t> size_;
    std::int64_t position_ = 0;
};

// Bytes in memory. Like the platform's data streams, it reports no bytes
// available as soon as the last byte has been read.
class DataInputStream final : public InputStream {
public:
    explicit DataInputStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    void open() override { open_ = true; }
    void close() override { open_ = false; }
    bool hasBytesAvailable() const override { return open_ && position_ < bytes_.size(); }
    std::int64_t read(std::uint8_t* buffer, std::int64_t maxLength) override;
    std::optional<std::string> streamError() const override { return std::nullopt; }
    std::optional<std::int64_t> remainingBytes() const override {
        return static_cast<std::int64_t>(bytes_.size() - position_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool open_ = false;
};

}  // namespace platform
