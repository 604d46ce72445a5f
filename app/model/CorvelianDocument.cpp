#include "app/model/CorvelianDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>

#include "app/model/ProjectCoding.h"
#include "app/common/AppVersion.h"
#include "corvelian/Version.h"
#include "platform/CocoaError.h"
#include "platform/KeyedArchive.h"

namespace corvelian {

const DocumentType& DocumentType::project() {
    static const DocumentType type{QString::fromLatin1(kBundleIdentifier) + QStringLiteral("-data"),
                                   {QStringLiteral("qnf")}};
    return type;
}

const DocumentType& DocumentType::pdf() {
    static const DocumentType type = fromFilenameExtension(QStringLiteral("pdf"));
    return type;
}

const DocumentType& DocumentType::dat() {
    static const DocumentType type = fromFilenameExtension(QStringLiteral("dat"));
    return type;
}

DocumentType DocumentType::fromFilenameExtension(const QString& extension) {
    // The MIME database always gives a type (application/octet-stream when it knows
    // no better), so there is no failure here.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension,
                                                            QMimeDatabase::MatchExtension);
    return DocumentType{mime.name(), {extension}};
}

CorvelianDocument::CorvelianDocument(PreferenceManager& preferences, QObject* parent)
    : CorvelianDocument(std::make_shared<Project>(preferences), parent) {}

CorvelianDocument::CorvelianDocument(std::shared_ptr<Project> project, QObject* parent)
    : QObject(parent), id_(QUuid::createUuid()), project_(std::move(project)) {}

const std::vector<DocumentType>& CorvelianDocument::readableContentTypes() {
    static const std::vector<DocumentType> types{DocumentType::project()};
    return types;
}

const std::vector<DocumentType>& CorvelianDocument::writableContentTypes() { return readableContentTypes(); }

std::unique_ptr<CorvelianDocument> CorvelianDocument::read(std::span<const std::uint8_t> contents,
                                                           PreferenceManager& preferences) {
    return read(std::make_shared<const std::vector<std::uint8_t>>(contents.begin(), contents.end()), preferences);
}

std::unique_ptr<CorvelianDocument> CorvelianDocument::read(
    const std::shared_ptr<const std::vector<std::uint8_t>>& contents, PreferenceManager& preferences) {
    const std::span<const std::uint8_t> propertyList = platform::unarchiveRootData(*contents);
    std::shared_ptr<Project> project = decodeProjectPropertyList(propertyList, preferences, contents);
    auto document = std::unique_ptr<CorvelianDocument>(new CorvelianDocument(std::move(project), nullptr));
    document->project_->logLoaded();
    return document;
}

std::unique_ptr<CorvelianDocument> CorvelianDocument::open(const QString& path, PreferenceManager& preferences) {
    const QFileInfo info(path);
    if (!info.exists()) throw DocumentFileError("The file \"" + path.toStdString() + "\" does not exist.");
    if (!info.isFile())
        throw platform::CocoaError(platform::CocoaError::Code::fileReadCorruptFile,
                                   "\"" + path.toStdString() + "\" is not a regular file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DocumentFileError("The file \"" + path.toStdString() + "\" cannot be read: " +
                                file.errorString().toStdString());
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(info.size()));
    const qint64 got = file.read(reinterpret_cast<char*>(bytes->data()), static_cast<qint64>(bytes->size()));
    if (got != static_cast<qint64>(bytes->size()) || !file.atEnd())
        throw DocumentFileError("The file \"" + path.toStdString() + "\" cannot be read: " +
                                file.errorString().toStdString());
    return read(std::shared_ptr<const std::vector<std::uint8_t>>(std::move(bytes)), preferences);
}

std::vector<std::uint8_t> CorvelianDocument::write() {
    return writeProject(*project_);
}

void CorvelianDocument::save(const QString& path) {
    saveProject(*project_, path);
}

std::vector<std::uint8_t> CorvelianDocument::writeProject(Project& project) {
    project.projectLastChanged = QDateTime::currentDateTimeUtc();
    project.projectBuild = appBuild();
    project.projectVersion = appVersion();
    platform::PropertyListEncoder encoder;
    std::vector<SharedBytes> keepAlive;
    platform::KeyedEncoder record = encoder.root().record();
    encodeProject(record, project, keepAlive);
    return encoder.archivedBytes();
}

void CorvelianDocument::saveProject(Project& project, const QString& path) {
    const std::vector<std::uint8_t> bytes = writeProject(project);
    QSaveFile file(path);
    const auto failure = [&] {
        return DocumentFileError("The file \"" + path.toStdString() + "\" cannot be written: " +
                                 file.errorString().toStdString());
    };
    if (!file.open(QIODevice::WriteOnly)) throw failure();
    // A write cut short (a full disc, a limit on file sizes) tells why only when the rest is tried again.
    const char* next = reinterpret_cast<const char*>(bytes.data());
    qint64 left = static_cast<qint64>(bytes.size());
    while (left > 0) {
        const qint64 written = file.write(next, left);
        if (written <= 0) throw failure();
        next += written;
        left -= written;
    }
    if (!file.commit()) throw failure();
}

}  // namespace corvelian
