#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace corvelian {

// Where the preferences are kept: a flat map from key to value. A value is a
// bool, an integer, a double, a string, bytes, a list of doubles or a list of
// strings. Implementations are safe to use from any thread.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    // The value under the key; an invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual bool contains(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;
    // Why the writes do not reach the disc, in words for the user; empty while they do.
    virtual QString writeError() const { return {}; }
    // What became of a settings file that was not read at start, in words for
    // the user; empty when the settings were read as they were.
    virtual QString setAsideNotice() const { return {}; }
};

// Settings files hold a few kilobytes (a few dozen values, the recent and open
// documents, window places); one beyond this is no settings file of this
// application, and reading it whole would take its size and more in memory.
inline constexpr qint64 kMaximumSettingsFileSize = 4 * 1024 * 1024;

// Qt writes a few dozen bytes into the lock file of a settings file.
inline constexpr qint64 kMaximumSettingsLockSize = 64 * 1024;

// The size of the file at path when it is larger than bound; none for a file
// within it or none at all.
std::optional<std::int64_t> oversizedFile(const QString& path, std::int64_t bound);

// Renames the file at path beside itself to a name no file has (path +
// ".too-large", then ".too-large-2", ...) and returns that name; never deletes
// or overwrites a file. None when it cannot be renamed, with errno's value in
// `error`.
std::optional<QString> setFileAside(const QString& path, int& error);

// A store that lives only in memory (tests, and tools that must not touch the
// user's settings).
class MemoryPreferenceStore final : public PreferenceStore {
public:
    QVariant value(const QString& key) const override;
    bool contains(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;

private:
    mutable std::mutex mutex_;
    QHash<QString, QVariant> values_;
};

// The user's settings file. Each write is synced to disk at once, so nothing is lost
// when the application ends without running its event loop again.
class SettingsPreferenceStore final : public PreferenceStore {
public:
    // The user's own settings of the application (~/.config/corvelian.org/Corvelian.conf).
    SettingsPreferenceStore();
    // A settings file of the INI format at the given path.
    explicit SettingsPreferenceStore(const QString& iniFilePath);

    // Where the user's own settings file is, without reading it.
    static QString userFileName();

    // The settings file's path.
    QString fileName() const;

    QVariant value(const QString& key) const override;
    bool contains(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;
    // Once a write failed (a full disc, a folder that cannot be made), every later one is taken for failed too.
    QString writeError() const override;
    // A settings file too large to be read is set aside before anything reads
    // it (setFileAside) and the store starts on the defaults; one that cannot
    // be moved is not read either, and the store keeps its values in memory
    // for the run. The notice tells what was set aside or left unread.
    QString setAsideNotice() const override;

private:
    // Sets the file, its lock file and the shared files that QSettings reads
    // beside it (fallbacks) aside when they are too large, then makes the
    // settings object (make(whether the shared files are read)), unless the
    // file or its lock file is too large and could not be moved.
    void openChecked(const QString& path, const QStringList& fallbacks,
                     const std::function<std::unique_ptr<QSettings>(bool)>& make);

    // Notes a failed write after a sync; the mutex held.
    void checkWritten();

    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    MemoryPreferenceStore memory_;  // in place of a file that could be neither read nor moved
    QString fileName_;              // of that file
    QString writeError_;
    QString setAsideNotice_;
};

}  // namespace corvelian
