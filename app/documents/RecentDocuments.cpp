#include "app/documents/RecentDocuments.h"

#include "app/common/PreferenceManager.h"
#include "app/common/DocumentPaths.h"

#include <QDir>
#include <QFileInfo>

namespace corvelian {

namespace {

QStringList cleaned(const QStringList& stored) {
    return storedDocumentPaths(stored, RecentDocuments::kLimit);
}

}  // namespace

RecentDocuments::RecentDocuments(PreferenceManager& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences) {}

QStringList RecentDocuments::paths() const {
    return cleaned(preferences_.recentDocuments());
}

void RecentDocuments::add(const QString& path) {
    if (path.isEmpty()) return;
    QStringList paths = this->paths();
    const QString key = documentPath(path);
    paths.removeAll(key);
    paths.prepend(key);
    store(cleaned(paths));
}

void RecentDocuments::remove(const QString& path) {
    QStringList paths = this->paths();
    const qsizetype removed = paths.removeAll(QDir::cleanPath(path)) + paths.removeAll(documentPath(path));
    if (removed > 0) store(paths);
}

void RecentDocuments::clear() {
    store({});
}

void RecentDocuments::store(const QStringList& paths) {
    if (preferences_.recentDocuments() == paths) return;
    preferences_.setRecentDocuments(paths);
    emit changed();
}

QString RecentDocuments::title(const QString& path) {
    return QFileInfo(path).fileName();
}

QString RecentDocuments::folder(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

}  // namespace corvelian
