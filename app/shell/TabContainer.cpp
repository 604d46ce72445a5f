/*
 * Holds document windows as tabs of one main window and keeps its title and status line matched to
 * the current tab. Document windows come in through addDocumentWindow() and leave through
 * takeDocumentWindow(), which undoes the signal connections made on the way in, so a window can
 * move to another container. Closing a tab or the whole window goes through the document
 * controller, which may refuse. A container emptied by taking its last window closes itself on a
 * later turn of the event loop.
 */
#include "app/shell/TabContainer.h"

#include "app/documents/DocumentController.h"
#include "app/documents/DocumentSession.h"
#include "app/shell/DocumentWindow.h"
#include "app/shell/actions/MenuCommand.h"
#include "app/views/editing/ScreenRoom.h"

#include <QCloseEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace corvelian {

TabContainer::TabContainer(DocumentController& documents, QWidget* parent)
    : QMainWindow(parent), documents_(documents) {
    // An accepted close also deletes the object, so a pointer to a container must not be relied on
    // after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    tabs_->setTabsClosable(true);
    tabs_->setMovable(true);
    tabs_->setTabBarAutoHide(true);
    tabs_->setElideMode(Qt::ElideRight);
    // Tab reaches the tab bar itself while it shows; the container would hand
    // the focus to its hidden bar and keep Tab on the last control of a
    // window of one document.
    tabs_->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(tabs_);
    // The status line, where menu items that cannot act say why.
    statusBar()->setObjectName(QStringLiteral("statusLine"));
    statusBar()->setSizeGripEnabled(false);
    resize(kDefaultSize);
    fitWindowInto(*this, screenRoom(*this));

    connect(tabs_, &QTabWidget::currentChanged, this, &TabContainer::currentTabChanged);
    connect(tabs_, &QTabWidget::tabCloseRequested, this, [this](int index) {
        // The signal removes no tab by itself; it only passes the request on, and the document's
        // close may still be refused.
        if (auto* window = qobject_cast<DocumentWindow*>(tabs_->widget(index)))
            documents_.close(window->session());
    });
}

std::vector<DocumentWindow*> TabContainer::documentWindows() const {
    std::vector<DocumentWindow*> windows;
    for (int i = 0; i < tabs_->count(); ++i)
        if (auto* window = qobject_cast<DocumentWindow*>(tabs_->widget(i))) windows.push_back(window);
    return windows;
}

DocumentWindow* TabContainer::currentDocumentWindow() const {
    return qobject_cast<DocumentWindow*>(tabs_->currentWidget());
}

void TabContainer::addDocumentWindow(DocumentWindow* window) {
    const int index = tabs_->addTab(window, window->tabText());
    tabs_->setTabToolTip(index, window->session().filePath());
    connect(window, &DocumentWindow::titleChanged, this, [this, window] {
        // The index is looked up each time because tabs can be dragged or removed after the
        // connection is made; one captured at insertion could name another document's tab.
        const int at = tabs_->indexOf(window);
        if (at < 0) return;
        tabs_->setTabText(at, window->tabText());
        tabs_->setTabToolTip(at, window->session().filePath());
        if (window == currentDocumentWindow()) updateTitle();
    });
    connect(&window->session(), &DocumentSession::isSavingChanged, this, &TabContainer::showSaving);
    tabs_->setCurrentIndex(index);
    updateTitle();
}

void TabContainer::takeDocumentWindow(DocumentWindow* window) {
    const int index = tabs_->indexOf(window);
    if (index < 0) return;
    // Without these two disconnects, a window that has moved to another container would go on
    // driving this one's status line.
    disconnect(window, &DocumentWindow::titleChanged, this, nullptr);
    disconnect(&window->session(), &DocumentSession::isSavingChanged, this, nullptr);
    tabs_->removeTab(index);
    // removeTab() does not delete the page, and clearing the parent ends this container's
    // ownership, so the window survives the container's deletion. The caller has to give it a new
    // home.
    window->setParent(nullptr);
    if (tabs_->count() == 0) {
        // Nothing left to ask about: close on the next turn, once the caller is done.
        QTimer::singleShot(0, this, [this] {
            // Counted again because a tab may have been added since the timer was set. The timer
            // is bound to this object, so it does nothing if the container is gone by then.
            if (tabs_->count() == 0) close();
        });
    }
}

void TabContainer::showDocumentWindow(DocumentWindow* window) {
    const int index = tabs_->indexOf(window);
    if (index >= 0) tabs_->setCurrentIndex(index);
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void TabContainer::showPreviousTab() {
    // Adding the count before the modulo keeps the value from going negative: from tab 0 of 3, (0
    // + 3 - 1) % 3 gives 2, the last tab.
    if (tabs_->count() > 1) tabs_->setCurrentIndex((tabs_->currentIndex() + tabs_->count() - 1) % tabs_->count());
}

void TabContainer::showNextTab() {
    // Wraps at the end: from tab 2 of 3, (2 + 1) % 3 gives 0.
    if (tabs_->count() > 1) tabs_->setCurrentIndex((tabs_->currentIndex() + 1) % tabs_->count());
}

void TabContainer::updateTitle() {
    DocumentWindow* window = currentDocumentWindow();
    setWindowTitle(window ? window->windowTitle() : QStringLiteral("Corvelian"));
    setWindowModified(window && window->isWindowModified());
}

void TabContainer::showSaving() {
    // The status line says so while the document on show is being written.
    DocumentWindow* window = currentDocumentWindow();
    const bool saving = window != nullptr && window->session().isSaving();
    if (saving) {
        savingMessage_ = window->session().savingMessage();
        statusBar()->showMessage(savingMessage_);
    } else if (!savingMessage_.isEmpty()) {
        // Only the message set here is cleared. If another has replaced it, such as the refusal
        // shown by closeEvent(), that one stays until its own time is up.
        if (statusBar()->currentMessage() == savingMessage_) statusBar()->clearMessage();
        savingMessage_.clear();
    }
}

void TabContainer::currentTabChanged() {
    updateTitle();
    // No saving signal comes with a change of tab, so the message is worked out afresh for the
    // document now on show.
    showSaving();
    // The current tab of the active window is the key document window.
    if (isActiveWindow()) emit currentTabBecameKey();
}

void TabContainer::closeEvent(QCloseEvent* event) {
    if (documents_.isBusy()) {
        statusBar()->showMessage(tr("The window cannot close while a document is being saved: close it again once "
                                    "the save has ended."),
                                 MenuCommand::kWhyNotMilliseconds);
        event->ignore();
        return;
    }
    // The loop runs over a copy of the list, so tabs may disappear while their documents close.
    // The first refusal keeps the window open, but the documents before it are already closed. An
    // empty container skips the loop and closes at once.
    for (DocumentWindow* window : documentWindows()) {
        if (!documents_.close(window->session())) {
            event->ignore();
            return;
        }
    }
    event->accept();
    emit closed();
}

}  // namespace corvelian
