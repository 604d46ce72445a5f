/*
 * Turns session signals into recovery files and, at a later start, turns leftover files back into
 * open documents. A session's change starts its timer, whose end calls write(); that queues a
 * project copy on the session's queue, and the outcome returns to this object's thread as
 * writeEnded or an alert. A save that leaves nothing modified cancels the wait and removes the
 * file, as does closing, unless keepForNextStart() ran before the close.
 */
#include "app/documents/DocumentRecovery.h"

#include "app/common/Debouncer.h"
#include "app/common/DialogService.h"
#include "app/common/Log.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentController.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/RecoveryStore.h"
#include "app/model/CorvelianDocument.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <exception>

namespace corvelian {

DocumentRecovery::DocumentRecovery(DocumentController& documents, DialogService& dialogs,
                                   std::shared_ptr<RecoveryStore> store, int delayMilliseconds, QObject* parent)
    : QObject(parent), documents_(documents), dialogs_(dialogs), store_(std::move(store)), delay_(delayMilliseconds) {
    connect(&documents_, &DocumentController::sessionOpened, this, &DocumentRecovery::watch);
    connect(&documents_, &DocumentController::sessionClosing, this, &DocumentRecovery::forget);
    // Sessions that were open before this object existed have already sent their signal, so they
    // are picked up here.
    for (DocumentSession* session : documents_.sessions()) watch(session);
}

// Defined here, where Debouncer is a complete type, as the map's unique_ptr needs it to delete the
// timers.
DocumentRecovery::~DocumentRecovery() = default;

void DocumentRecovery::watch(DocumentSession* session) {
    auto timer = std::make_unique<Debouncer>([this, session] { write(session); }, delay_);
    // The first change not yet kept starts the wait; later ones do not put it
    // off, so steady work is still written every delay.
    connect(session, &DocumentSession::changed, timer.get(), [timer = timer.get()] {
        // With a delay of 60 s, changes at 0, 20 and 50 s give one write at 60 s; a change at 70 s
        // starts the next wait.
        if (!timer->isPending()) timer->request();
    });
    connect(session, &DocumentSession::saved, this, [this, session](bool success) {
        // A change made while the save ran leaves the session modified, so its recovery file and
        // waiting write must stay.
        if (!success || session->isModified()) return;
        if (auto found = waiting_.find(session); found != waiting_.end()) found->second->cancel();
        told_.erase(session->document()->id());
        store_->remove(session->document()->id());
    });
    // A recovered document has unsaved changes from the start.
    if (session->isModified()) timer->request();
    waiting_[session] = std::move(timer);
}

void DocumentRecovery::forget(DocumentSession* session) {
    // This ends the saved connection; the changed connection has the timer as its context and goes
    // with it on the next line.
    disconnect(session, nullptr, this, nullptr);
    waiting_.erase(session);
    told_.erase(session->document()->id());
    if (!keptForNextStart_) store_->remove(session->document()->id());
}

bool DocumentRecovery::isWaiting(const DocumentSession& session) const {
    // The cast only matches the map's key type; the session is not changed.
    const auto found = waiting_.find(const_cast<DocumentSession*>(&session));
    return found != waiting_.end() && found->second->isPending();
}

void DocumentRecovery::flush() {
    for (auto& [session, timer] : waiting_) timer->flush();
}

void DocumentRecovery::keepForNextStart() {
    // Set before any event is handled below, since a session closing during the wait would
    // otherwise have its file removed by forget().
    keptForNextStart_ = true;
    std::vector<QFuture<void>> writes;
    for (auto& [session, timer] : waiting_) {
        // The write follows directly, so the waiting one would only repeat it.
        timer->cancel();
        writes.push_back(write(session));
    }
    // The copies are taken and their ends told on this thread: its events are
    // handled while the writes go on, without the user's input. No event loop
    // is entered, for one may have been told to end already.
    for (const QFuture<void>& written : writes) {
        // Blocking on the future would never end: its last steps need this thread's events.
        while (!written.isFinished())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
}

QFuture<void> DocumentRecovery::write(DocumentSession* session) {
    if (!session->isModified()) return QtFuture::makeReadyFuture();
    // The id and the name are copied because the steps below may run after the session is gone.
    const QUuid id = session->document()->id();
    if (!store_->isOpen()) {
        const QString why = store_->openFailure();
        tellNotKept(id, session->displayName(),
                    why.isEmpty()
                        ? QStringLiteral("The recovery folder \"%1\" cannot be used.").arg(store_->root())
                        : QStringLiteral("The recovery folder \"%1\" cannot be used: %2").arg(store_->root(), why));
        return QtFuture::makeReadyFuture();
    }
    const RecoveryStore::Ticket ticket = store_->ticket(id);
    const RecoveryInfo info{session->displayName(), session->filePath(), documents_.fileStampOf(*session)};
    // Stays false when the store declines the write without throwing; then neither an alert nor
    // writeEnded follows. The writer shares ownership of the flag and the store, so it does not
    // depend on this object's lifetime.
    auto wrote = std::make_shared<bool>(false);
    return session
        ->writeCopy([store = store_, id, ticket, info, wrote](Project& copy) {
            *wrote = store->write(id, ticket, info, CorvelianDocument::writeProject(copy));
        })
        .then(this,
              [this, id, wrote] {
                  if (!*wrote) return;
                  // Lets the next failure raise an alert again.
                  told_.erase(id);
                  emit writeEnded(id, true);
              })
        .onFailed(this, [this, id, name = info.name](const std::exception& error) {
            logging::logWarning(LogChannel::Documents,
                                std::string("recovery file of ") + uuidText(id) + " not written: " + error.what(),
                                "write", __LINE__);
            tellNotKept(id, name, documentErrorText(error));
            emit writeEnded(id, false);
        });
}

void DocumentRecovery::tellNotKept(const QUuid& document, const QString& name, const QString& reason) {
    // Two failures in a row give one alert; failure, success, failure gives two.
    if (!told_.insert(document).second) return;
    documents_.alertFailures(
        QStringLiteral("The unsaved changes of \u201C%1\u201D cannot be kept for recovery."),
        QStringLiteral("The unsaved changes of %1 documents cannot be kept for recovery."),
        {{name, reason + QStringLiteral("\nSave the document to keep them.")}});
}

void DocumentRecovery::offerLeftovers(QWidget* parent) {
    if (!store_->isOpen()) return;
    std::vector<DocumentFailure> failures;
    for (const RecoveryEntry& entry : store_->claimLeftovers()) {
        // Any answer other than discard goes on to recover.
        if (dialogs_.askToRecover(entry.info.name, parent) == RecoveryAnswer::discard) {
            store_->discard(entry);
            continue;
        }
        std::shared_ptr<CorvelianDocument> document;
        try {
            document = CorvelianDocument::open(entry.file, documents_.preferences());
        } catch (const std::exception& error) {
            // Collected so that one alert after the loop names them all.
            failures.push_back({entry.info.name, documentErrorText(error)});
            store_->discard(entry);
            continue;
        }
        // Kept safe from now on as this process's; when the file cannot be
        // moved, the document is written anew after its delay.
        if (!store_->adopt(entry, document->id(), entry.info)) store_->discard(entry);
        // The document is moved away here, so its id had to be read before this call.
        documents_.openRecovered(std::move(document), entry.info.originalPath, entry.info.name, entry.info.fileStamp);
    }
    // Comes after the loop, which still reads, adopts or discards the claimed files.
    store_->releaseLeftovers();
    documents_.alertFailures(QStringLiteral("The unsaved changes of \u201C%1\u201D could not be recovered."),
                             QStringLiteral("The unsaved changes of %1 documents could not be recovered."), failures);
}

}  // namespace corvelian
