#include "app/model/CorvelianDocument.h"

#include <QFile>
#include <QMimeDatabase>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "app/model/ProjectCoding.h"
#include "app/common/DocumentPaths.h"
#include "app/common/AppVersion.h"
#include "corvelian/Version.h"
#include "Tessel/FileWriting.h"
#include "platform/AtomicFile.h"
#include "platform/CocoaError.h"
#include "platform/KeyedArchive.h"
#include "platform/RegularFile.h"
#include "platform/SystemErrorText.h"
#include "platform/detail/HugePages.h"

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

namespace {

struct DescriptorCloser {
    int descriptor;
    ~DescriptorCloser() { ::close(descriptor); }
};

// Between taking the document's size and reading its bytes.
tessel::OneShotStep<const QString&>& beforeDocumentRead() {
    static tessel::OneShotStep<const QString&> point;
    return point;
}

}  // namespace

ScopedBeforeDocumentRead::ScopedBeforeDocumentRead(std::function<void(const QString&)> step)
    : Scoped(beforeDocumentRead(), std::move(step)) {}

std::unique_ptr<CorvelianDocument> CorvelianDocument::open(const QString& path, PreferenceManager& preferences) {
    // A pipe or a device is refused without being opened: it may block or never end.
    const platform::OpenedFile opened = platform::openRegularFile(QFile::encodeName(path).toStdString());
    if ((opened.error == ENOENT || opened.error == ENOTDIR) && namesUndecodableFile(path))
        throw DocumentFileError(undecodableFileMessage(path).toStdString());
    if (opened.error == ENOENT || opened.error == ENOTDIR)
        throw DocumentFileError("The file \"" + path.toStdString() + "\" does not exist.");
    if (opened.kind == platform::FileKind::folder)
        throw DocumentFileError("The file \"" + path.toStdString() + "\" is a folder, not a document.");
    if (opened.kind == platform::FileKind::other)
        throw platform::CocoaError(platform::CocoaError::Code::fileReadCorruptFile,
                                   "\"" + path.toStdString() + "\" is not a regular file");
    if (opened.descriptor < 0)
        throw DocumentFileError("The file \"" + path.toStdString() + "\" cannot be read: " +
                                platform::systemErrorText(opened.error));
    const DescriptorCloser closer{opened.descriptor};
    struct stat status {};
    if (::fstat(opened.descriptor, &status) != 0)
        throw DocumentFileError("The file \"" + path.toStdString() + "\" cannot be read: " +
                                platform::systemErrorText(errno));
    // A file that cannot start a document is refused by its first bytes, before room is made for all of
    // them: a large file of anything else (a disc image, a sparse file) would take its size in memory.
    std::uint8_t start[platform::archiveStartSize] = {};
    ssize_t startGot = -1;
    do startGot = ::pread(opened.descriptor, start, sizeof start, 0);
    while (startGot < 0 && errno == EINTR);
    if (startGot < 0)
        throw DocumentFileError("The file \"" + path.toStdString() + "\" cannot be read: " +
                                platform::systemErrorText(errno));
    platform::checkArchiveStart(std::span<const std::uint8_t>(start, static_cast<std::size_t>(startGot)));
    // A large document's bytes go on huge pages: their page faults would cost more than reading them.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    bytes->reserve(static_cast<std::size_t>(status.st_size));
    platform::detail::adviseHugePages(bytes->data(), bytes->capacity());
    bytes->resize(static_cast<std::size_t>(status.st_size));
    beforeDocumentRead().pass(path);
    // One byte past the size is asked for, so that a file grown since the opening is seen.
    std::size_t got = 0;
    bool grown = false;
    for (;;) {
        char extra = 0;
        const bool inside = got < bytes->size();
        const ssize_t n = inside ? ::read(opened.descriptor, bytes->data() + got, bytes->size() - got)
                                 : ::read(opened.descriptor, &extra, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw DocumentFileError("The file \"" + path.toStdString() + "\" cannot be read: " +
                                    platform::systemErrorText(errno));
        if (n == 0) break;
        if (!inside) {
            grown = true;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // No failure, yet fewer or more bytes than the size taken at opening: another
    // program cut the file short or wrote on while it was read.
    if (got != bytes->size() || grown)
        throw DocumentFileError("The file \"" + path.toStdString() +
                                "\" cannot be read: it changed while it was being read. Try again once the "
                                "program that writes it is done.");
    return read(std::shared_ptr<const std::vector<std::uint8_t>>(std::move(bytes)), preferences);
}

std::vector<std::uint8_t> CorvelianDocument::write() {
    return writeProject(*project_);
}

void CorvelianDocument::save(const QString& path) {
    saveProject(*project_, path);
}

namespace {

// Stamps the project and encodes its record; the encoder refers to the blobs kept.
void encodeStamped(Project& project, platform::PropertyListEncoder& encoder, std::vector<SharedBytes>& keepAlive,
                   bool streamIons = false) {
    project.projectLastChanged = QDateTime::currentDateTimeUtc();
    project.projectBuild = appBuild();
    project.projectVersion = appVersion();
    platform::KeyedEncoder record = encoder.root().record();
    encodeProject(record, project, keepAlive, streamIons);
}

}  // namespace

std::vector<std::uint8_t> CorvelianDocument::writeProject(Project& project) {
    platform::PropertyListEncoder encoder;
    std::vector<SharedBytes> keepAlive;
    encodeStamped(project, encoder, keepAlive);
    return encoder.archivedBytes();
}

void CorvelianDocument::saveProject(Project& project, const QString& path) {
    platform::PropertyListEncoder encoder;
    std::vector<SharedBytes> keepAlive;
    encodeStamped(project, encoder, keepAlive, true);
    // The bytes go to the file as they are made: the simulations' blobs straight
    // from where they are kept, the document never whole in memory. Blobs not
    // kept are compressed on the way to the file, their lengths set once known;
    // where that cannot give the document written whole (a pipe for a file, a
    // length of another width), they are made whole first, as everything else
    // that can fail to encode has failed before the file is opened.
    try {
        const std::filesystem::path file = tessel::localPath(path);
        {
            std::optional<platform::StreamedArchive> archive;
            try {
                archive.emplace(encoder.streamedArchive());
            } catch (const platform::EncodingError&) {
                // The blobs' bounds may pass the list's largest length where the blobs do not.
            }
            // A length field whose bound needs more than 4 bytes would shrink with the length.
            if (archive && archive->hasProducedData() && archive->size() > 0xFFFFFFFFull) archive.reset();
            if (archive && archive->hasProducedData()) {
                platform::AtomicFile out(file);
                if (out.canPatch()) {
                    try {
                        archive->writeTo([&](std::span<const std::uint8_t> bytes) { out.write(bytes); },
                                         [&](std::uint64_t at, std::span<const std::uint8_t> bytes) {
                                             out.patch(at, bytes);
                                         });
                        out.commit();
                        return;
                    } catch (const platform::StreamedListChanged&) {
                        // The temporary file goes with `out`; the target stays as it was.
                    }
                }
            } else if (archive) {
                platform::AtomicFile out(file);
                archive->writeTo([&](std::span<const std::uint8_t> bytes) { out.write(bytes); });
                out.commit();
                return;
            }
        }
        const platform::StreamedArchive whole = encoder.streamedArchive(true);
        platform::AtomicFile out(file);
        whole.writeTo([&](std::span<const std::uint8_t> bytes) { out.write(bytes); });
        out.commit();
    } catch (const platform::FileWriteError& error) {
        throw DocumentFileError(error.what());
    }
}

}  // namespace corvelian
