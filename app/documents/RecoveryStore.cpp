#include "app/documents/RecoveryStore.h"

#include "app/common/DocumentPaths.h"
#include "app/common/Log.h"
#include "platform/AtomicFile.h"
#include "platform/SystemErrorText.h"

#include <sys/stat.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <string_view>

namespace corvelian {

namespace {

constexpr char kQnf[] = "qnf";
constexpr char kJson[] = "json";
// An info file is a few hundred bytes; anything much larger is not ours.
constexpr qint64 kInfoLimit = 64 * 1024;

void warn(const QString& message, long line) {
    logging::logWarning(LogChannel::Documents, message.toStdString(), "RecoveryStore", line);
}

std::optional<QUuid> uuidNamed(const QString& name) {
    const QUuid id = QUuid::fromString(name);
    if (id.isNull() || id.toString(QUuid::WithoutBraces) != name.toLower()) return std::nullopt;
    return id;
}

QString nameOf(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}

std::unique_ptr<QLockFile> lockOf(const QString& path) {
    auto lock = std::make_unique<QLockFile>(path);
    // Only a lock whose process is gone is stale, however old it is.
    lock->setStaleLockTime(0);
    return lock;
}

QByteArray infoBytes(const RecoveryInfo& info) {
    QJsonObject object;
    object.insert(QStringLiteral("name"), info.name);
    object.insert(QStringLiteral("path"), info.originalPath);
    if (!info.fileStamp.isEmpty()) object.insert(QStringLiteral("stamp"), info.fileStamp);
    return QJsonDocument(object).toJson();
}

// What an info file says; what it cannot say reads as an untitled document.
RecoveryInfo readInfo(const QString& path) {
    RecoveryInfo info;
    QFile file(path);
    // Only a plain file is read: opening a named pipe would wait for a writer,
    // and the start with it.
    if (QFileInfo(path).isFile() && file.size() <= kInfoLimit && file.open(QIODevice::ReadOnly)) {
        const QJsonObject object = QJsonDocument::fromJson(file.read(kInfoLimit)).object();
        info.name = object.value(QStringLiteral("name")).toString();
        const QString original = object.value(QStringLiteral("path")).toString();
        if (isAbsoluteFilePath(original)) {
            info.originalPath = original;
            info.fileStamp = object.value(QStringLiteral("stamp")).toString();
        }
    }
    // A path without a base name ("/.", "/data/.qnf") gives none either: the document is still named.
    if (info.name.isEmpty() && !info.originalPath.isEmpty())
        info.name = QFileInfo(info.originalPath).completeBaseName();
    if (info.name.isEmpty()) info.name = QStringLiteral("Untitled");
    return info;
}

void writeFile(const QString& path, std::span<const std::uint8_t> bytes) {
    platform::writeFileAtomically(std::filesystem::path(path.toStdString()), bytes);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    platform::writeFileAtomically(std::filesystem::path(path.toStdString()),
                                  std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool holdsRecoveryFiles(const QString& folder) {
    return !QDir(folder).entryList({QStringLiteral("*.qnf")}, QDir::Files | QDir::Hidden).isEmpty();
}

}  // namespace

RecoveryStore::RecoveryStore(QString root) : root_(std::move(root)) {}

RecoveryStore::~RecoveryStore() {
    releaseLeftovers();
    close();
}

QString RecoveryStore::defaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/recovery");
}

bool RecoveryStore::open() {
    if (isOpen()) return true;
    openFailure_.clear();
    const auto failed = [this](int errorNumber) {
        openFailure_ = QString::fromStdString(platform::systemErrorText(errorNumber));
    };
    std::error_code made;
    std::filesystem::create_directories(root_.toStdString(), made);
    if (made) {
        failed(made.value());
        warn(QStringLiteral("cannot make the recovery folder %1: %2").arg(root_, openFailure_), __LINE__);
        return false;
    }
    QFile::setPermissions(root_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString name = nameOf(QUuid::createUuid());
    auto lock = lockOf(root_ + QLatin1Char('/') + name + QStringLiteral(".lock"));
    if (!lock->tryLock(0)) {
        // The lock keeps no reason (a full disc, a folder that cannot be
        // written): a small file written there finds the system's.
        if (const auto reason = platform::probeWrite(root_.toStdString(), 4096)) failed(*reason);
        warn(QStringLiteral("cannot lock %1 (error %2): %3")
                 .arg(lock->fileName())
                 .arg(int(lock->error()))
                 .arg(openFailure_),
             __LINE__);
        return false;
    }
    if (::mkdir((root_ + QLatin1Char('/') + name).toStdString().c_str(), 0777) != 0) {
        failed(errno);
        warn(QStringLiteral("cannot make %1/%2: %3").arg(root_, name, openFailure_), __LINE__);
        return false;
    }
    process_ = name;
    lock_ = std::move(lock);
    return true;
}

bool RecoveryStore::isOpen() const {
    return lock_ != nullptr;
}

QString RecoveryStore::folder() const {
    return isOpen() ? root_ + QLatin1Char('/') + process_ : QString();
}

QString RecoveryStore::fileOf(const QString& folder, const QUuid& document, const char* extension) const {
    return folder + QLatin1Char('/') + nameOf(document) + QLatin1Char('.') + QLatin1String(extension);
}

RecoveryStore::Ticket RecoveryStore::ticket(const QUuid& document) {
    std::lock_guard lock(mutex_);
    return generations_[document];
}

bool RecoveryStore::write(const QUuid& document, Ticket ticket, const RecoveryInfo& info,
                          std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!isOpen() || generations_[document] != ticket) return false;
    // The project first: a project without its info is still offered (as
    // untitled); an info without its project never is.
    writeFile(fileOf(folder(), document, kQnf), bytes);
    writeFile(fileOf(folder(), document, kJson), infoBytes(info));
    held_[document] = true;
    return true;
}

void RecoveryStore::removeFiles(const QString& folder, const QUuid& document) {
    QFile::remove(fileOf(folder, document, kQnf));
    QFile::remove(fileOf(folder, document, kJson));
}

void RecoveryStore::remove(const QUuid& document) {
    std::lock_guard lock(mutex_);
    ++generations_[document];
    held_.erase(document);
    if (isOpen()) removeFiles(folder(), document);
}

bool RecoveryStore::holds(const QUuid& document) const {
    std::lock_guard lock(mutex_);
    return held_.count(document) != 0;
}

std::vector<RecoveryEntry> RecoveryStore::claimLeftovers() {
    struct Found {
        RecoveryEntry entry;
        QDateTime written;
    };
    std::vector<Found> found;
    const QDir root(root_);
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name == process_ || !uuidNamed(name)) continue;
        if (std::any_of(claimed_.begin(), claimed_.end(), [&](const Claimed& c) { return c.folder == name; }))
            continue;
        auto lock = lockOf(root.filePath(name + QStringLiteral(".lock")));
        if (!lock->tryLock(0)) continue;  // its process runs (or the lock cannot be read: left alone)
        const QDir folder(root.filePath(name));
        for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.qnf")}, QDir::Files)) {
            const auto document = uuidNamed(file.completeBaseName());
            if (!document) continue;
            const RecoveryInfo info = readInfo(fileOf(folder.path(), *document, kJson));
            found.push_back({{*document, info, file.absoluteFilePath()}, file.lastModified()});
        }
        claimed_.push_back({name, std::move(lock)});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.written < b.written; });
    std::vector<RecoveryEntry> entries;
    for (Found& f : found) entries.push_back(std::move(f.entry));
    return entries;
}

void RecoveryStore::discard(const RecoveryEntry& entry) {
    removeFiles(QFileInfo(entry.file).absolutePath(), entry.document);
}

bool RecoveryStore::adopt(const RecoveryEntry& entry, const QUuid& document, const RecoveryInfo& info) {
    std::lock_guard lock(mutex_);
    if (!isOpen()) return false;
    const QString target = fileOf(folder(), document, kQnf);
    if (!QFile::rename(entry.file, target)) {
        warn(QStringLiteral("cannot move %1 to %2").arg(entry.file, target), __LINE__);
        return false;
    }
    QFile::remove(fileOf(QFileInfo(entry.file).absolutePath(), entry.document, kJson));
    held_[document] = true;
    try {
        writeFile(fileOf(folder(), document, kJson), infoBytes(info));
    } catch (const std::exception& error) {
        // The project is kept; without its info it is offered as untitled.
        warn(QString::fromUtf8(error.what()), __LINE__);
    }
    return true;
}

void RecoveryStore::releaseLeftovers() {
    for (Claimed& claimed : claimed_) {
        const QString folder = root_ + QLatin1Char('/') + claimed.folder;
        if (!holdsRecoveryFiles(folder)) QDir(folder).removeRecursively();
        claimed.lock->unlock();
    }
    claimed_.clear();
}

void RecoveryStore::close() {
    std::lock_guard lock(mutex_);
    if (!isOpen()) return;
    if (!holdsRecoveryFiles(folder())) QDir(folder()).removeRecursively();
    lock_->unlock();
    lock_.reset();
    process_.clear();
}

}  // namespace corvelian
