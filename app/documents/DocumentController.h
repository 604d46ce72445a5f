#pragma once

#include "app/documents/ReopenList.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace corvelian {

class CorvelianAppModel;
class CorvelianDocument;
class DialogService;
class DocumentSession;
class PreferenceManager;
class RecentDocuments;

// A document that could not be opened, for an alert that names it.
struct DocumentFailure {
    QString name;
    QString reason;
};

// The open documents and the commands on them: New, Open, Save, Save As,
// Close and Quit, with the question to save changes and alerts for failures.
//
// New documents are named "Untitled", "Untitled 2" … (the lowest number no
// open untitled document has). Opening a file that is open already brings its
// window forward. A document that cannot be read, or cannot be written, raises
// the application model's alert and changes nothing else. Closing a modified
// document asks "Do you want to save the changes made to the document
// “NAME”?": "Save" saves first (Save As for an untitled one) and closes only
// when that worked, "Don't Save" closes, "Cancel" keeps it open. Quit closes
// every document this way and stops at the first "Cancel".
//
// Save over a file that another program changed since the document was opened
// or saved asks first ("Save Anyway" or "Cancel"); a file deleted meanwhile is
// written anew. Save As onto the file of another open document is refused with
// an alert, so no two windows ever hold one file.
//
// A closed document is let go everywhere: its window, its session, the
// application model's registry and current document.
//
// The commands wait for the saves they start while the event loop runs on;
// a command given meanwhile is refused. Main thread.
class DocumentController final : public QObject {
    Q_OBJECT
public:
    // Where the documents' windows live: the application's window code, or a
    // test's stand-in.
    class WindowHost {
    public:
        virtual ~WindowHost() = default;
        // Puts a new window (tab) for the session on screen.
        virtual void openWindow(DocumentSession& session) = 0;
        // Brings the session's window (tab) forward.
        virtual void showWindow(DocumentSession& session) = 0;
        // Takes the session's window away.
        virtual void closeWindow(DocumentSession& session) = 0;
        // The window dialogs about the session belong to; null for none.
        virtual QWidget* windowOf(DocumentSession& session) = 0;
    };

    static constexpr char kExtension[] = "qnf";

    // Every document is made, opened and imported with the preferences.
    DocumentController(CorvelianAppModel& appModel, PreferenceManager& preferences, DialogService& dialogs,
                       WindowHost& host, QObject* parent = nullptr);
    ~DocumentController() override;

    // The preferences every document of this controller is made with.
    PreferenceManager& preferences() const { return preferences_; }

    // The sessions in the order they were opened.
    std::vector<DocumentSession*> sessions() const;
    DocumentSession* sessionOf(const CorvelianDocument* document) const;
    // The session of the application model's current document.
    DocumentSession* currentSession() const;

    // At start: the documents named on the command line; without any, those
    // of lastOpen in their order, showing its current one, skipping what is
    // gone or cannot be read with one alert that names them. When no document
    // is open after that, one untitled document.
    void openAtLaunch(const QStringList& paths, const OpenDocumentsRecord& lastOpen = {});
    // A recovered document: opened modified, under the name and the file of
    // its original (none for an untitled one), so Save writes there. With the
    // file's stamp as the lost process knew it, Save asks before writing over
    // a file changed since.
    DocumentSession& openRecovered(std::shared_ptr<CorvelianDocument> document, const QString& originalPath,
                                   const QString& name, const QString& fileStamp = {});
    // How the session's file was when it last read or wrote it (which file,
    // size, times); empty for an untitled document or one whose file was missing.
    QString fileStampOf(const DocumentSession& session) const;

    DocumentSession& newDocument();
    // The document of the file (its window brought forward when it is open
    // already); null when it cannot be read (the alert says why).
    DocumentSession* open(const QString& path);
    // "Open...": asks for a project file; null when cancelled or unreadable.
    DocumentSession* openWithPanel();
    // An item of File › Open Recent: the document, or, when its file is gone,
    // an alert and the file taken out of the list.
    DocumentSession* openRecent(const QString& path);
    // Whether the document is now saved in its file.
    bool save(DocumentSession& session);
    bool saveAs(DocumentSession& session);
    // Whether the document was closed.
    bool close(DocumentSession& session);
    // Whether every document was closed.
    bool closeAll();

    // The panels' filter for project files.
    static QStringList projectNameFilters();
    // The name of the next untitled document.
    QString nextUntitledName() const;
    // Whether a command is running (and new ones are refused).
    bool isBusy() const { return busy_ > 0; }

    // The list of File › Open Recent, which every document opened or saved
    // joins; none: no list is kept.
    void setRecentDocuments(RecentDocuments* recent) { recent_ = recent; }
    RecentDocuments* recentDocuments() const { return recent_; }
    // The files of the open documents in the order given (untitled ones left
    // out), with the current one, as the next start reopens them.
    OpenDocumentsRecord record(const std::vector<DocumentSession*>& inOrder) const;

    CorvelianAppModel& appModel() const { return appModel_; }
    // Raises one alert for documents that could not be opened: titled by
    // singleTitle (with the name for %1) for one, by pluralTitle (with the
    // count for %1) for several, the message naming each with its reason.
    void alertFailures(const QString& singleTitle, const QString& pluralTitle,
                       const std::vector<DocumentFailure>& failures);

signals:
    void sessionOpened(corvelian::DocumentSession* session);
    // The session is closing: its window is gone, the session still lives.
    void sessionClosing(corvelian::DocumentSession* session);
    void sessionClosed();

private:
    DocumentSession& add(std::shared_ptr<CorvelianDocument> document, const QString& path, const QString& name,
                         bool modified = false);
    DocumentSession* openedSession(const QString& path) const;
    // Reads the document of the file; none and the failure's text when it cannot.
    std::shared_ptr<CorvelianDocument> read(const QString& path, QString& failure) const;
    void reopen(const OpenDocumentsRecord& lastOpen);
    bool write(DocumentSession& session, const QString& path);
    bool saveUnguarded(DocumentSession& session);
    bool saveAsUnguarded(DocumentSession& session);
    void closeWithoutAsking(DocumentSession& session);
    void alert(const QString& title, const std::exception& error);
    // Notes the file as the session last read or wrote it.
    void stamp(const DocumentSession& session);

    CorvelianAppModel& appModel_;
    PreferenceManager& preferences_;
    DialogService& dialogs_;
    WindowHost& host_;
    std::vector<std::unique_ptr<DocumentSession>> sessions_;
    RecentDocuments* recent_ = nullptr;
    // Each titled session's file as it last read or wrote it.
    std::map<const DocumentSession*, QString> stamps_;
    int busy_ = 0;
};

// The text an alert shows for a failure to read or write a document.
QString documentErrorText(const std::exception& error);

}  // namespace corvelian
