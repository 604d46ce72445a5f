/*
 * Opens, saves and closes documents, each held by a DocumentSession that this controller owns.
 * Sessions enter the list through add() and leave it through closeWithoutAsking(), which keeps
 * windows, signals and file stamps in step. A stamp records the file as last opened or saved and
 * is compared before a save overwrites it. Saving waits in a nested event loop, so a busy count
 * refuses commands that arrive meanwhile. Failures to read or write end as the application model's
 * alert.
 */
#include "app/documents/DocumentController.h"

#include "app/model/CorvelianDocument.h"
#include "app/model/Project.h"
#include "app/common/AppError.h"
#include "app/common/DialogService.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentSession.h"
#include "app/common/DocumentPaths.h"
#include "app/documents/RecentDocuments.h"
#include "platform/CocoaError.h"

#include <sys/stat.h>

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <algorithm>
#include <filesystem>
#include <set>

namespace corvelian {

namespace {

// Counts a running command; commands given meanwhile are refused.
struct Busy {
    // Counting in the constructor and destructor gives the count back on each return path and when
    // an exception leaves the command.
    explicit Busy(int& count) : count_(count) { ++count_; }
    ~Busy() { --count_; }
    int& count_;
};

// Waits for the future with the event loop running; true when it succeeded.
// A failure's exception is rethrown.
void waitFor(QFuture<void> future) {
    if (!future.isFinished()) {
        QFutureWatcher<void> watcher;
        QEventLoop loop;
        // Connected before the future is set, so the end of the work cannot be missed. If it ends
        // just before exec(), the watcher's event is still queued and stops the loop.
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished()) loop.exec();
    }
    // The work is done by now, so this does not block; it is called because it rethrows an
    // exception stored in the future.
    future.waitForFinished();
}

// What tells the file on disc from another: which file it is (a file put in
// its place is another), its size and its time of last change, and the time of
// the last change to its entry, which programs cannot set back (a program that
// writes bytes of the same size and restores the time is seen there). Empty
// when there is no file.
QString fileStamp(const QString& path) {
    struct stat status {};
    // stat follows symbolic links, so the stamp describes the file a link leads to.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return {};
    // Stamps are only compared for equality, so the nanoseconds need no leading zeros: 7 seconds
    // and 5 nanoseconds read "7.5". The inserted texts are plain numbers, so no arg() call can
    // mistake one for a placeholder.
    return QStringLiteral("%1:%2 %3 %4.%5 %6.%7")
        .arg(static_cast<qulonglong>(status.st_dev))
        .arg(static_cast<qulonglong>(status.st_ino))
        .arg(static_cast<qlonglong>(status.st_size))
        .arg(static_cast<qlonglong>(status.st_mtim.tv_sec))
        .arg(static_cast<qlonglong>(status.st_mtim.tv_nsec))
        .arg(static_cast<qlonglong>(status.st_ctim.tv_sec))
        .arg(static_cast<qlonglong>(status.st_ctim.tv_nsec));
}

}  // namespace

QString documentErrorText(const std::exception& error) {
    // The errors that carry a text meant for the user are tried first; what() is the last resort
    // and is read as UTF-8.
    if (const auto* cocoa = dynamic_cast<const platform::CocoaError*>(&error))
        return QString::fromStdString(cocoa->localizedDescription());
    if (const auto* described = dynamic_cast<const DescribedError*>(&error)) return described->description();
    return QString::fromUtf8(error.what());
}

DocumentController::DocumentController(CorvelianAppModel& appModel, PreferenceManager& preferences,
                                       DialogService& dialogs, WindowHost& host, QObject* parent)
    : QObject(parent), appModel_(appModel), preferences_(preferences), dialogs_(dialogs), host_(host) {
    appModel_.setDocumentMaker([this] { return newDocument().document(); });
}

DocumentController::~DocumentController() {
    // The maker captures this controller, so it is taken back before the controller goes; the
    // application model is only referenced here and may live longer.
    appModel_.setDocumentMaker({});
}

std::vector<DocumentSession*> DocumentController::sessions() const {
    std::vector<DocumentSession*> all;
    for (const auto& session : sessions_) all.push_back(session.get());
    return all;
}

DocumentSession* DocumentController::sessionOf(const CorvelianDocument* document) const {
    if (!document) return nullptr;
    for (const auto& session : sessions_)
        if (session->document()->id() == document->id()) return session.get();
    return nullptr;
}

DocumentSession* DocumentController::currentSession() const {
    return sessionOf(appModel_.currentDocument().get());
}

QStringList DocumentController::projectNameFilters() {
    return {QStringLiteral("Corvelian Project (*.qnf)")};
}

// Finds the lowest free number among the untitled sessions, with plain "Untitled" counting as 1.
// If "Untitled" and "Untitled 3" are open, the taken set is {1, 3} and the result is "Untitled 2".
// Saved documents do not count, whatever their name.
QString DocumentController::nextUntitledName() const {
    std::set<int> taken;
    const QString base = QStringLiteral("Untitled");
    for (const auto& session : sessions_) {
        if (!session->isUntitled()) continue;
        const QString& name = session->displayName();
        if (name == base) {
            taken.insert(1);
        } else if (name.startsWith(base + QLatin1Char(' '))) {
            bool ok = false;
            // A name such as "Untitled draft" fails the conversion and takes no number.
            const int number = name.mid(base.size() + 1).toInt(&ok);
            if (ok) taken.insert(number);
        }
    }
    int number = 1;
    while (taken.count(number) != 0) ++number;
    return number == 1 ? base : QStringLiteral("%1 %2").arg(base).arg(number);
}

DocumentSession& DocumentController::add(std::shared_ptr<CorvelianDocument> document, const QString& path,
                                         const QString& name, bool modified) {
    // The list holds pointers, so a session keeps its address when the list grows. The returned
    // reference and the keys of stamps_ rely on that.
    sessions_.push_back(std::make_unique<DocumentSession>(std::move(document), appModel_, path, name));
    DocumentSession& session = *sessions_.back();
    stamp(session);
    // Done before the window opens, so the host is handed a session that is already marked as
    // modified.
    if (modified) session.markModified();
    host_.openWindow(session);
    session.appear();
    emit sessionOpened(&session);
    return session;
}

void DocumentController::openAtLaunch(const QStringList& paths, const OpenDocumentsRecord& lastOpen) {
    if (paths.isEmpty()) {
        reopen(lastOpen);
    } else {
        for (const QString& path : paths) open(path);
    }
    // Covers an empty record as well as the case where none of the files could be read: the
    // application starts with at least one document.
    if (sessions_.empty()) newDocument();
}

void DocumentController::reopen(const OpenDocumentsRecord& lastOpen) {
    // Failures are collected and shown together at the end, because the application model holds
    // one alert and a second would replace the first.
    std::vector<DocumentFailure> failures;
    DocumentSession* current = nullptr;
    for (const QString& path : lastOpen.paths) {
        // An entry without an absolute path is passed over silently and is not reported as a
        // failure.
        if (!isAbsoluteFilePath(path)) continue;
        DocumentSession* session = openedSession(path);
        if (!session) {
            QString failure;
            if (auto document = read(path, failure)) {
                session = &add(std::move(document), QFileInfo(path).absoluteFilePath(),
                               QFileInfo(path).completeBaseName());
            } else {
                failures.push_back({QFileInfo(path).fileName(), failure});
                continue;
            }
        }
        // Compares the text as recorded, which works because record() fills both the list and the
        // current entry from filePath().
        if (path == lastOpen.current) current = session;
    }
    // Shown after the loop, since windows opened for later entries may have come in front of it.
    if (current) host_.showWindow(*current);
    alertFailures(QStringLiteral("The document \u201C%1\u201D could not be reopened."),
                  QStringLiteral("%1 documents could not be reopened."), failures);
}

DocumentSession& DocumentController::openRecovered(std::shared_ptr<CorvelianDocument> document,
                                                   const QString& originalPath, const QString& name,
                                                   const QString& fileStamp) {
    QString title = name;
    // A recovered document without a file keeps its name unless that is empty or already in use:
    // when two called "Untitled" come back with nothing else open, the second becomes "Untitled
    // 2". One with a file keeps its name even if another window has the same, and an empty name is
    // replaced by the file's base name.
    const bool taken = std::any_of(sessions_.begin(), sessions_.end(),
                                   [&](const auto& session) { return session->displayName() == name; });
    if (originalPath.isEmpty() && (title.isEmpty() || taken)) title = nextUntitledName();
    if (title.isEmpty()) title = QFileInfo(originalPath).completeBaseName();
    // Opened as modified, so closing it asks about saving. add() also stamps the file as it is
    // now, and that stamp stays when the caller passes none.
    DocumentSession& session = add(std::move(document), originalPath, title, true);
    // The file as the lost process knew it: a change made since is asked about at the next save.
    if (!originalPath.isEmpty() && !fileStamp.isEmpty()) stamps_[&session] = fileStamp;
    return session;
}

QString DocumentController::fileStampOf(const DocumentSession& session) const {
    const auto found = stamps_.find(&session);
    return found == stamps_.end() ? QString() : found->second;
}

OpenDocumentsRecord DocumentController::record(const std::vector<DocumentSession*>& inOrder) const {
    OpenDocumentsRecord record;
    const DocumentSession* current = currentSession();
    for (const DocumentSession* session : inOrder) {
        // Untitled documents have no path to reopen, so they are left out; when the current
        // document is untitled, record.current stays empty.
        if (!session || session->isUntitled() || record.paths.contains(session->filePath())) continue;
        record.paths.append(session->filePath());
        if (session == current) record.current = session->filePath();
    }
    return record;
}

void DocumentController::alertFailures(const QString& singleTitle, const QString& pluralTitle,
                                       const std::vector<DocumentFailure>& failures) {
    if (failures.empty()) return;
    if (failures.size() == 1) {
        appModel_.setAlert(AppAlert(singleTitle.arg(failures.front().name), failures.front().reason));
        return;
    }
    QStringList lines;
    // The two-argument arg() fills both places in one pass, so a file name that contains "%2" is
    // shown as it is.
    for (const DocumentFailure& failure : failures)
        lines.append(QStringLiteral("\u201C%1\u201D: %2").arg(failure.name, failure.reason));
    appModel_.setAlert(AppAlert(pluralTitle.arg(failures.size()), lines.join(QLatin1Char('\n'))));
}

DocumentSession* DocumentController::openedSession(const QString& path) const {
    // Both paths go through documentPath() before they are compared, so two spellings that it
    // reduces to the same text find the same session.
    const QString wanted = documentPath(path);
    for (const auto& session : sessions_) {
        if (!session->isUntitled() && documentPath(session->filePath()) == wanted) return session.get();
    }
    return nullptr;
}

std::shared_ptr<CorvelianDocument> DocumentController::read(const QString& path, QString& failure) const {
    try {
        return CorvelianDocument::open(path, preferences_);
    } catch (const std::exception& error) {
        // The reason is written only on this path; the caller recognises the failure by the null
        // result.
        failure = documentErrorText(error);
    }
    return nullptr;
}

DocumentSession& DocumentController::newDocument() {
    // The name is worked out before the new session joins the list, so the session does not count
    // itself. The empty path makes it untitled.
    return add(std::make_shared<CorvelianDocument>(preferences_), QString(), nextUntitledName());
}

DocumentSession* DocumentController::open(const QString& path) {
    // A file that is already open is not read again: its window comes forward, so one file never
    // gets two sessions here.
    if (DocumentSession* session = openedSession(path)) {
        host_.showWindow(*session);
        if (recent_) recent_->add(session->filePath());
        return session;
    }
    QString failure;
    std::shared_ptr<CorvelianDocument> document = read(path, failure);
    if (!document) {
        appModel_.setAlert(AppAlert(
            QStringLiteral("The document \u201C%1\u201D could not be opened.").arg(QFileInfo(path).fileName()), failure));
        return nullptr;
    }
    // The path is made absolute, so it no longer depends on the working directory. The name loses
    // only its last suffix: "a.b.qnf" becomes "a.b".
    DocumentSession& session =
        add(std::move(document), QFileInfo(path).absoluteFilePath(), QFileInfo(path).completeBaseName());
    if (recent_) recent_->add(session.filePath());
    return &session;
}

DocumentSession* DocumentController::openRecent(const QString& path) {
    const QFileInfo file(path);
    // A folder that took the document's name is no document either: the entry
    // goes as a deleted file's does. A file that cannot be read stays listed,
    // for it may be readable later.
    if (!file.exists() || file.isDir()) {
        if (recent_) recent_->remove(path);
        appModel_.setAlert(AppAlert(
            QStringLiteral("The document \u201C%1\u201D could not be found.").arg(file.fileName()),
            (file.isDir() ? QStringLiteral("In %1 a folder has its name now, so it was taken out of the Open Recent "
                                           "menu.")
                          : QStringLiteral("It is no longer in %1, so it was taken out of the Open Recent menu."))
                .arg(RecentDocuments::folder(path))));
        return nullptr;
    }
    return open(path);
}

DocumentSession* DocumentController::openWithPanel() {
    if (isBusy()) return nullptr;
    DocumentSession* current = currentSession();
    FileDialogOptions options;
    options.title = QStringLiteral("Open");
    options.nameFilters = projectNameFilters();
    if (current && !current->isUntitled()) options.directory = QFileInfo(current->filePath()).absolutePath();
    const std::optional<QString> path = dialogs_.openFile(options, current ? host_.windowOf(*current) : nullptr);
    if (!path) return nullptr;
    return open(*path);
}

bool DocumentController::write(DocumentSession& session, const QString& path) {
    // Copied before the save, so an alert names the document as it was called when the command was
    // given.
    const QString name = session.displayName();
    // The document's own file may have been replaced by a pipe or a device since
    // it was opened: a document is written as a file, never into one of those.
    if (const QString refusal = saveTargetRefusal(path); !refusal.isEmpty()) {
        appModel_.setAlert(AppAlert(QStringLiteral("The document \u201C%1\u201D could not be saved.").arg(name), refusal));
        return false;
    }
    try {
        // Events are still handled while this waits, which is why the callers hold a Busy around
        // it.
        waitFor(session.save(path));
        // Without a new stamp the next save would take the application's own write for a foreign
        // change and ask about it. stamp() reads the session's own path, which must by then be the
        // one just written.
        stamp(session);
        if (recent_) recent_->add(path);
        return true;
    } catch (const std::exception& error) {
        alert(QStringLiteral("The document \u201C%1\u201D could not be saved.").arg(name), error);
    } catch (...) {
        alert(QStringLiteral("The document \u201C%1\u201D could not be saved.").arg(name),
              AppError::unknown(QStringLiteral("unknown failure")));
    }
    return false;
}

bool DocumentController::save(DocumentSession& session) {
    if (isBusy()) return false;
    Busy busy(busy_);
    return saveUnguarded(session);
}

bool DocumentController::saveAs(DocumentSession& session) {
    if (isBusy()) return false;
    Busy busy(busy_);
    return saveAsUnguarded(session);
}

// The unguarded forms do the work without testing the busy count. close() needs them, because it
// already holds a Busy and save() would refuse.
bool DocumentController::saveUnguarded(DocumentSession& session) {
    if (session.isUntitled()) return saveAsUnguarded(session);
    const QString now = fileStamp(session.filePath());
    const auto known = stamps_.find(&session);
    // Asks when the file exists and its stamp differs from the known one, or when none is known. A
    // file that has been deleted has an empty stamp and is simply written again without a
    // question.
    if (!now.isEmpty() && (known == stamps_.end() || known->second != now)) {
        host_.showWindow(session);
        if (dialogs_.askToSaveOverChangedFile(session.displayName(), host_.windowOf(session)) !=
            ChangedFileAnswer::saveAnyway)
            return false;
    }
    return write(session, session.filePath());
}

bool DocumentController::saveAsUnguarded(DocumentSession& session) {
    FileDialogOptions options;
    options.title = QStringLiteral("Save As");
    options.nameFilters = projectNameFilters();
    options.proposedName = session.displayName() + QLatin1Char('.') + QLatin1String(kExtension);
    options.defaultSuffix = QString::fromLatin1(kExtension);
    if (!session.isUntitled()) options.directory = QFileInfo(session.filePath()).absolutePath();
    std::optional<QString> path = dialogs_.saveFile(options, host_.windowOf(session));
    if (!path || path->isEmpty()) return false;
    // Only a name without a suffix gets the extension: "report" is extended, while "report.txt"
    // stays as typed.
    if (QFileInfo(*path).suffix().isEmpty()) *path += QLatin1Char('.') + QLatin1String(kExtension);
    // Checked here so that a refused target ends the command before the other sessions are
    // searched; write() checks again because a plain save does not pass through here.
    if (const QString refusal = saveTargetRefusal(*path); !refusal.isEmpty()) {
        appModel_.setAlert(AppAlert(
            QStringLiteral("The document \u201C%1\u201D could not be saved.").arg(session.displayName()), refusal));
        return false;
    }
    const DocumentSession* holder = openedSession(*path);
    // Saving over the session's own file is allowed. Another session's file is refused, as two
    // windows would otherwise write to the same file in turn.
    if (holder && holder != &session) {
        appModel_.setAlert(AppAlert(
            QStringLiteral("The document \u201C%1\u201D could not be saved.").arg(session.displayName()),
            QStringLiteral("\u201C%1\u201D is open in another window. Close it there, or save under another name.")
                .arg(QFileInfo(*path).fileName())));
        return false;
    }
    return write(session, QFileInfo(*path).absoluteFilePath());
}

bool DocumentController::close(DocumentSession& session) {
    if (isBusy()) return false;
    Busy busy(busy_);
    if (session.isModified()) {
        host_.showWindow(session);
        switch (dialogs_.askToSaveChanges(session.displayName(), host_.windowOf(session))) {
            case SaveChangesAnswer::cancel:
                return false;
            case SaveChangesAnswer::dontSave:
                break;
            case SaveChangesAnswer::save:
                // A save that fails, or that the user cancels in one of its dialogs, keeps the
                // document open, so the changes are not lost.
                if (!saveUnguarded(session)) return false;
                break;
        }
    }
    closeWithoutAsking(session);
    return true;
}

void DocumentController::closeWithoutAsking(DocumentSession& session) {
    const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                    [&](const auto& candidate) { return candidate.get() == &session; });
    // A session that is no longer in the list is left alone, so nothing is closed or announced
    // twice.
    if (found == sessions_.end()) return;
    // Taken out of the list before the window closes, so code called back from the host or a
    // signal no longer finds the session there, while the object itself stays alive until the
    // reset below.
    std::unique_ptr<DocumentSession> owned = std::move(*found);
    sessions_.erase(found);
    // Stamps are keyed by address, and a later session could be given the same one and inherit a
    // stale stamp.
    stamps_.erase(owned.get());
    host_.closeWindow(*owned);
    // Sent while the session can still be read. sessionClosed follows only after it is destroyed,
    // when the list holds just the remaining sessions.
    emit sessionClosing(owned.get());
    owned->disappear();
    owned.reset();
    emit sessionClosed();
}

bool DocumentController::closeAll() {
    // Each successful close removes the front session, so the loop ends. The first refusal stops
    // it, and documents closed before that stay closed.
    while (!sessions_.empty()) {
        if (!close(*sessions_.front())) return false;
    }
    return true;
}

void DocumentController::stamp(const DocumentSession& session) {
    // An untitled session has no file to compare, so any earlier entry is dropped.
    if (session.isUntitled())
        stamps_.erase(&session);
    else
        stamps_[&session] = fileStamp(session.filePath());
}

void DocumentController::alert(const QString& title, const std::exception& error) {
    appModel_.setAlert(AppAlert(title, documentErrorText(error)));
}

}  // namespace corvelian
