/*
 * Passes Qt paths and bytes on to the atomic file writer. The QByteArray overload and writeImage
 * both end in the span overload, which converts the path with localPath.
 */
#include "Tessel/FileWriting.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <stdexcept>

#include "platform/AtomicFile.h"

namespace tessel {

std::filesystem::path localPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

void writeFile(const QString& path, std::span<const std::uint8_t> bytes) {
    platform::writeFileAtomically(localPath(path), bytes);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    writeFile(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size())));
}

void writeImage(const QImage& image, const QString& path, const char* format) {
    // The suffix is what follows the last dot: "plot.v2.png" gives "png".
    const QByteArray kind = format != nullptr ? QByteArray(format) : QFileInfo(path).suffix().toLatin1();
    // The image is encoded in memory first, so a failure throws before the file at path is
    // touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, kind);
    if (!writer.write(image)) {
        throw std::runtime_error("The image \"" + path.toStdString() +
                                 "\" cannot be made: " + writer.errorString().toStdString());
    }
    writeFile(path, bytes);
}

}  // namespace tessel
