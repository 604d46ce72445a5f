/*
 * Keeps the open documents in a map by id and tells the rest of the application about changes
 * through signals. The map shares ownership of the documents, while the current and last added
 * documents are weak references that go empty by themselves. The setters compare first and emit
 * only on a real change.
 */
#include "app/documents/CorvelianAppModel.h"

#include "app/model/CorvelianDocument.h"
#include "app/model/Project.h"
#include "app/common/Log.h"
#include "app/common/PreferenceManager.h"

namespace corvelian {

namespace {

void log(const std::string& message, std::string_view function, long line) {
    logging::logMessage(LogChannel::CorvelianAppModel, message, function, line);
}

}  // namespace

std::string uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

CorvelianAppModel::CorvelianAppModel(PreferenceManager& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences), darkMode_(preferences.plotTheme() == PlotTheme::black) {
    // darkMode_ already has this value, so no signal goes out, but storedDarkMode_ is still empty
    // and the theme is therefore written.
    setDarkMode(darkMode_);
}

CorvelianAppModel::~CorvelianAppModel() = default;

void CorvelianAppModel::setAlert(const std::optional<AppAlert>& value) {
    if (alert_ == value) return;
    alert_ = value;
    emit alertChanged();
}

void CorvelianAppModel::setDarkMode(bool value) {
    // Two separate comparisons: this one decides about the signal, the one with storedDarkMode_
    // about writing the preference. The signal goes out before the theme is stored.
    const bool changed = darkMode_ != value;
    darkMode_ = value;
    if (changed) emit darkModeChanged();
    if (storedDarkMode_ == value) return;
    storedDarkMode_ = value;
    preferences_.setPlotTheme(value ? PlotTheme::black : PlotTheme::white);
}

QString CorvelianAppModel::darkModeImage() const {
    return darkMode_ ? QStringLiteral("circle.lefthalf.filled") : QStringLiteral("circle.righthalf.filled");
}

void CorvelianAppModel::setCurrentDocument(const std::shared_ptr<CorvelianDocument>& document) {
    // A document that has expired locks to null, so setting none after it has gone counts as no
    // change and sends nothing.
    if (currentDocument_.lock() == document) return;
    currentDocument_ = document;
    emit currentDocumentChanged();
}

bool CorvelianAppModel::isCurrent(const CorvelianDocument* document) const {
    const auto current = currentDocument();
    // With either side missing, the answer is true only if both are.
    if (!document || !current) return !document && !current;
    return document->id() == current->id();
}

void CorvelianAppModel::setCurrentWindow(QObject* window) {
    if (currentWindow_ == window) return;
    currentWindow_ = window;
    emit currentWindowChanged();
}

void CorvelianAppModel::add(const std::shared_ptr<CorvelianDocument>& document) {
    if (!document || documents_.count(document->id()) != 0) return;
    documents_.emplace(document->id(), document);
    lastAddedDocument_ = document;
    emit documentAdded(document);
    log("added document " + uuidText(document->id()) + " " + document->project().projectName.toStdString(),
        "add(document:)", 72);
}

void CorvelianAppModel::remove(const CorvelianDocument& document) {
    // The id and name are copied first, because erasing the map entry may release the last owner
    // and destroy the document this reference points to.
    const QUuid id = document.id();
    const std::string name = document.project().projectName.toStdString();
    documents_.erase(id);
    if (const auto last = lastAddedDocument_.lock(); last && last->id() == id) lastAddedDocument_.reset();
    if (const auto current = currentDocument_.lock(); current && current->id() == id) {
        currentDocument_.reset();
        emit currentDocumentChanged();
    }
    emit documentRemoved(id);
    log("removed document " + uuidText(id) + " " + name, "remove(document:)", 77);
}

std::shared_ptr<CorvelianDocument> CorvelianAppModel::createNewDocument(const Project& project) {
    if (!documentMaker_) return nullptr;
    std::shared_ptr<CorvelianDocument> document = documentMaker_();
    if (!document) return nullptr;
    // The maker has opened the window before the values arrive here, so the project's reload is
    // sent at the end, once the copy is complete and the document has been announced.
    document->project().copy(project, true);
    log("created document (" + uuidText(document->id()) + ") for project (" + uuidText(project.id) + ")",
        "createNewDocument(for:)", 60);
    emit newDocument(document->id());
    emit document->project().reload();
    return document;
}

}  // namespace corvelian
