#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace corvelian {

class PreferenceManager;

// The documents opened or saved last, most recent first, at most 10
// (File › Open Recent), kept in the preferences as absolute paths and read
// back through storedDocumentPaths (what is no absolute path is dropped,
// duplicates merged; nothing is run or expanded). A file that has gone, or
// whose name a folder took, is dropped when it is chosen
// (DocumentController::openRecent), not when the
// menu is shown: a disc that is not mounted now may be later. Main thread.
class RecentDocuments final : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimit = 10;

    explicit RecentDocuments(PreferenceManager& preferences, QObject* parent = nullptr);

    QStringList paths() const;
    // The document was opened or saved: it goes first.
    void add(const QString& path);
    void remove(const QString& path);
    // "Clear Menu".
    void clear();

    // What the menu shows of a path: the file's name, and its folder as tooltip.
    static QString title(const QString& path);
    static QString folder(const QString& path);

signals:
    void changed();

private:
    void store(const QStringList& paths);

    PreferenceManager& preferences_;
};

}  // namespace corvelian
