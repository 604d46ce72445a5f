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

}  // namespace corvelian
