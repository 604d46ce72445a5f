#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <mutex>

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
};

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

    // The settings file's path.
    QString fileName() const;

    QVariant value(const QString& key) const override;
    bool contains(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;
    // Once a write failed (a full disc, a folder that cannot be made), every later one is taken for failed too.
    QString writeError() const override;

private:
    // Notes a failed write after a sync; the mutex held.
    void checkWritten();

    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    QString writeError_;
};

}  // namespace corvelian
