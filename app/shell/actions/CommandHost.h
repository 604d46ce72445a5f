#pragma once

#include <vector>

class QUndoGroup;
class QWidget;

namespace corvelian {

class CorvelianAppModel;
class DialogService;
class DocumentController;
class DocumentWindow;
class PreferenceManager;
class TabContainer;

// What the menu commands act on: the running application's shell. Main thread.
class CommandHost {
public:
    virtual ~CommandHost() = default;

    virtual CorvelianAppModel& appModel() const = 0;
    virtual PreferenceManager& preferences() const = 0;
    virtual DocumentController& documents() const = 0;
    virtual DialogService& dialogs() const = 0;
    // The undo group that follows the current document's stack.
    virtual QUndoGroup& undoGroup() const = 0;
    // The window of the current document; none without one.
    virtual DocumentWindow* currentDocumentWindow() const = 0;
    // Every document window, in the order the documents were opened.
    virtual std::vector<DocumentWindow*> documentWindows() const = 0;

    virtual void showSettings() = 0;
    virtual void showAbout(QWidget* parent) = 0;
    virtual void checkForUpdates() = 0;
    virtual void moveTabToNewWindow(TabContainer& container) = 0;
    virtual void mergeAllWindows(TabContainer& container) = 0;
    // Closes every document (asking about changes) and then the application;
    // false when a "Cancel" kept a document open.
    virtual bool quit() = 0;
    // A menu bar was built: the updater's start-up step is scheduled.
    virtual void menuBarBuilt() = 0;
};

}  // namespace corvelian
