#pragma once

#include "app/common/DialogService.h"
#include "app/documents/DocumentController.h"
#include "app/documents/DocumentRecovery.h"
#include "app/shell/actions/CommandHost.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

class QUndoGroup;
class QWidget;

namespace corvelian {

// Registers the shell's compiled-in resources (credits, icon); the shell
// does it itself, the program may do it earlier.
void initShellResources();

class CheckForUpdatesCommand;
class CorvelianAppModel;
class DialogService;
class DocumentWindow;
class PreferenceManager;
class RecentDocuments;
class RecoveryStore;
class SettingsWindow;
class TabContainer;
class UpdateService;

// The running application's shell: the application model, the documents and
// their windows (tab containers of document windows), the menu commands, the
// settings window, the About panel, the updater and the presentation of the
// application model's alert. Main thread.
//
// A new document window joins the container of the current window (the one
// that was active or received a document last); without one it gets a new
// container. The current tab of the active container is the key window: its
// document is the current document. The application model's alert is shown
// once, on the current document's window, with "OK".
//
// Between runs the shell keeps, in the preferences: the documents opened or
// saved last (File › "Open Recent"); the documents open when the application
// quits, or when its last window is closed, in their tab order with the
// current one, which a start without file arguments reopens; the size and
// place of that window and the width of the current document's list, which
// the first window and every document page of the next run take.
class ShellApplication final : public QObject, public DocumentController::WindowHost, public CommandHost {
    Q_OBJECT
public:
    ShellApplication(PreferenceManager& preferences, DialogService& dialogs, QObject* parent = nullptr);
    ~ShellApplication() override;

    // Keeps the unsaved changes of every document in recovery files of the
    // store (open), written delayMilliseconds after a document's last change,
    // and has start() offer those a process left behind. Called before start().
    void keepRecoveryFiles(std::shared_ptr<RecoveryStore> store,
                           int delayMilliseconds = DocumentRecovery::kDelayMilliseconds);
    DocumentRecovery* recovery() const { return recovery_.get(); }
    RecentDocuments& recentDocuments() const { return *recent_; }

    // First offers the recovery files a process left behind (each recovered
    // document takes the place of its file below); then opens the documents
    // named on the command line, or without any those open at the last quit
    // (unless the preferences say not to); one untitled document when none opened.
    void start(const QStringList& paths);
    // Files a later start handed over open as tabs; a later start without
    // files brings the current document forward (a new one when none is open).
    void openHandedOver(const QStringList& paths);
    // Keeps the open documents, the window's geometry and the list's width for
    // the next start.
    void recordForNextStart();
    // The process is told to end (SIGTERM or SIGHUP: the user logs out, the
    // system shuts down), when no one is left to answer a question: what Quit
    // keeps is kept, every unsaved document is written to its recovery file
    // (the next start offers it back), and the event loop ends without
    // closing a document or asking anything. Once only.
    void endSession();
    bool isEndingSession() const { return endingSession_; }

    UpdateService& updates() const { return *updates_; }
    std::vector<TabContainer*> containers() const;
    DocumentWindow* windowOfSession(const DocumentSession& session) const;
    SettingsWindow* settingsWindow() const;

    // A container became the active window, or its current tab changed while it was.
    void containerBecameKey(TabContainer& container);

    // CommandHost: what the menu commands act on.
    CorvelianAppModel& appModel() const override { return *appModel_; }
    PreferenceManager& preferences() const override { return preferences_; }
    DocumentController& documents() const override { return *documents_; }
    DialogService& dialogs() const override { return dialogs_; }
    QUndoGroup& undoGroup() const override { return *undoGroup_; }
    DocumentWindow* currentDocumentWindow() const override;
    std::vector<DocumentWindow*> documentWindows() const override;
    void showSettings() override;
    void showAbout(QWidget* parent) override;
    void checkForUpdates() override;
    void moveTabToNewWindow(TabContainer& container) override;
    void mergeAllWindows(TabContainer& container) override;
    bool quit() override;
    // Each menu bar built schedules the updater's start-up step.
    void menuBarBuilt() override;

    // DocumentController::WindowHost
    void openWindow(DocumentSession& session) override;
    void showWindow(DocumentSession& session) override;
    void closeWindow(DocumentSession& session) override;
    QWidget* windowOf(DocumentSession& session) override;

protected:
    // The last window's close: the session is kept first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TabContainer* newContainer();
    TabContainer* containerOf(DocumentWindow* window) const;
    void followCurrentDocument();

    PreferenceManager& preferences_;
    DialogService& dialogs_;
    // The updater's windows: on the window the check was asked from while it
    // is open, else on the current document's.
    std::unique_ptr<WindowDialogService> updateDialogs_;
    QPointer<QWidget> updateAskedFrom_;
    std::unique_ptr<CorvelianAppModel> appModel_;
    std::unique_ptr<UpdateService> updates_;
    QUndoGroup* undoGroup_;
    std::unique_ptr<DocumentController> documents_;
    RecentDocuments* recent_;
    std::unique_ptr<DocumentRecovery> recovery_;
    std::map<const DocumentSession*, QPointer<DocumentWindow>> windows_;
    std::vector<QPointer<TabContainer>> containers_;
    QPointer<SettingsWindow> settings_;
    bool toldSettingsNotWritten_ = false;
    // The settings window's "Check for Updates" button.
    CheckForUpdatesCommand* checkForUpdates_;
    // Whether the first window of the run took the kept geometry.
    bool geometryRestored_ = false;
    // Quit has closed the documents: what the windows do then is not kept.
    bool quitting_ = false;
    // endSession() has run.
    bool endingSession_ = false;
};

}  // namespace corvelian
