#pragma once

#include "app/documents/DocumentController.h"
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
class ShellApplication final : public QObject, public DocumentController::WindowHost, public CommandHost {
    Q_OBJECT
public:
    ShellApplication(PreferenceManager& preferences, DialogService& dialogs, QObject* parent = nullptr);
    ~ShellApplication() override;

    // Opens the documents named on the command line, or one untitled document.
    void start(const QStringList& paths);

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

private:
    TabContainer* newContainer();
    TabContainer* containerOf(DocumentWindow* window) const;
    void presentAlert();
    void followCurrentDocument();

    PreferenceManager& preferences_;
    DialogService& dialogs_;
    std::unique_ptr<CorvelianAppModel> appModel_;
    std::unique_ptr<UpdateService> updates_;
    QUndoGroup* undoGroup_;
    std::unique_ptr<DocumentController> documents_;
    std::map<const DocumentSession*, QPointer<DocumentWindow>> windows_;
    std::vector<QPointer<TabContainer>> containers_;
    QPointer<SettingsWindow> settings_;
    // The settings window's "Check for Updates" button.
    CheckForUpdatesCommand* checkForUpdates_;
    bool presentingAlert_ = false;
};

}  // namespace corvelian
