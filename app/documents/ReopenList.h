#pragma once

#include <QString>
#include <QStringList>

namespace corvelian {

class PreferenceManager;

// The documents open at the last quit: their files in tab order, and the one
// that was current (empty: none).
struct OpenDocumentsRecord {
    QStringList paths;
    QString current;

    friend bool operator==(const OpenDocumentsRecord&, const OpenDocumentsRecord&) = default;
};

// The most documents kept for the next start.
inline constexpr int kReopenLimit = 100;

// The record of the last quit, as the next start may reopen it: absolute
// paths only, each once, at most kReopenLimit; a current document that is not
// among them is none. Read without touching the files. Empty while "Reopen
// documents at start" is off.
OpenDocumentsRecord documentsToReopen(const PreferenceManager& preferences);
// Keeps the record for the next start (the application quits).
void recordOpenDocuments(PreferenceManager& preferences, const OpenDocumentsRecord& record);

}  // namespace corvelian
