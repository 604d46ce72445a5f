#include "app/common/FileWriter.h"

#include <QSaveFile>
#include <stdexcept>

namespace corvelian {

void CheckedFileWriter::writeFile(const QString& path, std::span<const std::uint8_t> bytes) {
    QSaveFile file(path);
    const auto failure = [&] {
        return std::runtime_error("The file \"" + path.toStdString() +
                                  "\" cannot be written: " + file.errorString().toStdString());
    };
    if (!file.open(QIODevice::WriteOnly)) throw failure();
    // A write cut short (a full disc) tells why only when the rest is tried again.
    const char* next = reinterpret_cast<const char*>(bytes.data());
    qint64 left = static_cast<qint64>(bytes.size());
    while (left > 0) {
        const qint64 written = file.write(next, left);
        if (written <= 0) throw failure();
        next += written;
        left -= written;
    }
    if (!file.commit()) throw failure();
}

}  // namespace corvelian
