#pragma once

#include "app/common/AppAlert.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace corvelian {

class CorvelianDocument;
class PreferenceManager;
class Project;

// The one application-wide model: the open documents, the current document
// (the menu commands act on its window) and window, the application's alert
// and the bright/dark switch of the plots. Main thread.
class CorvelianAppModel final : public QObject {
    Q_OBJECT
public:
    // Reads the plot theme (black: dark mode) and writes the matching theme
    // back at once, so a stored print theme, or none, becomes the white one.
    explicit CorvelianAppModel(PreferenceManager& preferences, QObject* parent = nullptr);
    ~CorvelianAppModel() override;

    const std::optional<AppAlert>& alert() const { return alert_; }
    void setAlert(const std::optional<AppAlert>& value);

    // The bright/dark switch; each change stores the black or the white theme.
    bool darkMode() const { return darkMode_; }
    void setDarkMode(bool value);
    // The symbol of the bright/dark button: "circle.lefthalf.filled" in dark
    // mode, "circle.righthalf.filled" otherwise.
    QString darkModeImage() const;

    // The document of the window that came on screen or became key last; none
    // once that document is closed.
    std::shared_ptr<CorvelianDocument> currentDocument() const { return currentDocument_.lock(); }
    void setCurrentDocument(const std::shared_ptr<CorvelianDocument>& document);
    // Whether the document is the current one (both none counts as current).
    bool isCurrent(const CorvelianDocument* document) const;

    // The window a new document window joins (held weakly).
    QObject* currentWindow() const { return currentWindow_.data(); }
    void setCurrentWindow(QObject* window);

    // The document registered last, while it is open.
    std::shared_ptr<CorvelianDocument> lastAddedDocument() const { return lastAddedDocument_.lock(); }
    // The open documents by their id.
    const std::map<QUuid, std::shared_ptr<CorvelianDocument>>& documents() const { return documents_; }

    // Registers a document; one already registered under its id is left alone.
    void add(const std::shared_ptr<CorvelianDocument>& document);
    // Forgets a document, and every reference to it: it stops being the
    // current and the last added document.
    void remove(const CorvelianDocument& document);

    // Makes a new untitled document with its window, at once, and returns it
    // (the document controller installs it).
    using DocumentMaker = std::function<std::shared_ptr<CorvelianDocument>()>;
    void setDocumentMaker(DocumentMaker maker) { documentMaker_ = std::move(maker); }
    // Puts an imported project into a new document: exactly the document made
    // for it takes every stored value of the project but its id, then announces
    // it on newDocument and sends the project's reload. Returns that document,
    // or none without a document maker.
    std::shared_ptr<CorvelianDocument> createNewDocument(const Project& project);

signals:
    void alertChanged();
    void darkModeChanged();
    void currentDocumentChanged();
    void currentWindowChanged();
    void documentAdded(const std::shared_ptr<corvelian::CorvelianDocument>& document);
    void documentRemoved(const QUuid& id);
    void newDocument(const QUuid& id);

private:
    PreferenceManager& preferences_;
    std::optional<AppAlert> alert_;
    bool darkMode_;
    std::optional<bool> storedDarkMode_;
    std::weak_ptr<CorvelianDocument> currentDocument_;
    QPointer<QObject> currentWindow_;
    std::weak_ptr<CorvelianDocument> lastAddedDocument_;
    std::map<QUuid, std::shared_ptr<CorvelianDocument>> documents_;
    DocumentMaker documentMaker_;
};

// A UUID as the log lines write it: upper case, without braces.
std::string uuidText(const QUuid& id);

}  // namespace corvelian
