#pragma once

#include <QMainWindow>
#include <QSize>
#include <vector>

class QTabWidget;

namespace corvelian {

class DocumentController;
class DocumentWindow;

// A top-level window: the menu bar (the shell builds it), the status line
// (object name "statusLine") and the document windows as tabs (document-mode tabs, which close, move and hide their bar
// when there is one tab). Its title is the current document's. Closing it, or
// a tab, closes the documents through the document controller, asking about
// unsaved changes; one "Cancel" keeps the window. A new window opens at
// kDefaultSize, or within the screen's room where that is smaller.
class TabContainer final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1100, 720};

    explicit TabContainer(DocumentController& documents, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }
    std::vector<DocumentWindow*> documentWindows() const;
    DocumentWindow* currentDocumentWindow() const;

    // Takes a document window as a new tab and shows it.
    void addDocumentWindow(DocumentWindow* window);
    // Lets a document window go (it is not deleted); an empty container closes.
    void takeDocumentWindow(DocumentWindow* window);
    void showDocumentWindow(DocumentWindow* window);

    void showPreviousTab();
    void showNextTab();

signals:
    // The window closed (it is deleted on a later turn).
    void closed();
    // The current tab changed while the window is the active one: its
    // document window is the key one.
    void currentTabBecameKey();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateTitle();
    void currentTabChanged();
    // "Saving “NAME”…" on the status line while the document on show is written.
    void showSaving();

    DocumentController& documents_;
    QTabWidget* tabs_;
    QString savingMessage_;  // the status line's message of a save, while it shows
};

}  // namespace corvelian
