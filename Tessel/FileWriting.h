#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <span>

class QImage;

// Qt's side of platform/AtomicFile.h: the same checked, all-or-nothing writes
// for paths and bytes in Qt's types. Failures throw platform::FileWriteError,
// whose text names the path and the system's reason.
namespace tessel {

// The path as the system spells it (the local 8-bit encoding of file names).
std::filesystem::path localPath(const QString& path);

// Replaces the file at path with the bytes, or leaves it as it was.
void writeFile(const QString& path, std::span<const std::uint8_t> bytes);
void writeFile(const QString& path, const QByteArray& bytes);

// Writes the image in the format ("PNG"; none: the one the path's extension
// names). An image that cannot be encoded throws std::runtime_error and
// writes nothing.
void writeImage(const QImage& image, const QString& path, const char* format = nullptr);

}  // namespace tessel
