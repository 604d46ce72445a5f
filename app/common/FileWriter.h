#pragma once

#include <QString>
#include <cstdint>
#include <span>

namespace corvelian {

// Writes whole files: the new bytes replace the file's, or a failure, thrown,
// leaves the file as it was. Safe to use from any thread.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    virtual void writeFile(const QString& path, std::span<const std::uint8_t> bytes) = 0;
};

// The writer every file of the application goes through: the bytes go to a
// temporary file next to the target, checked, and then replace the target.
// Throws std::runtime_error naming the path and the reason.
class CheckedFileWriter final : public FileWriter {
public:
    void writeFile(const QString& path, std::span<const std::uint8_t> bytes) override;
};

}  // namespace corvelian
