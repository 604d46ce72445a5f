#include "app/common/PreferenceStore.h"

#include "platform/AtomicFile.h"
#include "platform/SystemErrorText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

namespace corvelian {

QVariant MemoryPreferenceStore::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    return values_.value(key);
}

bool MemoryPreferenceStore::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

void MemoryPreferenceStore::setValue(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    values_.insert(key, value);
}

void MemoryPreferenceStore::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    values_.remove(key);
}

QStringList MemoryPreferenceStore::keys() const {
    std::lock_guard lock(mutex_);
    return values_.keys();
}

namespace {

// Renames from to to unless to exists; errno tells why not.
bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a second link, then the old name goes.
    if (::link(from.constData(), to.constData()) != 0) return false;
    ::unlink(from.constData());
    return true;
}

}  // namespace

std::optional<std::int64_t> oversizedFile(const QString& path, std::int64_t bound) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || info.st_size <= bound) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

std::optional<QString> setFileAside(const QString& path, int& error) {
    const QByteArray name = QFile::encodeName(path);
    error = 0;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        QString aside = path + QStringLiteral(".too-large");
        if (attempt > 1) aside += QLatin1Char('-') + QString::number(attempt);
        if (renameWithoutReplacing(name, QFile::encodeName(aside))) return aside;
        error = errno;
        if (error != EEXIST) break;
    }
    return std::nullopt;
}

namespace {

QString megabytes(std::int64_t size) {
    return QString::number(static_cast<double>(size) / 1e6, 'f', 1);
}

QString notMovedAside(int error) {
    return QStringLiteral(
               "It could not be moved aside (%1), so Corvelian starts with its default settings and keeps "
               "changes to them until it quits.")
        .arg(QString::fromStdString(platform::systemErrorText(error)));
}

// What the path names when that is no file QSettings may read: "a folder", "a
// pipe", "a device", "a socket", or why it cannot be read; none for a regular
// file that can be read, or for no file at all (the settings start there).
// QSettings would wait for a pipe's writer for ever, read a device without end,
// and write over a file it could not read, or put a file in a device's folder
// in place of the device.
std::optional<QString> unreadableSettings(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        // Nothing there (a file where a folder of the path would be is told at the first write).
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return QStringLiteral("cannot be read (%1)").arg(QString::fromStdString(platform::systemErrorText(errno)));
    }
    if (S_ISDIR(info.st_mode)) return QStringLiteral("is a folder, not a settings file");
    if (S_ISFIFO(info.st_mode)) return QStringLiteral("is a pipe, not a regular file");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return QStringLiteral("is a device, not a regular file");
    if (!S_ISREG(info.st_mode)) return QStringLiteral("is a socket, not a regular file");
    if (::faccessat(AT_FDCWD, name.constData(), R_OK, AT_EACCESS) != 0)
        return QStringLiteral("cannot be read (%1)").arg(QString::fromStdString(platform::systemErrorText(errno)));
    return std::nullopt;
}

QString leftUnread() {
    return QStringLiteral(
        "It is left as it is: Corvelian starts with its default settings and keeps changes to them until it "
        "quits.");
}

}  // namespace

SettingsPreferenceStore::SettingsPreferenceStore() {
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString system = QLibraryInfo::path(QLibraryInfo::SettingsPath);
    // QSettings reads the organisation's settings and the system's beside the user's own.
    const QStringList fallbacks = {user + QStringLiteral("/corvelian.org.conf"),
                                   system + QStringLiteral("/corvelian.org/Corvelian.conf"),
                                   system + QStringLiteral("/corvelian.org.conf")};
    openChecked(userFileName(), fallbacks, [](bool withFallbacks) {
        if (!withFallbacks) return std::make_unique<QSettings>(userFileName(), QSettings::IniFormat);
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QStringLiteral("corvelian.org"), QStringLiteral("Corvelian"));
    });
}

SettingsPreferenceStore::SettingsPreferenceStore(const QString& iniFilePath) {
    openChecked(iniFilePath, {}, [&](bool) { return std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat); });
}

QString SettingsPreferenceStore::userFileName() {
    // Where QSettings keeps the user's settings of the organisation and application.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/corvelian.org/Corvelian.conf");
}

// A settings file that is no regular file (a folder, a pipe, a device) or
// cannot be read is left as it is, neither read nor written: the store keeps
// its values in memory for the run, as for a file too large that could not be
// moved. A shared file of that kind is left out with the others.
void SettingsPreferenceStore::openChecked(const QString& path, const QStringList& fallbacks,
                                          const std::function<std::unique_ptr<QSettings>(bool)>& make) {
    QStringList notices;
    bool usable = true;  // the file itself and its lock file may be read
    bool withFallbacks = true;
    int error = 0;
    if (const auto why = unreadableSettings(path)) {
        usable = false;
        notices << QStringLiteral("The settings file \"%1\" %2, so it was not read. ").arg(path, *why) + leftUnread();
    } else if (const auto size = oversizedFile(path, kMaximumSettingsFileSize)) {
        QString notice = QStringLiteral(
                             "The settings file \"%1\" holds %2 MB, far more than settings take, so it was "
                             "not read. ")
                             .arg(path, megabytes(*size));
        if (const auto aside = setFileAside(path, error)) {
            notice += QStringLiteral(
                          "It is kept as it was under the name \"%1\". Corvelian starts with its default "
                          "settings.")
                          .arg(*aside);
        } else {
            usable = false;
            notice += notMovedAside(error);
        }
        notices << notice;
    }
    // QSettings reads the lock file of a lock it meets whole; Qt writes a few dozen bytes into one.
    const QString lock = path + QStringLiteral(".lock");
    if (const auto why = unreadableSettings(lock); why && usable) {
        usable = false;
        notices << QStringLiteral("The settings lock file \"%1\" %2, so it was not read. ").arg(lock, *why) +
                       leftUnread();
    } else if (const auto size = oversizedFile(lock, kMaximumSettingsLockSize); size && usable) {
        QString notice = QStringLiteral(
                             "The settings lock file \"%1\" holds %2 MB, far more than a lock takes, so it "
                             "was not read. ")
                             .arg(lock, megabytes(*size));
        if (const auto aside = setFileAside(lock, error)) {
            notice += QStringLiteral("It is kept as it was under the name \"%1\".").arg(*aside);
        } else {
            usable = false;
            notice += notMovedAside(error);
        }
        notices << notice;
    }
    // The shared settings of the organisation and the system: the user's own is
    // set aside as well; one that stays is left out, with the others.
    for (qsizetype i = 0; usable && i < fallbacks.size(); ++i) {
        const QString& file = fallbacks[i];
        if (const auto why = unreadableSettings(file)) {
            withFallbacks = false;
            notices << QStringLiteral(
                           "The shared settings file \"%1\" %2, so it was not read. It is left where it is, and "
                           "shared settings are not read while it is there.")
                           .arg(file, *why);
            continue;
        }
        const auto size = oversizedFile(file, kMaximumSettingsFileSize);
        if (!size) continue;
        QString notice = QStringLiteral(
                             "The shared settings file \"%1\" holds %2 MB, far more than settings take, "
                             "so it was not read. ")
                             .arg(file, megabytes(*size));
        const auto aside = i == 0 ? setFileAside(file, error) : std::nullopt;
        if (aside) {
            notice += QStringLiteral("It is kept as it was under the name \"%1\".").arg(*aside);
        } else {
            withFallbacks = false;
            notice += QStringLiteral("It is left where it is, and shared settings are not read while it is there.");
        }
        notices << notice;
    }
    setAsideNotice_ = notices.join(QLatin1Char('\n'));
    if (!usable) {
        // The notice says that changes last for the run; no write error adds to it.
        fileName_ = path;
        return;
    }
    settings_ = make(withFallbacks);
}

QString SettingsPreferenceStore::setAsideNotice() const {
    return setAsideNotice_;
}

QString SettingsPreferenceStore::fileName() const {
    std::lock_guard lock(mutex_);
    return settings_ ? settings_->fileName() : fileName_;
}

QVariant SettingsPreferenceStore::value(const QString& key) const {
    if (!settings_) return memory_.value(key);
    std::lock_guard lock(mutex_);
    return settings_->value(key);
}

bool SettingsPreferenceStore::contains(const QString& key) const {
    if (!settings_) return memory_.contains(key);
    std::lock_guard lock(mutex_);
    return settings_->contains(key);
}

void SettingsPreferenceStore::setValue(const QString& key, const QVariant& value) {
    if (!settings_) return memory_.setValue(key, value);
    std::lock_guard lock(mutex_);
    // The INI format has no empty list (it would read back as no value); an empty
    // text stands for it and reads back as an empty list.
    const bool emptyList = (value.typeId() == QMetaType::QVariantList && value.toList().isEmpty()) ||
                           (value.typeId() == QMetaType::QStringList && value.toStringList().isEmpty());
    if (emptyList) {
        settings_->setValue(key, QString());
    } else {
        settings_->setValue(key, value);
    }
    settings_->sync();
    checkWritten();
}

void SettingsPreferenceStore::remove(const QString& key) {
    if (!settings_) return memory_.remove(key);
    std::lock_guard lock(mutex_);
    settings_->remove(key);
    settings_->sync();
    checkWritten();
}

QStringList SettingsPreferenceStore::keys() const {
    if (!settings_) return memory_.keys();
    std::lock_guard lock(mutex_);
    return settings_->allKeys();
}

QString SettingsPreferenceStore::writeError() const {
    std::lock_guard lock(mutex_);
    return writeError_;
}

void SettingsPreferenceStore::checkWritten() {
    if (!settings_) return;
    // The settings file is written whole to a temporary file and renamed, so
    // the old one stays as it was; the error stays with the settings object.
    if (settings_->status() != QSettings::AccessError || !writeError_.isEmpty()) return;
    // Qt's settings keep no reason: a file of the settings' size written
    // beside them (and removed) finds the system's, as a save names it.
    const QString file = settings_->fileName();
    const QFileInfo info(file);
    const auto bytes = static_cast<std::size_t>(std::max<qint64>(info.size(), 4096));
    if (const auto reason = platform::probeWrite(info.absolutePath().toStdString(), bytes)) {
        writeError_ = QStringLiteral("The settings file \"%1\" cannot be written: %2")
                          .arg(file, QString::fromStdString(platform::systemErrorText(*reason)));
    } else {
        writeError_ = QStringLiteral("The settings file \"%1\" cannot be written.").arg(file);
    }
}

}  // namespace corvelian
