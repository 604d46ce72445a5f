#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "Tessel/OneShotStep.h"
#include "app/model/Project.h"

namespace corvelian {

// A file type of the system: an identifier (the project type's own, or the MIME
// type the system gives for an extension) and its one extension.
struct DocumentType {
    QString identifier;
    std::vector<QString> extensions;

    // The project document: "<bundle identifier>-data", extension "qnf".
    static const DocumentType& project();
    static const DocumentType& pdf();
    static const DocumentType& dat();
    // The type the system gives for the extension.
    static DocumentType fromFilenameExtension(const QString& extension);

    friend bool operator==(const DocumentType&, const DocumentType&) = default;
};

// One open project document. The file is a keyed archive whose root object is a
// data object holding the binary property list of the project's record; each
// simulation's ions sit compressed inside that record.
class CorvelianDocument final : public QObject {
    Q_OBJECT

public:
    // A new document: a fresh id and a new project with the preferences.
    explicit CorvelianDocument(PreferenceManager& preferences, QObject* parent = nullptr);

    static const std::vector<DocumentType>& readableContentTypes();
    static const std::vector<DocumentType>& writableContentTypes();

    // Reads a document from the file's bytes (a fresh document id). Errors: the
    // unarchiver's (platform::CocoaError 4864) for bytes that are no keyed archive,
    // fileReadCorruptFile (259) for an archive without a data object as root, the
    // decoder's (platform::DecodingError) for a record that is no project.
    // The simulations' blobs stay views into the contents, which they keep alive.
    // The project takes the preferences.
    static std::unique_ptr<CorvelianDocument> read(const std::shared_ptr<const std::vector<std::uint8_t>>& contents,
                                                   PreferenceManager& preferences);
    // The same for bytes the caller keeps: they are copied first.
    static std::unique_ptr<CorvelianDocument> read(std::span<const std::uint8_t> contents,
                                                   PreferenceManager& preferences);
    // Reads the file at path; a pipe, socket or device fails with
    // fileReadCorruptFile (259); a folder, a missing file and one that cannot be
    // read fail with DocumentFileError.
    static std::unique_ptr<CorvelianDocument> open(const QString& path, PreferenceManager& preferences);

    // Stamps the project (last change now, the application's version and build)
    // and returns the file's bytes. The stamps stay even when encoding fails.
    std::vector<std::uint8_t> write();
    // Writes the file through platform::AtomicFile: every byte checked, synced,
    // then renamed over the old file. A failure throws DocumentFileError naming
    // the path and the system's reason, and leaves the old file as it was.
    void save(const QString& path);
    // The same for any project, such as a copy saved away from the GUI thread.
    static std::vector<std::uint8_t> writeProject(Project& project);
    static void saveProject(Project& project, const QString& path);

    const QUuid& id() const { return id_; }
    Project& project() const { return *project_; }
    const std::shared_ptr<Project>& sharedProject() const { return project_; }

    friend bool operator==(const CorvelianDocument& a, const CorvelianDocument& b) { return a.id_ == b.id_; }

signals:
    void objectWillChange();

private:
    CorvelianDocument(std::shared_ptr<Project> project, QObject* parent);

    QUuid id_;
    std::shared_ptr<Project> project_;
};

// A file that cannot be read or written (no such file, no permission, a full disc).
class DocumentFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// For tests: while it lives, the next document opened calls `step` once with its
// path, after the file's size is taken and before its bytes are read: the moment
// another program writing the file may cut it short or add to it.
class ScopedBeforeDocumentRead : public tessel::OneShotStep<const QString&>::Scoped {
public:
    explicit ScopedBeforeDocumentRead(std::function<void(const QString&)> step);
};

}  // namespace corvelian
