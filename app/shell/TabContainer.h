#pragma once

#include <QMainWindow>
#include <vector>

class QTabWidget;

namespace corvelian {

class DocumentWindow;
class ShellApplication;

// A top-level window: the menu bar and the document windows as tabs
// (document-mode tabs, which close, move and hide their bar when there is one
// tab). Its title is the current document's. Closing it closes each of its
// documents, asking about unsaved changes; one "Cancel" keeps the window.
class TabContainer final : public QMainWindow {
    Q_OBJECT
public:
    explicit TabContainer(ShellApplication& shell, QWidget* parent = nullptr);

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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateTitle();
    void currentTabChanged();

    ShellApplication& shell_;
    QTabWidget* tabs_;
};

}  // namespace corvelian
