#include "app/documents/ReopenList.h"

#include "app/common/PreferenceManager.h"
#include "app/common/DocumentPaths.h"

#include <QDir>

namespace corvelian {

namespace {

OpenDocumentsRecord cleaned(const QStringList& stored, const QString& current) {
    OpenDocumentsRecord record;
    record.paths = storedDocumentPaths(stored, kReopenLimit);
    const QString clean = current.isEmpty() ? QString() : QDir::cleanPath(current);
    if (record.paths.contains(clean)) record.current = clean;
    return record;
}

}  // namespace

OpenDocumentsRecord documentsToReopen(const PreferenceManager& preferences) {
    if (!preferences.reopensDocumentsAtStart()) return {};
    return cleaned(preferences.openDocuments(), preferences.currentOpenDocument().value_or(QString()));
}

void recordOpenDocuments(PreferenceManager& preferences, const OpenDocumentsRecord& record) {
    const OpenDocumentsRecord kept = cleaned(record.paths, record.current);
    preferences.setOpenDocuments(kept.paths);
    preferences.setCurrentOpenDocument(kept.current.isEmpty() ? std::nullopt : std::optional<QString>(kept.current));
}

}  // namespace corvelian
