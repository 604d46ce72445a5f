#include "app/shell/ShellApplication.h"

#include "app/common/About.h"
#include "app/common/DialogService.h"
#include "app/common/PreferenceManager.h"
#include "app/common/Updater.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentSession.h"
#include "app/shell/DocumentWindow.h"
#include "app/shell/SettingsWindow.h"
#include "app/shell/TabContainer.h"
#include "app/shell/UpdateDialogs.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <QUndoGroup>
#include <QUndoStack>
#include <QWindow>

static void initShellQrc() {
    Q_INIT_RESOURCE(shell);
}

namespace corvelian {

void initShellResources() {
    static const bool done = (initShellQrc(), true);
    (void)done;
}

ShellApplication::ShellApplication(PreferenceManager& preferences, DialogService& dialogs, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      dialogs_(dialogs),
      appModel_(std::make_unique<CorvelianAppModel>(preferences)),
      updates_(std::make_unique<UpdateService>([this] { return makeApplicationUpdater(preferences_); })),
      undoGroup_(new QUndoGroup(this)) {
    initShellResources();
    documents_ = std::make_unique<DocumentController>(*appModel_, dialogs_, *this);
    connect(appModel_.get(), &CorvelianAppModel::alertChanged, this, [this] {
        if (appModel_->alert()) QTimer::singleShot(0, this, &ShellApplication::presentAlert);
    });
    connect(appModel_.get(), &CorvelianAppModel::currentDocumentChanged, this,
            &ShellApplication::followCurrentDocument);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        for (TabContainer* container : containers())
            if (focus && container->windowHandle() == focus) containerBecameKey(*container);
    });
}

ShellApplication::~ShellApplication() {
    // The windows go before the documents they show.
    for (TabContainer* container : containers()) {
        for (DocumentWindow* window : container->documentWindows()) delete window;
        delete container;
    }
    delete settings_;
    documents_.reset();
}

void ShellApplication::start(const QStringList& paths) {
    documents_->openAtLaunch(paths);
}

std::vector<TabContainer*> ShellApplication::containers() const {
    std::vector<TabContainer*> all;
    for (const auto& container : containers_)
        if (container) all.push_back(container);
    return all;
}

DocumentWindow* ShellApplication::windowOfSession(const DocumentSession& session) const {
    const auto found = windows_.find(&session);
    return found == windows_.end() ? nullptr : found->second.data();
}

TabContainer* ShellApplication::newContainer() {
    auto* container = new TabContainer(*this);
    containers_.emplace_back(container);
    // A closed container is no window to join any more.
    connect(container, &TabContainer::closed, this, [this, container] {
        std::erase_if(containers_, [container](const auto& c) { return c == container || !c; });
        if (appModel_->currentWindow() == container) appModel_->setCurrentWindow(nullptr);
    });
    container->show();
    return container;
}

TabContainer* ShellApplication::containerOf(DocumentWindow* window) const {
    for (TabContainer* container : containers()) {
        const auto windows = container->documentWindows();
        if (std::find(windows.begin(), windows.end(), window) != windows.end()) return container;
    }
    return nullptr;
}

void ShellApplication::openWindow(DocumentSession& session) {
    auto* window = new DocumentWindow(session, *appModel_);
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
    windows_.erase(&session);
    if (!window) return;
    undoGroup_->removeStack(window->undoStack());
    if (TabContainer* container = containerOf(window)) container->takeDocumentWindow(window);
    delete window;
}

QWidget* ShellApplication::windowOf(DocumentSession& session) {
    DocumentWindow* window = windowOfSession(session);
    TabContainer* container = containerOf(window);
    return container ? static_cast<QWidget*>(container) : window;
}

void ShellApplication::containerBecameKey(TabContainer& container) {
    appModel_->setCurrentWindow(&container);
    if (DocumentWindow* window = container.currentDocumentWindow()) window->session().becameKey();
}

void ShellApplication::followCurrentDocument() {
    DocumentSession* session = documents_->currentSession();
    DocumentWindow* window = session ? windowOfSession(*session) : nullptr;
    undoGroup_->setActiveStack(window ? window->undoStack() : nullptr);
}

void ShellApplication::presentAlert() {
    if (presentingAlert_ || !appModel_->alert()) return;
    presentingAlert_ = true;
    const AppAlert alert = *appModel_->alert();
    DocumentSession* session = documents_->currentSession();
    dialogs_.showAlert(alert, session ? windowOf(*session) : nullptr);
    if (appModel_->alert() && appModel_->alert()->id == alert.id) appModel_->setAlert(std::nullopt);
    presentingAlert_ = false;
    // One raised while this one was shown.
    if (appModel_->alert()) QTimer::singleShot(0, this, &ShellApplication::presentAlert);
}

SettingsWindow* ShellApplication::settingsWindow() const {
    return settings_;
}

void ShellApplication::showSettings() {
    if (!settings_) settings_ = new SettingsWindow(preferences_, dialogs_, *updates_);
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

void ShellApplication::showAbout(QWidget* parent) {
    showAboutPanel(dialogs_, parent);
}

void ShellApplication::checkForUpdates() {
    updates_->checkForUpdates();
}

void ShellApplication::menuBarBuilt() {
    updates_->scheduleStart(UpdaterSettings{});
}

void ShellApplication::moveTabToNewWindow(TabContainer& container) {
    DocumentWindow* window = container.currentDocumentWindow();
    if (!window || container.documentWindows().size() < 2) return;
    container.takeDocumentWindow(window);
    TabContainer* target = newContainer();
    target->addDocumentWindow(window);
    appModel_->setCurrentWindow(target);
    target->showDocumentWindow(window);
}

void ShellApplication::mergeAllWindows(TabContainer& container) {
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

bool ShellApplication::quit() {
    if (!documents_->closeAll()) return false;
    if (settings_) settings_->close();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return true;
}

}  // namespace corvelian
