#pragma once

#include <QString>
#include <QUuid>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class QLockFile;

namespace corvelian {

// What a recovery file says about its document.
struct RecoveryInfo {
    // The name the document had in its window ("run 4", "Untitled 2").
    QString name;
    // The document's own file; empty for an untitled document.
    QString originalPath;
    // How the document's file was when the document last read or wrote it,
    // so that a save after recovery still sees another program's change made
    // meanwhile; empty when not known.
    QString fileStamp;

    friend bool operator==(const RecoveryInfo&, const RecoveryInfo&) = default;
};

// A recovery file left by a process that did not quit.
struct RecoveryEntry {
    QUuid document;   // the document's id in that process
    RecoveryInfo info;
    QString file;     // the project file to read
};

// The recovery files of unsaved documents, kept in the user's data folder
// (QStandardPaths::AppLocalDataLocation, "recovery"):
//
//   recovery/                 only the user may enter (0700)
//     <process>.lock          held while the process that owns <process>/ runs
//     <process>/
//       <document>.qnf        the project as a document file
//       <document>.json       {"name": …, "path": …}
//
// Each running process has a folder of its own, named by a fresh UUID, and
// holds its lock file (QLockFile: the process id, the program's name and the
// host) for as long as it runs; the lock is taken before the folder is made.
// A folder whose lock is held belongs to a running process and is left
// alone; one whose lock can be taken (its process is gone: quit without
// cleaning up, crashed or killed) holds leftovers, and the process that takes
// the lock has them to itself until it releases them. A lock of another host
// is never taken.
//
// Files are written through platform::AtomicFile (temporary file, checked,
// renamed), so a recovery file is either the old one or the new one, never
// half of either. Paths in the info are only stored and shown, never run or expanded.
//
// Writes come from document queues off the GUI thread; the rest from the GUI
// thread. A write takes a ticket on the GUI thread when it is asked for; a
// removal makes every earlier ticket of that document void, so a write that
// was on its way when the document was saved or closed writes nothing.
class RecoveryStore {
public:
    // The store under root (created when opened).
    explicit RecoveryStore(QString root);
    // Closes (see close()).
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    // The user's recovery folder: AppLocalDataLocation + "/recovery".
    static QString defaultRoot();

    // Takes this process's place: the lock, then the folder. False when
    // either fails (why is logged); then nothing is written.
    bool open();
    bool isOpen() const;
    // Why the last open() failed, as the system says it ("No space left on
    // device"); empty when it succeeded or the system gave no reason.
    const QString& openFailure() const { return openFailure_; }
    const QString& root() const { return root_; }
    // This process's folder (empty before open()).
    QString folder() const;

    // GUI thread: a write of the document is being asked for.
    using Ticket = std::uint64_t;
    Ticket ticket(const QUuid& document);
    // Any thread: writes the document's recovery file unless the ticket was
    // made void by a removal since. Returns whether it wrote. Throws
    // platform::FileWriteError; then the previous recovery file, if any, stays.
    bool write(const QUuid& document, Ticket ticket, const RecoveryInfo& info, std::span<const std::uint8_t> bytes);
    // Removes the document's recovery file (saved, closed, or discarded).
    void remove(const QUuid& document);
    // Whether this process keeps a recovery file of the document.
    bool holds(const QUuid& document) const;

    // The recovery files of processes that are gone, in the order they were
    // written; their folders are this store's until releaseLeftovers().
    std::vector<RecoveryEntry> claimLeftovers();
    // Deletes a leftover's files.
    void discard(const RecoveryEntry& entry);
    // Makes a leftover the recovery file of a document of this process (its
    // file moves; the info is written anew). False when it cannot be moved.
    bool adopt(const RecoveryEntry& entry, const QUuid& document, const RecoveryInfo& info);
    // Lets the claimed folders go: each is deleted once it holds no recovery
    // file; one that still does is only unlocked, to be offered again.
    void releaseLeftovers();

    // The process ends: its folder is deleted when no document's recovery
    // file is left in it (every document saved or closed), its lock released.
    // A folder with recovery files stays, unlocked, for the next start.
    void close();

private:
    QString fileOf(const QString& folder, const QUuid& document, const char* extension) const;
    void removeFiles(const QString& folder, const QUuid& document);

    QString root_;
    QString openFailure_;
    QString process_;  // this process's folder name
    std::unique_ptr<QLockFile> lock_;
    struct Claimed {
        QString folder;
        std::unique_ptr<QLockFile> lock;
    };
    std::vector<Claimed> claimed_;

    mutable std::mutex mutex_;  // guards generations_ and held_; held during a write
    std::map<QUuid, Ticket> generations_;
    std::map<QUuid, bool> held_;
};

}  // namespace corvelian
