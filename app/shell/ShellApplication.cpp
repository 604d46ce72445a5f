/*
 * Carries the application from start to quit and maps document sessions to the widgets that show
 * them. A session gets one `DocumentWindow`, recorded in `windows_`, which sits as a tab in one of
 * the `TabContainer` windows tracked in `containers_`. The model's current window decides which
 * container a new tab joins, and the current document decides which undo stack is active and where
 * alerts appear. Both ways of ending, `quit` and `endSession`, record the open documents first,
 * since the record is read from windows that closing takes away.
 */
#include "app/shell/ShellApplication.h"

#include "app/common/About.h"
#include "app/common/AlertPresenter.h"
#include "app/common/BackgroundWork.h"
#include "app/common/DialogService.h"
#include "app/common/Log.h"
#include "app/common/PreferenceManager.h"
#include "app/common/Updater.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/RecentDocuments.h"
#include "app/documents/RecoveryStore.h"
#include "app/documents/ReopenList.h"
#include "app/shell/DocumentWindow.h"
#include "app/shell/MainMenu.h"
#include "app/shell/SettingsWindow.h"
#include "app/shell/TabContainer.h"
#include "app/shell/UpdateDialogs.h"
#include "app/shell/actions/HelpCommands.h"
#include "app/views/editing/ScreenRoom.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QUndoGroup>
#include <QUndoStack>
#include <QWindow>

#include <utility>

// This stands outside the namespace because `Q_INIT_RESOURCE` declares a function that must be
// found in the global one.
static void initShellQrc() {
    Q_INIT_RESOURCE(shell);
}

namespace corvelian {

void initShellResources() {
    // The static's initialiser runs on the first call only, so calling this repeatedly registers
    // the resources once. The comma expression just gives the flag a value.
    static const bool done = (initShellQrc(), true);
    (void)done;
}

ShellApplication::ShellApplication(PreferenceManager& preferences, DialogService& dialogs, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      dialogs_(dialogs),
      updateDialogs_(std::make_unique<WindowDialogService>(dialogs,
                                                           [this]() -> QWidget* {
                                                               // An update dialog goes over the window the check
                                                               // was asked from while that is still visible, then
                                                               // over the current document's window, and otherwise
                                                               // has no parent.
                                                               if (updateAskedFrom_ && updateAskedFrom_->isVisible())
                                                                   return updateAskedFrom_;
                                                               // `documents_` is created in the constructor's body,
                                                               // after this function has been handed out, so it is
                                                               // tested before use.
                                                               DocumentSession* session =
                                                                   documents_ ? documents_->currentSession() : nullptr;
                                                               return session ? windowOf(*session) : nullptr;
                                                           })),
      appModel_(std::make_unique<CorvelianAppModel>(preferences)),
      updates_(
          std::make_unique<UpdateService>([this] { return makeApplicationUpdater(preferences_, *updateDialogs_); })),
      undoGroup_(new QUndoGroup(this)),
      checkForUpdates_(new CheckForUpdatesCommand(*this, this)) {
    initShellResources();
    documents_ = std::make_unique<DocumentController>(*appModel_, preferences_, dialogs_, *this);
    // `recent_` is a child of this object and is deleted by QObject's destructor, so it outlives
    // the controller that uses it, which the destructor resets earlier.
    recent_ = new RecentDocuments(preferences_, this);
    documents_->setRecentDocuments(recent_);
    // An alert belongs to the window of the current document.
    presentAlertsOf(*appModel_, dialogs_, [this]() -> QWidget* {
        DocumentSession* session = documents_->currentSession();
        return session ? windowOf(*session) : nullptr;
    });
    connect(appModel_.get(), &CorvelianAppModel::currentDocumentChanged, this,
            &ShellApplication::followCurrentDocument);
    // Settings that cannot be written are told once a run (they are written
    // often: window places, recent documents, the import's numbers).
    connect(&preferences_, &PreferenceManager::writeFailed, this, [this](const QString& reason) {
        // `exchange` returns the old value while setting the flag: the first failure sees false
        // and goes on to the alert, later ones see true and stop.
        if (std::exchange(toldSettingsNotWritten_, true)) return;
        appModel_->setAlert(AppAlert(QStringLiteral("Your settings cannot be saved."),
                                     reason + QStringLiteral("\nChanges to them last until Corvelian quits.")));
    });
    // A settings file too large to read was set aside before the run began, or
    // one that cannot be read (a folder, a pipe, a device) was left unread.
    if (const QString notice = preferences_.settingsSetAside(); !notice.isEmpty())
        appModel_->setAlert(AppAlert(QStringLiteral("Your settings were not read."), notice));
    // The focus is null when the application loses it, and a container's handle is null until its
    // native window exists; testing `focus` keeps two nulls from matching. Focus on any other
    // window, such as the settings, matches no container and leaves the current document as it is.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        for (TabContainer* container : containers())
            if (focus && container->windowHandle() == focus) containerBecameKey(*container);
    });
}

ShellApplication::~ShellApplication() {
    // The windows go before the documents they show.
    for (TabContainer* container : containers()) {
        for (DocumentWindow* window : container->documentWindows())
            delete window;
        delete container;
    }
    delete settings_;
    // The recovery object was given a reference to the controller, so it has to go first.
    recovery_.reset();
    documents_.reset();
    // Closed documents' computations stop soon; a save on its way is written to its end.
    waitForLeftWork();
}

// To be called before `start`, which offers what an earlier run left behind. Without this call
// `recovery_` stays null, and both `start` and `endSession` skip the recovery steps.
void ShellApplication::keepRecoveryFiles(std::shared_ptr<RecoveryStore> store, int delayMilliseconds) {
    recovery_ = std::make_unique<DocumentRecovery>(*documents_, dialogs_, std::move(store), delayMilliseconds);
}

void ShellApplication::openHandedOver(const QStringList& paths) {
    // With no paths handed over, the loop does nothing and the request still leads to a window:
    // the current document's, or that of a new document.
    for (const QString& path : paths)
        documents_->open(path);
    if (!paths.isEmpty()) return;
    if (DocumentSession* current = documents_->currentSession())
        showWindow(*current);
    else
        documents_->newDocument();
}

void ShellApplication::start(const QStringList& paths) {
    // Asked before any window opens: a recovered document is then the one
    // its file names in the reopening, not a second tab of the same file.
    if (recovery_) recovery_->offerLeftovers(nullptr);
    documents_->openAtLaunch(paths, documentsToReopen(preferences_));
}

// Documents are listed container by container in the order of their tabs. This only reads the
// windows, so it must run before any are closed.
void ShellApplication::recordForNextStart() {
    std::vector<DocumentSession*> inTabOrder;
    for (TabContainer* container : containers())
        for (DocumentWindow* window : container->documentWindows())
            inTabOrder.push_back(&window->session());
    recordOpenDocuments(preferences_, documents_->record(inTabOrder));
    // The current window can be null, for instance after its container was closed. The first
    // container then supplies the geometry, and with no container at all the stored geometry is
    // left alone.
    auto* window = qobject_cast<TabContainer*>(appModel_->currentWindow());
    if (!window && !containers().empty()) window = containers().front();
    if (window) preferences_.setWindowGeometry(window->saveGeometry());
    if (DocumentWindow* page = currentDocumentWindow()) preferences_.setSidebarState(page->sidebarState());
}

bool ShellApplication::eventFilter(QObject* watched, QEvent* event) {
    // Closing the last window ends the application: what it shows is kept as
    // Quit keeps it. A close that is cancelled leaves a record the next quit replaces.
    if (event->type() == QEvent::Close && !quitting_) {
        // With two windows open, closing one records nothing; closing the other, by then the only
        // one, does. While quitting this is skipped, because `quit` has already recorded the full
        // list and a later record would hold only what is still open. The event itself is passed
        // on either way.
        const auto all = containers();
        if (all.size() == 1 && all.front() == watched) recordForNextStart();
    }
    return QObject::eventFilter(watched, event);
}

// Returns a copy without the entries that have become null, so callers may close or delete
// containers in a loop while the `closed` handler changes `containers_`.
std::vector<TabContainer*> ShellApplication::containers() const {
    std::vector<TabContainer*> all;
    for (const auto& container : containers_)
        if (container) all.push_back(container);
    return all;
}

// Null means either that the session has no entry or that its window has already been deleted, so
// callers have to test the result.
DocumentWindow* ShellApplication::windowOfSession(const DocumentSession& session) const {
    const auto found = windows_.find(&session);
    return found == windows_.end() ? nullptr : found->second.data();
}

DocumentWindow* ShellApplication::currentDocumentWindow() const {
    DocumentSession* session = documents_->currentSession();
    return session ? windowOfSession(*session) : nullptr;
}

// The order is that of the controller's sessions, not of the tabs, which is why
// `recordForNextStart` walks the containers instead.
std::vector<DocumentWindow*> ShellApplication::documentWindows() const {
    std::vector<DocumentWindow*> all;
    for (DocumentSession* session : documents_->sessions())
        if (DocumentWindow* window = windowOfSession(*session)) all.push_back(window);
    return all;
}

TabContainer* ShellApplication::newContainer() {
    auto* container = new TabContainer(*documents_);
    buildMainMenu(*container, *this);
    container->installEventFilter(this);
    // The first window of the run where the last one was; geometry that
    // cannot be read leaves the window as it is.
    bool restored = false;
    if (!geometryRestored_) {
        // Set before the geometry is read, so a failed attempt is not repeated and later windows
        // do not land exactly on the first one.
        geometryRestored_ = true;
        if (const auto geometry = preferences_.windowGeometry()) restored = container->restoreGeometry(*geometry);
    }
    containers_.emplace_back(container);
    connect(container, &TabContainer::currentTabBecameKey, this, [this, container] { containerBecameKey(*container); });
    // A closed container is no window to join any more.
    connect(container, &TabContainer::closed, this, [this, container] {
        // Entries that have become null are dropped along the way. Clearing the current window
        // makes the next `openWindow` create a container instead of adding a tab to the closed
        // one.
        std::erase_if(containers_, [container](const auto& c) { return c == container || !c; });
        if (appModel_->currentWindow() == container) appModel_->setCurrentWindow(nullptr);
    });
    container->show();
    // Shown, the window has its frame: it fits the screen with that frame.
    if (!restored) fitWindowInto(*container, screenRoom(*container));
    return container;
}

// `showWindow` and `windowOf` may pass null for a session without a window; it matches no tab, and
// null comes back.
TabContainer* ShellApplication::containerOf(DocumentWindow* window) const {
    for (TabContainer* container : containers()) {
        const auto windows = container->documentWindows();
        if (std::find(windows.begin(), windows.end(), window) != windows.end()) return container;
    }
    return nullptr;
}

void ShellApplication::openWindow(DocumentSession& session) {
    auto* window = new DocumentWindow(session, *appModel_, preferences_, dialogs_);
    // The entry is made before the window joins a container, so anything that adding it sets off
    // can already find the window by its session. The undo stack likewise has to be in the group
    // before `followCurrentDocument` can make it the active one.
    windows_[&session] = window;
    undoGroup_->addStack(window->undoStack());
    auto* container = qobject_cast<TabContainer*>(appModel_->currentWindow());
    if (!container) container = newContainer();
    container->addDocumentWindow(window);
    appModel_->setCurrentWindow(container);
    if (!container->isVisible()) container->show();
}

void ShellApplication::showWindow(DocumentSession& session) {
    DocumentWindow* window = windowOfSession(session);
    if (TabContainer* container = containerOf(window)) container->showDocumentWindow(window);
}

void ShellApplication::closeWindow(DocumentSession& session) {
    DocumentWindow* window = windowOfSession(session);
    // The entry goes first, so nothing can look up a window that is about to be deleted. If the
    // window is gone already, removing the entry is all that is left to do.
    windows_.erase(&session);
    if (!window) return;
    undoGroup_->removeStack(window->undoStack());
    // The tab is taken out before the deletion, while the container can still deal with a live
    // widget.
    if (TabContainer* container = containerOf(window)) container->takeDocumentWindow(window);
    delete window;
}

// Gives the top-level container where there is one, the bare window if it is in none, and null if
// the session has no window.
QWidget* ShellApplication::windowOf(DocumentSession& session) {
    DocumentWindow* window = windowOfSession(session);
    TabContainer* container = containerOf(window);
    return container ? static_cast<QWidget*>(container) : window;
}

// Reached both when a container gets the focus and when its current tab reports becoming key. A
// container without tabs still becomes the current window, so the next document opens in it.
void ShellApplication::containerBecameKey(TabContainer& container) {
    appModel_->setCurrentWindow(&container);
    if (DocumentWindow* window = container.currentDocumentWindow()) window->session().becameKey();
}

void ShellApplication::followCurrentDocument() {
    DocumentWindow* window = currentDocumentWindow();
    // With no current document the group has no active stack, and its undo and redo have nothing
    // to act on.
    undoGroup_->setActiveStack(window ? window->undoStack() : nullptr);
}

SettingsWindow* ShellApplication::settingsWindow() const {
    return settings_;
}

void ShellApplication::showSettings() {
    // Made at the first request and reused afterwards. It has no parent, so the destructor deletes
    // it explicitly.
    if (!settings_) settings_ = new SettingsWindow(preferences_, dialogs_, *checkForUpdates_->action());
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

void ShellApplication::showAbout(QWidget* parent) {
    showAboutPanel(dialogs_, parent);
}

void ShellApplication::checkForUpdates() {
    // Noted before the check begins, since `updateDialogs_` looks here for the window to put its
    // dialogs on. It is null when none of the application's windows is active.
    updateAskedFrom_ = QApplication::activeWindow();
    updates_->checkForUpdates();
}

void ShellApplication::menuBarBuilt() {
    updates_->scheduleStart(UpdaterSettings{});
}

void ShellApplication::moveTabToNewWindow(TabContainer& container) {
    DocumentWindow* window = container.currentDocumentWindow();
    // A container's only tab is not moved, as that would merely swap one window for another and
    // leave the old one empty.
    if (!window || container.documentWindows().size() < 2) return;
    container.takeDocumentWindow(window);
    TabContainer* target = newContainer();
    target->addDocumentWindow(window);
    appModel_->setCurrentWindow(target);
    target->showDocumentWindow(window);
}

void ShellApplication::mergeAllWindows(TabContainer& container) {
    // Remembered first, because adding tabs can change which one is current; it is shown again at
    // the end.
    DocumentWindow* shown = container.currentDocumentWindow();
    for (TabContainer* other : containers()) {
        if (other == &container) continue;
        for (DocumentWindow* window : other->documentWindows()) {
            other->takeDocumentWindow(window);
            container.addDocumentWindow(window);
        }
    }
    if (shown) container.showDocumentWindow(shown);
    appModel_->setCurrentWindow(&container);
}

void ShellApplication::endSession() {
    if (std::exchange(endingSession_, true)) return;
    logging::logInfo(LogChannel::Documents, "told to end: the unsaved documents are kept for the next start");
    // If a quit is already under way, its record was made before any document closed and must not
    // be replaced by a shorter one.
    if (!quitting_) recordForNextStart();
    quitting_ = true;
    if (recovery_) recovery_->keepForNextStart();
    // Every event loop ends, a question's too (it answers as Cancel would);
    // before the application's loop has begun, main() does not begin it.
    QTimer::singleShot(0, qApp, [] {
        if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
    });
}

bool ShellApplication::quit() {
    // Recorded before `closeAll`, which takes away the windows this reads.
    recordForNextStart();
    quitting_ = true;
    if (!documents_->closeAll()) {
        // A refused close puts the flag back, so that closing the last window later is recorded
        // again by `eventFilter`. The settings window stays open in this case.
        quitting_ = false;
        return false;
    }
    if (settings_) settings_->close();
    // The event loop ends once the command that asked has returned.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return true;
}

}  // namespace corvelian
