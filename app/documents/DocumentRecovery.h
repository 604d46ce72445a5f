#pragma once

#include <QFuture>
#include <QObject>
#include <QUuid>
#include <map>
#include <memory>
#include <set>

class QWidget;

namespace corvelian {

class Debouncer;
class DialogService;
class DocumentController;
class DocumentSession;
class RecoveryStore;

// Keeps unsaved work safe across a crash. Every document of the controller
// with unsaved changes is written to its recovery file (RecoveryStore) 60 s
// after its first change since the last write (later changes do not put the
// write off), from a copy of the project on the document's queue;
// the file goes when the document is saved, closed without saving, or
// discarded. A write that fails (or cannot be made: no recovery folder) is
// logged and tried again after the next change; the document itself is not
// touched. The user is told with the application's alert at the first failure
// of a document, and again at the first after a write went through.
//
// At start, offerLeftovers() asks about each recovery file left by a process
// that did not quit: "Corvelian quit unexpectedly. Recover the unsaved changes
// of 'NAME'?". Recover opens it as a modified document titled like its
// original (saving writes to the original's file); Discard deletes it.
// Main thread.
class DocumentRecovery final : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMilliseconds = 60'000;

    // Works while the store is open; the store outlives nothing here but is
    // shared with the writes on the documents' queues.
    DocumentRecovery(DocumentController& documents, DialogService& dialogs, std::shared_ptr<RecoveryStore> store,
                     int delayMilliseconds = kDelayMilliseconds, QObject* parent = nullptr);
    ~DocumentRecovery() override;

    // Asks about every leftover, one after the other; the question belongs to
    // parent (null: the application). A leftover that cannot be read is
    // reported with the application's alert and deleted.
    void offerLeftovers(QWidget* parent);

    // Whether a write of the session's document is waiting for its delay.
    bool isWaiting(const DocumentSession& session) const;
    // Starts every waiting write now.
    void flush();
    // The process is told to end (the user logs out): every document with
    // unsaved changes is written to its recovery file now, and this returns
    // when the writes have ended. From then on the files stay for the next
    // start, whatever closes afterwards; only a save removes one.
    void keepForNextStart();

    RecoveryStore& store() const { return *store_; }

signals:
    // A recovery file was written (written: true) or a write failed.
    void writeEnded(const QUuid& document, bool written);

private:
    void watch(DocumentSession* session);
    void forget(DocumentSession* session);
    // The write's end (at once when nothing is written).
    QFuture<void> write(DocumentSession* session);
    // The alert that the document's unsaved changes are not kept, unless told already.
    void tellNotKept(const QUuid& document, const QString& name, const QString& reason);

    DocumentController& documents_;
    DialogService& dialogs_;
    std::shared_ptr<RecoveryStore> store_;
    int delay_;
    std::map<DocumentSession*, std::unique_ptr<Debouncer>> waiting_;
    // The documents whose last write failed and whose user was told so.
    std::set<QUuid> told_;
    // The process ends: closing a document keeps its recovery file.
    bool keptForNextStart_ = false;
};

}  // namespace corvelian
