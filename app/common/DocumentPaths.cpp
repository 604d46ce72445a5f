#include "app/common/DocumentPaths.h"

#include <QDir>
#include <QFileInfo>

namespace corvelian {

QString documentPath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isAbsoluteFilePath(const QString& path) {
    // Not QDir::isAbsolutePath, which takes ":/name" for a compiled-in resource.
    return path.startsWith(QLatin1Char('/')) && !path.contains(QChar(0));
}

QStringList storedDocumentPaths(const QStringList& stored, int limit) {
    QStringList paths;
    for (const QString& path : stored) {
        if (paths.size() >= limit) break;
        if (!isAbsoluteFilePath(path)) continue;
        const QString clean = QDir::cleanPath(path);
        if (!paths.contains(clean)) paths.append(clean);
    }
    return paths;
}

QString proposedFileName(const QString& base, const QString& extension) {
    constexpr qsizetype maxBytes = 255;
    const QString ending = QLatin1Char('.') + extension;
    QString name;
    name.reserve(base.size());
    for (const QChar c : base) {
        if (c == QLatin1Char('/')) {
            name += QLatin1Char('-');
        } else if (c.category() != QChar::Other_Control) {
            name += c;
        }
    }
    const qsizetype room = maxBytes - ending.toUtf8().size();
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < name.size()) {
        // A surrogate pair is one character: four bytes, kept or cut whole.
        const qsizetype width = name[end].isHighSurrogate() && end + 1 < name.size() ? 2 : 1;
        const qsizetype size = name.mid(end, width).toUtf8().size();
        if (bytes + size > room) break;
        bytes += size;
        end += width;
    }
    name.truncate(end);
    return name + ending;
}

}  // namespace corvelian
